// Pictures drawn smaller than they are decode for the size drawn: what a fitted decode shows
// is the full picture shrunk by area, whether the library shrinks as it reads (PNG rows,
// TIFF scanlines, strips and tiles, WebP's scaling, AVIF's colours by bands of rows) or the
// full picture is shrunk after;
// drawn larger later, the picture decodes again, fuller. And the pages of a TIFF.
#include "core/main_thread.h"
#include "graphics/area_shrink.h"
#include "graphics/library_graphics.h"
#include "graphics_support.h"
#include "support/format_recipes.h"
#include "support/test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// How a TIFF's pixels are laid out.
struct TiffLayout {
    std::uint32_t rowsPerStrip = 0; // 0: tiles
    // Edge of the square tiles in pixels, read only when rowsPerStrip is 0. It has to be above
    // zero then, because the tile loops advance by it, and TIFF wants a multiple of 16.
    std::uint32_t tileSide = 0;
    // True stores each channel as a plane of its own, so a row or tile buffer holds one sample per
    // pixel and the whole picture is walked once per channel.
    bool planesApart = false;
    std::uint16_t compression = COMPRESSION_LZW;
};

// Writes each picture (RGB32 or ARGB32, straight alpha) as one page.
QByteArray tiffEncoded(const std::vector<QImage>& pages, const TiffLayout& layout) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.tif");
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    EXPECT_NE(tiff, nullptr);
    if (!tiff) return {};
    for (const QImage& page : pages) {
        // Asked of the page before the conversion below, which gives an opaque page an alpha
        // channel too.
        const bool alpha = page.hasAlphaChannel();
        const QImage argb = page.convertToFormat(QImage::Format_ARGB32);
        const std::uint32_t w = std::uint32_t(argb.width()), h = std::uint32_t(argb.height());
        const std::uint16_t samples = alpha ? 4 : 3;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                     layout.planesApart ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        // RGB accounts for three samples only, so the fourth has to be declared. Unassociated
        // alpha says the colours are not premultiplied, which matches the straight values that
        // ARGB32 holds.
        if (alpha) {
            const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (pages.size() > 1) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Sample s of pixel (x, y): red, green, blue, alpha.
        const auto sample = [&](std::uint32_t x, std::uint32_t y, int s) {
            const QRgb p = reinterpret_cast<const QRgb*>(argb.constScanLine(int(y)))[x];
            const int values[] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
            return std::uint8_t(values[s]);
        };
        // Apart, a picture with alpha is 4 planes of 1 sample per pixel; together, it is 1 plane
        // of 4. The loops below serve both layouts through these two numbers.
        const int planes = layout.planesApart ? samples : 1;
        const int perPixel = layout.planesApart ? 1 : samples;
        if (layout.rowsPerStrip) {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
            std::vector<std::uint8_t> row(std::size_t(w) * std::size_t(perPixel));
            // Rows go in rising order within a plane, and a plane is finished before the next
            // begins: libtiff compresses a strip as a stream and cannot go back to an earlier row
            // of it.
            for (int plane = 0; plane < planes; ++plane)
                for (std::uint32_t y = 0; y < h; ++y) {
                    for (std::uint32_t x = 0; x < w; ++x)
                        for (int s = 0; s < perPixel; ++s)
                            row[x * std::uint32_t(perPixel) + std::uint32_t(s)] =
                                sample(x, y, layout.planesApart ? plane : s);
                    EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, std::uint16_t(plane)), 1);
                }
        } else {
            const std::uint32_t side = layout.tileSide;
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
            std::vector<std::uint8_t> tile(std::size_t(side) * side * std::size_t(perPixel));
            for (int plane = 0; plane < planes; ++plane)
                for (std::uint32_t ty = 0; ty < h; ty += side)
                    for (std::uint32_t tx = 0; tx < w; tx += side) {
                        // Tiles at the right and bottom edges are stored full size, so the part
                        // outside the picture must not keep samples of the tile before. With 2000
                        // columns and a side of 256, the last tile starts at 1792, holds 208
                        // columns of picture and leaves 48 at zero.
                        std::fill(tile.begin(), tile.end(), 0);
                        for (std::uint32_t y = ty; y < std::min(h, ty + side); ++y)
                            for (std::uint32_t x = tx; x < std::min(w, tx + side); ++x)
                                for (int s = 0; s < perPixel; ++s)
                                    tile[((y - ty) * side + (x - tx)) * std::uint32_t(perPixel) +
                                         std::uint32_t(s)] =
                                        sample(x, y, layout.planesApart ? plane : s);
                        EXPECT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, std::uint16_t(plane)),
                                  0);
                    }
        }
        // Ends the page and begins an empty directory, which is why every tag is set again for
        // each picture.
        TIFFWriteDirectory(tiff);
    }
    // Closing writes out what libtiff still holds, so it has to come before the file is read back.
    // The bytes are then returned by value, and the temporary directory can go.
    TIFFClose(tiff);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The largest difference of one channel between two pictures of one size, premultiplied.
