// PCX pictures in the main window: the second view, its zoom and its fit.
#include "app/main_window.h"
#include "app/program_folder.h"
#include "support/picture_recipes.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"
#include "support/window_parts.h"
#include "viewing/viewing_controller.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

QByteArray makePcx(int w, int h) {
    return onePlanePcx(w, h, QColor(200, 40, 40));
}

class PcxInWindow : public ::testing::Test {
protected:
    // Clearing comes first, or it would wipe the two values stored after it; both must be in place
    // before the window is built.
    void SetUp() override {
        clearStore();
        storeReturningUser(); // Slovene texts, no first-start dialog
        store("windowstate", "0");
        RegisterBuiltinFormats();
        form = std::make_unique<MainWindow>(QStringList{}, &boxes, programFolder());
        ui = WindowParts(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->resize(632 + 120, 455 + 24);
        QApplication::processEvents();
        // Stops the test here if the layout around the area no longer takes 120 x 24, since the
        // zooms and edge pixels below would all be off.
        ASSERT_EQ(ui.pictureArea->size(), QSize(632, 455));
    }
    void TearDown() override { form.reset(); }

    // Returns the full path; the bytes reach the disk when the QFile closes on leaving the
    // function.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // A failed assertion leaves only this helper, not the test that called it. The wide mask lists
    // every name with an extension, whatever the type filter would show.
    void open(const QString& name) {
        ui.folderList->setDirectory(dir.path());
        ui.fileList->setNameMask("*.*");
        const auto items = ui.fileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        ui.fileList->setItemIndex(ui.fileList->row(items.first()));
        form->viewing().openSelectedFile();
    }

    QTemporaryDir dir;
    ScriptedBoxes boxes;
    // Declared after the boxes it points to, so it is destroyed before them.
    std::unique_ptr<MainWindow> form;
    WindowParts ui;
};

TEST_F(PcxInWindow, UpperCaseExtensionGoesToThePcxViewOverTheWholeArea) {
    write("SMALL.PCX", makePcx(40, 30));
    open("SMALL.PCX");
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    EXPECT_TRUE(ui.pcxView->isVisible());
    EXPECT_EQ(ui.pcxView->geometry(), QRect(0, 0, 632, 455));
    EXPECT_EQ(ui.pcxView->zoom(), 100);
    EXPECT_EQ(ui.pcxView->cursor().shape(), Qt::ArrowCursor);
    const QImage shown = ui.pcxView->grab().toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(200, 40, 40));
    // The one-pixel border shifts the picture by one: its 40 x 30 pixels lie at 1..40 and 1..30,
    // so this is the last red one.
    EXPECT_EQ(shown.pixelColor(40, 30), QColor(200, 40, 40));
    EXPECT_EQ(shown.pixelColor(41, 30), QColor(Qt::lightGray));
    EXPECT_EQ(shown.pixelColor(300, 300), QColor(Qt::lightGray)); // silver
}

TEST_F(PcxInWindow, FitMarkSetsTheZoomAndKeepsItForTheNextPicture) {
    write("big.pcx", makePcx(1000, 800));
    write("small.pcx", makePcx(40, 30));
    ui.fitAction->setChecked(true);
    open("big.pcx");
    // Displayed height 801 exceeds 455: fitted to the 630 x 453 client area inside the view's
    // border, min(63, 56.625) = 56, drawn 560 x 448 from its top-left corner.
    EXPECT_EQ(ui.pcxView->zoom(), 56);
    const QImage shown = ui.pcxView->grab().toImage();
    EXPECT_EQ(shown.pixelColor(560, 448), QColor(200, 40, 40));
    EXPECT_EQ(shown.pixelColor(561, 448), QColor(Qt::lightGray));
    EXPECT_EQ(shown.pixelColor(560, 449), QColor(Qt::lightGray));
    open("small.pcx");
    // At 41 x 31 displayed, the small picture needs no fitting, so the zoom left by the big one
    // stays.
    EXPECT_EQ(ui.pcxView->zoom(), 56);
    // The fit command turns the mark off and the zoom back to 100.
    ui.fitAction->trigger();
    EXPECT_FALSE(ui.fitAction->isChecked());
    EXPECT_EQ(ui.pcxView->zoom(), 100);
    // On again with a PCX current: the PCX view is fitted (small: nothing to do).
    ui.fitAction->trigger();
    EXPECT_TRUE(ui.fitAction->isChecked());
    EXPECT_EQ(ui.pcxView->zoom(), 100);
}

