// The PCX reader against the public corpus (expected PNGs) and the hostile files.
#include "pcx/pcx_fixture.h"

#include "core/errors.h"
#include "pcx/pcx_reader.h"
#include "support/corpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

using namespace pcxtest;
using orbelin::PictureError;
using orbelin::ReadPCXBitmap;

namespace {

// The reader uses this when a file's resolution is zero. No test here looks at the resolution, so
// the value does not affect the expected results.
constexpr int ScreenDpi = 96;

// Decodes a file: "" and the picture, or the error text.
std::string Outcome(const QString& path, QImage* picture = nullptr) {
    // Only PictureError becomes text; another exception type escapes and fails the calling test.
    // On an error the caller's picture is left untouched.
    try {
        const orbelin::PcxPicture p = ReadPCXBitmap(path, ScreenDpi);
        if (picture) *picture = p.Bitmap;
        return {};
    } catch (const PictureError& e) {
        return e.what();
    }
}

} // namespace

// Checks both ways: each table row must give its result, and each matching file on disk must have
// a row. A row whose file is gone fails too, since the error for a missing file is not the
// expected one.
TEST(PcxCorpus, EveryFileGivesItsExpectedResult) {
    ORBELIN_SKIP_WITHOUT_CORPUS();
    // The closing slash is needed because the paths in the table are appended by plain
    // concatenation.
    const QString root = QString::fromStdString(orbelin::testfiles::CorpusDir() + "/pcx/");
    const QString ci = "commons-imaging/src/test/resources/data/images/pcx/1/";
    // The expected PNG, or the error the reader must raise.
    struct Case {
        // Relative to root and spelled exactly as on disk, with forward slashes, because the
        // search for unlisted files compares this string.
        QString file;
        QString png; // relative to root; empty when an error is expected
        // The whole error text, compared for equality; empty in the rows that name a PNG.
        std::string error;
    };
    const std::vector<Case> cases = {
        {ci + "1plane8bppCompressed.pcx", "_generated/" + ci + "1plane8bppCompressed.pcx.png", ""},
        {ci + "1plane8bppUncompressed.pcx", "_generated/" + ci + "1plane8bppUncompressed.pcx.png",
         ""},
        {ci + "3plane8bppCompressed.pcx", "_generated/" + ci + "3plane8bppCompressed.pcx.png", ""},
        {ci + "3plane8bppUncompressed.pcx", "_generated/" + ci + "3plane8bppUncompressed.pcx.png",
         ""},
        {ci + "Oregon Scientific DS6639 - DSC_0307 - small.pcx",
         "_generated/" + ci + "Oregon Scientific DS6639 - DSC_0307 - small.pcx.png", ""},
        {"image-rs/tests/images/pcx/images/256-palette.pcx",
         "image-rs/tests/reference/pcx/images/256-palette.pcx.7308a650.png", ""},
        {"image-rs/tests/images/pcx/images/24bit.pcx",
         "image-rs/tests/reference/pcx/images/24bit.pcx.4210721a.png", ""},
        {"imagemagick/PerlMagick/t/input.pcx", "_generated/imagemagick/PerlMagick/t/input.pcx.png",
         ""},
        {"pillow/Tests/images/odd_stride.pcx", "_generated/pillow/Tests/images/odd_stride.pcx.png",
         ""},
        {ci + "1plane1bppCompressed.pcx", "", "unrecognized PCX"},
        {ci + "1plane1bppUncompressed.pcx", "", "unrecognized PCX"},
        {ci + "1plane2bppCompressed.pcx", "", "unrecognized PCX"},
        {ci + "1plane4bppCompressed.pcx", "", "unrecognized PCX"},
        {ci + "2plane1bppCompressed.pcx", "", "unrecognized PCX"},
        {ci + "3plane1bppCompressed.pcx", "", "unrecognized PCX"},
        {ci + "4plane1bppCompressed.pcx", "", "unrecognized PCX"},
        {ci + "1plane24bppCompressed.pcx", "", "unrecognized PCX"},
        {ci + "1plane32bppCompressed.pcx", "", "unrecognized PCX"},
        {"pillow/Tests/images/pil184.pcx", "", "unrecognized PCX"},
        {"pillow/Tests/images/p_4_planes.pcx", "", "unrecognized PCX"},
        {"pillow/Tests/images/pcx_overrun.bin", "", "unrecognized PCX"},
        {"pillow/Tests/images/pcx_overrun2.bin", "", "unrecognized PCX"},
        {"pillow/Tests/images/ossfuzz-4836216264589312.pcx", "", "unrecognized PCX"},
        // Width 88 with 12 bytes per line: more than the line buffer can give.
        {"pillow/Tests/images/01r_00.pcx", "", "error loading PCX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QImage got;
        const std::string error = Outcome(root + c.file, &got);
        EXPECT_EQ(error, c.error);
        // After an unexpected error there is no picture, and comparing it would only add a second,
        // misleading failure. An unreadable PNG, in contrast, ends the whole test, including the
        // search for unlisted files.
        if (!c.png.isEmpty() && error.empty()) {
            const QImage want(root + c.png);
            ASSERT_FALSE(want.isNull()) << "cannot read " << c.png.toStdString();
            EXPECT_EQ(Compare(got, want), "");
        }
    }
    // Every PCX in the corpus is in the table.
    QDirIterator it(root, {"*.pcx", "*.bin"}, QDir::Files, QDirIterator::Subdirectories);
    // The expected PNGs under root are not picked up, although their names contain ".pcx": a
    // pattern must match the full name, and theirs end in ".png". The .bin pattern is there for
    // the two overrun files.
    while (it.hasNext()) {
        const QString f = QDir(root).relativeFilePath(it.next());
        const bool listed =
            std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.file == f; });
        EXPECT_TRUE(listed) << "corpus file without an expectation: " << f.toStdString();
    }
}

