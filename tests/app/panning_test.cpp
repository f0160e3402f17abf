// Dragging the picture with the mouse, through Qt's own mouse dispatch.
#include "keys_fixture.h"

using namespace orbelin;
using orbelin::testing::ViewerTest;

namespace {

// The mouse goes through the window, as the platform sends it, so that Qt's own dispatch
// and its mouse grab decide which control gets each event.
class Panning : public ViewerTest {
protected:
    // A point of the window where the picture view's point p lies now.
    QPoint inWindow(QPoint p) const { return ui.pictureView->mapTo(form.get(), p); }
    void press(Qt::MouseButton b, QPoint at) { QTest::mousePress(form->windowHandle(), b, {}, at); }
    void moveTo(QPoint at) { QTest::mouseMove(form->windowHandle(), at); }
    void release(Qt::MouseButton b, QPoint at) {
        QTest::mouseRelease(form->windowHandle(), b, {}, at);
    }
};

TEST_F(Panning, TheGrabbedPointStaysUnderThePointerForAnyButton) {
    makePicture("a.bmp", 400, 300);
    start();
    clickInList("a.bmp");
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        ui.pictureView->move(116, 78);
        const QPoint grabbed = inWindow({10, 10});
        press(button, grabbed);
        EXPECT_TRUE(form->viewing().isPanning());
        EXPECT_EQ(form->viewing().panStart().x(), 10);
        EXPECT_EQ(form->viewing().panStart().y(), 10);
        moveTo(grabbed + QPoint(25, -5));
        EXPECT_EQ(imageRect(), QRect(141, 73, 400, 300)) << button;
        EXPECT_EQ(inWindow({10, 10}), grabbed + QPoint(25, -5)); // the same picture pixel
        // No bounds, and the view keeps the moves while the button is held, even over
        // other controls.
        const QPoint overTheList = ui.fileList->mapTo(form.get(), QPoint(5, 5));
        moveTo(overTheList);
        EXPECT_EQ(inWindow({10, 10}), overTheList) << button;
        release(button, overTheList);
        EXPECT_FALSE(form->viewing().isPanning());
        const QRect left = imageRect();
        moveTo(grabbed);
        EXPECT_EQ(imageRect(), left) << button;
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(Panning, RightButtonDragEndsBeforeTheMenuOpens) {
    makePicture("a.bmp", 400, 300);
    start();
    clickInList("a.bmp");
    const QPoint grabbed = inWindow({10, 10});
    press(Qt::RightButton, grabbed);
    moveTo(grabbed + QPoint(25, -5));
    EXPECT_EQ(imageRect(), QRect(141, 73, 400, 300));
    EXPECT_FALSE(ui.contextMenu->isVisible());
    release(Qt::RightButton, grabbed + QPoint(25, -5));
    EXPECT_FALSE(form->viewing().isPanning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui.contextMenu->isVisible(); }));
    ui.contextMenu->hide();
    QApplication::processEvents();
    // The picture does not follow the pointer afterwards.
    moveTo(grabbed + QPoint(60, 40));
    moveTo(grabbed + QPoint(-30, 20));
    EXPECT_EQ(imageRect(), QRect(141, 73, 400, 300));
}

TEST_F(Panning, DraggedOutOfSightStaysThereOnF5UntilTheNextOpen) {
    makePicture("a.bmp", 400, 300);
    start();
    clickInList("a.bmp");
    const QPoint grabbed = inWindow({10, 10});
    press(Qt::LeftButton, grabbed);
    moveTo(grabbed + QPoint(-600, 0));
    moveTo(grabbed + QPoint(-1200, 0));
    release(Qt::LeftButton, grabbed + QPoint(-1200, 0));
    EXPECT_EQ(imageRect(), QRect(116 - 1200, 78, 400, 300));
    QTest::keyClick(ui.fileList, Qt::Key_F5);
    EXPECT_EQ(imageRect(), QRect(116 - 1200, 78, 400, 300));
    clickInList("a.bmp");
    EXPECT_EQ(imageRect(), QRect(116, 78, 400, 300));
}

TEST_F(Panning, NothingMovesOverThePcxView) {
    makePicture("a.bmp", 400, 300);
    start();
    clickInList("a.bmp");
    ui.pcxView->show(); // the PCX view covers the whole area
    const QRect before = imageRect();
    const QPoint overPicture = inWindow({10, 10});
    press(Qt::LeftButton, overPicture);
    moveTo(overPicture + QPoint(25, -5));
    EXPECT_FALSE(form->viewing().isPanning());
    release(Qt::LeftButton, overPicture + QPoint(25, -5));
    EXPECT_EQ(imageRect(), before);
}

} // namespace
