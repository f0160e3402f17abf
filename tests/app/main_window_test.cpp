// The main window driven as a user drives it: real widgets, real settings file, real files;
// only the message boxes are scripted.
#include "app/main_window.h"
#include "app/program_folder.h"
#include "slideshow/slideshow.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"
#include "support/test_files.h"
#include "support/window_parts.h"
#include "viewing/viewing_controller.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// A normal window at a known place, so the picture area is 632 x 455 after activation.
void storeNormalPlacement(int outerWidth = 760, int outerHeight = 511) {
    store("windowstate", "0");
    store("left", "5");
    store("top", "57");
    store("height", QString::number(outerHeight));
    store("width", QString::number(outerWidth));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        clearStore();
        // Slovene, the built-in texts: the language file changes no text these tests read.
        storeReturningUser();
        RegisterBuiltinFormats();
    }
    void TearDown() override {
        form.reset();
        clearStore();
    }

    QString makePicture(const QString& name, int w, int h) {
        return writePicture(dir.path(), name, w, h);
    }

    QString makeFile(const QString& name, const QByteArray& bytes) {
        return writeFile(dir.path(), name, bytes);
    }

    // Starts the window as the program does and waits for the start-up steps.
    void start(QStringList args = {}) {
        form = std::make_unique<MainWindow>(args, &boxes, programFolder());
        ui = WindowParts(*form);
        ui.folderList->setDirectory(dir.path());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(form->startedUp());
        QApplication::processEvents();
    }

    // Makes the picture area exactly w x h.
    void setArea(int w, int h) {
        form->resize(w + 120, h + 24);
        QApplication::processEvents();
        ASSERT_EQ(ui.pictureArea->size(), QSize(w, h));
    }

    void selectInList(const QString& name) {
        ui.typeFilter->setCurrentIndex(ui.typeFilter->count() - 1); // "*.*"
        ui.fileList->setNameMask("*.*");
        const auto items = ui.fileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        const QRect r = ui.fileList->visualItemRect(items.first());
        QTest::mouseClick(ui.fileList->viewport(), Qt::LeftButton, {}, r.center());
    }

    QRect imageRect() const { return ui.pictureView->geometry(); }

    QTemporaryDir dir;
    ScriptedBoxes boxes;
    std::unique_ptr<MainWindow> form;
    WindowParts ui;
};

TEST_F(MainWindowTest, LayoutMatchesTheDesign) {
    storeNormalPlacement();
    start();
    setArea(632, 455);
    EXPECT_EQ(form->windowTitle(), "Orbelin 2.0");
    EXPECT_EQ(ui.filePanel->width(), 120);
    EXPECT_EQ(ui.filePanel->x(), 632);
    EXPECT_EQ(ui.bottomStrip->height(), 24);
    EXPECT_EQ(ui.bottomStrip->width(), form->width()); // the bottom strip spans the window
    EXPECT_EQ(ui.folderPanel->height(), 152);
    EXPECT_EQ(ui.driveSelector->geometry(), QRect(1, 0, 113, 22));
    EXPECT_EQ(ui.folderList->geometry(), QRect(1, 24, 113, 105));
    EXPECT_EQ(ui.typeFilter->geometry(), QRect(1, 128, 113, 24));
    EXPECT_EQ(ui.statusBar->panelWidths(), (QVector<int>{180, 260, 50}));
    EXPECT_FALSE(ui.pcxView->isVisible());
    EXPECT_FALSE(ui.loadProgress->isVisible());
    EXPECT_FALSE(form->slideshow().isTicking());
    EXPECT_EQ(form->slideshow().interval(), 3000);
    EXPECT_EQ(ui.typeFilter->count(), 15);
    EXPECT_EQ(ui.fileList->nameMask(), localisation::allPicturesMask());
    EXPECT_TRUE(ui.fileList->hasFocus());
    EXPECT_DOUBLE_EQ(form->viewing().zoomStep(), 1.3999999999996362);
    EXPECT_EQ(form->messages().text("10"), QString::fromUtf8("Tega formata pa ne poznam!!"));
}

