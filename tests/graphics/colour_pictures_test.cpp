// Pictures that embed a profile show their stored pixels as lcms2 converts them, fitted and
// whole; pictures without one keep every byte; a profile that cannot be used is named.
#include "colour/colour_transform.h"
#include "graphics/jpeg_image.h"
#include "graphics/library_graphics.h"
#include "graphics_support.h"
#include "support/colour_profiles.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using namespace orbelin;

namespace {

// 64 x 64: sixteen flat patches of 16 x 16, so a fitted 16 x 16 picture keeps each colour.
QImage patches() {
    static const QRgb colours[16] = {
        qRgb(255, 0, 0),    qRgb(0, 255, 0),     qRgb(0, 0, 255),     qRgb(200, 120, 40),
        qRgb(30, 60, 90),   qRgb(128, 128, 128), qRgb(255, 255, 255), qRgb(0, 0, 0),
        qRgb(250, 200, 10), qRgb(10, 200, 250),  qRgb(180, 20, 160),  qRgb(90, 160, 60),
        qRgb(60, 30, 20),   qRgb(240, 170, 150), qRgb(20, 120, 120),  qRgb(220, 220, 120)};
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, colours[(y / 16) * 4 + x / 16]);
    return image;
}

// The profile as APP2 ICC_PROFILE chunks of at most chunkBytes each, right after SOI; in
// reverse order when reversed (the chunks carry their numbers).
QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& icc, int chunkBytes,
                           bool reversed = false) {
    const int count = int((icc.size() + chunkBytes - 1) / chunkBytes);
    std::vector<QByteArray> segments;
    for (int i = 0; i < count; ++i) {
        const QByteArray part = icc.mid(qsizetype(i) * chunkBytes, chunkBytes);
        QByteArray segment("\xFF\xE2", 2);
        const int length = 2 + 14 + int(part.size());
        segment += char(length >> 8);
        segment += char(length & 0xFF);
        segment += QByteArray("ICC_PROFILE\0", 12);
        segment += char(i + 1);
        segment += char(count);
        segments.push_back(segment + part);
    }
    if (reversed) std::reverse(segments.begin(), segments.end());
    QByteArray out = jpeg.left(2);
    for (const QByteArray& s : segments)
        out += s;
    return out + jpeg.mid(2);
}

// A PNG chunk: length, type, data, CRC.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
        crc.data());
    return chunk + body + crc;
}

QByteArray bigEndian32(quint32 v) {
    QByteArray bytes(4, '\0');
    qToBigEndian(v, bytes.data());
    return bytes;
}

// Qt's writers embed the image's colour space (PNG's iCCP, WebP's ICCP, TIFF's ICC tag);
// PNG 16-bit for a 64-bit image.
QByteArray encodeWithProfile(QImage image, const QByteArray& icc, const char* format) {
    if (!icc.isEmpty()) image.setColorSpace(QColorSpace::fromIccProfile(icc));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (QByteArray(format) == "webp") writer.setQuality(100); // lossless
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

QByteArray encodePng(const QImage& image, const QByteArray& icc) {
    return encodeWithProfile(image, icc, "png");
}

QImage decoded(Graphic& graphic, QSize size) {
    graphic.DecodeNow(size);
    return graphic.Raster() ? graphic.Raster()->convertToFormat(QImage::Format_RGB32) : QImage();
}

// Every pixel of shown within 2 of lcms2's own conversion of the same pixel of stored.
void expectConverted(const QImage& stored, const QImage& shown, const QByteArray& icc,
                     const char* what) {
    ASSERT_EQ(stored.size(), shown.size()) << what;
    const QImage want = test::ReferenceImage(icc, {}, stored);
    int worst = 0;
    QPoint at;
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x) {
            const QRgb w = want.pixel(x, y);
            const int d = test::ChannelDistance(shown.pixel(x, y), {qRed(w), qGreen(w), qBlue(w)});
            if (d > worst) {
                worst = d;
                at = QPoint(x, y);
            }
        }
    EXPECT_LE(worst, 2) << what << " at " << at.x() << "," << at.y();
}

class ColourPictures : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        colour::SetDisplay(false);
    }
    void TearDown() override { colour::SetDisplay(false); }

    // The picture's pixels decoded for size with the screen off and then as sRGB.
    template <typename G>
    std::pair<QImage, QImage> storedAndShown(const QByteArray& bytes, QSize size) {
        colour::SetDisplay(false);
        G off;
        off.LoadFromData(bytes);
        const QImage stored = decoded(off, size);
        colour::SetDisplay(true);
        G on;
        on.LoadFromData(bytes);
        const QImage shown = decoded(on, size);
        colour::SetDisplay(false);
        return {stored, shown};
    }
};

