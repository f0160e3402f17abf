// The PCX reader: header tests, line decoding, colours, resolution and malformed files.
#include "pcx/pcx_fixture.h"

#include "core/errors.h"
#include "pcx/pcx_reader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace pcxtest;
using orbelin::PcxPicture;
using orbelin::PictureError;
using orbelin::ReadPCXBitmap;

namespace {

constexpr int ScreenDpi = 96;

PcxPicture Decode(const Bytes& file) {
    return ReadPCXBitmap(std::span(file), ScreenDpi);
}

// The reader's error text, or "" when the file decodes.
std::string ErrorOf(const Bytes& file) {
    try {
        Decode(file);
        return {};
    } catch (const PictureError& e) {
        return e.what();
    }
}

// A 4 x 2 one-plane picture, indices row-major.
Header OnePlane(int width, int height, int bytesPerLine, int encoding = 1) {
    Header h;
    h.xmax = width - 1;
    h.ymax = height - 1;
    h.bytesPerLine = bytesPerLine;
    h.encoding = encoding;
    return h;
}

Header ThreePlane(int width, int height, int bytesPerLine, int encoding = 1) {
    Header h = OnePlane(width, height, bytesPerLine, encoding);
    h.planes = 3;
    return h;
}

// Row y of a one-plane picture as palette indices.
std::vector<int> IndicesOfRow(const QImage& image, int y) {
    std::vector<int> out;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        const int i = qRed(c);
        EXPECT_EQ(c & 0xFFFFFF, PaletteColour(i) & 0xFFFFFF) << "not a palette colour at x " << x;
        out.push_back(i);
    }
    return out;
}

} // namespace

TEST(PcxHeader, RefusesEveryOtherKind) {
    struct Case {
        const char* name;
        std::function<void(Header&)> change;
    } cases[] = {
        {"1 bit per pixel", [](Header& h) { h.bitsPerPixel = 1; }},
        {"2 bits per pixel", [](Header& h) { h.bitsPerPixel = 2; }},
        {"4 bits per pixel", [](Header& h) { h.bitsPerPixel = 4; }},
        {"24 bits per pixel", [](Header& h) { h.bitsPerPixel = 24; }},
        {"2 planes", [](Header& h) { h.planes = 2; }},
        {"4 planes", [](Header& h) { h.planes = 4; }},
        {"0 planes", [](Header& h) { h.planes = 0; }},
        {"encoding 2", [](Header& h) { h.encoding = 2; }},
        {"manufacturer 9", [](Header& h) { h.manufacturer = 9; }},
        {"manufacturer 0", [](Header& h) { h.manufacturer = 0; }},
    };
    for (const Case& c : cases) {
        Header h = OnePlane(4, 2, 4);
        c.change(h);
        EXPECT_EQ(ErrorOf(MakePcx(h, Bytes(64, 1))), "unrecognized PCX") << c.name;
    }
}

TEST(PcxHeader, FileShorterThanHeaderIsRefused) {
    const Bytes full = MakePcx(OnePlane(4, 2, 4), Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(66), std::size_t(127)}) {
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(ErrorOf(cut), "unrecognized PCX") << n << " bytes";
    }
}

TEST(PcxHeader, VersionAndPaletteMarkerAreNotExamined) {
    Header h = OnePlane(4, 1, 4);
    h.version = 0;
    const PcxPicture p = Decode(MakePcx(h, Bytes{7, 8, 9, 10}, /*marker*/ 0x55));
    EXPECT_EQ(IndicesOfRow(p.Bitmap, 0), (std::vector<int>{7, 8, 9, 10}));
}

TEST(PcxHeader, ResolutionZeroInEitherFieldGivesScreenDpiForBoth) {
    struct Case {
        int hres, vres, wantX, wantY;
    } cases[] = {
        {72, 72, 72, 72},
        {300, 150, 300, 150},
        {72, 0, ScreenDpi, ScreenDpi},
        {0, 72, ScreenDpi, ScreenDpi},
        {0, 0, ScreenDpi, ScreenDpi},
    };
    for (const Case& c : cases) {
        Header h = OnePlane(1, 1, 2);
        h.hres = c.hres;
        h.vres = c.vres;
        const PcxPicture p = Decode(MakePcx(h, Bytes{0, 0}));
        EXPECT_EQ(p.XResolution, c.wantX) << c.hres << " x " << c.vres;
        EXPECT_EQ(p.YResolution, c.wantY) << c.hres << " x " << c.vres;
    }
}