// The window icon is looked up in the icon theme once the start-up steps have run, not
// before the first picture.
TEST_F(MainWindowTest, TheIconIsTakenFromTheThemeAfterTheStartUpSteps) {
    QApplication::setWindowIcon(QIcon());
    form = std::make_unique<MainWindow>(QStringList{}, &boxes, programFolder());
    form->show();
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), QIcon().cacheKey());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QApplication::processEvents();
    // The theme's icon of the desktop entry's id, set whether the theme has it or not.
    EXPECT_NE(QApplication::windowIcon().cacheKey(), QIcon().cacheKey());
}

TEST_F(MainWindowTest, CommandTableInMenuOrder) {
    start();
    QStringList names;
    for (QAction* a : ui.contextMenu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(names.join(','), "slideshowAction,fitAction,refreshAction,-,zoomInAction,"
                               "zoomOutAction,-,aboutAction,-,printAction,,settingsAction,-,"
                               "exitAction"); // the submenu's action has no name
    EXPECT_TRUE(ui.fitAction->text().startsWith("Stisni v okno\tAlt+F"));
    EXPECT_TRUE(ui.sloveneAction->isChecked());
    EXPECT_EQ(ui.languageMenu->actions().size(), 5);
}

TEST_F(MainWindowTest, FirstStartOpensMaximised) {
    start();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowTest, StoredPlacementIsAppliedAndBadNumbersFallBackToDefaults) {
    storeNormalPlacement();
    store("left", "abc");
    start();
    EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->frameGeometry().left(), 20); // the default for "left"
    EXPECT_EQ(form->frameGeometry().top(), 57);
    EXPECT_EQ(form->frameGeometry().width(), 760);
    EXPECT_EQ(form->frameGeometry().height(), 511);
}

TEST_F(MainWindowTest, ClosingStoresThePlacement) {
    storeNormalPlacement();
    start();
    form->resize(700, 400);
    form->close();
    EXPECT_EQ(stored("windowstate"), "0");
    EXPECT_EQ(stored("width"), QString::number(form->frameGeometry().width()));
    EXPECT_TRUE(boxes.shown.isEmpty()); // the close box does not ask

    // Maximised: only the state is written; the bounds stay as they were.
    store("width", "1234");
    form.reset();
    start();
    form->showMaximized();
    QApplication::processEvents();
    form->close();
    EXPECT_EQ(stored("windowstate"), "1");
    EXPECT_EQ(stored("width"), "1234");
}