TEST_F(PcxInWindow, OnlyADisplayedSizeBeyondTheAreaIsFitted) {
    // Displayed sides are Round(side x zoom / 100) + 1: 453 rows show as 454, not above 455.
    write("tall.pcx", makePcx(100, 453));
    write("taller.pcx", makePcx(100, 460));
    ui.fitAction->setChecked(true);
    // Opened first, while the zoom is still 100; after the taller picture it would inherit that
    // one's zoom.
    open("tall.pcx");
    EXPECT_EQ(ui.pcxView->displayedHeight(), 454);
    EXPECT_EQ(ui.pcxView->zoom(), 100);
    open("taller.pcx"); // 461 > 455: fitted, min(630 / 1, 453 / 4.6) = 98 (truncated)
    EXPECT_EQ(ui.pcxView->zoom(), 98);
}

TEST_F(PcxInWindow, FitUsesTheClientAreaNotTheWholeView) {
    // By the whole 632 x 455 view this would be 455 / 5 = 91, drawn 91 x 455; inside the
    // border it is 453 / 5 = 90.6, so zoom 90, drawn 90 x 450.
    write("narrow.pcx", makePcx(100, 500));
    ui.fitAction->setChecked(true);
    open("narrow.pcx");
    EXPECT_EQ(ui.pcxView->zoom(), 90);
    const QImage shown = ui.pcxView->grab().toImage();
    EXPECT_EQ(shown.pixelColor(90, 450), QColor(200, 40, 40));
    // A zoom of 91 would paint both this column and row 451 below red.
    EXPECT_EQ(shown.pixelColor(91, 200), QColor(Qt::lightGray));
    EXPECT_EQ(shown.pixelColor(50, 451), QColor(Qt::lightGray));
}

TEST_F(PcxInWindow, FailedPcxLeavesTheViewsAsTheyWere) {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(dir.filePath("a.bmp"), "BMP"));
    // A PCX file starts with byte 10, so this header is refused.
    write("bad.pcx", QByteArray(200, '\x01'));
    open("a.bmp");
    const QRect before = ui.pictureView->geometry();
    open("bad.pcx");
    // Comparing the whole list also proves that just one box appeared.
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("Tega formata pa ne poznam!!")});
    EXPECT_FALSE(ui.pcxView->isVisible());
    EXPECT_EQ(ui.pictureView->geometry(), before); // the earlier picture stays in sight
}

TEST_F(PcxInWindow, ZoomWhilePcxShowsChangesOnlyTheHiddenPictureView) {
    write("p.pcx", makePcx(40, 30));
    open("p.pcx");
    const QRect before = ui.pictureView->geometry();
    ui.zoomInAction->trigger();
    EXPECT_EQ(ui.pcxView->zoom(), 100);
    // The zoom command acts on the picture view even while the PCX view is in front.
    EXPECT_NE(ui.pictureView->geometry(), before);
}

TEST_F(PcxInWindow, CommandLinePcxOpensInThePcxView) {
    const QString path = write("cmd.pcx", makePcx(20, 10));
    // The old window goes first; assigning directly would build the second while the first still
    // lived.
    form.reset();
    form = std::make_unique<MainWindow>(QStringList{path}, &boxes, programFolder());
    // The parts still refer to the destroyed window and must be looked up again.
    ui = WindowParts(*form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(ui.pcxView->isVisible());
    EXPECT_EQ(ui.pcxView->naturalSize(), QSize(20, 10));
    EXPECT_EQ(ui.fileList->fileName(), path);
}

} // namespace
