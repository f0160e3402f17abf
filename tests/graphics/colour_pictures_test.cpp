// Pictures that embed a profile show their stored pixels as lcms2 converts them, fitted and
// whole; pictures without one keep every byte; a profile that cannot be used is named. AVIF,
// HEIC and JPEG XL do the same for the profile or code points they carry, and HDR is
// tone-mapped as docs/colour.md says, not clipped.
#include "colour/colour_transform.h"
#include "colour/picture_colour.h"
#include "graphics/bmp_recipes.h"
#include "graphics/jpeg_image.h"
#include "graphics/library_graphics.h"
#include "graphics/pcx_graphic.h"
#include "graphics/raster_image.h"
#include "graphics_support.h"
#include "support/colour_profiles.h"
#include "support/format_recipes.h"
#include "support/picture_recipes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <jpeglib.h>

#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <libheif/heif.h>
#include <zlib.h>

#include <cmath>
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

// Every pixel of shown within 2 of lcms2's own conversion of the same pixel of stored, to
// target's colours (empty: sRGB).
void expectConverted(const QImage& stored, const QImage& shown, const QByteArray& icc,
                     const char* what, const QByteArray& target = {}) {
    ASSERT_EQ(stored.size(), shown.size()) << what;
    const QImage want = test::ReferenceImage(icc, target, stored);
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

// What a HEIC file's 'colr' box carries: a profile, or code points.
// Code points go in a 'colr' box, or (inBox false, libheif's default) only into the coded
// picture.
struct HeifColour {
    QByteArray icc;
    bool hasNclx = false;
    colour::Cicp nclx = {};
    bool inBox = true;
};
HeifColour heifProfile(const QByteArray& icc) {
    return {icc, false, {}, false};
}
HeifColour heifCodePoints(const colour::Cicp& cicp, bool inBox = true) {
    return {{}, true, cicp, inBox};
}

// HEIC by libheif's HEVC encoder (x265) at high quality, from an 8-bit picture or, for a
// 64-bit one, from its samples taken to 10 bits; empty when libheif cannot encode it.
QByteArray heicWithColour(const QImage& picture, const HeifColour& c) {
    const bool wide = picture.depth() == 64;
    const int w = picture.width(), h = picture.height();
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray out;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code !=
        heif_error_Ok) {
        heif_context_free(ctx);
        return out;
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB,
                      wide ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, wide ? 10 : 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const QImage rgb =
        picture.convertToFormat(wide ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = plane + std::ptrdiff_t(y) * stride;
        if (!wide) {
            std::memcpy(row, rgb.constScanLine(y), std::size_t(w) * 3);
            continue;
        }
        const auto* from = reinterpret_cast<const quint16*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                const unsigned v = (unsigned(from[x * 4 + k]) * 1023 + 32767) / 65535;
                row[(x * 3 + k) * 2] = uint8_t(v & 0xFF);
                row[(x * 3 + k) * 2 + 1] = uint8_t(v >> 8);
            }
    }
    if (!c.icc.isEmpty())
        heif_image_set_raw_color_profile(image, "prof", c.icc.constData(),
                                         std::size_t(c.icc.size()));
    if (c.hasNclx) {
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        nclx->color_primaries = heif_color_primaries(c.nclx.primaries);
        nclx->transfer_characteristics = heif_transfer_characteristics(c.nclx.transfer);
        nclx->matrix_coefficients = heif_matrix_coefficients(c.nclx.matrix);
        nclx->full_range_flag = c.nclx.fullRange ? 1 : 0;
        heif_image_set_nclx_color_profile(image, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->macOS_compatibility_workaround_no_nclx_profile = c.inBox ? 0 : 1;
    const heif_error encoded = heif_context_encode_image(ctx, image, encoder, options, nullptr);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    if (encoded.code == heif_error_Ok) out = orbelin::testing::heifWritten(ctx);
    heif_context_free(ctx);
    return out;
}

// JPEG XL by libjxl's encoder with a profile (icc) or a colour encoding: lossless, or with
// xyb lossy in XYB, which libjxl turns back into colours when it decodes.
QByteArray jxlWithColour(const QImage& picture, const QByteArray& icc,
                         const JxlColorEncoding* encoding, bool xyb) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < rgb.height(); ++y)
        pixels.insert(pixels.end(), rgb.constScanLine(y),
                      rgb.constScanLine(y) + std::size_t(rgb.width()) * 3);
    JxlEncoder* enc = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(rgb.width());
    info.ysize = uint32_t(rgb.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.uses_original_profile = xyb ? JXL_FALSE : JXL_TRUE;
    EXPECT_EQ(JxlEncoderSetBasicInfo(enc, &info), JXL_ENC_SUCCESS);
    const JxlEncoderStatus coloured =
        icc.isEmpty()
            ? JxlEncoderSetColorEncoding(enc, encoding)
            : JxlEncoderSetICCProfile(enc, reinterpret_cast<const uint8_t*>(icc.constData()),
                                      std::size_t(icc.size()));
    EXPECT_EQ(coloured, JXL_ENC_SUCCESS);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    if (xyb)
        JxlEncoderSetFrameDistance(settings, 0.1f);
    else
        JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    EXPECT_EQ(JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()),
              JXL_ENC_SUCCESS);
    JxlEncoderCloseInput(enc);
    return orbelin::testing::jxlWritten(enc);
}

