// Full screen through the real window: F11, a double click and Esc, the keys that step
// through the list there, and the slideshow running there.
#include "keys_fixture.h"

#include "slideshow/slideshow.h"

#include <QKeyEvent>

using namespace orbelin;
using orbelin::testing::store;
using orbelin::testing::stored;
using orbelin::testing::ViewerTest;

namespace {

// Fixture for full-screen checks. A test takes a window() snapshot, goes in and out with key() or
// mouse events, and compares a second snapshot; expectFullScreen() checks the state in between
// against the picture's own size.
class FullScreen : public ViewerTest {
protected:
    // What leaving full screen must give back.
    struct Window {
        Qt::WindowStates states;
        QRect geometry;
        bool filePanel, bottomStrip;
        QRect picture;
        // Compares member by member, so a field added here takes part in the before-and-after
        // check without further code.
        bool operator==(const Window&) const = default;
    };
    Window window() const {
        return {form->windowState(), form->geometry(), ui.filePanel->isVisible(),
                ui.bottomStrip->isVisible(), imageRect()};
    }

    // The target is looked up at the moment of the press, since hiding the file panel can move the
    // focus. Events are processed afterwards so that callers read settled geometry.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(to, k, mods);
        QApplication::processEvents();
    }

    // The picture alone on black over the whole window, fitted and centred.
    void expectFullScreen(QSize natural) {
        EXPECT_TRUE(form->showsFullScreen());
        EXPECT_TRUE(form->windowState() & Qt::WindowFullScreen);
        EXPECT_FALSE(ui.filePanel->isVisible());
        EXPECT_FALSE(ui.bottomStrip->isVisible());
        EXPECT_EQ(ui.pictureArea->geometry(), form->rect());
        EXPECT_EQ(ui.pictureArea->palette().color(QPalette::Window), QColor(Qt::black));
        const QSize area = ui.pictureArea->size();
        // A picture that fits the area keeps its size: 100 x 80 stays as it is. A larger one is
        // scaled: 3000 x 1000 in an 800 x 800 area is cut by boundedTo to 800 x 800, differs from
        // natural, and becomes 800 x 266. Integer division drops the fraction there, hence the
        // tolerance of one pixel below.
        const QSize fitted = natural.boundedTo(area) == natural
                                 ? natural
                                 : natural.scaled(area, Qt::KeepAspectRatio);
        EXPECT_NEAR(imageRect().width(), fitted.width(), 1) << "fitted, shrink only";
        EXPECT_NEAR(imageRect().height(), fitted.height(), 1);
        EXPECT_NEAR(imageRect().center().x(), ui.pictureArea->rect().center().x(), 1);
        EXPECT_NEAR(imageRect().center().y(), ui.pictureArea->rect().center().y(), 1);
    }
};