TEST(PcxHeader, WindowGivesSizeButNoOffset) {
    Header h = OnePlane(1, 1, 10);
    h.xmin = 10;
    h.xmax = 19;
    h.ymin = 3;
    h.ymax = 4;
    Bytes data = {0xCA, 5, 0xCA, 6}; // two lines of ten bytes: all 5, all 6
    const PcxPicture p = Decode(MakePcx(h, data));
    ASSERT_EQ(p.Bitmap.width(), 10);
    ASSERT_EQ(p.Bitmap.height(), 2);
    EXPECT_EQ(p.Bitmap.format(), QImage::Format_Indexed8);
    EXPECT_EQ(IndicesOfRow(p.Bitmap, 0), std::vector<int>(10, 5));
    EXPECT_EQ(IndicesOfRow(p.Bitmap, 1), std::vector<int>(10, 6));
}

TEST(PcxLines, RleRunsAndLiterals) {
    struct Case {
        const char* name;
        int width, bytesPerLine;
        Bytes data;
        std::vector<std::vector<int>> rows;
    } cases[] = {
        {"literals below 192", 4, 4, {0, 1, 190, 191}, {{0, 1, 190, 191}}},
        {"run of 3 then literal", 4, 4, {0xC3, 200, 9}, {{200, 200, 200, 9}}},
        {"run of 1 carries a byte of 192 and above", 2, 2, {0xC1, 192, 0xC1, 255}, {{192, 255}}},
        // 0xC0 0x63 writes nothing and takes the 0x63 with it.
        {"run count 0 consumes its value byte", 3, 3, {0xC0, 0x63, 1, 2, 3}, {{1, 2, 3}}},
        // Line 0: 1, 2 then a run of 10 of 7 cut after 2 bytes; line 1 starts at 4.
        {"run crossing a line end is cut there",
         4,
         4,
         {1, 2, 0xCA, 7, 4, 5, 6, 8},
         {{1, 2, 7, 7}, {4, 5, 6, 8}}},
        // Lines of 4 bytes for a 3-pixel picture: the fourth byte (99) is filler.
        {"bytes per line beyond the width are filler",
         3,
         4,
         {1, 2, 3, 99, 0xC4, 5},
         {{1, 2, 3}, {5, 5, 5}}},
        {"odd bytes per line", 3, 3, {1, 2, 3, 0xC3, 4}, {{1, 2, 3}, {4, 4, 4}}},
        {"run of 63 fills a whole long line", 63, 63, {0xFF, 17}, {std::vector<int>(63, 17)}},
    };
    for (const Case& c : cases) {
        const Header h = OnePlane(c.width, int(c.rows.size()), c.bytesPerLine);
        const PcxPicture p = Decode(MakePcx(h, c.data));
        ASSERT_EQ(p.Bitmap.height(), int(c.rows.size())) << c.name;
        for (std::size_t y = 0; y < c.rows.size(); ++y)
            EXPECT_EQ(IndicesOfRow(p.Bitmap, int(y)), c.rows[y]) << c.name << ", row " << y;
    }
}

TEST(PcxLines, ThreePlanesAreRedGreenBlue) {
    // Row 0: red line 10 20, green line 30 40, blue line 50 60; row 1 by runs.
    const Bytes data = {10, 20, 30, 40, 50, 60, 0xC2, 1, 0xC2, 2, 0xC2, 200};
    const PcxPicture p = Decode(MakePcx(ThreePlane(2, 2, 2), data));
    EXPECT_EQ(Hex(p.Bitmap.pixel(0, 0)), Hex(qRgb(10, 30, 50)));
    EXPECT_EQ(Hex(p.Bitmap.pixel(1, 0)), Hex(qRgb(20, 40, 60)));
    EXPECT_EQ(Hex(p.Bitmap.pixel(0, 1)), Hex(qRgb(1, 2, 200)));
    EXPECT_EQ(Hex(p.Bitmap.pixel(1, 1)), Hex(qRgb(1, 2, 200)));
}