// sRGB's curve with sRGB's primaries, or with Display P3's.
JxlColorEncoding jxlEncoding(JxlPrimaries primaries) {
    JxlColorEncoding e{};
    e.color_space = JXL_COLOR_SPACE_RGB;
    e.white_point = JXL_WHITE_POINT_D65;
    e.primaries = primaries;
    e.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    e.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    return e;
}

// Lossless AVIF by avifenc from the picture (its colour space embedded as a profile).
QByteArray avifWithColour(const QImage& picture, const QByteArray& icc, QStringList options = {}) {
    QImage withProfile = picture;
    if (!icc.isEmpty()) withProfile.setColorSpace(QColorSpace::fromIccProfile(icc));
    return orbelin::testing::avifencEncoded({withProfile}, QStringList{"-l"} + options);
}

using MakeGraphic = std::function<std::unique_ptr<Graphic>()>;
const MakeGraphic kHeif = [] { return std::make_unique<HeifGraphic>(); };
const MakeGraphic kAvif = [] { return std::make_unique<AvifGraphic>(); };
const MakeGraphic kJxl = [] { return std::make_unique<JxlGraphic>(); };

// The picture decoded for size with the screen off, then on (as sRGB); the colours as the
// graphic that was on tells them.
struct Decodes {
    QImage stored, shown;
    colour::PictureColour colour;
};
Decodes storedAndShownBy(const MakeGraphic& make, const QByteArray& bytes, QSize size) {
    Decodes d;
    colour::SetDisplay(false);
    const auto off = make();
    off->LoadFromData(bytes);
    d.stored = decoded(*off, size);
    colour::SetDisplay(true);
    const auto on = make();
    on->LoadFromData(bytes);
    d.shown = decoded(*on, size);
    d.colour = on->Colour();
    colour::SetDisplay(false);
    return d;
}