// The file panel keeps its designed width until its handle is dragged: wider up to half the
// window, the width kept with the window's placement.
TEST_F(MainWindowTest, TheFilePanelWidensByItsHandleAndKeepsItsWidth) {
    storeNormalPlacement();
    start();
    setArea(632, 455);
    auto* handle = form->findChild<QWidget*>("panelHandle");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->geometry().right(), 631); // over the picture area's edge
    const auto drag = [&](int dx) {
        const QPoint from(2, 100);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
            QMouseEvent e(type, at, handle->mapToGlobal(at), Qt::LeftButton, held, {});
            QApplication::sendEvent(handle, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(dx, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
        QApplication::processEvents();
    };
    struct Case {
        int dx, width;
    } const cases[] = {
        {-80, 200},  // wider
        {30, 170},   // back a little
        {400, 120},  // never narrower than designed
        {-900, 376}, // at most half the window
    };
    for (const Case& c : cases) {
        drag(c.dx);
        EXPECT_EQ(ui.filePanel->width(), c.width) << c.dx;
        EXPECT_EQ(ui.filePanel->x(), 752 - c.width);
        EXPECT_EQ(ui.pictureArea->width(), 752 - c.width);
        EXPECT_EQ(ui.folderList->width(), c.width - 7);
        EXPECT_EQ(ui.fileList->width(), c.width);
        EXPECT_EQ(handle->geometry().right(), 751 - c.width);
    }
    form->close();
    EXPECT_EQ(stored("panelwidth"), "376");

    form.reset();
    start();
    EXPECT_EQ(ui.filePanel->width(), 376);
    // A narrower window takes the panel down to its half, and the wish is kept.
    form->resize(600, 479);
    QApplication::processEvents();
    EXPECT_EQ(ui.filePanel->width(), 300);
    form->close();
    EXPECT_EQ(stored("panelwidth"), "376");
}

TEST_F(MainWindowTest, AnUndraggedPanelStoresNoWidth) {
    storeNormalPlacement();
    start();
    setArea(632, 455);
    form->close();
    EXPECT_EQ(stored("panelwidth"), "<missing>");
}

// A name the panel cuts off is shown whole in a tooltip; one that fits shows none.
TEST_F(MainWindowTest, LongNamesShowWholeInATooltip) {
    storeNormalPlacement();
    const QString longName = "a picture whose name is far too long for the panel.bmp";
    makePicture(longName, 4, 4);
    makePicture("b.bmp", 4, 4);
    start();
    setArea(632, 455);
    ui.fileList->setNameMask("*.*");
    const auto tipAt = [&](const QString& name) -> QString {
        QToolTip::hideText(); // it fades: wait until it has gone
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return "<tip stays>";
        const auto items = ui.fileList->findItems(name, Qt::MatchExactly);
        if (items.size() != 1) return "<no item>";
        const QPoint at = ui.fileList->visualItemRect(items.first()).topLeft() + QPoint(3, 3);
        QHelpEvent help(QEvent::ToolTip, at, ui.fileList->viewport()->mapToGlobal(at));
        QApplication::sendEvent(ui.fileList->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(longName), longName);
    EXPECT_EQ(tipAt("b.bmp"), "");
}

TEST_F(MainWindowTest, ExitAsksAndCancelKeepsTheWindow) {
    start();
    boxes.answers = {MsgResult::Cancel, MsgResult::OK};
    QTest::keyClick(ui.fileList, Qt::Key_X, Qt::AltModifier);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "Izhod iz programa?");
    EXPECT_EQ(boxes.shown[0].caption, "Confirm");
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::OKCancel);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Question);
    EXPECT_TRUE(form->isVisible());
    ui.exitAction->trigger();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, OpenCentresWithHalvesToEven) {
    storeNormalPlacement();
    makePicture("a.bmp", 400, 300);
    start();
    setArea(632, 455);
    selectInList("a.bmp");
    EXPECT_EQ(imageRect(), QRect(116, 78, 400, 300));
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("a.bmp"));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(MainWindowTest, FitMarkFitsAfterOpen) {
    storeNormalPlacement();
    makePicture("big.bmp", 1000, 750);
    makePicture("strip.bmp", 1600, 400);
    start();
    setArea(632, 455);
    ui.fitAction->setChecked(true);
    selectInList("big.bmp");
    EXPECT_EQ(imageRect(), QRect(12, 0, 607, 455));
    selectInList("strip.bmp");
    EXPECT_EQ(imageRect(), QRect(0, 148, 632, 158));
}