TEST(PcxLines, ThreePlaneRunsCrossPlaneLinesButNotRows) {
    // 2 x 3, bytes per line 2, so a row's scan line is 6 bytes.
    const Bytes data = {
        0xC5, 9, 4,          // row 0: five 9s fill red, green and blue's first byte; then 4
        0xFF, 7,             // row 1: 63 sevens, cut at the end of the row
        1,    2, 3, 4, 5, 6, // row 2 starts with the byte after the run's value
    };
    const PcxPicture p = Decode(MakePcx(ThreePlane(2, 3, 2), data));
    EXPECT_EQ(Hex(p.Bitmap.pixel(0, 0)), Hex(qRgb(9, 9, 9)));
    EXPECT_EQ(Hex(p.Bitmap.pixel(1, 0)), Hex(qRgb(9, 9, 4)));
    EXPECT_EQ(Hex(p.Bitmap.pixel(1, 1)), Hex(qRgb(7, 7, 7)));
    EXPECT_EQ(Hex(p.Bitmap.pixel(0, 2)), Hex(qRgb(1, 3, 5)));
    EXPECT_EQ(Hex(p.Bitmap.pixel(1, 2)), Hex(qRgb(2, 4, 6)));
}

TEST(PcxLines, UncompressedTwinShowsTheSamePicture) {
    // A 13 x 5 picture with runs, lone high bytes and filler; bytes per line 14.
    const int width = 13, height = 5, bpl = 14;
    for (int planes : {1, 3}) {
        Bytes raw, rle;
        for (int line = 0; line < height * planes; ++line) {
            Bytes l;
            for (int x = 0; x < bpl; ++x)
                l.push_back(std::uint8_t(x < 6 ? 200 + line : x * 37 + line));
            Append(raw, l);
            Append(rle, RleLine(l));
        }
        Header h =
            planes == 1 ? OnePlane(width, height, bpl, 1) : ThreePlane(width, height, bpl, 1);
        const PcxPicture fromRle = Decode(MakePcx(h, rle));
        h.encoding = 0;
        const PcxPicture fromRaw = Decode(MakePcx(h, raw));
        EXPECT_EQ(Compare(fromRle.Bitmap, fromRaw.Bitmap), "") << planes << " planes";
        EXPECT_EQ(qRed(fromRaw.Bitmap.pixel(0, 0)), 200) << planes << " planes";
    }
}

TEST(PcxLines, BytesPerLineBelowWidthTakesZerosFromTheLineBuffer) {
    // bytes per line 4, width 8: pixels 4-7 come from the zero-filled slack of the line buffer.
    for (int encoding : {0, 1}) {
        const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8}; // two lines of four literals
        const PcxPicture p = Decode(MakePcx(OnePlane(8, 2, 4, encoding), data));
        EXPECT_EQ(IndicesOfRow(p.Bitmap, 0), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0}));
        EXPECT_EQ(IndicesOfRow(p.Bitmap, 1), (std::vector<int>{5, 6, 7, 8, 0, 0, 0, 0}));
    }
    // Bytes per line 0: nothing is decoded, every pixel is entry 0.
    const PcxPicture none = Decode(MakePcx(OnePlane(8, 1, 0), Bytes{}));
    EXPECT_EQ(IndicesOfRow(none.Bitmap, 0), std::vector<int>(8, 0));
    // Beyond the 8 bytes of slack there is nothing to take pixels from.
    EXPECT_EQ(ErrorOf(MakePcx(OnePlane(13, 1, 4), Bytes(4, 1))), "error loading PCX");
}

TEST(PcxLines, LargePictureOwnsItsPixels) {
    // 3000 x 1100, 9.9 MB as 24-bit: large enough for the reader's big-picture allocation.
    const int width = 3000, height = 1100;
    Bytes data;
    for (int y = 0; y < height; ++y) {
        Bytes line(width, std::uint8_t(y % 150));
        line[width - 1] = 7;
        Append(data, RleLine(line));
    }
    QImage picture = Decode(MakePcx(OnePlane(width, height, width), data)).Bitmap;
    ASSERT_EQ(picture.size(), QSize(width, height));
    EXPECT_EQ(Hex(picture.pixel(0, 0)), Hex(PaletteColour(0)));
    EXPECT_EQ(Hex(picture.pixel(width - 2, height - 1)), Hex(PaletteColour((height - 1) % 150)));
    EXPECT_EQ(Hex(picture.pixel(width - 1, height - 1)), Hex(PaletteColour(7)));
    QImage copy = picture;
    copy.setPixel(0, 0, 1); // palette entry 1; detaches: the copy gets its own pixels
    EXPECT_EQ(Hex(picture.pixel(0, 0)), Hex(PaletteColour(0)));
    EXPECT_EQ(Hex(copy.pixel(0, 0)), Hex(PaletteColour(1)));
}

