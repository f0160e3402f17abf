// JPEG files that store an EXIF orientation are decoded upright: their size, pixels at every
// reduced scale and output kind, and what a broken or odd block does (nothing).
#include "core/screen.h"
#include "graphics/graphics_support.h"
#include "graphics/jpeg_image.h"

#include "support/oriented_pictures.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

namespace orbelin {
namespace {

using testing::cornerColours;
using testing::cornerPicture;
using testing::exifOrientation;
using testing::orientedJpeg;
using testing::uprightCorners;
using testing::withApp1;

// Splices orientation blocks into encoded JPEGs, decodes them through JpegGraphic and compares the
// raster's corner colours with those expected for the orientation. The fixture gives each test an
// application and a 24-bit screen, and drops the screen overrides afterwards, because the depth is
// shared state that the first test changes inside its loop. That test runs the eight orientations
// over four kinds of file and decode, and the second runs odd blocks that must either be ignored
// or give way to a good one. Both load first, read the orientation, then decode and look at the
// raster.
class JpegOrientation : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        screen::SetBitsPerPixel(24);
    }
    void TearDown() override { screen::ResetOverrides(); }
};

// Qt's own reader, turning by its own reading of the block: a second opinion.
QImage qtUpright(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    // QImageReader returns the picture as stored unless this is switched on.
    reader.setAutoTransform(true);
    return reader.read();
}

TEST_F(JpegOrientation, EachOrientationIsDecodedUpright) {
    const QImage picture = cornerPicture(16); // 32 x 48: cells on the chroma blocks
    // Stored inverted as Adobe writes CMYK; with K at 255 the colours come back as they were.
    const QByteArray cmyk = test::EncodeCmykJpeg(picture.convertToFormat(QImage::Format_RGBX8888));
    struct Kind {
        const char* name;
        QByteArray file;
        int screenBits;
        int scale; // of the decode asked for
    };
    const Kind kinds[] = {
        {"colour", test::EncodeJpeg(picture), 24, 1},
        {"colour, reduced to a half", test::EncodeJpeg(picture), 24, 2},
        {"quantised for an 8-bit screen", test::EncodeJpeg(picture), 8, 1},
        {"CMYK", cmyk, 24, 1},
    };
    for (const Kind& kind : kinds) {
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE(std::string(kind.name) + ", orientation " + std::to_string(o));
            // Set on every pass, since the 8-bit kind would otherwise leave its depth to the CMYK
            // kind after it.
            screen::SetBitsPerPixel(kind.screenBits);
            // The flag is true for even orientations and false for odd ones, so both forms of
            // block are read without doubling the runs.
            const QByteArray bytes = withApp1(kind.file, exifOrientation(o, o % 2 == 0));
            JpegGraphic jpeg;
            jpeg.LoadFromData(bytes);
            EXPECT_EQ(jpeg.Orientation(), o);
            // Orientations 5 to 8 swap the axes, so the stored 32 x 48 becomes 48 x 32.
            const QSize upright = o >= 5 ? QSize(48, 32) : QSize(32, 48);
            EXPECT_EQ(QSize(jpeg.Width(), jpeg.Height()), upright);
            jpeg.DecodeNow(upright / kind.scale);
            ASSERT_NE(jpeg.Raster(), nullptr);
            EXPECT_EQ(jpeg.Raster()->size(), upright / kind.scale);
            EXPECT_EQ(cornerColours(*jpeg.Raster()).join(", "), uprightCorners(o).join(", "));
            // Qt's picture is full size and full colour, so only kinds decoded that way can be
            // compared with it. The mean may differ a little, as two decoders need not round
            // alike.
            if (kind.scale == 1 && kind.screenBits == 24) {
                EXPECT_LT(test::MeanDifference(*jpeg.Raster(), qtUpright(bytes)), 4.0);
            }
        }
    }
}

TEST_F(JpegOrientation, OddOrBrokenBlocksShowThePictureAsStored) {
    const QByteArray plain = test::EncodeJpeg(cornerPicture(16));
    const QByteArray six = exifOrientation(6);
    // The length is given because a zero byte sits inside, where a C string would end: 28
    // characters of identifier, the zero, then 12 of XML.
    const QByteArray xmp("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
    struct Case {
        const char* what;
        QByteArray file;
        int wanted;
    };
    // In nested calls the outer block lands in front of the inner one, so in the last case 6
    // precedes 3 and wins.
    const Case cases[] = {
        {"no block", plain, 1},
        {"orientation 0", withApp1(plain, exifOrientation(0)), 1},
        {"orientation 9", withApp1(plain, exifOrientation(9)), 1},
        {"orientation 65535", withApp1(plain, exifOrientation(65535, true)), 1},
        {"a block cut short", withApp1(plain, six.left(20)), 1},
        {"a block of noise", withApp1(plain, QByteArray("Exif\0\0", 6) + QByteArray(40, '\x5A')),
         1},
        {"an APP1 that is not EXIF", withApp1(plain, "Exig\0\0" + six.mid(6)), 1},
        {"XMP first, EXIF after it", withApp1(withApp1(plain, six), xmp), 6},
        {"the first EXIF block counts", withApp1(withApp1(plain, exifOrientation(3)), six), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JpegGraphic jpeg;
        ASSERT_NO_THROW(jpeg.LoadFromData(c.file));
        EXPECT_EQ(jpeg.Orientation(), c.wanted);
        ASSERT_NO_THROW(jpeg.DecodeNow());
        EXPECT_EQ(cornerColours(*jpeg.Raster()).join(", "), uprightCorners(c.wanted).join(", "));
        // A block that is ignored is ignored silently, even one of noise.
        EXPECT_TRUE(jpeg.Warnings().empty());
    }
}

} // namespace
} // namespace orbelin