TEST_F(ColourPictures, JpegWithAProfileShowsAsLcmsConvertsIt) {
    const QByteArray plain = test::EncodeJpeg(patches(), {100});
    struct Case {
        const char* name;
        QByteArray icc;
        int chunk;
        bool reversed;
    };
    const Case cases[] = {{"P3", test::MakeP3Profile(), 60000, false},
                          {"Adobe RGB", test::MakeAdobeRgbProfile(), 60000, false},
                          {"swapped, in chunks", test::MakeSwappedProfile(), 100, false},
                          {"swapped, chunks reversed", test::MakeSwappedProfile(), 100, true}};
    for (const Case& c : cases) {
        const QByteArray jpeg = withJpegProfile(plain, c.icc, c.chunk, c.reversed);
        for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
            const auto [stored, shown] = storedAndShown<JpegGraphic>(jpeg, size);
            EXPECT_EQ(stored.size(), size) << c.name;
            expectConverted(stored, shown, c.icc, c.name);
        }
        JpegGraphic graphic;
        graphic.LoadFromData(jpeg);
        EXPECT_EQ(graphic.Colour().Describe(), "icc") << c.name;
    }
    // Red as stored, green as shown: the conversion happened.
    const auto [stored, shown] = storedAndShown<JpegGraphic>(
        withJpegProfile(plain, test::MakeSwappedProfile(), 60000), QSize(64, 64));
    EXPECT_GT(qRed(stored.pixel(8, 8)), 240);
    EXPECT_GT(qGreen(shown.pixel(8, 8)), 240);
    EXPECT_LT(qRed(shown.pixel(8, 8)), 15);
}

TEST_F(ColourPictures, GreyJpegConvertsItsColourTable) {
    const QByteArray grey = test::MakeLinearGreyProfile();
    const QByteArray jpeg =
        withJpegProfile(test::EncodeJpeg(patches(), {100, false, true}), grey, 60000);
    const auto [stored, shown] = storedAndShown<JpegGraphic>(jpeg, QSize(64, 64));
    expectConverted(stored, shown, grey, "grey");
}

TEST_F(ColourPictures, PngWithAProfileShowsAsLcmsConvertsIt) {
    for (const QByteArray& icc : {test::MakeP3Profile(), test::MakeSwappedProfile()}) {
        for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
            const auto [stored, shown] =
                storedAndShown<PngGraphic>(encodePng(patches(), icc), size);
            EXPECT_EQ(stored.size(), size);
            expectConverted(stored, shown, icc, "8-bit");
            // 16 bits through the conversion at full size; 8-bit after the shrink.
            const auto [stored16, shown16] = storedAndShown<PngGraphic>(
                encodePng(patches().convertToFormat(QImage::Format_RGBX64), icc), size);
            expectConverted(stored16, shown16, icc, "16-bit");
        }
    }
}

TEST_F(ColourPictures, WebpAndTiffProfilesConvertAfterTheDecode) {
    const QByteArray icc = test::MakeSwappedProfile();
    struct Case {
        const char* format;
        std::function<std::unique_ptr<Graphic>()> make;
    } const cases[] = {
        {"webp", [] { return std::make_unique<WebpGraphic>(); }},
        {"tiff", [] { return std::make_unique<TiffGraphic>(); }},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = encodeWithProfile(patches(), icc, c.format);
        for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
            colour::SetDisplay(false);
            const auto off = c.make();
            off->LoadFromData(bytes);
            EXPECT_EQ(off->Colour().Describe(), "icc") << c.format;
            const QImage stored = decoded(*off, size);
            colour::SetDisplay(true);
            const auto on = c.make();
            on->LoadFromData(bytes);
            const QImage shown = decoded(*on, size);
            colour::SetDisplay(false);
            expectConverted(stored, shown, icc, c.format);
            EXPECT_GT(qGreen(shown.pixel(size.width() / 8, size.height() / 8)), 240) << c.format;
        }
    }
}