TEST_F(MainWindowTest, FitCommandTogglesTheMarkAndFits) {
    storeNormalPlacement();
    makePicture("big.bmp", 1000, 750);
    start();
    setArea(1100, 800);
    selectInList("big.bmp");
    EXPECT_EQ(imageRect(), QRect(50, 25, 1000, 750));
    setArea(632, 455); // every resize fits, with the mark off too
    EXPECT_EQ(imageRect(), QRect(12, 0, 607, 455));
    QTest::keyClick(ui.fileList, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(ui.fitAction->isChecked());
    QTest::keyClick(ui.fileList, Qt::Key_F, Qt::AltModifier);
    EXPECT_FALSE(ui.fitAction->isChecked());
    EXPECT_EQ(imageRect(), QRect(12, 0, 607, 455)); // off keeps size and place
}

TEST_F(MainWindowTest, MaximiseAndRestoreShrinksALargePictureWithTheMarkOff) {
    storeNormalPlacement();
    makePicture("big.bmp", 1000, 750);
    start();
    setArea(632, 455);
    selectInList("big.bmp");
    form->showMaximized();
    QApplication::processEvents();
    form->showNormal();
    QApplication::processEvents();
    EXPECT_LE(imageRect().width(), ui.pictureArea->width());
    EXPECT_LE(imageRect().height(), ui.pictureArea->height());
    EXPECT_FALSE(ui.fitAction->isChecked());
}

TEST_F(MainWindowTest, ZoomKeysZoomAboutTheCentre) {
    storeNormalPlacement();
    makePicture("a.bmp", 400, 300);
    start();
    setArea(632, 455);
    selectInList("a.bmp");
    ui.zoomInAction->trigger();
    EXPECT_EQ(imageRect(), QRect(36, 18, 560, 420));
    ui.zoomOutAction->trigger();
    EXPECT_EQ(imageRect(), QRect(116, 78, 400, 300));
    // The shortcut acts on the press, with the focus in the folder list too.
    ui.folderList->setFocus();
    QTest::keyPress(ui.folderList, Qt::Key_Equal);
    EXPECT_EQ(imageRect(), QRect(36, 18, 560, 420));
    QTest::keyRelease(ui.folderList, Qt::Key_Equal);
    QTest::keyClick(ui.folderList, Qt::Key_Slash);
    EXPECT_EQ(imageRect(), QRect(116, 78, 400, 300));
}

TEST_F(MainWindowTest, UnknownExtensionGivesMessageTenAndEmptiesTheArea) {
    storeNormalPlacement();
    makePicture("a.bmp", 400, 300);
    makeFile("notes.txt", "hello");
    start();
    setArea(632, 455);
    selectInList("a.bmp");
    selectInList("notes.txt");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "Tega formata pa ne poznam!!");
    EXPECT_EQ(boxes.shown[0].caption, "Orbelin 2.0");
    EXPECT_EQ(ui.pictureView->x(), -5000); // the old picture is out of sight
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("notes.txt"));
}

TEST_F(MainWindowTest, DamagedPictureGivesMessageTen) {
    storeNormalPlacement();
    makeFile("broken.bmp", QByteArray("BM") + QByteArray(40, '\xff'));
    start();
    selectInList("broken.bmp");
    EXPECT_EQ(boxes.texts(), QStringList{"Tega formata pa ne poznam!!"});
}

TEST_F(MainWindowTest, OpenFromAnEmptyListDoesNothing) {
    storeNormalPlacement();
    start();
    ASSERT_EQ(ui.fileList->count(), 0);
    const QRect before = imageRect();
    form->viewing().openSelectedFile();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(imageRect(), before);
}

TEST_F(MainWindowTest, MasksMatchCaseInsensitivelyAndUpperCaseNamesOpen) {
    storeNormalPlacement();
    makePicture("PHOTO.BMP", 40, 30);
    makePicture("b.bmp", 40, 30);
    makeFile("c.txt", "x");
    start();
    EXPECT_EQ(ui.fileList->count(), 2); // default mask: pictures only
    EXPECT_EQ(ui.fileList->item(0)->text(), "b.bmp");
    EXPECT_EQ(ui.fileList->item(1)->text(), "PHOTO.BMP");
    ui.fileList->setCurrentRow(1);
    form->viewing().openSelectedFile();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(ui.pictureView->size(), QSize(40, 30));
}