int largestDifference(const QImage& a, const QImage& b) {
    // Premultiplying keeps colour that cannot be seen out of the comparison: reds of 200 and 100
    // under alpha 0 both become 0. The loops run over the size of the first picture, so callers
    // assert equal sizes before they call.
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x)
            for (int shift : {0, 8, 16, 24})
                largest = std::max(
                    largest, std::abs(int((ra[x] >> shift) & 0xff) - int((rb[x] >> shift) & 0xff)));
    }
    return largest;
}

// The test picture, with alpha rising from left to right when asked.
QImage picture(int w, int h, bool alpha) {
    QImage image = test::MakePicture(w, h).convertToFormat(QImage::Format_ARGB32);
    // RGB32 has no alpha channel, which is what makes tiffEncoded write three samples for this
    // picture and not four.
    if (!alpha) return image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The mask keeps the colour and replaces the alpha. In whole numbers, with w = 2000, alpha
        // is 40 at x = 0, 147 at x = 1000 and 254 at x = 1999, so no column is fully clear or
        // fully opaque.
        for (int x = 0; x < w; ++x)
            line[x] = (line[x] & 0xffffffu) | QRgb(40 + 215 * x / w) << 24;
    }
    return image;
}

class FittedDecode : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        RegisterBuiltinFormats();
    }
    // The graphic the viewer opens for the file.
    BackgroundGraphic* open(PictureContainer& container, const QString& name,
                            const QByteArray& bytes) {
        // The cast gives null when the container holds another kind of graphic, so callers check
        // the result before using it. They also keep the container in scope for as long as they
        // use the pointer.
        container.LoadFromFile(writeFile(dir.path(), name, bytes));
        return dynamic_cast<BackgroundGraphic*>(container.graphic());
    }
    // Prepares g for drawing at size and waits for what that starts.
    static void drawAt(BackgroundGraphic* g, QSize size) {
        // PrepareToDraw can return while the decode is still running, so Raster() is only looked
        // at after the wait. When nothing had to start, Decoding() is already false.
        g->PrepareToDraw(size);
        mainthread::WaitUntil([g] { return !g->Decoding(); });
    }
    QTemporaryDir dir;
};

struct Case {
    // Serves as the file name, extension included, and as the label of the case when a check
    // fails.
    const char* name;
    QByteArray bytes;
    int tolerance; // per channel, against the full picture shrunk
};

// Upright 2000 x 1500 pictures, some stored turned.
std::vector<Case> fittedCases() {
    const QImage opaque = picture(2000, 1500, false), alpha = picture(2000, 1500, true);
    // Stored as 1500 x 2000; the Rotate90 tag given with turned.tif brings it upright again, so it
    // meets the same 2000 x 1500 check as the others.
    const QImage turned = opaque.transformed(QTransform().rotate(-90));
    // The braces after a TIFF's pictures follow TiffLayout: rows per strip, tile side, planes
    // apart, compression. With 64 rows per strip, 1500 rows make 24 strips in each plane, the last
    // of 28 rows; with 1500, each plane is a single strip.
    return {
        {"rows.png", qtEncoded(opaque, "png"), 1},
        {"alpha.png", qtEncoded(alpha, "png"), 1},
        {"lossless.webp", qtEncoded(opaque, "webp"), 2},
        {"alpha.webp", qtEncoded(alpha, "webp"), 2},
        {"scanlines.tif", qtEncoded(opaque, "tiff"), 1},
        {"turned.tif", qtEncoded(turned, "tiff", QImageIOHandler::TransformationRotate90), 1},
        {"tiles.tif", tiffEncoded({alpha}, {0, 256, false, COMPRESSION_LZW}), 1},
        {"planes.tif", tiffEncoded({opaque}, {64, 0, true, COMPRESSION_DEFLATE}), 1},
        {"onestrip.tif", tiffEncoded({alpha}, {1500, 0, true, COMPRESSION_NONE}), 1},
        {"bands.avif", avifencEncoded({opaque}), 1},
        {"subsampled.avif", avifencEncoded({alpha}, {"--yuv", "420"}), 2},
        {"whole.jxl", jxlEncoded(opaque.convertToFormat(QImage::Format_RGB888)), 1},
    };
}