TEST_F(ColourPictures, AvifHeicAndJxlShowTheirProfileOrCodePointsAsLcmsConvertsThem) {
    const QByteArray p3 = test::MakeP3Profile(), swapped = test::MakeSwappedProfile();
    const JxlColorEncoding p3Encoding = jxlEncoding(JXL_PRIMARIES_P3);
    struct Case {
        const char* name;
        MakeGraphic make;
        QByteArray bytes;
        QByteArray reference; // the profile lcms2 converts the stored pixels from
        const char* describe; // null: any profile or code points
        const char* shownName;
    } const cases[] = {
        {"heic, P3 profile", kHeif, heicWithColour(patches(), heifProfile(p3)), p3, "icc",
         "Display P3"},
        {"heic, swapped profile", kHeif, heicWithColour(patches(), heifProfile(swapped)), swapped,
         "icc", "ICC"},
        {"heic, P3 code points", kHeif,
         heicWithColour(patches(), heifCodePoints({12, 13, 6, true})), p3, "cicp 12/13/6",
         "Display P3"},
        {"avif, P3 profile", kAvif, avifWithColour(patches(), p3), p3, "icc", "Display P3"},
        {"avif, swapped profile", kAvif, avifWithColour(patches(), swapped), swapped, "icc", "ICC"},
        {"avif, P3 code points", kAvif, avifWithColour(patches(), {}, {"--cicp", "12/13/0"}), p3,
         "cicp 12/13/0", "Display P3"},
        {"jxl, P3 profile", kJxl, jxlWithColour(patches(), p3, nullptr, false), p3, nullptr,
         "Display P3"},
        {"jxl, swapped profile", kJxl, jxlWithColour(patches(), swapped, nullptr, false), swapped,
         "icc", nullptr},
        {"jxl, P3 encoding", kJxl, jxlWithColour(patches(), {}, &p3Encoding, false), p3,
         "cicp 12/13/0", "Display P3"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
            const Decodes d = storedAndShownBy(c.make, c.bytes, size);
            EXPECT_EQ(d.stored.size(), size) << c.name;
            expectConverted(d.stored, d.shown, c.reference, c.name);
            if (c.describe) {
                EXPECT_EQ(d.colour.Describe(), c.describe) << c.name;
            }
            EXPECT_NE(d.colour.kind(), colour::PictureColour::Kind::Srgb) << c.name;
            EXPECT_NE(d.colour.kind(), colour::PictureColour::Kind::Ignored) << c.name;
            if (c.shownName) {
                EXPECT_EQ(d.colour.DisplayName(), c.shownName) << c.name;
            }
        }
        // The header already tells the colours, before any decode.
        const auto loaded = c.make();
        loaded->LoadFromData(c.bytes);
        if (c.describe) {
            EXPECT_EQ(loaded->Colour().Describe(), c.describe) << c.name;
        }
    }
    // Stored red shows green: the conversion happened.
    for (const Case& c : cases) {
        if (c.reference != swapped) continue;
        const Decodes d = storedAndShownBy(c.make, c.bytes, QSize(64, 64));
        EXPECT_GT(qRed(d.stored.pixel(8, 8)), 235) << c.name;
        EXPECT_GT(qGreen(d.shown.pixel(8, 8)), 235) << c.name;
        EXPECT_LT(qRed(d.shown.pixel(8, 8)), 25) << c.name;
    }
}

TEST_F(ColourPictures, XybJpegXlShowsItsColoursNotGreen) {
    // An sRGB picture kept in XYB comes back as it was; one made in the swapped profile comes
    // back in colours lcms2 converts to what that profile means.
    const JxlColorEncoding srgb = jxlEncoding(JXL_PRIMARIES_SRGB);
    const Decodes plain =
        storedAndShownBy(kJxl, jxlWithColour(patches(), {}, &srgb, true), QSize(64, 64));
    ASSERT_EQ(plain.shown.size(), QSize(64, 64));
    EXPECT_EQ(plain.colour.Describe(), "srgb");
    for (int patch = 0; patch < 16; ++patch) {
        const QPoint at((patch % 4) * 16 + 8, (patch / 4) * 16 + 8);
        const QRgb want = patches().pixel(at);
        EXPECT_LE(
            test::ChannelDistance(plain.shown.pixel(at), {qRed(want), qGreen(want), qBlue(want)}),
            8)
            << "patch " << patch;
    }
    // libjxl gives the swapped picture in the colours we ask for when its profile names no
    // encoding (Display P3), or in the swapped encoding itself, as a profile it makes.
    const QByteArray swappedXyb =
        jxlWithColour(patches(), test::MakeSwappedProfile(), nullptr, true);
    for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
        const Decodes d = storedAndShownBy(kJxl, swappedXyb, size);
        QByteArray reference;
        if (d.colour.kind() == colour::PictureColour::Kind::Icc)
            reference = d.colour.Icc();
        else if (d.colour.Describe() == "cicp 12/13/0")
            reference = test::MakeP3Profile();
        ASSERT_FALSE(reference.isEmpty()) << d.colour.Describe();
        expectConverted(d.stored, d.shown, reference, "XYB");
        const QPoint red(size.width() / 8, size.height() / 8);
        EXPECT_GT(qGreen(d.shown.pixel(red)), 220);
        EXPECT_LT(qRed(d.shown.pixel(red)), 40);
    }
}

