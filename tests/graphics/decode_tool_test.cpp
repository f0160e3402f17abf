// orbelin-decode on photos stored turned: the JSON line names the orientation, and the picture
// written is the file's own unless --upright asks for it turned. With --colour, pictures with
// a profile come out as lcms2's transicc converts their colours.
#include "graphics/bmp_recipes.h"
#include "support/colour_profiles.h"
#include "support/oriented_pictures.h"
#include "support/picture_recipes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace orbelin::testing;

// An RGB_ALPHA PAM as the tool writes it; null when it is not one.
QImage readPam(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    // The header is text and the pixels follow its last line directly. "ENDHDR" and its newline
    // take 7 bytes, hence the end + 7 below.
    const qsizetype end = bytes.indexOf("ENDHDR\n");
    if (!bytes.startsWith("P7\n") || end < 0) return {};
    int width = 0, height = 0;
    // A missing or unreadable WIDTH or HEIGHT leaves 0, which the size check turns into a null
    // image.
    for (const QByteArray& line : bytes.left(end).split('\n')) {
        if (line.startsWith("WIDTH ")) width = line.mid(6).toInt();
        if (line.startsWith("HEIGHT ")) height = line.mid(7).toInt();
    }
    const QByteArray pixels = bytes.mid(end + 7);
    // The product is worked out in qsizetype so that large sizes do not overflow int. DEPTH is not
    // read; asking for exactly four bytes a pixel rejects other layouts as well as short or
    // overlong data.
    if (width <= 0 || height <= 0 || pixels.size() != qsizetype(width) * height * 4) return {};
    // This QImage constructor only points at the caller's bytes, so the copy is needed before
    // pixels goes out of scope.
    return QImage(reinterpret_cast<const uchar*>(pixels.constData()), width, height, width * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

TEST(DecodeTool, ReportsTheOrientationAndWritesStoredOrUprightPixels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int o = 1; o <= 8; ++o) {
        const QString file = dir.filePath(QStringLiteral("turned-%1.jpg").arg(o));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(orientedJpeg(o));
        // Closing flushes the buffered bytes, so the tool, a separate process, reads the whole
        // file.
        f.close();
        for (const bool upright : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(o) + (upright ? ", upright" : ""));
            const QString prefix = dir.filePath(QStringLiteral("out-%1-%2").arg(o).arg(upright));
            QStringList args{file, "--out", prefix};
            if (upright) args << "--upright";
            QProcess tool;
            tool.start(ORBELIN_DECODE, args);
            ASSERT_TRUE(tool.waitForFinished(120000));
            EXPECT_EQ(tool.exitCode(), 0);
            // Orientations 5 to 8 swap the axes. The stored picture is 32 x 48, so orientation 6
            // gives 48 x 32 with --upright, while orientation 3 keeps 32 x 48 either way.
            const bool turned = upright && o >= 5;
            const QString wanted =
                QStringLiteral("{\"format\": \"jpeg\", \"width\": %1, \"height\": %2, "
                               "\"frames\": 1, \"orientation\": %3, \"profile\": \"srgb\"}\n")
                    .arg(turned ? 48 : 32)
                    .arg(turned ? 32 : 48)
                    .arg(o);
            // The whole output is compared, newline included. The orientation reported stays the
            // file's own even when the pixels have been turned.
            EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()), wanted);
            const QImage written = readPam(prefix + "-000.pam");
            ASSERT_FALSE(written.isNull());
            // Orientation 1 means no turn, so uprightCorners(1) gives the corners as stored, which
            // is what the tool must write without --upright.
            EXPECT_EQ(cornerColours(written).join(", "),
                      uprightCorners(upright ? o : 1).join(", "));
        }
    }
}

