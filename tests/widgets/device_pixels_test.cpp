// Pictures drawn smaller than they are, at the screen's device pixels: with a device pixel
// ratio of 2 (QT_SCALE_FACTOR=2, as ctest runs this a second time) a fitted picture keeps
// twice the pixels each way that it keeps at 1, and nothing is doubled. The views are
// grabbed, which paints them through their own paint events into a picture of the
// screen's ratio.
#include "gif/gif_builder.h"
#include "gif/gif_display.h"
#include "graphics/area_shrink.h"
#include "graphics/graphics.h"
#include "graphics/jpeg_image.h"
#include "support/picture_recipes.h"
#include "widgets/picture_view.h"

#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orbelin {
namespace {

constexpr int kWidth = 400, kHeight = 300;           // the picture
constexpr int kShownWidth = 200, kShownHeight = 150; // drawn at half its size

// One-pixel black and white squares: any doubling or averaging shows.
bool whiteAt(int x, int y) {
    return (x + y) % 2 == 0;
}

QImage checkerboard() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, whiteAt(x, y) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

QByteArray checkerboardGif() {
    testing::GifBuilder gif;
    gif.Header(kWidth, kHeight, 8); // 256 greys: 0 black, 255 white
    testing::Bytes pixels(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[std::size_t(y) * kWidth + std::size_t(x)] = whiteAt(x, y) ? 255 : 0;
    gif.Image(kWidth, kHeight, pixels, 8).Trailer();
    return QByteArray(reinterpret_cast<const char*>(gif.out.data()), qsizetype(gif.out.size()));
}

// The grab as plain RGB, and what it must be: the picture shrunk by area to the device
// size, which at a ratio of 2 is the picture itself.
void expectDevicePixels(const QPixmap& grabbed, qreal dpr, const char* what) {
    const QSize device(qRound(kShownWidth * dpr), qRound(kShownHeight * dpr));
    const QImage got = grabbed.toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), device) << what;
    const QImage want = shrinkByArea(checkerboard(), device).convertToFormat(QImage::Format_RGB32);
    int wrong = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                std::abs(qBlue(a) - qBlue(b)) > 2) {
                if (wrong++ == 0) first = QPoint(x, y);
            }
        }
    EXPECT_EQ(wrong, 0) << what << ": first at " << first.x() << "," << first.y() << " got "
                        << std::hex << got.pixel(first) << " wanted " << want.pixel(first);
    if (dpr == 2.0) {
        // Every device pixel its own picture pixel: the squares are all there.
        EXPECT_NE(got.pixel(0, 0), got.pixel(1, 0)) << what;
        EXPECT_NE(got.pixel(0, 0), got.pixel(0, 1)) << what;
    }
}

class DevicePixels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        RegisterBuiltinFormats();
        RegisterGIFFormat();
    }
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(DevicePixels, AFittedPictureInThePictureViewIsShrunkToDevicePixels) {
    const QString bmp = dir.filePath("board.bmp");
    ASSERT_TRUE(checkerboard().save(bmp, "BMP"));
    const QString gif = write("board.gif", checkerboardGif());
    for (const QString& file : {bmp, gif}) {
        PictureView view;
        view.loadFromFile(file);
        view.setStretch(true);
        view.resize(kShownWidth, kShownHeight);
        // The first paint starts a bitmap's decode on the pool.
        view.grab();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.picture().graphic()->Decoding(); }));
        expectDevicePixels(view.grab(), view.devicePixelRatioF(), qPrintable(file.right(9)));
    }
}

TEST_F(DevicePixels, AFittedJpegIsDecodedForTheDeviceSize) {
    PictureView view;
    view.loadFromFile(write("photo.jpg", testing::jpegBytes(1600, 1200)));
    view.setStretch(true);
    view.resize(200, 150);
    view.show();
    auto* jpeg = dynamic_cast<JpegGraphic*>(view.picture().graphic());
    ASSERT_NE(jpeg, nullptr);
    // The first paint starts the decode on its worker.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            view.repaint();
            return jpeg->Decoded();
        },
        60000));
    // 1/8 of the photo covers 200 x 150; twice that many device pixels need 1/4.
    const qreal dpr = view.devicePixelRatioF();
    EXPECT_EQ(jpeg->DecodedScale(), dpr == 2.0 ? 4 : 8);
    ASSERT_NE(jpeg->Raster(), nullptr);
    EXPECT_EQ(jpeg->Raster()->size(), QSize(qRound(200 * dpr), qRound(150 * dpr)));
}

TEST_F(DevicePixels, AShrunkPcxIsDrawnAtDevicePixelsAndOneToOneAtHundredPercent) {
    PictureView view(nullptr, PictureView::Layout::CoversArea);
    view.setFrameStyle(QFrame::NoFrame);
    view.loadFromFile(write("board.pcx", testing::indexedPcx(checkerboard())), "pcx");
    view.resize(kShownWidth, kShownHeight);
    view.setZoom(50);
    expectDevicePixels(view.grab(), view.devicePixelRatioF(), "pcx view at 50 %");
    // At 100 % one picture pixel to a logical pixel, as ever.
    view.setZoom(100);
    view.resize(kWidth, kHeight);
    const QImage full = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = view.devicePixelRatioF();
    ASSERT_EQ(full.size(), QSize(qRound(kWidth * dpr), qRound(kHeight * dpr)));
    EXPECT_EQ(full.pixel(0, 0), full.pixel(int(dpr) - 1, int(dpr) - 1));
    EXPECT_NE(full.pixel(0, 0), full.pixel(int(dpr), 0));
}

} // namespace
} // namespace orbelin