// The files are made afresh by a Python script on each run, so the table below must keep step with
// what that script writes.
TEST(PcxHostile, EveryFileGivesItsOutcome) {
    const QString script = QString::fromStdString(orbelin::testfiles::HostileGenerator());
    const QString python = QStandardPaths::findExecutable("python3");
    if (!QFileInfo::exists(script) || python.isEmpty())
        GTEST_SKIP() << "needs python3 and " << script.toStdString();
    // The directory is deleted when this object goes out of scope, so everything that reads the
    // files has to happen inside this test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess make;
    make.start(python, {script, dir.path()});
    // start() returns before the script has run, so the wait must come before the exit code is
    // read. It allows two minutes and also fails if Python could not be started.
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    // "" decodes; otherwise the error.
    const std::map<QString, std::string> expected = {
        {"pcx_ok_8x4_rle.pcx", ""},
        {"pcx_ok_8x4_uncoded.pcx", ""},
        {"pcx_ok_8x4_three_planes.pcx", ""},
        {"pcx_ok_1x65535.pcx", ""},
        {"pcx_header_cut_at_64_bytes.pcx", "unrecognized PCX"},
        {"pcx_bits_per_pixel_1.pcx", "unrecognized PCX"},
        {"pcx_bits_per_pixel_4.pcx", "unrecognized PCX"},
        {"pcx_planes_2.pcx", "unrecognized PCX"},
        {"pcx_planes_4.pcx", "unrecognized PCX"},
        {"pcx_encoding_7.pcx", "unrecognized PCX"},
        {"pcx_manufacturer_0.pcx", "unrecognized PCX"},
        {"pcx_xmax_before_xmin.pcx", "error loading PCX"},
        {"pcx_ymax_before_ymin.pcx", "error loading PCX"},
        {"pcx_bomb_65535x65535.pcx", "error loading PCX"},
        {"pcx_bytes_per_line_0.pcx", ""},
        {"pcx_bytes_per_line_below_width.pcx", ""},
        {"pcx_bytes_per_line_far_below_width.pcx", "error loading PCX"},
        {"pcx_bytes_per_line_65535.pcx", "error loading PCX"},
        {"pcx_run_over_line_end.pcx", ""},
        {"pcx_runs_of_length_0.pcx", ""},
        {"pcx_file_shorter_than_palette.pcx", "error loading PCX"},
        {"pcx_data_ends_in_first_row.pcx", "error loading PCX"},
        {"pcx_run_marker_is_last_byte.pcx", ""},
        {"pcx_three_planes_data_ends_in_second_row.pcx", "error loading PCX"},
        {"pcx_palette_marker_missing.pcx", ""},
    };
    const QStringList files = QDir(dir.path()).entryList({"pcx_*"}, QDir::Files, QDir::Name);
    // The count finds a file that the script no longer writes, and the loop finds one that is new.
    // Together they prove that both sets of names are equal. A wrong count does not stop the loop,
    // so the outcomes are still reported.
    EXPECT_EQ(files.size(), qsizetype(expected.size()));
    for (const QString& f : files) {
        const auto it = expected.find(f);
        if (it == expected.end()) {
            ADD_FAILURE() << "new hostile file without an expectation: " << f.toStdString();
            continue;
        }
        QImage got;
        // Only success or the error text is checked here; selected pictures are examined further
        // down.
        EXPECT_EQ(Outcome(dir.filePath(f), &got), it->second) << f.toStdString();
    }

    // The same picture coded and not; pixels with no decoded byte are palette entry 0.
    QImage rle, raw;
    // These two must stop the test on failure, since the comparison after them needs both
    // pictures.
    ASSERT_EQ(Outcome(dir.filePath("pcx_ok_8x4_rle.pcx"), &rle), "");
    ASSERT_EQ(Outcome(dir.filePath("pcx_ok_8x4_uncoded.pcx"), &raw), "");
    EXPECT_EQ(Compare(rle, raw), "");
    // The number is the first x that has no decoded byte: 0 when a line holds no bytes, 4 when it
    // holds fewer than the width. Pixels to its left are not examined.
    for (const auto& [name, firstZero] : {std::pair{"pcx_bytes_per_line_0.pcx", 0},
                                          std::pair{"pcx_bytes_per_line_below_width.pcx", 4}}) {
        QImage got;
        ASSERT_EQ(Outcome(dir.filePath(name), &got), "") << name;
        // The file is read again to take the colour from its own palette, so the test does not
        // depend on which colours the script chose.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The palette is the last 768 bytes, 256 entries of 3, and entry 0 comes first: in a file
        // of 1000 bytes it starts at 232. The successful decode above shows that the file is long
        // enough. The bytes are viewed as unsigned because a plain char may turn 200 into -56. The
        // pointer is valid only while the byte array lives.
        const auto* entry0 =
            reinterpret_cast<const unsigned char*>(bytes.constData() + bytes.size() - 768);
        // Every row is checked, so a byte left over from an earlier line would show up as well.
        // Hex drops the alpha part, so only the colour counts.
        for (int y = 0; y < got.height(); ++y)
            for (int x = firstZero; x < got.width(); ++x)
                EXPECT_EQ(Hex(got.pixel(x, y)), Hex(qRgb(entry0[0], entry0[1], entry0[2])))
                    << name << " at " << x << ", " << y;
    }
}
