// Transparent parts of a picture in the running window: over a checkerboard for pictures with
// an alpha channel, in the window and in full screen; a GIF's over the area's own colour.
#include "keys_fixture.h"

#include "widgets/picture_view.h"

using namespace orbelin;
using orbelin::testing::ViewerTest;

namespace {

class Transparency : public ViewerTest {
protected:
    QRgb at(QPoint p) const { return ui.pictureView->grab().toImage().pixel(p) | 0xff000000u; }
};

TEST_F(Transparency, PicturesWithAlphaShowACheckerboardUnderTheirTransparentParts) {
    // The left half transparent, the right half opaque red.
    QImage half(64, 32, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x)
            half.setPixel(x, y, qRgb(255, 0, 0));
    ASSERT_TRUE(half.save(dir.filePath("half.png"), "PNG"));
    QImage opaque(64, 32, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    ASSERT_TRUE(opaque.save(dir.filePath("opaque.png"), "PNG"));
    start();
    const int side = PictureView::kCheckerSquare;
    const QRgb light = PictureView::kCheckerLight, dark = PictureView::kCheckerDark;
    clickInList("half.png");
    ui.pictureView->grab(); // the first drawing starts the decode
    ASSERT_TRUE(QTest::qWaitFor([&] { return at(QPoint(40, 4)) == qRgb(255, 0, 0); }));
    for (bool fullScreen : {false, true}) {
        if (fullScreen) {
            QTest::keyClick(ui.fileList, Qt::Key_F11);
            ASSERT_TRUE(form->showsFullScreen());
            QApplication::processEvents();
        }
        const QPoint origin(0, 0); // the squares start at the picture's corner
        EXPECT_EQ(at(origin + QPoint(1, 1)), light) << fullScreen;
        EXPECT_EQ(at(origin + QPoint(side + 1, 1)), dark) << fullScreen;
        EXPECT_EQ(at(origin + QPoint(1, side + 1)), dark) << fullScreen;
        EXPECT_EQ(at(origin + QPoint(side + 1, side + 1)), light) << fullScreen;
        EXPECT_EQ(at(QPoint(ui.pictureView->width() - 2, 2)), qRgb(255, 0, 0)) << fullScreen;
    }
    QTest::keyClick(form.get(), Qt::Key_Escape);
    clickInList("opaque.png");
    ui.pictureView->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return at(QPoint(1, 1)) == qRgb(0, 0, 255); }));
    EXPECT_EQ(at(QPoint(side + 1, 1)), qRgb(0, 0, 255)) << "no squares under an opaque picture";
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

} // namespace
