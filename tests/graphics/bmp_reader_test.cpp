// Our BMP reader against Qt's on generated files and the corpus, its own rules for malformed
// files, and the bitmap graphic's full and shrunk decodes.
#include "graphics/area_shrink.h"
#include "graphics/bmp_reader.h"
#include "graphics/bmp_recipes.h"
#include "graphics/graphics_support.h"
#include "graphics/raster_image.h"
#include "support/corpus.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace orbelin {
namespace {

using test::BmpRecipe;
using test::MakeBmp;
using test::PremultipliedDifference;

// The format is named, so the reader does not have to detect it from the bytes. A file Qt refuses
// comes back as a null image, which callers test for instead of catching an error.
QImage QtRead(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // The limit the viewer gave Qt's reader (a process-wide setting: set it for every run).
    QImageReader::setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)));
    return reader.read();
}

// Returns an image that outlives the local graphic it came from. Malformed data leave here as a
// PictureError, so each caller has a handler; a null image means that loading ended without a
// raster.
QImage OurRead(const QByteArray& bytes) {
    BmpGraphic bmp;
    bmp.LoadFromData(bytes);
    return bmp.Raster() ? *bmp.Raster() : QImage();
}

class BmpReader : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureApp(); }
};

// Qt refuses V2 and V3 headers and BI_ALPHABITFIELDS, which Microsoft documents; the same
// pixels in a V5 header with bit fields are what Qt must show for them.
BmpRecipe QtReadable(BmpRecipe r) {
    // Only the header, the coding and the alpha mask change. Width, depth, table and seed stay, so
    // MakeBmp gives the reference the same stored pixels as the file under test.
    if (r.headerSize == 52 || r.headerSize == 56 || r.coding == test::kAlphaBitfields) {
        // A 52-byte header stores three masks but a 124-byte one stores four. Clearing the fourth
        // keeps the reference from gaining an alpha channel the tested file lacks. This has to
        // come before headerSize is overwritten below.
        if (r.headerSize == 52) r.masks[3] = 0;
        if (r.coding == test::kAlphaBitfields) r.coding = test::kBitfields;
        r.headerSize = 124;
    }
    return r;
}

