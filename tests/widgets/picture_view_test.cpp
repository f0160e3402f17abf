// The picture view drawing a photo fitted and zoomed: a fitted JPEG is decoded reduced and
// shrunk by area, and drawn larger it is decoded again in full.
#include "graphics/area_shrink.h"
#include "graphics/graphics.h"
#include "graphics/jpeg_image.h"
#include "widgets/picture_view.h"

#include "support/oriented_pictures.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace orbelin {
namespace {

// A photo-like picture: gradients with hard-edged shapes.
QImage photo(int width, int height) {
    // Red rises from left to right and green from top to bottom. Blue flips between 220 and 40
    // wherever bit 7 of x ^ y changes, which makes a checkerboard of 128-pixel squares.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0x80 ? 220 : 40));
    return image;
}

// The mean absolute difference per channel, on a scale of 0 to 255: pictures that differ by 3 in
// red alone give 1.0. Both must have the same size, as b is read at a's coordinates. An empty a
// gives 0 / 0, a NaN, which fails a less-than check.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage pa = a.convertToFormat(QImage::Format_RGB32);
    const QImage pb = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y), q = pb.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * pa.width() * pa.height());
}

class PictureViewTest : public ::testing::Test {
protected:
    // JPEG loses detail, so the reference is the saved file decoded back in full, not the picture
    // that was drawn.
    void SetUp() override {
        RegisterBuiltinFormats();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("photo.jpg");
        ASSERT_TRUE(photo(1600, 1200).save(path, "JPG", 95));
        QImage full;
        ASSERT_TRUE(full.load(path, "JPG"));
        fullDecode = full.convertToFormat(QImage::Format_RGB32);
    }

    // Shows the view at size, stretched, and waits for the decode that size asks for.
    QImage showAt(PictureView& view, QSize size) {
        // Can be called again on the same view to move it to another size; the graphic is then
        // decoded anew if that size needs more detail.
        view.resize(size);
        view.show();
        view.update();
        auto* jpeg = dynamic_cast<JpegGraphic*>(view.picture().graphic());
        EXPECT_NE(jpeg, nullptr);
        if (!jpeg) return {};
        // The first paint starts the decode; the view paints again as it ends.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Painting comes before Decoded() is read, so the current size has been asked for
                // by then. A view reused at a larger size could otherwise answer for its earlier,
                // smaller decode.
                view.repaint();
                return jpeg->Decoded();
            },
            60000));
        // The same format as fullDecode, so that the two can be compared exactly.
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir dir;
    QString path;
    QImage fullDecode;
};

TEST_F(PictureViewTest, AFittedPhotoIsDecodedReducedAndLooksAsTheFullDecodeShrunk) {
    PictureView view;
    view.loadFromFile(path);
    view.setStretch(true);
    const QImage shown = showAt(view, QSize(400, 300));
    const auto* jpeg = dynamic_cast<const JpegGraphic*>(view.picture().graphic());
    ASSERT_NE(jpeg, nullptr);
    // 1600 / 400 = 4, so the reduced decode already has the size of the view.
    EXPECT_EQ(jpeg->DecodedScale(), 4);
    ASSERT_NE(jpeg->Raster(), nullptr);
    EXPECT_EQ(jpeg->Raster()->size(), QSize(400, 300)) << "nothing larger is held";
    // Reducing inside the decoder and shrinking by area afterwards do not give identical pixels,
    // hence a small tolerance instead of equality.
    EXPECT_LT(meanDifference(shown, shrinkByArea(fullDecode, QSize(400, 300))), 2.0);
}

TEST_F(PictureViewTest, ZoomedAfterAReducedDecodeItIsDrawnFromTheFullDecode) {
    PictureView view;
    view.loadFromFile(path);
    view.setStretch(true);
    showAt(view, QSize(500, 375));
    const auto* jpeg = dynamic_cast<const JpegGraphic*>(view.picture().graphic());
    ASSERT_NE(jpeg, nullptr);
    // The view is 3.2 times smaller than the photo. Half size, 800 x 600, still covers 500 x 375,
    // while a quarter, 400 x 300, would have to be enlarged.
    EXPECT_EQ(jpeg->DecodedScale(), 2);

    const QImage shown = showAt(view, QSize(1600, 1200));
    // The pointer taken before still serves: the same graphic has replaced its reduced decode with
    // the full one.
    EXPECT_EQ(jpeg->DecodedScale(), 1);
    EXPECT_EQ(shown, fullDecode) << "at 100 % every pixel is the decoder's own";
}

// A photo stored turned shows upright at its upright size, at 100 % and fitted (shrunk, from
// a reduced decode).
TEST_F(PictureViewTest, ATurnedPhotoIsShownUprightAtFullSizeAndFitted) {
    // The eight Exif orientations. Values 5 to 8 include a quarter turn and so swap the sides,
    // which is why a file stored as 192 x 288 is expected at 288 x 192.
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        const QString file = dir.filePath(QStringLiteral("turned-%1.jpg").arg(o));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testing::orientedJpeg(o, 96)); // 192 x 288 as stored
        // Closing flushes the bytes to disk before the view reads the file.
        f.close();
        const QSize upright = o >= 5 ? QSize(288, 192) : QSize(192, 288);
        const QStringList corners = testing::uprightCorners(o);

        PictureView view;
        view.loadFromFile(file);
        // Loading alone gives the view the upright size, before it is shown or stretched.
        EXPECT_EQ(view.size(), upright);
        view.setStretch(true);
        // A quarter of each side, 72 x 48 or 48 x 72, calls for the decode at scale 4 checked
        // below.
        const QImage fitted = showAt(view, upright / 4);
        EXPECT_EQ(testing::cornerColours(fitted), corners) << "fitted";
        const auto* jpeg = dynamic_cast<const JpegGraphic*>(view.picture().graphic());
        ASSERT_NE(jpeg, nullptr);
        EXPECT_EQ(jpeg->DecodedScale(), 4);
        // The view is reused on purpose: going from fitted to 100 % must replace the reduced
        // decode and still apply the orientation.
        view.setStretch(false);
        EXPECT_EQ(testing::cornerColours(showAt(view, upright)), corners) << "at 100 %";
        EXPECT_EQ(jpeg->DecodedScale(), 1);
    }
}

} // namespace
} // namespace orbelin