TEST(PcxMalformed, DataRunningOutUsesTheEightZerosThenFails) {
    // Three-plane 4 x 1 raw picture: 12 data bytes. Cut by up to 8, the missing bytes are
    // zeros (here the blue line); cut by 9, the file fails.
    const Bytes data = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
    const Bytes full = MakePcx(ThreePlane(4, 1, 4, 0), data);
    Bytes cut(full.begin(), full.end() - 4);
    PcxPicture p = Decode(cut);
    EXPECT_EQ(Hex(p.Bitmap.pixel(0, 0)), Hex(qRgb(1, 11, 0)));
    EXPECT_EQ(Hex(p.Bitmap.pixel(3, 0)), Hex(qRgb(4, 14, 0)));
    cut.assign(full.begin(), full.end() - 9);
    EXPECT_EQ(ErrorOf(cut), "error loading PCX");

    // RLE: a run marker as the last byte takes its value from the zeros.
    p = Decode(MakePcx(ThreePlane(2, 1, 2), Bytes{1, 2, 3, 4, 5, 0xC2}));
    EXPECT_EQ(Hex(p.Bitmap.pixel(1, 0)), Hex(qRgb(2, 4, 0)));
    // RLE: a 12-byte blue line that finds only count-0 runs and the 8 zeros.
    EXPECT_EQ(ErrorOf(MakePcx(ThreePlane(12, 1, 12), Bytes{0xCC, 1, 0xCC, 2, 0xC0, 0, 0xC0, 0})),
              "error loading PCX");
}

TEST(PcxMalformed, CountZeroRunsNearTheEndAreBoundsChecked) {
    // Enough data for the fast path at the line's start, then count-0 runs eat it up.
    Bytes data = {0xC0, 1, 0xC0, 1, 0xC0, 1, 0xC0, 1, 0xC0, 1, 0xC0, 1};
    EXPECT_EQ(ErrorOf(MakePcx(ThreePlane(4, 1, 4), data)), "error loading PCX");
    data.insert(data.end(), {0xC4, 9, 0xC4, 8, 0xC4, 7});
    const PcxPicture p = Decode(MakePcx(ThreePlane(4, 1, 4), data));
    EXPECT_EQ(Hex(p.Bitmap.pixel(3, 0)), Hex(qRgb(9, 8, 7)));
}