TEST_F(ColourPictures, PngPrimariesAndGammaWithoutAProfileAreBuiltIntoOne) {
    // sRGB's primaries with red and green swapped, gamma 1/2.2, in cHRM and gAMA.
    QByteArray png = encodePng(patches(), {});
    QByteArray chrm;
    for (double v : {0.3127, 0.3290, 0.30, 0.60, 0.64, 0.33, 0.15, 0.06})
        chrm += bigEndian32(quint32(v * 100000 + 0.5));
    png.insert(33, pngChunk("cHRM", chrm) + pngChunk("gAMA", bigEndian32(45455)));
    const auto [stored, shown] = storedAndShown<PngGraphic>(png, QSize(64, 64));
    EXPECT_GT(qRed(stored.pixel(8, 8)), 240);
    EXPECT_GT(qGreen(shown.pixel(8, 8)), 240);
    EXPECT_LT(qRed(shown.pixel(8, 8)), 20);
    PngGraphic graphic;
    graphic.LoadFromData(png);
    EXPECT_EQ(graphic.Colour().Describe(), "icc");
}

TEST_F(ColourPictures, PicturesWithoutAProfileKeepEveryByte) {
    const QByteArray jpeg = test::EncodeJpeg(patches(), {90});
    const QByteArray png = encodePng(patches(), {});
    for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
        const auto [storedJpeg, shownJpeg] = storedAndShown<JpegGraphic>(jpeg, size);
        EXPECT_EQ(storedJpeg, shownJpeg);
        const auto [storedPng, shownPng] = storedAndShown<PngGraphic>(png, size);
        EXPECT_EQ(storedPng, shownPng);
    }
    // An sRGB chunk, or a gamma of 1/2.2 alone, says the same.
    QByteArray srgb = png;
    srgb.insert(33, pngChunk("sRGB", QByteArray(1, '\0')));
    QByteArray gamma = png;
    gamma.insert(33, pngChunk("gAMA", bigEndian32(45455)));
    for (const QByteArray& file : {srgb, gamma}) {
        const auto [stored, shown] = storedAndShown<PngGraphic>(file, QSize(64, 64));
        EXPECT_EQ(stored, shown);
        PngGraphic graphic;
        graphic.LoadFromData(file);
        EXPECT_EQ(graphic.Colour().Describe(), "srgb");
    }
}

TEST_F(ColourPictures, AnUnusableProfileShowsThePictureAsStoredAndSaysWhy) {
    QByteArray bad = test::MakeP3Profile();
    qToBigEndian(quint32(5000), bad.data() + 128); // tag count
    const QByteArray jpeg = withJpegProfile(test::EncodeJpeg(patches(), {90}), bad, 60000);
    const auto [stored, shown] = storedAndShown<JpegGraphic>(jpeg, QSize(64, 64));
    EXPECT_EQ(stored, shown);
    JpegGraphic graphic;
    graphic.LoadFromData(jpeg);
    EXPECT_EQ(graphic.Colour().Describe(), "ignored: too many tags");
    EXPECT_EQ(graphic.Colour().DisplayName(), "");
    // A CMYK profile in an RGB JPEG.
    QByteArray cmykLabel = test::MakeP3Profile();
    std::memcpy(cmykLabel.data() + 16, "CMYK", 4);
    graphic.LoadFromData(withJpegProfile(test::EncodeJpeg(patches(), {90}), cmykLabel, 60000));
    EXPECT_EQ(graphic.Colour().Describe(), "ignored: a CMYK profile for RGB pixels");
}

TEST_F(ColourPictures, AnotherScreenProfileConvertsAgainWhenNextDrawn) {
    const QByteArray icc = test::MakeSwappedProfile();
    const QByteArray jpeg = withJpegProfile(test::EncodeJpeg(patches(), {100}), icc, 60000);
    const QByteArray png = encodePng(patches(), icc);
    std::vector<std::unique_ptr<Graphic>> graphics;
    graphics.push_back(std::make_unique<JpegGraphic>());
    graphics.push_back(std::make_unique<PngGraphic>());
    graphics[0]->LoadFromData(jpeg);
    graphics[1]->LoadFromData(png);
    colour::SetDisplay(true);
    for (auto& g : graphics) {
        const QImage asSrgb = decoded(*g, QSize(64, 64));
        EXPECT_GT(qGreen(asSrgb.pixel(8, 8)), 240);
        // The screen becomes the swapped profile itself: stored red shows red again.
        colour::SetDisplay(true, icc);
        const QImage same = decoded(*g, QSize(64, 64));
        EXPECT_GT(qRed(same.pixel(8, 8)), 240);
        EXPECT_LT(qGreen(same.pixel(8, 8)), 15);
        colour::SetDisplay(true);
    }
}

} // namespace