TEST_F(FullScreen, F11AndDoubleClickEnterEscAndF11LeaveAndTheWindowIsAsBefore) {
    makePicture("big.bmp", 1600, 1200);
    makePicture("small.bmp", 100, 80);
    start();
    clickInList("big.bmp");
    ui.fitAction->setChecked(false); // a zoomed picture must come back zoomed
    QTest::keyClick(ui.fileList, Qt::Key_Equal);
    const Window before = window();
    ASSERT_FALSE(before.picture.size() == QSize(1600, 1200)); // fitted by the resize, zoomed

    // The pairs run one after another on the same window, so a pair that left anything changed
    // would also spoil the start of the next.
    const struct {
        const char* name;
        std::function<void()> enter, leave;
    } ways[] = {
        {"F11, Esc", [&] { key(Qt::Key_F11); }, [&] { key(Qt::Key_Escape); }},
        {"F11, F11", [&] { key(Qt::Key_F11); }, [&] { key(Qt::Key_F11); }},
        {"double clicks",
         [&] {
             QTest::mouseDClick(ui.pictureView, Qt::LeftButton, {},
                                ui.pictureView->rect().center());
         },
         [&] {
             // The centre is computed again here because the picture's size differs between full
             // screen and the window.
             QTest::mouseDClick(ui.pictureView, Qt::LeftButton, {},
                                ui.pictureView->rect().center());
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        way.enter();
        expectFullScreen({1600, 1200});
        way.leave();
        EXPECT_FALSE(form->showsFullScreen());
        EXPECT_EQ(window(), before);
        // The focus must be back in the list as well; it is not part of the snapshot.
        EXPECT_TRUE(ui.fileList->hasFocus());
    }
    // A small picture is not enlarged in full screen.
    clickInList("small.bmp");
    key(Qt::Key_F11);
    expectFullScreen({100, 80});
    key(Qt::Key_Escape);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(FullScreen, ClosingInFullScreenStoresTheNormalWindow) {
    makePicture("a.bmp", 400, 300);
    start();
    // Taken before F11, because the stored position and size are those of the normal window's
    // frame, not of the full screen it is closed from.
    const QRect frame = form->frameGeometry();
    key(Qt::Key_F11);
    ASSERT_TRUE(form->showsFullScreen());
    form->close();
    EXPECT_EQ(stored("windowstate"), "0");
    EXPECT_EQ(stored("left"), QString::number(frame.left()));
    EXPECT_EQ(stored("top"), QString::number(frame.top()));
    EXPECT_EQ(stored("width"), QString::number(frame.width()));
    EXPECT_EQ(stored("height"), QString::number(frame.height()));
}

TEST_F(FullScreen, KeysStepThroughTheListAndOpenEachPicture) {
    makePicture("a.bmp", 30, 20);
    makePicture("b.bmp", 50, 40);
    makePicture("c.bmp", 70, 60);
    start();
    clickInList("a.bmp");
    key(Qt::Key_F11);
    // The steps build on one another, starting from a.bmp. The second Space on c.bmp and the
    // second Left on a.bmp show that stepping stops at the ends instead of wrapping round.
    const struct {
        Qt::Key key;
        const char* want;
        QSize size;
    } steps[] = {
        {Qt::Key_Right, "b.bmp", {50, 40}}, {Qt::Key_Space, "c.bmp", {70, 60}},
        {Qt::Key_Space, "c.bmp", {70, 60}}, {Qt::Key_Backspace, "b.bmp", {50, 40}},
        {Qt::Key_Left, "a.bmp", {30, 20}},  {Qt::Key_Left, "a.bmp", {30, 20}},
        {Qt::Key_End, "c.bmp", {70, 60}},   {Qt::Key_Home, "a.bmp", {30, 20}},
    };
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(ui.fileList->fileName(), dir.filePath(s.want)) << s.key;
        EXPECT_EQ(form->viewing().currentFileName(), dir.filePath(s.want)) << s.key;
        EXPECT_EQ(imageRect().size(), s.size) << s.key;
        EXPECT_TRUE(form->showsFullScreen());
    }
    // Another picture than the one at entering: placed as an open places it, in the window.
    key(Qt::Key_End);
    key(Qt::Key_Escape);
    // Centred in the 632 x 455 picture area: (632 - 70) / 2 = 281, and (455 - 60) / 2 = 197.5,
    // rounded up to 198.
    EXPECT_EQ(imageRect(), QRect(281, 198, 70, 60));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(FullScreen, TheSlideshowTicksThereAndItsPicturesAreFitted) {
    makePicture("a.bmp", 30, 20);
    makePicture("b.bmp", 3000, 1000);
    start();
    clickInList("a.bmp");
    ui.fitAction->setChecked(false); // full screen fits whatever the mark says
    key(Qt::Key_F11);
    key(Qt::Key_S, Qt::AltModifier); // the menu's keys work there too
    ASSERT_TRUE(form->slideshow().isOn());
    form->slideshow().setDirection(slideshow::Forward);
    // Steps directly instead of waiting for the timer; forward from a.bmp leads to b.bmp.
    form->slideshow().step();
    QApplication::processEvents();
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("b.bmp"));
    expectFullScreen({3000, 1000});
    EXPECT_TRUE(form->slideshow().isOn());
    key(Qt::Key_Escape);
    EXPECT_TRUE(form->slideshow().isOn()) << "leaving full screen leaves the slideshow running";
    // Fitting in full screen must not have switched the window's own fit mark on.
    EXPECT_FALSE(ui.fitAction->isChecked());
}

} // namespace
