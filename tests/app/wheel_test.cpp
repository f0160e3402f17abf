// The wheel, the touchpad's pinch and Ctrl+0 / Ctrl+1 over both views of the real window.
#include "keys_fixture.h"

#include "viewing/geometry.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

using namespace orbelin;
using orbelin::testing::redPcx;
using orbelin::testing::ViewerTest;

namespace {

// Sends wheel turns, pinches and the zoom keys to the real window and compares where the picture
// lands with figures worked out beforehand. turn() and pinch() take the event's local position
// from local() and pass the event to sendAt(), which finds its receiver by the same childAt()
// lookup, so position and receiver agree. fraction() is read before a zoom; afterwards that
// fraction of the new rectangle must still lie under the pointer. The fixed figures assume a
// picture area of 632 x 455.
class Wheel : public ViewerTest {
protected:
    // Sends the event to the widget under the point of the picture area, as Qt's dispatch
    // does; it travels up from there when that widget leaves it.
    void sendAt(QPoint inArea, QEvent& event) {
        QWidget* under = ui.pictureArea->childAt(inArea);
        QApplication::sendEvent(under ? under : ui.pictureArea, &event);
        // Whatever the event has queued, such as a repaint or a move, runs before the test reads
        // the geometry.
        QApplication::processEvents();
    }
    QPointF local(QPoint inArea) const {
        QWidget* under = ui.pictureArea->childAt(inArea);
        return under ? QPointF(under->mapFrom(ui.pictureArea, inArea)) : QPointF(inArea);
    }
    void turn(QPoint inArea, int angle, Qt::KeyboardModifiers mods = {}) {
        // The pixel delta is left empty, so the view has only the angle to go by: 120 a notch,
        // positive away from the user.
        QWheelEvent e(local(inArea), QPointF(ui.pictureArea->mapToGlobal(inArea)), QPoint(),
                      QPoint(0, angle), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        sendAt(inArea, e);
    }
    void pinch(QPoint inArea, double value) {
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              local(inArea), local(inArea),
                              QPointF(ui.pictureArea->mapToGlobal(inArea)), value, QPointF());
        sendAt(inArea, e);
    }
    // Where the picture point under p lies, as a fraction of the picture view.
    QPointF fraction(QPoint p) const {
        // Divides by width(), not by right() - left(), which is one less in a QRect. A point
        // outside the picture gives a fraction below 0 or above 1, which still works for the check
        // after a zoom.
        const QRect r = imageRect();
        return {double(p.x() - r.left()) / r.width(), double(p.y() - r.top()) / r.height()};
    }
    void startWith400x300() {
        makePicture("a.bmp", 400, 300);
        start();
        clickInList("a.bmp");
        // An assertion in a helper leaves only the helper: the calling test goes on after a
        // failure here.
        ASSERT_EQ(imageRect(), QRect(116, 78, 400, 300));
    }
};

// Ctrl+1 shows the picture at 100 % and centred: one larger than the area shows its middle,
// not its top-left corner, in either view, after any zoom or scroll.
TEST_F(Wheel, CtrlOneCentresThePictureAtItsOwnSize) {
    makePicture("large.bmp", 1000, 800);
    makePicture("small.bmp", 400, 300);
    makeFile("large.pcx", redPcx(1000, 800));
    start();
    ui.fileList->setNameMask("*.*");
    ui.fitAction->setChecked(false);
    const struct {
        const char* name;
        QRect centred;
    } cases[] = {
        // (632 - 1000) / 2 and (455 - 800) / 2, halves to even.
        {"large.bmp", {-184, -172, 1000, 800}},
        {"small.bmp", {116, 78, 400, 300}},
    };
    for (const auto& c : cases) {
        clickInList(c.name);
        turn(QPoint(100, 100), -240, Qt::ControlModifier);
        // Makes sure the zoom moved the picture, or the key would have nothing to put back and the
        // next check would prove nothing.
        ASSERT_NE(imageRect(), c.centred) << c.name;
        QTest::keyClick(ui.fileList, Qt::Key_1, Qt::ControlModifier);
        EXPECT_EQ(imageRect(), c.centred) << c.name;
    }
    clickInList("large.pcx");
    ASSERT_TRUE(ui.pcxView->isVisible());
    // Worked out from the view's own client area instead of being written down. Both offsets must
    // be negative, or a view that merely showed the top-left corner at 0 could pass.
    const viewing::Placement centred =
        viewing::centredIn(ui.pcxView->clientArea().size(), QSize(1000, 800));
    ASSERT_LT(centred.left, 0);
    ASSERT_LT(centred.top, 0);
    turn(QPoint(100, 100), 240, Qt::ControlModifier);
    turn(QPoint(100, 100), -360);
    QTest::keyClick(ui.fileList, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(ui.pcxView->zoom(), 100);
    EXPECT_EQ(ui.pcxView->origin(), QPoint(centred.left, centred.top));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(Wheel, CtrlWheelZoomsByTheZoomStepAboutThePointer) {
    startWith400x300();
    const double f = viewing::defaultZoomStep();
    const struct {
        const char* name;
        QPoint at;
        int angle; // 120 a notch
        int steps; // zoom steps wanted: + in, - out
    } cases[] = {
        {"one notch in over the top-left quarter", {150, 100}, 120, 1},
        {"one notch out near the bottom-right", {500, 360}, -120, -1},
        {"two notches in at once", {300, 200}, 240, 2},
        {"half a notch does nothing yet", {300, 200}, 60, 0},
        {"the other half zooms", {300, 200}, 60, 1},
        {"outside the picture, on the area", {20, 440}, -120, -1},
    };
    // The rows run on one picture, each starting where the last one left it, so their order
    // counts: the two half notches add up to 120 and zoom only at the second.
    for (const auto& c : cases) {
        const QRect before = imageRect();
        const QPointF held = fraction(c.at);
        turn(c.at, c.angle, Qt::ControlModifier);
        viewing::Placement want{before.x(), before.y(), before.width(), before.height()};
        // Applied step by step, as the sizes are whole pixels and one larger factor could round
        // differently.
        for (int i = 0; i < std::abs(c.steps); ++i)
            want = c.steps > 0 ? viewing::zoomedIn(want, f) : viewing::zoomedOut(want, f);
        EXPECT_EQ(imageRect().size(), QSize(want.width, want.height)) << c.name;
        const QRect r = imageRect();
        // The held point may be off by a pixel because the picture's edges lie on whole pixels.
        EXPECT_NEAR(r.left() + held.x() * r.width(), c.at.x(), 1.0) << c.name;
        EXPECT_NEAR(r.top() + held.y() * r.height(), c.at.y(), 1.0) << c.name;
    }
}

TEST_F(Wheel, TheWheelAloneScrollsOnlyAPictureLargerThanTheArea) {
    startWith400x300();
    turn({200, 200}, -120);
    EXPECT_EQ(imageRect(), QRect(116, 78, 400, 300)) << "a smaller picture stays";
    // Set by hand to be larger than the area both ways, so that there is room to scroll down and
    // sideways.
    ui.pictureView->setGeometry(-100, -300, 900, 1000); // zoomed far in
    turn({200, 200}, -120);                             // down: the picture moves up
    EXPECT_EQ(imageRect().topLeft(), QPoint(-100, -300 - 20 * QApplication::wheelScrollLines()))
        << "one notch";
    // Only 545 pixels (1000 - 455) lie below the area at the start, so 40 notches reach the edge
    // at 20 pixels or more a notch.
    for (int i = 0; i < 40; ++i)
        turn({200, 200}, -120);
    EXPECT_EQ(imageRect().bottom(), ui.pictureArea->height() - 1) << "stops at the edge";
    turn({200, 200}, 120, Qt::ShiftModifier); // sideways
    EXPECT_GT(imageRect().left(), -100);
    EXPECT_LE(imageRect().left(), 0);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(Wheel, APinchZoomsByItsFactorAboutItsPoint) {
    startWith400x300();
    const QPoint at(200, 150);
    const QPointF held = fraction(at);
    // The value is what the gesture adds to a factor of 1: 0.5 makes 400 x 300 into 600 x 450, and
    // -0.5 then halves that to 300 x 225.
    pinch(at, 0.5);
    EXPECT_EQ(imageRect().size(), QSize(600, 450));
    EXPECT_NEAR(imageRect().left() + held.x() * imageRect().width(), at.x(), 1.0);
    EXPECT_NEAR(imageRect().top() + held.y() * imageRect().height(), at.y(), 1.0);
    pinch(at, -0.5);
    EXPECT_EQ(imageRect().size(), QSize(300, 225));
}

TEST_F(Wheel, CtrlZeroFitsAndCtrlOneShowsOnePicturePixelAPixel) {
    makePicture("big.bmp", 1000, 750);
    start();
    clickInList("big.bmp");
    ui.fitAction->setChecked(false);
    QTest::keyClick(ui.fileList, Qt::Key_1, Qt::ControlModifier);
    // Centred: (632 - 1000) / 2 and (455 - 750) / 2, halves to even.
    EXPECT_EQ(imageRect(), QRect(-184, -148, 1000, 750));
    QTest::keyClick(ui.fileList, Qt::Key_0, Qt::ControlModifier);
    // The height decides: 455 / 750 of 1000 is 606.67, so 607 wide, and (632 - 607) / 2 = 12.5
    // goes to the even 12.
    EXPECT_EQ(imageRect(), QRect(12, 0, 607, 455)); // the fit's own figures
    EXPECT_FALSE(ui.fitAction->isChecked()) << "the fit mark is the menu's, not these keys'";
    turn({300, 200}, 240, Qt::ControlModifier);
    QTest::keyClick(ui.fileList, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(imageRect(), QRect(12, 0, 607, 455)) << "from a zoomed picture too";
}

TEST_F(Wheel, ThePcxViewZoomsScrollsAndTakesTheKeysToo) {
    makeFile("a.pcx", redPcx(600, 400));
    start();
    ui.fitAction->setChecked(false);
    clickInList("a.pcx");
    ASSERT_TRUE(ui.pcxView->isVisible());
    ASSERT_EQ(ui.pcxView->zoom(), 100);
    // turn() counts from the picture area while origin() counts from the client area, so this
    // offset is added to the pointer only.
    const QPoint client = ui.pcxView->clientArea().topLeft();
    // Ctrl + wheel: 100 % to 140 %, larger than the view; the point under the pointer stays.
    const QPoint at = client + QPoint(300, 200);
    turn(at, 120, Qt::ControlModifier);
    EXPECT_EQ(ui.pcxView->zoom(), 140);
    const QPoint o = ui.pcxView->origin();
    // At 140 % the picture is 840 x 560. The middle point stays under (300, 200) when the origin
    // is about (-120, -80); the tolerance is one screen pixel.
    EXPECT_NEAR((300 - o.x()) / 840.0, 300 / 600.0, 1.0 / 840);
    EXPECT_NEAR((200 - o.y()) / 560.0, 200 / 400.0, 1.0 / 560);
    // The wheel scrolls it within its edges.
    for (int i = 0; i < 20; ++i)
        turn(at, -120);
    EXPECT_EQ(ui.pcxView->origin().y(), ui.pcxView->clientArea().height() - 560);
    // A pinch, then Ctrl+0 and Ctrl+1.
    pinch(at, 2.0);
    // 140 % times 1 + 2.0.
    EXPECT_EQ(ui.pcxView->zoom(), 420);
    QTest::keyClick(ui.fileList, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(ui.pcxView->zoom(), 100) << "a picture that fits is not enlarged";
    EXPECT_EQ(ui.pcxView->origin(), QPoint(0, 0));
    turn(at, 360, Qt::ControlModifier);
    QTest::keyClick(ui.fileList, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(ui.pcxView->zoom(), 100);
    EXPECT_EQ(ui.pcxView->origin(), QPoint(0, 0));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

} // namespace