TEST(PcxMalformed, TruncationSweepKeepsDecodedRowsOrFails) {
    // 3-plane 6 x 5 RLE picture; every cut either fails with the reader's text or decodes
    // with every row whose data was complete equal to the full picture's row.
    const int width = 6, height = 5;
    Bytes data;
    std::vector<std::size_t> rowEnd;
    for (int y = 0; y < height; ++y) {
        for (int plane = 0; plane < 3; ++plane) {
            Bytes l;
            for (int x = 0; x < width; ++x)
                l.push_back(std::uint8_t(x < 3 ? 250 - y : x * 40 + plane));
            Append(data, RleLine(l));
        }
        rowEnd.push_back(128 + data.size());
    }
    const Bytes full = MakePcx(ThreePlane(width, height, width), data);
    const QImage whole = Decode(full).Bitmap;
    for (std::size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        try {
            const QImage got = Decode(cut).Bitmap;
            for (int y = 0; y < height && rowEnd[std::size_t(y)] <= n; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(got.pixel(x, y), whole.pixel(x, y))
                        << "cut at " << n << ", row " << y;
        } catch (const PictureError& e) {
            const std::string want = n < 128 ? "unrecognized PCX" : "error loading PCX";
            EXPECT_EQ(e.what(), want) << "cut at " << n;
        }
    }
}

TEST(PcxMalformed, SizesThatCannotBeDecodedFailBeforeAllocating) {
    struct Case {
        const char* name;
        Header header;
        Bytes data;
    } cases[] = {
        {"xmax below xmin",
         [] {
             Header h = OnePlane(1, 1, 2);
             h.xmin = 20;
             h.xmax = 10;
             return h;
         }(),
         Bytes(8, 0)},
        {"ymax below ymin",
         [] {
             Header h = OnePlane(1, 1, 2);
             h.ymin = 5;
             h.ymax = 0;
             return h;
         }(),
         Bytes(8, 0)},
        {"width 0",
         [] {
             Header h = OnePlane(1, 1, 2);
             h.xmin = 1;
             h.xmax = 0;
             return h;
         }(),
         Bytes(8, 0)},
        {"65536 x 65536 with little data", OnePlane(65536, 65536, 65535), Bytes(64, 0)},
        {"beyond the pixel cap, all runs", OnePlane(9000, 9000, 9000), Bytes(20000, 0xFF)},
        {"lines need more data than the file holds", OnePlane(8, 100, 65535), Bytes(64, 0)},
        {"raw lines need more data than the file holds", OnePlane(8, 300, 8, 0), Bytes(700, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(MakePcx(c.header, c.data)), "error loading PCX") << c.name;
}

TEST(PcxMalformed, OnePlaneFileTooShortForItsPalette) {
    // 132 bytes: the last 768 would start before the file.
    Bytes file = MakeHeader(OnePlane(2, 1, 2));
    Append(file, Bytes{1, 2, 3, 4});
    EXPECT_EQ(ErrorOf(file), "error loading PCX");
    // 800 bytes: the palette overlaps the header, which is still inside the file.
    file.resize(800, 0);
    const PcxPicture p = Decode(file);
    EXPECT_EQ(p.Bitmap.width(), 2);
}

TEST(PcxFile, ReadsFromDiskAndReportsMissingFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Bytes bytes = MakePcx(OnePlane(2, 1, 2), Bytes{3, 4});
    const QString path = dir.filePath("a.pcx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    f.close();
    const PcxPicture p = ReadPCXBitmap(path, ScreenDpi);
    EXPECT_EQ(IndicesOfRow(p.Bitmap, 0), (std::vector<int>{3, 4}));
    try {
        ReadPCXBitmap(dir.filePath("missing.pcx"), ScreenDpi);
        FAIL() << "no error for a missing file";
    } catch (const PictureError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos) << e.what();
    }
}

namespace {

// Beside its fixed text, the error's type says whether the file is no PCX at all and how
// far its data reached.
TEST(PcxMalformed, ErrorTypesSayWhatWentWrong) {
    using orbelin::TruncatedPictureError;
    using orbelin::WrongFormatError;
    Header notPcx = OnePlane(4, 2, 4);
    notPcx.manufacturer = 11;
    Header fourBits = OnePlane(4, 2, 4);
    fourBits.bitsPerPixel = 4;
    // Raw three-plane lines of 4 bytes a plane: 12 bytes a row; three rows of five.
    const Bytes raw = MakePcx(ThreePlane(4, 5, 4, 0), Bytes(3 * 12, 7));
    // RLE rows of one run (2 bytes) a plane line; two whole rows, then a stray literal.
    Bytes twoRows;
    for (int i = 0; i < 6; ++i)
        twoRows.insert(twoRows.end(), {0xC4, 9});
    twoRows.push_back(1);
    struct Case {
        const char* name;
        Bytes file;
        bool wrongFormat;
        int rowsRead, rows; // for TruncatedPictureError; rows 0: not truncated
    } const cases[] = {
        {"shorter than a header", Bytes(100, 10), true, 0, 0},
        {"maker byte 11", MakePcx(notPcx, Bytes(64, 1)), true, 0, 0},
        {"4 bits per pixel: a PCX we do not read", MakePcx(fourBits, Bytes(64, 1)), false, 0, 0},
        // Raw rows have one length: the data hold 3 rows (with the 8 zeros) of the 5.
        {"raw rows cut", raw, false, 3, 5},
        // 13 bytes could hold 5 RLE rows; the stray byte and the zeros end in row 2.
        {"RLE rows cut", MakePcx(ThreePlane(4, 5, 4), twoRows), false, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Decode(c.file);
            ADD_FAILURE() << "decoded";
        } catch (const PictureError& e) {
            EXPECT_EQ(dynamic_cast<const WrongFormatError*>(&e) != nullptr, c.wrongFormat);
            const auto* cut = dynamic_cast<const TruncatedPictureError*>(&e);
            ASSERT_EQ(cut != nullptr, c.rows > 0) << e.what();
            if (cut) {
                EXPECT_EQ(cut->rowsRead(), c.rowsRead);
                EXPECT_EQ(cut->rows(), c.rows);
                EXPECT_STREQ(e.what(), "error loading PCX");
            }
        }
    }
}

TEST(PcxReader, BitsPerPixelAreEightAPlane) {
    EXPECT_EQ(Decode(MakePcx(OnePlane(4, 1, 4), Bytes{0xC4, 1})).BitsPerPixel, 8);
    EXPECT_EQ(Decode(MakePcx(ThreePlane(4, 1, 4), Bytes{0xC4, 1, 0xC4, 2, 0xC4, 3})).BitsPerPixel,
              24);
}

} // namespace