TEST_F(ColourPictures, CodePointsWeCannotShowAreNamedAndChangeNothing) {
    struct Case {
        const char* name;
        MakeGraphic make;
        QByteArray bytes;
        const char* describe;
    } const cases[] = {
        {"heic", kHeif, heicWithColour(patches(), heifCodePoints({1, 17, 6, true})),
         "ignored: unsupported code points 1/17"},
        {"avif", kAvif, avifWithColour(patches(), {}, {"--cicp", "22/13/0"}),
         "ignored: unsupported code points 22/13"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        const Decodes d = storedAndShownBy(c.make, c.bytes, QSize(64, 64));
        EXPECT_EQ(d.stored, d.shown) << c.name;
        EXPECT_EQ(d.colour.Describe(), c.describe) << c.name;
        EXPECT_EQ(d.colour.DisplayName(), "") << c.name;
    }
}

// ST 2084: cd/m² as a PQ signal.
double pqSignal(double nits) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096,
                 c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(nits / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// Grey patches of 16 x 16 side by side, each of a 10-bit signal, in a 64-bit picture.
QImage signalPatches(const std::vector<double>& levels) {
    QImage image(16 * int(levels.size()), 16, QImage::Format_RGBX64);
    for (int i = 0; i < int(levels.size()); ++i) {
        const int code = int(std::lround(levels[std::size_t(i)] * 1023));
        const auto v = quint16((code * 65535 + 511) / 1023);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                image.setPixelColor(i * 16 + x, y, QColor::fromRgba64(v, v, v));
    }
    return image;
}

// The grey of each patch's centre in a picture of count patches side by side.
std::vector<int> patchGreys(const QImage& shown, int count) {
    std::vector<int> greys;
    const int side = shown.height();
    for (int i = 0; i < count; ++i) {
        const QRgb p = shown.pixel(i * side + side / 2, side / 2);
        EXPECT_LE(std::abs(qRed(p) - qGreen(p)) + std::abs(qBlue(p) - qGreen(p)), 2)
            << "grey stays grey, patch " << i;
        greys.push_back(qGreen(p));
    }
    return greys;
}

TEST_F(ColourPictures, HdrIsToneMappedNotClipped) {
    // docs/colour.md: light up to the knee (about 88 cd/m² for the assumed peak of 1000) shows
    // as it is, relative to a white of 203 cd/m²: 26 cd/m² (BT.2408's 18 % grey) at sRGB 100;
    // reference white at 229; the peak at 255; what lies between stays ordered and distinct.
    const std::vector<double> nits = {26, 100, 203, 400, 1000};
    std::vector<double> levels;
    for (double n : nits)
        levels.push_back(pqSignal(n));
    const QImage pq = signalPatches(levels);
    // HLG: half its signal, three quarters (reference white), all.
    const QImage hlg = signalPatches({0.5, 0.75, 1.0});
    struct Case {
        const char* name;
        MakeGraphic make;
        QByteArray bytes;
        const char* describe;
        const char* shownName;
        int tolerance; // lossless, or lossy HEVC
    } const cases[] = {
        {"avif PQ", kAvif, avifWithColour(pq, {}, {"-d", "10", "--cicp", "9/16/0"}), "cicp 9/16/0",
         "HDR PQ", 2},
        {"heic PQ", kHeif, heicWithColour(pq, heifCodePoints({9, 16, 9, true})), "cicp 9/16/9",
         "HDR PQ", 3},
        {"avif HLG", kAvif, avifWithColour(hlg, {}, {"-d", "10", "--cicp", "9/18/0"}),
         "cicp 9/18/0", "HDR HLG", 2},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        const bool isPq = QByteArray(c.shownName) == "HDR PQ";
        const int count = isPq ? int(nits.size()) : 3;
        for (QSize size : {QSize(16 * count, 16), QSize(4 * count, 4)}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()));
            const Decodes d = storedAndShownBy(c.make, c.bytes, size);
            ASSERT_EQ(d.shown.size(), size);
            EXPECT_EQ(d.colour.Describe(), c.describe);
            EXPECT_EQ(d.colour.DisplayName(), c.shownName);
            const std::vector<int> shown = patchGreys(d.shown, count);
            if (isPq) {
                EXPECT_NEAR(shown[0], 100, c.tolerance) << "18 % grey";
                EXPECT_NEAR(shown[2], 229, c.tolerance) << "reference white";
                for (std::size_t i = 1; i < shown.size(); ++i)
                    EXPECT_GT(shown[i], shown[i - 1]) << nits[i] << " cd/m²";
                EXPECT_GE(shown[4], 253) << "the peak";
                EXPECT_LE(shown[3], 252) << "400 cd/m² is not clipped";
                // As stored, the peak's signal (about 0.75) is far from white.
                EXPECT_NEAR(qGreen(d.stored.pixel(size.width() - 2, size.height() / 2)),
                            levels[4] * 255, c.tolerance + 1);
            } else {
                EXPECT_NEAR(shown[0], 137, c.tolerance) << "half the signal";
                EXPECT_NEAR(shown[1], 229, c.tolerance) << "reference white, as PQ's";
                EXPECT_GE(shown[2], 253) << "the peak";
            }
        }
    }
}