TEST_F(BmpReader, GeneratedFilesMatchQtsReader) {
    const std::vector<BmpRecipe> recipes = test::AllBmpRecipes();
    // A floor on the list, so that a generator that yields few or no recipes cannot let the loop
    // pass without testing much.
    ASSERT_GT(recipes.size(), 300u);
    for (const BmpRecipe& r : recipes) {
        SCOPED_TRACE(r.Name());
        const QByteArray ours = MakeBmp(r);
        const QImage wanted = QtRead(MakeBmp(QtReadable(r)));
        // A refused reference ends the whole test, since there is nothing to compare with. An
        // error from our own reader further down only fails this recipe, and the loop goes on.
        ASSERT_FALSE(wanted.isNull()) << "Qt refused the reference";
        QImage got;
        try {
            got = OurRead(ours);
        } catch (const PictureError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // The format is checked apart from the pixels, because the comparison below converts both
        // images first and would hide a difference. Up to 8 bits the raster must stay indexed;
        // above that, alpha in Qt's image decides between the two 32-bit formats.
        EXPECT_EQ(got.format(), r.bits <= 8                ? QImage::Format_Indexed8
                                : wanted.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
        EXPECT_EQ(PremultipliedDifference(got, wanted), "");
    }
}

// Our rules where files are malformed or Qt's answer is not one to copy.
TEST_F(BmpReader, MalformedFilesFollowOurRules) {
    // Builds a well-formed file and then lets the case damage it, so each case differs from a good
    // file only in the bytes it edits.
    const auto withBytes = [](BmpRecipe r, const std::function<void(QByteArray&)>& edit) {
        QByteArray b = MakeBmp(r);
        edit(b);
        return b;
    };
    // Stores v with its low byte first, as BMP fields are laid out, at a byte offset counted from
    // the start of the file.
    const auto setU32 = [](QByteArray& b, int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // A 2 x 2 8-bit RLE picture with a 2-entry table (colour 0 is black, colour 1 #b179..).
    const auto rle = [&](const QByteArray& data) {
        BmpRecipe r{.width = 2, .height = 2, .bits = 8, .coding = test::kRle8, .colours = 2};
        QByteArray b = MakeBmp(r);
        // The pixel offset is a 32-bit field, but here it is 14 + 40 + 2 * 4 = 62, so its lowest
        // byte holds all of it. A larger table or header would need the other bytes too.
        const int offset = int(uchar(b[10]));
        // Everything from the pixel offset on is replaced by the case's own RLE codes; headers and
        // table stay as generated.
        b = b.left(offset) + data;
        setU32(b, 2, std::uint32_t(b.size()));
        return b;
    };
    // The codes are a run of two pixels of index 1, then end of picture. Rows are stored
    // bottom-up, so the run fills y = 1, and colour 1 is read from there.
    const QRgb c1 = OurRead(rle(QByteArray("\x02\x01\x00\x01", 4))).pixel(0, 1);
    const QRgb k = qRgb(0, 0, 0);
    BmpRecipe wide{.width = 2,
                   .height = 1,
                   .bits = 32,
                   .coding = test::kBitfields,
                   .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0}};
    // Four 8-bit pixels fill the 4-byte row exactly, so the last four bytes of the file are the
    // pixels and the case can overwrite the first one.
    BmpRecipe shortTable{.width = 4, .height = 1, .bits = 8, .colours = 2};
    BmpRecipe transparent{.width = 2,
                          .height = 1,
                          .bits = 32,
                          .coding = test::kBitfields,
                          .headerSize = 124,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<QRgb> pixels; // top row first; empty: only checks it loads
    };
    // Expected pixels list the top row first while the RLE codes start with the bottom row, so the
    // first codes show up in the last two values. In the first case FF 01 asks for 255 pixels in a
    // row of 2: two are drawn, the rest is dropped, and 00 00 moves up to a row that stays black.
    // Were the excess to wrap, the top row would hold colour 1 as well.
    const Case cases[] = {
        {"RLE run cut at the row end",
         rle(QByteArray("\xFF\x01\x00\x00\x00\x01", 6)),
         {k, k, c1, c1}},
        {"RLE literal run cut at the row end",
         rle(QByteArray("\x00\x04\x01\x01\x01\x01\x00\x00\x00\x01", 10)),
         {k, k, c1, c1}},
        {"RLE delta beyond the picture ends it",
         rle(QByteArray("\x01\x01\x00\x02\xC8\xC8\x02\x01\x00\x01", 10)),
         {k, k, c1, k}},
        {"RLE delta skips pixels as index 0",
         rle(QByteArray("\x00\x02\x01\x00\x01\x01\x00\x01", 8)),
         {k, k, k, c1}},
        {"RLE data ending without a marker", rle(QByteArray("\x01\x01", 2)), {k, k, c1, k}},
        {"rows the data do not reach are black",
         withBytes({.width = 2, .height = 2, .bits = 24},
                   [](QByteArray& b) {
                       // A row is 2 * 3 = 6 bytes of pixels and 2 of padding. Taking off 8 bytes
                       // therefore removes the whole top row, which is stored last, and keeps the
                       // bottom one.
                       b.chop(8);
                       b[b.size() - 1] = '\0';
                   }),
         {k, k, 0, 0}},
        {"a pixel offset beyond the file leaves the picture black",
         withBytes({.width = 2, .height = 2, .bits = 24},
                   [&](QByteArray& b) { setU32(b, 10, 0x7FFFFFF0); }),
         {k, k, k, k}},
        {"an index beyond the colour table is black",
         withBytes(shortTable, [](QByteArray& b) { b[b.size() - 4] = char(200); }),
         {}},
        {"channels of 10 bits keep their top 8",
         withBytes(wide,
                   [&](QByteArray& b) {
                       // The first pixel has full red and blue 0x200, which is 512 of 1023.
                       // Keeping the top 8 of 10 bits gives 512 >> 2 = 128, the blue expected
                       // below.
                       setU32(b, b.size() - 8, 0x3FF00000 | 0x00000200);
                       setU32(b, b.size() - 4, 0x000FFC00);
                   }),
         {qRgb(255, 0, 128), qRgb(0, 255, 0)}},
        {"alpha zero everywhere stays transparent",
         withBytes(transparent,
                   [&](QByteArray& b) {
                       // Both pixels carry a colour but an alpha byte of 0. They must come out as
                       // 0 rather than be taken for opaque because no pixel in the file has alpha.
                       setU32(b, b.size() - 8, 0x00FF0000);
                       setU32(b, b.size() - 4, 0x000000FF);
                   }),
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage got;
        try {
            got = OurRead(c.bytes);
        } catch (const PictureError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // Premultiplying turns a fully transparent pixel into 0 whatever its stored colour, so the
        // transparent case can expect plain zeros.
        const QImage argb = got.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        std::vector<QRgb> pixels;
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                pixels.push_back(argb.pixel(x, y));
        if (std::string(c.name) == "an index beyond the colour table is black") {
            // Only the first pixel was given the index 200, past the two table entries. The other
            // three come from the generated pattern and are not compared.
            EXPECT_EQ(pixels[0], k);
            continue;
        }
        // This case is picked out by name and its pixel list is not used: the surviving bottom row
        // holds generated colours, so it is only checked not to be black.
        if (std::string(c.name) == "rows the data do not reach are black") {
            // The bottom row is whole, the top one lost its last pixel.
            EXPECT_EQ(pixels[1], k);
            EXPECT_NE(pixels[2], k);
            continue;
        }
        EXPECT_EQ(pixels, c.pixels);
    }
}

TEST_F(BmpReader, BadHeadersRaiseClearErrors) {
    const QByteArray good = MakeBmp({.width = 4, .height = 4, .bits = 8});
    // Overwrites just the bytes given and leaves the rest of the field alone. {1, 1} at 46 makes
    // the colour count 0x0101 = 257, and the six bytes at 18 set the width and the low half of the
    // height to 65535 while the height's upper half stays 0.
    const auto edited = [&](int at, std::vector<uchar> bytes) {
        QByteArray b = good;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            b[at + int(i)] = char(bytes[i]);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    // The offsets are from the start of the file, whose header takes 14 bytes: 14 is the info
    // header's size, 18 the width, 22 the height, 26 the planes, 28 the depth, 30 the coding and
    // 46 the colour count.
    const Case cases[] = {
        {"header size 66", edited(14, {66}), "Unsupported BMP header size (66)"},
        {"header size 16", edited(14, {16}), "Unsupported BMP header size (16)"},
        {"2 planes", edited(26, {2}), "Invalid BMP plane count (2)"},
        {"2 bits per pixel", edited(28, {2}), "Unsupported BMP bit depth (2)"},
        {"64 bits per pixel", edited(28, {64}), "Unsupported BMP bit depth (64)"},
        {"JPEG coding", edited(30, {4}), "Unsupported BMP compression (4 at 8 bits per pixel)"},
        {"RLE4 on 8 bits", edited(30, {2}), "Unsupported BMP compression (2 at 8 bits per pixel)"},
        {"257 colours", edited(46, {1, 1}), "Invalid BMP colour count (257)"},
        {"width 0", edited(18, {0}), "Invalid picture size (0 x 4)"},
        {"height 0", edited(22, {0}), "Invalid picture size (4 x 0)"},
        {"65535 x 65535", edited(18, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF}),
         "Picture too large (65535 x 65535 pixels)"},
        {"header cut", good.left(30), "BMP header cut"},
        {"colour table cut", good.left(14 + 40 + 100), "BMP colour table cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpGraphic bmp;
        try {
            bmp.LoadFromData(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const WrongFormatError& e) {
            // These files still begin like a BMP, so they must be refused for the field that is
            // wrong and not as some other format.
            ADD_FAILURE() << "wrong format: " << e.what();
        } catch (const PictureError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Checked after the throw: a failed load must leave the graphic empty, with no half-read
        // raster to draw.
        EXPECT_TRUE(bmp.Empty());
        EXPECT_EQ(bmp.Raster(), nullptr);
    }
}

// The fate of each BMP of the hostile-file generator, as Qt's reader decided it.
TEST_F(BmpReader, HostileFilesKeepTheirOutcomes) {
    const QString script = QString::fromStdString(testfiles::HostileGenerator());
    if (!QFileInfo::exists(script)) GTEST_SKIP() << "the hostile-file generator is absent";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess python;
    python.start("python3", {script, dir.path()});
    if (!python.waitForStarted()) GTEST_SKIP() << "python3 is not available";
    // The generator gets two minutes. A missing script or interpreter only skips the test, but one
    // that starts and then hangs or exits with an error fails it.
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0);
    // The files that must load in spite of their damage. A generated BMP not named here must raise
    // a PictureError, so a new file that loads has to be added to this set.
    const std::set<std::string> shown = {
        "bmp_bitfields_masks_0.bmp",     "bmp_bitfields_masks_overlap.bmp",
        "bmp_index_past_palette.bmp",    "bmp_ok_4x4_24bit.bmp",
        "bmp_ok_top_down.bmp",           "bmp_pixel_offset_in_header.bmp",
        "bmp_pixel_offset_past_end.bmp", "bmp_pixels_cut.bmp",
        "bmp_rle4_run_past_row.bmp",     "bmp_rle8_delta_out_of_picture.bmp",
        "bmp_rle8_literal_past_row.bmp", "bmp_rle8_no_end_marker.bmp",
        "bmp_rle8_run_past_row.bmp",
    };
    int files = 0;
    QDirIterator it(dir.path(), {"*.bmp"}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::string name = QFileInfo(path).fileName().toStdString();
        SCOPED_TRACE(name);
        ++files;
        BmpGraphic bmp;
        try {
            bmp.LoadFromFile(path);
            ASSERT_NE(bmp.Raster(), nullptr);
            EXPECT_EQ(bmp.Raster()->size(), QSize(bmp.Width(), bmp.Height()));
            // Asks for a tiny drawing as well, so the shrunk path meets the same damaged data as
            // the full one. An error from either call reaches the handler below.
            bmp.PrepareToDraw(QSize(1, 1));
            ASSERT_NE(bmp.Raster(), nullptr);
            EXPECT_TRUE(shown.count(name)) << "shown";
        } catch (const PictureError& e) {
            EXPECT_FALSE(shown.count(name)) << e.what();
        }
    }
    // Keeps the test from passing when the generator wrote few files or none.
    EXPECT_GE(files, 25);
}

// Files where Qt's reader and ours part ways, and why.
const std::map<std::string, std::string> kCorpusDepartures = {
    // Qt refuses headers and codings Microsoft documents.
    {"rgb32h52.bmp", "V2 header"},
    {"rgba32h56.bmp", "V3 header"},
    {"rgba32abf.bmp", "BI_ALPHABITFIELDS"},
    {"V3_A1_R5_G5_B5.bmp", "V3 header"},
    {"V3_A1_R5_G5_B5_Top_Down.bmp", "V3 header"},
    {"V3_A4_R4_G4_B4.bmp", "V3 header"},
    {"V3_A4_R4_G4_B4_Top_Down.bmp", "V3 header"},
    {"V3_R5_G6_B5.bmp", "V3 header"},
    {"V3_R5_G6_B5_Top_Down.bmp", "V3 header"},
    {"V3_X4_R4_G4_B4.bmp", "V3 header"},
    {"V3_X4_R4_G4_B4_Top_Down.bmp", "V3 header"},
    {"V3_X8_R8_G8_B8.bmp", "V3 header"},
    {"V3_X8_R8_G8_B8_Top_Down.bmp", "V3 header"},
    // Qt shows channels wider than 8 bits black; we keep their top bits.
    {"rgb32-111110.bmp", "11-bit channels"},
    {"rgba32-1010102.bmp", "10-bit channels"},
    {"rgb16-3103.bmp", "a 10-bit channel"},
    {"rgba16-1924.bmp", "a 9-bit channel"},
    {"rgba32-61754.bmp", "a 17-bit channel"},
    {"rgba32-81284.bmp", "a 12-bit channel"},
    {"rgb32-7187.bmp", "an 18-bit channel"},
    // Qt reads a full table from an OS/2 file that holds a short one, so takes pixels for
    // colours.
    {"pal8os2sp.bmp", "short OS/2 colour table"},
    // Qt shows indices beyond the table transparent; we show them black.
    {"pal8badindex.bmp", "indices beyond the table"},
};

// Files whose cut or malformed data leave pixels Qt does not fill (its memory as it was).
const std::set<std::string> kUndefinedPixels = {
    "badrle.bmp",        "badrle4.bmp",     "badrle4bis.bmp",
    "badrle4ter.bmp",    "badrlebis.bmp",   "badrleter.bmp",
    "pal4rlecut.bmp",    "pal8rlecut.bmp",  "shortfile.bmp",
    "Bad_shortfile.bmp", "pal4rletrns.bmp", "pal8rletrns.bmp",
    "rle_overflow.bmp",  "badbitssize.bmp", "Bad_unusual_extend_buffer_usage.bmp",
};

TEST_F(BmpReader, CorpusMatchesQtsReader) {
    ORBELIN_SKIP_WITHOUT_CORPUS();
    const QString corpus = QString::fromStdString(testfiles::CorpusDir()) + "/bmp";
    QDirIterator it(corpus, {"*.bmp"}, QDir::Files, QDirIterator::Subdirectories);
    int compared = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const std::string name = QFileInfo(path).fileName().toStdString();
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QImage wanted = QtRead(bytes);
        QImage got;
        std::string error;
        try {
            got = OurRead(bytes);
        } catch (const PictureError& e) {
            error = e.what();
        }
        const auto departure = kCorpusDepartures.find(name);
        // Files known to differ leave only after both readers have run, so an exception of ours
        // other than PictureError would still fail the test on them.
        if (departure != kCorpusDepartures.end()) continue;
        // Both readers must accept the file or both refuse it. On a mismatch the message tells why
        // ours refused, and is empty when ours did not throw.
        EXPECT_EQ(got.isNull(), wanted.isNull()) << error;
        // Files with undefined pixels have passed the check above, so whether they load is still
        // tested; just their pixels are left out, along with files neither reader took.
        if (got.isNull() || wanted.isNull() || kUndefinedPixels.count(name)) continue;
        EXPECT_EQ(PremultipliedDifference(got, wanted), "");
        ++compared;
    }
    // Counts only the pictures whose pixels were compared, so a corpus that is nearly empty or
    // mostly refused fails here.
    EXPECT_GT(compared, 60);
}

// Writes a sample of the generated files as seeds for the fuzz target:
//   graphics_test --gtest_also_run_disabled_tests --gtest_filter='*WriteFuzzSeeds'
// with ORBELIN_BMP_SEEDS naming the folder (fuzz/bmp/seeds).
TEST_F(BmpReader, DISABLED_WriteFuzzSeeds) {
    const QString dir = qEnvironmentVariable("ORBELIN_BMP_SEEDS");
    if (dir.isEmpty()) GTEST_SKIP() << "ORBELIN_BMP_SEEDS names no folder";
    const std::vector<BmpRecipe> recipes = test::AllBmpRecipes();
    // Most recipe shapes come in 8 variants of width and row order. A step of 7 moves to another
    // variant each time, where a step of 8 would keep hitting the same one.
    for (std::size_t i = 0; i < recipes.size(); i += 7) {
        // The number is the recipe's index in the full list, padded to three digits, so a seed can
        // be traced back to its recipe as long as the list keeps its order.
        QFile f(QStringLiteral("%1/generated-%2.bmp").arg(dir).arg(i, 3, 10, QChar('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(MakeBmp(recipes[i]));
    }
}

} // namespace
} // namespace orbelin