TEST_F(MainWindowTest, CommandLineFileOpensAndMovesThePanel) {
    storeNormalPlacement();
    QTemporaryDir other;
    QImage img(50, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString path = other.filePath("cmd.bmp");
    ASSERT_TRUE(img.save(path, "BMP"));
    form = std::make_unique<MainWindow>(QStringList{path}, &boxes, programFolder());
    ui = WindowParts(*form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_FALSE(form->usesStartFolder());
    EXPECT_EQ(form->viewing().currentFileName(), path);
    EXPECT_EQ(ui.fileList->fileName(), path);
    EXPECT_EQ(ui.pictureView->size(), QSize(50, 20));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MainWindowTest, CommandLineFileThatIsMissingOpensNothing) {
    form = std::make_unique<MainWindow>(QStringList{dir.filePath("nope.jpg")}, &boxes,
                                        programFolder());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(form->usesStartFolder());
    EXPECT_TRUE(form->viewing().currentFileName().isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MainWindowTest, CommandLineFileThatCannotBeReadShowsTheEnglishSuffix) {
    const QString path = makeFile("bad.xyz", "not a picture");
    form = std::make_unique<MainWindow>(QStringList{path}, &boxes, programFolder());
    ui = WindowParts(*form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // At start-up the message texts are not set yet: the English part stands alone.
    EXPECT_EQ(boxes.texts(), QStringList{"  File format not recognized or file not found."});
}

TEST_F(MainWindowTest, ProgressBarFollowsTheReports) {
    storeNormalPlacement();
    start();
    form->viewing().reportProgress(0);
    EXPECT_TRUE(ui.loadProgress->isVisible());
    EXPECT_EQ(ui.loadProgress->x(), 443);
    EXPECT_EQ(ui.loadProgress->width(), ui.statusBar->width() - 443);
    EXPECT_EQ(ui.loadProgress->value(), 0);
    form->viewing().reportProgress(42);
    EXPECT_EQ(ui.loadProgress->value(), 42);
    form->viewing().reportProgress(100);
    EXPECT_FALSE(ui.loadProgress->isVisible());
    form->viewing().reportProgress(0);
    EXPECT_TRUE(ui.loadProgress->isVisible()); // the next decode's first report
}

// A baseline JPEG of w x h whose frame header then claims claimedW x claimedH.
QByteArray jpegClaiming(int w, int h, int claimedW, int claimedH) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, "JPEG"));
    const qsizetype sof = bytes.indexOf("\xFF\xC0");
    EXPECT_GT(sof, 0);
    // FF C0, length (2), precision (1), then height and width, big-endian.
    bytes[sof + 5] = char(claimedH >> 8);
    bytes[sof + 6] = char(claimedH & 0xFF);
    bytes[sof + 7] = char(claimedW >> 8);
    bytes[sof + 8] = char(claimedW & 0xFF);
    return bytes;
}

// A 2 x 1 uncompressed 8-bit PCX: a 128-byte header, two indices, the 0x0C marker and a
// 768-byte palette.
QByteArray tinyPcx() {
    QByteArray f(128, '\0');
    f[0] = 10; // maker
    f[1] = 5;  // version
    f[3] = 8;  // bits per pixel; encoding (byte 2) 0: raw
    f[8] = 1;  // Xmax: two pixels wide
    f[65] = 1; // planes
    f[66] = 2; // bytes per line
    f.append("\x01\x02", 2);
    f.append(char(0x0C));
    return f + QByteArray(768, '\x7F');
}

// The bar shows only while a picture decodes: a load that fails ends it as a finished one
// does, and the pictures after it, which report nothing, never bring it back.
TEST_F(MainWindowTest, NoProgressBarAfterAFailedLoad) {
    registerPictureFormats(); // GIF too, as the program does
    storeNormalPlacement();
    makeFile("1-damaged.gif", QByteArray("GIF89a\x10\x00\x10", 9)); // cut in its screen descriptor
    makeFile("2-huge.jpg", jpegClaiming(16, 16, 65000, 65000));
    makePicture("3-plain.bmp", 40, 30);
    makeFile("4-plain.pcx", tinyPcx());
    start();
    struct Case {
        const char* file;
        bool fails;
    } const cases[] = {{"1-damaged.gif", true},
                       {"2-huge.jpg", true},
                       {"3-plain.bmp", false},
                       {"4-plain.pcx", false}};
    for (const Case& c : cases) {
        boxes.shown.clear();
        selectInList(c.file);
        QApplication::processEvents();
        EXPECT_EQ(boxes.texts(),
                  c.fails ? QStringList{"Tega formata pa ne poznam!!"} : QStringList{})
            << c.file;
        EXPECT_FALSE(ui.loadProgress->isVisible()) << c.file;
    }
}

// Both dialogs open centred over the main window, wherever it stands, and again over its
// new place after it has moved.
TEST_F(MainWindowTest, DialogsOpenCentredOverTheWindow) {
    storeNormalPlacement(300, 200);
    start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (QDialog* dialog :
         {static_cast<QDialog*>(ui.settingsDialog), static_cast<QDialog*>(ui.aboutDialog)}) {
        // Two places apart, each with room for the dialog around the window's centre.
        const QPoint half(150, 100);
        const QPoint places[] = {screen.center() - QPoint(100, 50) - half,
                                 screen.center() + QPoint(100, 50) - half};
        for (const QPoint at : places) {
            form->move(at);
            QApplication::processEvents();
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            const QPoint offset = dialog->geometry().center() - form->geometry().center();
            // Qt allows for a frame it cannot know yet: ten pixels across, forty down.
            EXPECT_LE(std::abs(offset.x()), 12) << qPrintable(dialog->objectName());
            EXPECT_LE(std::abs(offset.y()), 42) << qPrintable(dialog->objectName());
            dialog->hide();
        }
    }
}

// A placement stored under another scale factor, or on a monitor since unplugged, comes back
// inside the screen; one that fits stays as stored (StoredPlacementIsApplied... above).
TEST_F(MainWindowTest, StoredPlacementLargerThanTheScreenComesBackInsideIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    storeNormalPlacement(screen.width() + 1000, screen.height() + 624);
    start();
    EXPECT_FALSE(form->isMaximized());
    EXPECT_EQ(form->frameGeometry(), screen);
}

TEST_F(MainWindowTest, PopupOpensWhenTheRightButtonIsReleased) {
    storeNormalPlacement();
    start();
    QWidget* viewport = ui.fileList->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_FALSE(ui.contextMenu->isVisible());
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(5, 5));
    QTRY_VERIFY(ui.contextMenu->isVisible());
    ui.contextMenu->hide();
}

} // namespace