// ---- BMP's colour spaces, CMYK JPEGs, our own formats on a screen that is not sRGB ----

using test::BmpColours;
using test::kEmbeddedType;
using test::kLinkedType;
using test::kSrgbType;
using test::kWindowsType;

QByteArray bmpV5(const QImage& picture, const BmpColours& c, bool indexed = false) {
    return test::MakeV5Bmp(picture, c, indexed);
}

// The graphic drawn into a picture of size, as the view draws it (decoded for that size).
QImage drawnAt(Graphic& graphic, QSize size) {
    graphic.DecodeNow(size);
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    graphic.Draw(painter, out.rect());
    painter.end();
    return out;
}

// The middle of each of the 4 x 4 patches of shown within 2 of lcms2's conversion of the same
// pixel of stored from source's colours to target's.
void expectPatchesConverted(const QImage& stored, const QImage& shown, const QByteArray& source,
                            const QByteArray& target, const std::string& what) {
    ASSERT_EQ(stored.size(), shown.size()) << what;
    for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 4; ++px) {
            const int x = stored.width() * (2 * px + 1) / 8, y = stored.height() * (2 * py + 1) / 8;
            const QRgb s = stored.pixel(x, y);
            const auto want = test::ReferenceColour(source, target, {qRed(s), qGreen(s), qBlue(s)});
            EXPECT_LE(test::ChannelDistance(shown.pixel(x, y), want), 2)
                << what << " at " << x << "," << y;
        }
}

using GraphicMaker = std::function<std::unique_ptr<Graphic>()>;

// The picture drawn at size with colour management off, then with the screen's profile
// screen ("" for sRGB).
std::pair<QImage, QImage> offAndOn(const GraphicMaker& make, const QByteArray& bytes, QSize size,
                                   const QByteArray& screen) {
    colour::SetDisplay(false);
    const auto off = make();
    off->LoadFromData(bytes);
    const QImage stored = drawnAt(*off, size);
    colour::SetDisplay(true, screen);
    const auto on = make();
    on->LoadFromData(bytes);
    const QImage shown = drawnAt(*on, size);
    colour::SetDisplay(false);
    return {stored, shown};
}

TEST_F(ColourPictures, BmpWithAnEmbeddedProfileShowsAsLcmsConvertsIt) {
    const GraphicMaker bmp = [] { return std::make_unique<BmpGraphic>(); };
    for (const QByteArray& icc : {test::MakeP3Profile(), test::MakeSwappedProfile()}) {
        for (const bool indexed : {false, true}) {
            const QByteArray file = bmpV5(patches(), {kEmbeddedType, icc}, indexed);
            const std::string what = indexed ? "8-bit" : "24-bit";
            for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
                const auto [stored, shown] = storedAndShown<BmpGraphic>(file, size);
                EXPECT_EQ(stored.size(), size) << what;
                expectConverted(stored, shown, icc, what.c_str());
                const auto [storedDrawn, shownDrawn] = offAndOn(bmp, file, size, {});
                expectPatchesConverted(storedDrawn, shownDrawn, icc, {}, what + " drawn");
            }
            BmpGraphic graphic;
            graphic.LoadFromData(file);
            EXPECT_EQ(graphic.Colour().Describe(), "icc");
        }
    }
    BmpGraphic p3;
    p3.LoadFromData(bmpV5(patches(), {kEmbeddedType, test::MakeP3Profile()}));
    EXPECT_EQ(p3.Colour().DisplayName(), "Display P3");
    // Stored red shows green: the conversion happened.
    const auto [stored, shown] = storedAndShown<BmpGraphic>(
        bmpV5(patches(), {kEmbeddedType, test::MakeSwappedProfile()}), QSize(64, 64));
    EXPECT_GT(qRed(stored.pixel(8, 8)), 240);
    EXPECT_GT(qGreen(shown.pixel(8, 8)), 240);
    EXPECT_LT(qRed(shown.pixel(8, 8)), 15);
}