// Each file is opened in two containers, because a graphic that already holds the full picture
// would serve the smaller size from it and the fitted path would not run. From 2000 x 1500 to 400
// x 300, one drawn pixel stands for a 5 x 5 block.
TEST_F(FittedDecode, AFittedPictureIsTheFullOneShrunkByArea) {
    const QSize drawn(400, 300);
    for (const Case& c : fittedCases()) {
        SCOPED_TRACE(c.name);
        PictureContainer full;
        BackgroundGraphic* whole = open(full, QString("full-") + c.name, c.bytes);
        ASSERT_NE(whole, nullptr);
        whole->DecodeNow();
        ASSERT_NE(whole->Raster(), nullptr);
        ASSERT_EQ(whole->Raster()->size(), QSize(2000, 1500));
        // The reference is made from the decoded picture, not from the source, so any loss in the
        // encoding is on both sides and the tolerance covers the shrinking alone.
        const QImage expected = shrinkByArea(*whole->Raster(), drawn);

        PictureContainer container;
        BackgroundGraphic* g = open(container, c.name, c.bytes);
        ASSERT_NE(g, nullptr);
        drawAt(g, drawn);
        ASSERT_TRUE(g->Decoded());
        ASSERT_EQ(g->Raster()->size(), drawn);
        EXPECT_LE(largestDifference(*g->Raster(), expected), c.tolerance);
    }
}

TEST_F(FittedDecode, DrawnLargerItDecodesFullerAndShowsTheSmallerCopyMeanwhile) {
    const QImage source = picture(2000, 1500, false);
    for (const Case& c : std::vector<Case>{{"zoom.png", qtEncoded(source, "png"), 1},
                                           {"zoom.webp", qtEncoded(source, "webp"), 2},
                                           {"zoom.tif", qtEncoded(source, "tiff"), 1}}) {
        SCOPED_TRACE(c.name);
        PictureContainer container;
        BackgroundGraphic* g = open(container, c.name, c.bytes);
        ASSERT_NE(g, nullptr);
        drawAt(g, QSize(400, 300));
        ASSERT_EQ(g->Raster()->size(), QSize(400, 300));

        // Called directly and not through drawAt, so that the state between the start of the
        // fuller decode and its end can be checked.
        g->PrepareToDraw(QSize(1000, 750));
        EXPECT_TRUE(g->Decoding());
        ASSERT_NE(g->Raster(), nullptr) << "the smaller copy shows until the fuller one ends";
        EXPECT_EQ(g->Raster()->size(), QSize(400, 300));
        mainthread::WaitUntil([g] { return !g->Decoding(); });
        ASSERT_EQ(g->Raster()->size(), QSize(1000, 750));
        EXPECT_LE(largestDifference(*g->Raster(), shrinkByArea(source, QSize(1000, 750))),
                  c.tolerance);

        // Smaller again: what is held serves; larger than the picture: the picture itself.
        g->PrepareToDraw(QSize(400, 300));
        // The 1000 x 750 raster is more than 400 x 300 needs, so no decode starts.
        EXPECT_FALSE(g->Decoding());
        // A raster does not grow past the picture: a request for 4000 x 3000 ends at 2000 x 1500.
        drawAt(g, QSize(4000, 3000));
        EXPECT_EQ(g->Raster()->size(), QSize(2000, 1500));
        // Asking outright for a smaller decode does not replace the full raster either.
        g->DecodeNow(QSize(200, 150));
        EXPECT_EQ(g->Raster()->size(), QSize(2000, 1500));
    }
}

// The wait ends the first time Decoding() is false, so it has to stay true from the 80 x 60 decode
// into the 400 x 300 one; a gap between them would leave the small raster to fail the size check.
TEST_F(FittedDecode, DrawnLargerWhileItDecodesItDecodesAgainWhenThatEnds) {
    PictureContainer container;
    BackgroundGraphic* g = open(container, "twice.png", qtEncoded(picture(800, 600, false), "png"));
    ASSERT_NE(g, nullptr);
    g->PrepareToDraw(QSize(80, 60));
    g->PrepareToDraw(QSize(400, 300));
    mainthread::WaitUntil([g] { return !g->Decoding(); });
    ASSERT_TRUE(g->Decoded());
    EXPECT_EQ(g->Raster()->size(), QSize(400, 300));
}