namespace {
// Keeps activations from the window, as a bare X server or focus-stealing prevention does.
class NoActivation : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::WindowActivate;
    }
};
} // namespace

// The start-up steps run as soon as the first show has been handled, with no activation at all,
// and a picture named on the command line is on screen with the window.
TEST_F(MainWindowTest, StartUpStepsRunAfterTheFirstShowWithoutAnyActivation) {
    storeNormalPlacement();
    const QString picture = makePicture("first.bmp", 40, 30);
    form = std::make_unique<MainWindow>(QStringList{picture}, &boxes, programFolder());
    ui = WindowParts(*form);
    NoActivation noActivation;
    form->installEventFilter(&noActivation);
    form->show();
    EXPECT_FALSE(form->startedUp()) << "the steps wait until the show has been handled";
    QApplication::processEvents();
    EXPECT_TRUE(form->startedUp());
    EXPECT_EQ(form->viewing().currentFileName(), picture);
    EXPECT_TRUE(ui.pictureView->updatesEnabled());
    EXPECT_EQ(imageRect().size(), QSize(40, 30));
    EXPECT_EQ(ui.statusBar->panelWidths(), (QVector<int>{180, 260, 50}));
}

// An activation before the posted steps runs them then; they do not run a second time.
TEST_F(MainWindowTest, StartUpStepsRunOnceWhenAnActivationComesFirst) {
    storeNormalPlacement();
    form = std::make_unique<MainWindow>(QStringList{}, &boxes, programFolder());
    ui = WindowParts(*form);
    form->show();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    ASSERT_TRUE(form->startedUp());
    // Steps run again would put the stored placement back.
    form->resize(500, 400);
    QApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(500, 400));
}