TEST_F(ColourPictures, BmpColourSpacesAndProfilesNotUsed) {
    const QByteArray p3 = test::MakeP3Profile();
    // sRGB's primaries with red and green swapped, as CIE XYZ, and a gamma of 2.2.
    const auto fixed = [](double v) { return std::uint32_t(v * (1 << 30) + 0.5); };
    const std::uint32_t gamma = std::uint32_t(2.2 * 65536);
    const std::array<std::uint32_t, 12> swapped{
        fixed(0.3576), fixed(0.7152), fixed(0.1192), fixed(0.4124), fixed(0.2126), fixed(0.0193),
        fixed(0.1805), fixed(0.0722), fixed(0.9505), gamma,         gamma,         gamma};
    std::array<std::uint32_t, 12> unevenGammas = swapped;
    unevenGammas[11] = gamma / 2;
    struct Case {
        const char* what;
        BmpColours colours;
        const char* described;
    } const cases[] = {
        {"sRGB", {kSrgbType}, "srgb"},
        {"the Windows colour space", {kWindowsType}, "srgb"},
        {"a linked profile",
         {kLinkedType, QByteArray("C:\\Profiles\\P3.icc")},
         "ignored: linked profile not opened"},
        {"a profile beyond the file",
         {kEmbeddedType, p3, 1 << 20},
         "ignored: profile outside the file"},
        {"a profile running past the end",
         {kEmbeddedType, p3, -1, p3.size() + 1},
         "ignored: profile outside the file"},
        {"a profile too large",
         {kEmbeddedType, p3, -1, qint64(colour::kMaxProfileBytes) + 1},
         "ignored: profile too large"},
        {"an empty profile", {kEmbeddedType, p3, -1, 0}, "ignored: embedded profile empty"},
        {"a profile cut short", {kEmbeddedType, p3.left(300)}, "ignored: profile truncated"},
        {"a profile that is none",
         {kEmbeddedType, QByteArray(400, 'x')},
         "ignored: not an ICC profile"},
        {"calibrated, empty", {0}, "srgb"},
        {"calibrated, uneven gammas", {0, {}, -1, -1, unevenGammas}, "srgb"},
        {"calibrated", {0, {}, -1, -1, swapped}, "icc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = bmpV5(patches(), c.colours);
        BmpGraphic graphic;
        graphic.LoadFromData(file);
        EXPECT_EQ(graphic.Colour().Describe(), c.described);
        const auto [stored, shown] = storedAndShown<BmpGraphic>(file, QSize(64, 64));
        if (std::string(c.described) == "icc") {
            // Stored red shows green.
            EXPECT_GT(qGreen(shown.pixel(8, 8)), 200);
            EXPECT_LT(qRed(shown.pixel(8, 8)), 60);
        } else {
            // Shown as sRGB: on an sRGB screen every byte as stored.
            EXPECT_EQ(stored, shown);
        }
    }
    // The status bar's reason for a linked profile, and nothing named.
    BmpGraphic linked;
    linked.LoadFromData(bmpV5(patches(), {kLinkedType, QByteArray("p3.icc")}));
    EXPECT_EQ(linked.Colour().kind(), colour::PictureColour::Kind::Ignored);
    EXPECT_EQ(linked.Colour().Reason(), "linked profile not opened");
    EXPECT_EQ(linked.Colour().DisplayName(), "");
}

// Our own formats store sRGB: on a P3 screen they show as lcms2 converts sRGB to P3, fitted
// and at 100 %; with colour management off or an sRGB screen every byte is as stored.
TEST_F(ColourPictures, OwnFormatsWithoutAProfileFollowTheScreen) {
    const QByteArray p3 = test::MakeP3Profile();
    const QByteArray srgb = colour::SrgbProfile();
    QByteArray ico;
    {
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(
            QImageWriter(&buffer, "ico").write(patches().convertToFormat(QImage::Format_ARGB32)));
    }
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    const QImage picture = patches();
    for (int i = 0; i < 16; ++i)
        svg += QStringLiteral("<rect x='%1' y='%2' width='16' height='16' fill='%3'/>")
                   .arg(i % 4 * 16)
                   .arg(i / 4 * 16)
                   .arg(QColor(picture.pixel(i % 4 * 16, i / 4 * 16)).name())
                   .toLatin1();
    svg += "</svg>";
    struct Case {
        const char* what;
        QByteArray bytes;
        GraphicMaker make;
    } const cases[] = {
        {"BMP 24-bit", bmpV5(patches(), {}), [] { return std::make_unique<BmpGraphic>(); }},
        {"BMP 8-bit", bmpV5(patches(), {}, true), [] { return std::make_unique<BmpGraphic>(); }},
        {"BMP, linked profile", bmpV5(patches(), {kLinkedType, QByteArray("a.icc")}),
         [] { return std::make_unique<BmpGraphic>(); }},
        {"PCX", orbelin::testing::indexedPcx(patches()),
         [] { return std::make_unique<PcxGraphic>(); }},
        {"ICO", ico, [] { return std::make_unique<IcoGraphic>(); }},
        {"SVG", svg, [] { return std::make_unique<SvgGraphic>(); }},
    };
    for (const Case& c : cases) {
        for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
            const std::string what =
                std::string(c.what) + (size.width() == 64 ? " 100 %" : " fitted");
            const auto [stored, shown] = offAndOn(c.make, c.bytes, size, p3);
            expectPatchesConverted(stored, shown, srgb, p3, what);
            EXPECT_NE(stored.pixel(size.width() / 8, size.height() / 8),
                      shown.pixel(size.width() / 8, size.height() / 8))
                << what << ": red is other on a P3 screen";
            const auto [asStored, onSrgb] = offAndOn(c.make, c.bytes, size, {});
            EXPECT_EQ(asStored, onSrgb) << what << " on an sRGB screen";
            EXPECT_EQ(asStored, stored) << what;
        }
    }
}