TEST(DecodeTool, NamesTheFormatTheFileOpensAs) {
    // A file whose bytes are plainly another format opens as that format, as in the viewer.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\">"
                           "<rect width=\"8\" height=\"6\" fill=\"red\"/></svg>";
    // Encoded in memory so that the same bytes can be written under names with the wrong
    // extension.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    // drawing.svg and photo.jpg are the plain rows where name and content agree; in the others the
    // bytes must win over the extension.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* format;
    } const cases[] = {
        {"drawing.svg", svg, "svg"},
        {"drawing.png", svg, "svg"},
        {"photo.jpg", jpegBytes(8, 6), "jpeg"},
        {"photo.png", jpegBytes(8, 6), "jpeg"},
        {"picture.jpg", png, "png"},
        {"picture.gif", png, "png"},
        {"animation.jpg", animatedGif(8, 6, 2), "gif"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        const QString file = dir.filePath(c.name);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        QProcess tool;
        tool.start(ORBELIN_DECODE, {file});
        ASSERT_TRUE(tool.waitForFinished(120000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        EXPECT_EQ(tool.exitCode(), 0) << c.name << ": " << qPrintable(out);
        // Only the start of the line is compared, because what follows the size differs by format,
        // such as the delays of the animated GIF.
        EXPECT_TRUE(out.startsWith(
            QStringLiteral("{\"format\": \"%1\", \"width\": 8, \"height\": 6").arg(c.format)))
            << c.name << ": " << qPrintable(out);
    }
}

// --fit decodes as the viewer does for a picture fitted into a view of that size: the line
// gives the size decoded beside the picture's own, and the pixels written are the smaller ones.
TEST(DecodeTool, FitDecodesForTheSizeDrawn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString file = dir.filePath("big.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    // The picture is 4:3 and keeps that shape: in 32x32 the width limits it, giving 32 x 24. A
    // view of 640x480 does not enlarge it, so it stays 64 x 48. With no --fit the line ends at the
    // profile and has no decoded field.
    struct Case {
        QStringList args;
        const char* line;
        QSize written;
    } const cases[] = {
        {{"--fit", "16x12"}, ", \"decoded\": [16, 12]}", QSize(16, 12)},
        {{"--fit", "32x32"}, ", \"decoded\": [32, 24]}", QSize(32, 24)},
        {{"--fit", "640x480"}, ", \"decoded\": [64, 48]}", QSize(64, 48)},
        {{}, "\"orientation\": 1, \"profile\": \"srgb\"}", QSize(64, 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const QString prefix = dir.filePath("out");
        QProcess tool;
        tool.start(ORBELIN_DECODE, QStringList{file, "--out", prefix} + c.args);
        ASSERT_TRUE(tool.waitForFinished(120000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        EXPECT_EQ(tool.exitCode(), 0) << qPrintable(out);
        // Width and height remain the picture's own in every case, whatever size was decoded.
        EXPECT_TRUE(out.startsWith("{\"format\": \"png\", \"width\": 64, \"height\": 48"))
            << qPrintable(out);
        EXPECT_TRUE(out.endsWith(c.line)) << qPrintable(out);
        const QImage written = readPam(prefix + "-000.pam");
        EXPECT_EQ(written.size(), c.written);
        // A size mismatch above does not stop the test, so a null image has to be kept away from
        // pixelColor.
        if (!written.isNull()) {
            // The picture is one flat colour, so scaling must leave it exactly as it was.
            EXPECT_EQ(written.pixelColor(1, 1), QColor(Qt::green));
        }
    }
    // A fit with a zero side is an error in the arguments, told apart by exit code 2 from a
    // profile that cannot be used, which gives 1.
    QProcess bad;
    bad.start(ORBELIN_DECODE, {file, "--fit", "0x5"});
    ASSERT_TRUE(bad.waitForFinished(120000));
    EXPECT_EQ(bad.exitCode(), 2) << "usage";
}

// An animation's line gives each frame's delay as the file does and how often it plays (an
// AVIF sequence gives no count: 0, for ever).
TEST(DecodeTool, AnAnimationGivesItsDelaysAndPlays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With 100 ticks a second, durations of 12 and 35 become the 120 and 350 ms expected below.
    QStringList args{"--speed", "10", "--timescale", "100"};
    for (int i = 0; i < 2; ++i) {
        QImage frame(8, 6, QImage::Format_RGB32);
        frame.fill(i ? Qt::blue : Qt::red);
        const QString name = dir.filePath(QStringLiteral("frame%1.png").arg(i));
        ASSERT_TRUE(frame.save(name));
        // avifenc applies a duration to the inputs after it, so each one goes in front of its own
        // frame.
        args << "--duration" << (i ? "35" : "12") << name;
    }
    const QString file = dir.filePath("animation.avif");
    QProcess avifenc;
    avifenc.start("avifenc", args << file);
    // waitForFinished is also false when the program could not start, so a missing avifenc fails
    // the test here instead of skipping it.
    ASSERT_TRUE(avifenc.waitForFinished(60000) && avifenc.exitCode() == 0)
        << "avifenc (scripts/deps.sh installs it): " << qPrintable(avifenc.errorString());
    QProcess tool;
    tool.start(ORBELIN_DECODE, {file});
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(
        QString::fromUtf8(tool.readAllStandardOutput()),
        "{\"format\": \"avif\", \"width\": 8, \"height\": 6, \"frames\": 2, "
        "\"orientation\": 1, \"profile\": \"srgb\", \"delays_ms\": [120, 350], \"plays\": 0}\n");
}

// Hands the path back so that it can be used inside other expressions. A function that returns a
// value cannot use ASSERT, so a failed write is recorded and the test goes on. The file is closed
// on return, before any tool opens it.
QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << qPrintable(path);
    return path;
}

// Each colour through transicc (perceptual, its default) from one profile to another.
std::vector<std::array<double, 3>> transicc(const QString& from, const QString& to,
                                            const std::vector<QRgb>& colours) {
    QProcess tool;
    // -n asks for terse output, leaving plain numbers to parse.
    tool.start("transicc", {"-n", "-i", from, "-o", to});
    if (!tool.waitForStarted(60000)) return {};
    for (QRgb c : colours)
        tool.write(
            QStringLiteral("%1 %2 %3\n").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).toLatin1());
    // transicc reads colours until its input ends, so without this it would wait for more and the
    // call below would time out.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000)) return {};
    std::vector<std::array<double, 3>> out;
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> values = line.simplified().split(' ');
        bool ok[3] = {};
        // Lines that are not three numbers are dropped, so the result can be shorter than colours.
        // Callers must compare the sizes before indexing; a tool that did not start or finish
        // gives an empty list.
        if (values.size() != 3) continue;
        const std::array<double, 3> v{values[0].toDouble(&ok[0]), values[1].toDouble(&ok[1]),
                                      values[2].toDouble(&ok[2])};
        if (ok[0] && ok[1] && ok[2]) out.push_back(v);
    }
    return out;
}

TEST(DecodeTool, ColourConvertsAsTransiccDoes) {
    if (QStandardPaths::findExecutable("transicc").isEmpty())
        GTEST_SKIP() << "transicc not installed (liblcms2-utils; scripts/deps.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString swapped =
        writeBytes(dir.filePath("swapped.icc"), orbelin::test::MakeSwappedProfile());
    const QString adobe =
        writeBytes(dir.filePath("adobe.icc"), orbelin::test::MakeAdobeRgbProfile());
    // The primaries, two mixed colours and three greys. The GIF colour table below has exactly
    // eight entries, so adding a colour means changing its size as well.
    const std::vector<QRgb> colours = {qRgb(255, 0, 0),     qRgb(0, 255, 0),  qRgb(0, 0, 255),
                                       qRgb(200, 120, 40),  qRgb(30, 60, 90), qRgb(128, 128, 128),
                                       qRgb(250, 250, 250), qRgb(5, 5, 5)};
    // Each colour fills a 16 x 16 square, so the picture is 8 * 16 = 128 pixels wide and colour i
    // starts at x = i * 16.
    QImage picture(16 * int(colours.size()), 16, QImage::Format_RGB32);
    for (int i = 0; i < int(colours.size()); ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                picture.setPixel(i * 16 + x, y, colours[std::size_t(i)]);
    // The same pixels with the same profile as a PNG (iCCP), a V5 bitmap (embedded) and a GIF
    // (ICCRGBG1012, its colour table converted).
    const QByteArray icc = orbelin::test::MakeSwappedProfile();
    const QString bmp =
        writeBytes(dir.filePath("swapped.bmp"),
                   orbelin::test::MakeV5Bmp(picture, {orbelin::test::kEmbeddedType, icc}, true));
    GifBuilder gif;
    gif.Text("GIF89a");
    gif.Word(picture.width());
    gif.Word(picture.height());
    // The low three bits of 0x82 are 2, and the table has 2^(2 + 1) = 8 entries, one for each
    // colour.
    gif.Raw({0x82, 0, 0}); // a global table of 8 entries
    for (QRgb c : colours)
        gif.Raw({qRed(c), qGreen(c), qBlue(c)});
    gif.Application("ICCRGBG1012",
                    SubBlocks(Bytes(icc.begin(), icc.end()), 100)); // sub-blocks of 100 bytes
    // Table entry i is colour i, so dividing x by 16 gives the index: x = 40 lies in the third
    // square and gets 2.
    Bytes indices;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            indices.push_back(std::uint8_t(x / 16));
    gif.Image(picture.width(), picture.height(), indices, 3).Trailer();
    const QString gifFile = writeBytes(
        dir.filePath("swapped.gif"),
        QByteArray(reinterpret_cast<const char*>(gif.out.data()), qsizetype(gif.out.size())));
    // This labels the pixels without converting them, so the PNG stores the same values as the
    // other two files and carries the profile beside them.
    picture.setColorSpace(QColorSpace::fromIccProfile(icc));
    const QString png = dir.filePath("swapped.png");
    ASSERT_TRUE(picture.save(png, "PNG"));
    const auto wanted = transicc(swapped, adobe, colours);
    // Has to stop the test, since wanted[i] is read for each colour below.
    ASSERT_EQ(wanted.size(), colours.size()) << "transicc's output";
    for (const QString& file : {png, bmp, gifFile}) {
        // Each file is written twice: converted to the Adobe profile, and with no target, where
        // the profile is reported but the pixels must stay as stored.
        for (const QStringList& target : {QStringList{"--colour", adobe}, QStringList{}}) {
            SCOPED_TRACE(qPrintable(file + " " + target.join(' ')));
            const QString prefix = dir.filePath("out");
            QProcess tool;
            tool.start(ORBELIN_DECODE, QStringList{file, "--out", prefix} + target);
            ASSERT_TRUE(tool.waitForFinished(120000));
            const QString out = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
            EXPECT_EQ(tool.exitCode(), 0) << qPrintable(out);
            EXPECT_TRUE(out.contains("\"profile\": \"icc\"")) << qPrintable(out);
            const QImage written = readPam(prefix + "-000.pam");
            ASSERT_EQ(written.size(), picture.size());
            for (std::size_t i = 0; i < colours.size(); ++i) {
                // Samples the middle of the square, away from its neighbours: colour 3 is read at
                // x = 56, y = 8.
                const QRgb got = written.pixel(int(i) * 16 + 8, 8);
                if (target.isEmpty()) {
                    EXPECT_EQ(got, colours[i]) << "none: the stored pixels, colour " << i;
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    const int value = c == 0 ? qRed(got) : c == 1 ? qGreen(got) : qBlue(got);
                    // The tool writes whole 8-bit values and transicc gives fractions, so up to
                    // two levels of difference are allowed on each channel.
                    EXPECT_LE(std::abs(value - wanted[i][std::size_t(c)]), 2.0)
                        << "colour " << i << " channel " << c << " got " << value << " transicc "
                        << wanted[i][std::size_t(c)];
                }
            }
        }
    }
}

TEST(DecodeTool, ProfileFieldOfBitmapsAndGifs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    using orbelin::test::BmpColours;
    const auto bmpFile = [&](const char* name, const BmpColours& colours) {
        return writeBytes(dir.filePath(name), orbelin::test::MakeV5Bmp(picture, colours));
    };
    const auto gifFile = [&](const char* name, const QByteArray& icc) {
        GifBuilder gif;
        gif.Header(2, 2);
        // A null array means no profile block at all, which is how plain.gif is made; an empty but
        // non-null one would still write the block.
        if (!icc.isNull()) gif.Application("ICCRGBG1012", SubBlocks(Bytes(icc.begin(), icc.end())));
        gif.Image(2, 2, {0, 1, 2, 3}).Trailer();
        return writeBytes(
            dir.filePath(name),
            QByteArray(reinterpret_cast<const char*>(gif.out.data()), qsizetype(gif.out.size())));
    };
    QByteArray truncated = orbelin::test::MakeP3Profile();
    // Only the end is cut off. The length in the profile's header stays as it was, and that
    // mismatch is what gets the profile ignored.
    truncated.chop(40);
    // The helpers write each file while this table is being built and return its path. A linked
    // profile is named in the bitmap but not opened, so p3.icc need not exist.
    const struct {
        QString file;
        const char* profile;
    } cases[] = {
        {bmpFile("srgb.bmp", {}), "srgb"},
        {bmpFile("p3.bmp", {orbelin::test::kEmbeddedType, orbelin::test::MakeP3Profile()}), "icc"},
        {bmpFile("linked.bmp", {orbelin::test::kLinkedType, QByteArray("p3.icc")}),
         "ignored: linked profile not opened"},
        {gifFile("plain.gif", {}), "srgb"},
        {gifFile("p3.gif", orbelin::test::MakeP3Profile()), "icc"},
        {gifFile("truncated.gif", truncated), "ignored: profile truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.file));
        // The field describes the picture's own profile, so it must read the same with or without
        // a target. An ignored profile is no failure either, and the exit code stays 0.
        for (const QStringList& target : {QStringList{}, QStringList{"--colour", "srgb"}}) {
            QProcess tool;
            tool.start(ORBELIN_DECODE, QStringList{c.file} + target);
            ASSERT_TRUE(tool.waitForFinished(120000));
            const QString out = QString::fromUtf8(tool.readAllStandardOutput());
            EXPECT_EQ(tool.exitCode(), 0) << qPrintable(out);
            EXPECT_TRUE(out.contains(QStringLiteral("\"profile\": \"%1\"").arg(c.profile)))
                << qPrintable(out);
        }
    }
}

TEST(DecodeTool, ProfileFieldTellsAnIgnoredProfilesReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray broken = orbelin::test::MakeP3Profile();
    broken.chop(40); // its size field now says more than there is
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString plain = dir.filePath("plain.png");
    ASSERT_TRUE(picture.save(plain, "PNG"));
    const QString profile = writeBytes(dir.filePath("broken.icc"), broken);
    QProcess tool;
    tool.start(ORBELIN_DECODE, {plain, "--colour", profile});
    ASSERT_TRUE(tool.waitForFinished(120000));
    // Unlike a broken profile inside a picture, which is ignored, a broken one given as the target
    // makes the run fail.
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput()).contains("profile truncated"));
    // The same picture with a usable target, showing that the failure above came from the profile
    // and not from the file.
    QProcess srgb;
    srgb.start(ORBELIN_DECODE, {plain, "--colour", "srgb"});
    ASSERT_TRUE(srgb.waitForFinished(120000));
    EXPECT_TRUE(QString::fromUtf8(srgb.readAllStandardOutput()).contains("\"profile\": \"srgb\""));
}

// An HDR AVIF (PQ, 10 bits) reports its code points with or without a target; converted, its
// 18 % grey (26 cd/m²) shows at sRGB 100 and its 1000 cd/m² at white, as docs/colour.md says.
TEST(DecodeTool, HdrCodePointsAreReportedAndToneMapped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 10-bit PQ codes of 26 and 1000 cd/m², as 16-bit samples.
    const int codes[2] = {389, 769};
    QImage picture(32, 16, QImage::Format_RGBX64);
    for (int i = 0; i < 2; ++i) {
        // Scales 0..1023 to 0..65535, adding half the divisor so that it rounds to nearest: 389
        // becomes 24920 and 769 becomes 49263.
        const auto v = quint16((codes[i] * 65535 + 511) / 1023);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                picture.setPixelColor(i * 16 + x, y, QColor::fromRgba64(v, v, v));
    }
    const QString png = dir.filePath("pq.png");
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString file = dir.filePath("pq.avif");
    QProcess avifenc;
    // Lossless at 10 bits keeps the codes exact. 9/16/0 labels them as BT.2020 primaries with the
    // PQ curve, and the identity matrix stores RGB without a change to YUV.
    avifenc.start("avifenc", {"--speed", "10", "-l", "-d", "10", "--cicp", "9/16/0", png, file});
    ASSERT_TRUE(avifenc.waitForFinished(60000) && avifenc.exitCode() == 0)
        << "avifenc (scripts/deps.sh installs it): " << qPrintable(avifenc.errorString());
    for (const QStringList& target : {QStringList{"--colour", "srgb"}, QStringList{}}) {
        SCOPED_TRACE(qPrintable(target.join(' ')));
        const QString prefix = dir.filePath("out");
        QProcess tool;
        tool.start(ORBELIN_DECODE, QStringList{file, "--out", prefix} + target);
        ASSERT_TRUE(tool.waitForFinished(120000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        // Checked for both runs: converting the pixels must not change what is reported about the
        // file.
        EXPECT_TRUE(out.contains("\"profile\": \"cicp 9/16/0\"")) << qPrintable(out);
        const QImage written = readPam(prefix + "-000.pam");
        ASSERT_EQ(written.size(), picture.size());
        // Each half is 16 pixels wide, so x = 8 and x = 24 are their middles. The picture is
        // neutral grey, so one channel is enough.
        const int grey = qGreen(written.pixel(8, 8)), peak = qGreen(written.pixel(24, 8));
        if (target.isEmpty()) {
            // Without a target the 10-bit code is only scaled to 8 bits: 769 * 255 / 1023 is 191
            // in whole numbers, and 190 to 192 pass.
            EXPECT_NEAR(peak, 769 * 255 / 1023, 1) << "as stored";
        } else {
            EXPECT_NEAR(grey, 100, 2);
            EXPECT_GE(peak, 253);
        }
    }
}

} // namespace