TEST_F(FittedDecode, EachPageOfATiffShowsAndAMissingPageKeepsThePageShown) {
    // The sizes all differ and one page has alpha, so a size or raster left over from another page
    // would show.
    std::vector<QImage> pages{QImage(30, 20, QImage::Format_RGB32),
                              QImage(10, 40, QImage::Format_RGB32),
                              QImage(50, 50, QImage::Format_ARGB32)};
    pages[0].fill(Qt::red);
    pages[1].fill(Qt::green);
    pages[2].fill(QColor(0, 0, 255, 128));
    PictureContainer container;
    BackgroundGraphic* g = open(container, "pages.tif", tiffEncoded(pages, {8, 0, false}));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->PageCount(), 3);
    EXPECT_EQ(g->Page(), 0);
    int changes = 0;
    g->OnChange = [&] { ++changes; };
    // Goes backwards as well as forwards, jumps from 0 to 2, and does not ask for the page already
    // shown. It ends on page 2, which the checks on missing pages rely on.
    for (int page : {2, 1, 0, 2}) {
        SCOPED_TRACE(page);
        const QImage& expected = pages[std::size_t(page)];
        g->ShowPage(page);
        EXPECT_EQ(g->Page(), page);
        EXPECT_EQ(QSize(g->Width(), g->Height()), expected.size());
        EXPECT_EQ(g->Raster(), nullptr) << "the page decodes when drawn";
        drawAt(g, expected.size());
        ASSERT_NE(g->Raster(), nullptr);
        EXPECT_EQ(g->Raster()->size(), expected.size());
        // The point (5, 5) lies inside even the 10 x 40 and 30 x 20 pages, and each page is one
        // flat colour, so one pixel tells them apart.
        EXPECT_EQ(g->Raster()->pixelColor(5, 5), expected.pixelColor(5, 5));
    }
    // At least one call for each of the four pages shown; more are allowed.
    EXPECT_GE(changes, 4);
    // One past the last page and one before the first: both throw, and page 2 keeps its number and
    // size.
    for (int missing : {3, -1}) {
        EXPECT_THROW(g->ShowPage(missing), PictureError);
        EXPECT_EQ(g->Page(), 2);
        EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(50, 50));
    }
    PictureContainer single;
    BackgroundGraphic* png = open(single, "one.png", qtEncoded(pages[0], "png"));
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->PageCount(), 1);
    EXPECT_THROW(png->ShowPage(1), PictureError);
}

// libtiff's complaints become the error's text and never reach stderr.
TEST_F(FittedDecode, LibtiffErrorsBecomeThePictureErrorAndStderrStaysQuiet) {
    QImage source(64, 64, QImage::Format_RGB32);
    source.fill(Qt::yellow);
    QByteArray tiff = tiffEncoded({source}, {8, 0, false, COMPRESSION_LZW});
    // The first strip's codes, which follow the 8-byte header, made nonsense.
    QByteArray cut = tiff;
    // Overwrites bytes 8 to 23 and leaves the header alone, so the file still starts as a TIFF.
    for (qsizetype i = 8; i < 24; ++i)
        cut[i] = char(0xff);
    fflush(stderr);
    // Keeps the real stderr so it can be put back. Swapping descriptor 2 itself catches what any
    // library in the process writes there, through whatever stream.
    const int saved = dup(2);
    QTemporaryDir quiet;
    const QString errPath = quiet.filePath("stderr.txt");
    FILE* err = std::fopen(errPath.toLocal8Bit().constData(), "w");
    ASSERT_NE(err, nullptr);
    dup2(fileno(err), 2);
    std::string message;
    try {
        PictureContainer container;
        BackgroundGraphic* g = open(container, "cut.tif", cut);
        // A plain if and not an ASSERT, which would return with stderr still pointing at the file.
        // A null graphic leaves the message empty, and the check after the restore reports it.
        if (g) g->DecodeNow(QSize(16, 16));
    } catch (const PictureError& e) {
        message = e.what();
    }
    // Flushed before the descriptor is put back, so anything still buffered lands in the file that
    // is read below.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(err);
    EXPECT_FALSE(message.empty()) << "the damaged strips fail";
    EXPECT_NE(message, "Invalid TIFF picture data") << "libtiff's own words";
    QFile written(errPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray());
}

} // namespace