// A graphic decoded for the screen, printed (sRGB), and shown again: each time the pixels the
// moment asks for.
TEST_F(ColourPictures, PrintingGetsSrgbAndTheScreenItsOwnAgain) {
    const QByteArray icc = test::MakeSwappedProfile();
    const QByteArray p3 = test::MakeP3Profile();
    const QByteArray jpeg = withJpegProfile(test::EncodeJpeg(patches(), {100}), icc, 60000);
    const QByteArray bmp = bmpV5(patches(), {kEmbeddedType, icc});
    struct Case {
        const char* what;
        QByteArray bytes;
        GraphicMaker make;
    } const cases[] = {
        {"JPEG", jpeg, [] { return std::make_unique<JpegGraphic>(); }},
        {"BMP", bmp, [] { return std::make_unique<BmpGraphic>(); }},
        {"PNG", encodePng(patches(), icc), [] { return std::make_unique<PngGraphic>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        colour::SetDisplay(false);
        const auto off = c.make();
        off->LoadFromData(c.bytes);
        const QImage stored = drawnAt(*off, QSize(64, 64));
        colour::SetDisplay(true, p3);
        const auto graphic = c.make();
        graphic->LoadFromData(c.bytes);
        const QImage screen = drawnAt(*graphic, QSize(64, 64));
        expectConverted(stored, screen, icc, "for the screen", p3);
        QImage printed;
        {
            const colour::PrintingInSrgb printing;
            printed = drawnAt(*graphic, QSize(64, 64));
        }
        expectConverted(stored, printed, icc, "printed");
        const QImage again = drawnAt(*graphic, QSize(64, 64));
        EXPECT_EQ(again, screen) << "the screen's colours again after printing";
        colour::SetDisplay(false);
    }
}

// A CMYK JPEG with a CMYK profile shows as lcms2 converts its samples, fitted and whole,
// whether Adobe's block says they are inverted or not; without a profile Adobe's inverted CMYK
// shows as it always has.
TEST_F(ColourPictures, CmykJpegConvertsThroughItsProfile) {
    const QByteArray cmykIcc = test::MakeCmykProfile();
    ASSERT_EQ(colour::PictureColour::FromIcc(cmykIcc, colour::Space::Cmyk).Describe(), "icc");
    // Sixteen flat patches of ink, 16 x 16 each.
    static const std::array<int, 4> inks[16] = {
        {255, 0, 0, 0},     {0, 255, 0, 0},   {0, 0, 255, 0},     {0, 0, 0, 255},
        {0, 255, 255, 255}, {128, 64, 32, 0}, {20, 200, 60, 40},  {90, 90, 90, 90},
        {200, 30, 120, 10}, {0, 0, 0, 128},   {255, 255, 0, 0},   {0, 255, 255, 0},
        {60, 160, 40, 200}, {10, 10, 10, 10}, {180, 120, 60, 30}, {40, 80, 160, 0}};
    QImage samples(64, 64, QImage::Format_RGBX8888); // four bytes a pixel: C, M, Y, K
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const auto& ink = inks[(y / 16) * 4 + x / 16];
            uchar* p = samples.scanLine(y) + 4 * x;
            for (int i = 0; i < 4; ++i)
                p[i] = uchar(ink[std::size_t(i)]);
        }
    const QByteArray adobe = test::EncodeCmykJpeg(samples); // libjpeg writes Adobe's block
    // Without Adobe's block the same samples are plain CMYK.
    QByteArray plain = adobe;
    const qsizetype app14 = plain.indexOf("\xFF\xEE");
    ASSERT_GT(app14, 0);
    plain.remove(app14, 2 + (uchar(plain[app14 + 2]) << 8 | uchar(plain[app14 + 3])));
    // The samples as libjpeg decodes them, as stored.
    const auto storedSamples = [](const QByteArray& jpeg) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                     static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_CMYK;
        jpeg_start_decompress(&cinfo);
        QImage out(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGBX8888);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out.scanLine(int(cinfo.output_scanline));
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return out;
    };
    for (const bool inverted : {true, false}) {
        const QByteArray file = withJpegProfile(inverted ? adobe : plain, cmykIcc, 60000);
        if (inverted) {
            // Patch 4 is cyan ink alone as Adobe stores it: magenta through the profile.
            const auto [asStored, asShown] = storedAndShown<JpegGraphic>(file, QSize(64, 64));
            EXPECT_GT(qGreen(asStored.pixel(8, 24)), 200) << "cyan without the profile";
            EXPECT_LT(qRed(asStored.pixel(8, 24)), 60) << "cyan without the profile";
            EXPECT_GT(qRed(asShown.pixel(8, 24)), 200);
            EXPECT_LT(qGreen(asShown.pixel(8, 24)), 60);
        }
        const QImage stored = storedSamples(file);
        ASSERT_EQ(stored.size(), QSize(64, 64));
        JpegGraphic graphic;
        graphic.LoadFromData(file);
        EXPECT_EQ(graphic.Colour().Describe(), "icc");
        for (QSize size : {QSize(64, 64), QSize(16, 16)}) {
            const auto [off, shown] = storedAndShown<JpegGraphic>(file, size);
            ASSERT_EQ(shown.size(), size);
            for (int i = 0; i < 16; ++i) {
                const QPoint in(i % 4 * 16 + 8, i / 4 * 16 + 8);
                const uchar* p = stored.constScanLine(in.y()) + 4 * in.x();
                const auto want =
                    test::ReferenceCmykColour(cmykIcc, inverted, {p[0], p[1], p[2], p[3]});
                const QPoint at(in.x() * size.width() / 64, in.y() * size.height() / 64);
                EXPECT_LE(test::ChannelDistance(shown.pixel(at), want), 2)
                    << (inverted ? "inverted" : "plain") << " patch " << i << " at "
                    << size.width();
            }
        }
    }
    // No profile: Adobe's inverted CMYK as before, with colour management on or off.
    const auto [off, on] = storedAndShown<JpegGraphic>(adobe, QSize(64, 64));
    EXPECT_EQ(off, on);
    const QImage adobeSamples = storedSamples(adobe);
    const uchar* p = adobeSamples.constScanLine(8) + 4 * 8;
    const int k = p[3];
    EXPECT_EQ(on.pixel(8, 8),
              qRgb((p[0] * k + 127) / 255, (p[1] * k + 127) / 255, (p[2] * k + 127) / 255));
}

} // namespace
