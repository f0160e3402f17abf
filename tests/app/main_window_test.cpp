// The main window driven as a user drives it: real widgets, real settings file, real files;
// only the message boxes are scripted.
#include "app/main_window.h"
#include "services/settings_store.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"
#include "support/test_files.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orbelin;
using orbelin::testing::ScriptedBoxes;
using orbelin::testing::WriteFile;
using orbelin::testing::WritePicture;

namespace {

void clearStore() {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Kelvaro", "Orbelin").clear();
}

// A normal window at a known place, so the picture area is 632 x 455 after activation.
void storeNormalPlacement(int outerWidth = 760, int outerHeight = 511) {
    WriteRegistryString(kRegistryKey, "windowstate", "0");
    WriteRegistryString(kRegistryKey, "left", "5");
    WriteRegistryString(kRegistryKey, "top", "57");
    WriteRegistryString(kRegistryKey, "height", QString::number(outerHeight));
    WriteRegistryString(kRegistryKey, "width", QString::number(outerWidth));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        clearStore();
        // Slovene, the built-in texts: the language file changes no text these tests read.
        orbelin::testing::StoreReturningUser();
        RegisterBuiltinFormats();
    }
    void TearDown() override {
        form.reset();
        clearStore();
    }

    QString makePicture(const QString& name, int w, int h) {
        return WritePicture(dir.path(), name, w, h);
    }

    QString makeFile(const QString& name, const QByteArray& bytes) {
        return WriteFile(dir.path(), name, bytes);
    }

    // Starts the window as the program does and waits for the start-up steps.
    void start(QStringList args = {}) {
        form = std::make_unique<MainWindow>(args, &boxes);
        form->DirectoryListBox1->SetDirectory(dir.path());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(form->Activated());
        QApplication::processEvents();
    }

    // Makes the picture area exactly w x h.
    void setArea(int w, int h) {
        form->resize(w + 120, h + 24);
        QApplication::processEvents();
        ASSERT_EQ(form->Panel2->size(), QSize(w, h));
    }

    void selectInList(const QString& name) {
        form->FilterComboBox1->setCurrentIndex(form->FilterComboBox1->count() - 1); // "*.*"
        form->FileListBox1->SetMask("*.*");
        const auto items = form->FileListBox1->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        const QRect r = form->FileListBox1->visualItemRect(items.first());
        QTest::mouseClick(form->FileListBox1->viewport(), Qt::LeftButton, {}, r.center());
    }

    QRect imageRect() const { return form->Image1->geometry(); }

    QTemporaryDir dir;
    ScriptedBoxes boxes;
    std::unique_ptr<MainWindow> form;
};

TEST_F(MainWindowTest, LayoutMatchesTheDesign) {
    storeNormalPlacement();
    start();
    setArea(632, 455);
    EXPECT_EQ(form->windowTitle(), "Orbelin 2.0");
    EXPECT_EQ(form->Panel1->width(), 120);
    EXPECT_EQ(form->Panel1->x(), 632);
    EXPECT_EQ(form->Panel3->height(), 24);
    EXPECT_EQ(form->Panel3->width(), form->width()); // the bottom strip spans the window
    EXPECT_EQ(form->Panel4->height(), 152);
    EXPECT_EQ(form->DriveComboBox1->geometry(), QRect(1, 0, 113, 22));
    EXPECT_EQ(form->DirectoryListBox1->geometry(), QRect(1, 24, 113, 105));
    EXPECT_EQ(form->FilterComboBox1->geometry(), QRect(1, 128, 113, 24));
    EXPECT_EQ(form->StatusBar2->PanelWidths(), (QVector<int>{180, 260, 50}));
    EXPECT_FALSE(form->ImageEn1->isVisible());
    EXPECT_FALSE(form->ProgressBar1->isVisible());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 3000);
    EXPECT_EQ(form->FilterComboBox1->count(), 7);
    EXPECT_EQ(form->FileListBox1->Mask(), "*.jpg;*.bmp;*.ico;*.pcx;*.gif");
    EXPECT_TRUE(form->FileListBox1->hasFocus());
    EXPECT_DOUBLE_EQ(form->ZoomStep, 1.3999999999996362);
    EXPECT_EQ(form->Messages.value("10"), QString::fromUtf8("Tega formata pa ne poznam!!"));
}

TEST_F(MainWindowTest, CommandTableInMenuOrder) {
    start();
    QStringList names;
    for (QAction* a : form->PopupMenu1->actions()) names << a->objectName();
    EXPECT_EQ(names.join(','), "meni2,meni1,Osvezi1,N1,meni4,meni5,N3,Oprogramu1,N2,Tiskaj,"
                               ",meni3,N4,Izhod1"); // the submenu's action has no name
    EXPECT_TRUE(form->meni1->text().startsWith("Stisni v okno\tAlt+F"));
    EXPECT_TRUE(form->SLO->isChecked());
    EXPECT_EQ(form->Jezik->actions().size(), 5);
}

TEST_F(MainWindowTest, FirstStartOpensMaximised) {
    start();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowTest, StoredPlacementIsAppliedAndBadNumbersFallBackToDefaults) {
    storeNormalPlacement();
    WriteRegistryString(kRegistryKey, "left", "abc");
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
    EXPECT_EQ(ReadRegistryString(kRegistryKey, "windowstate", ""), "0");
    EXPECT_EQ(ReadRegistryString(kRegistryKey, "width", ""),
              QString::number(form->frameGeometry().width()));
    EXPECT_TRUE(boxes.shown.isEmpty()); // the close box does not ask

    // Maximised: only the state is written; the bounds stay as they were.
    WriteRegistryString(kRegistryKey, "width", "1234");
    form.reset();
    start();
    form->showMaximized();
    QApplication::processEvents();
    form->close();
    EXPECT_EQ(ReadRegistryString(kRegistryKey, "windowstate", ""), "1");
    EXPECT_EQ(ReadRegistryString(kRegistryKey, "width", ""), "1234");
}

TEST_F(MainWindowTest, ExitAsksAndCancelKeepsTheWindow) {
    start();
    boxes.answers = {MsgResult::Cancel, MsgResult::OK};
    QTest::keyClick(form->FileListBox1, Qt::Key_X, Qt::AltModifier);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "Izhod iz programa?");
    EXPECT_EQ(boxes.shown[0].caption, "Confirm");
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::OKCancel);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Question);
    EXPECT_TRUE(form->isVisible());
    form->Izhod1->trigger();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, OpenCentresWithHalvesToEven) {
    storeNormalPlacement();
    makePicture("a.bmp", 400, 300);
    start();
    setArea(632, 455);
    selectInList("a.bmp");
    EXPECT_EQ(imageRect(), QRect(116, 78, 400, 300));
    EXPECT_EQ(form->CurrentFileName, dir.filePath("a.bmp"));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(MainWindowTest, FitMarkFitsAfterOpen) {
    storeNormalPlacement();
    makePicture("big.bmp", 1000, 750);
    makePicture("strip.bmp", 1600, 400);
    start();
    setArea(632, 455);
    form->meni1->setChecked(true);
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
    QTest::keyClick(form->FileListBox1, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(form->meni1->isChecked());
    QTest::keyClick(form->FileListBox1, Qt::Key_F, Qt::AltModifier);
    EXPECT_FALSE(form->meni1->isChecked());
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
    EXPECT_LE(imageRect().width(), form->Panel2->width());
    EXPECT_LE(imageRect().height(), form->Panel2->height());
    EXPECT_FALSE(form->meni1->isChecked());
}

TEST_F(MainWindowTest, ZoomKeysZoomAboutTheCentre) {
    storeNormalPlacement();
    makePicture("a.bmp", 400, 300);
    start();
    setArea(632, 455);
    selectInList("a.bmp");
    form->meni4->trigger();
    EXPECT_EQ(imageRect(), QRect(36, 18, 560, 420));
    form->meni5->trigger();
    EXPECT_EQ(imageRect(), QRect(116, 78, 400, 300));
    // The shortcut acts on the press, with the focus in the folder list too.
    form->DirectoryListBox1->setFocus();
    QTest::keyPress(form->DirectoryListBox1, Qt::Key_Equal);
    EXPECT_EQ(imageRect(), QRect(36, 18, 560, 420));
    QTest::keyRelease(form->DirectoryListBox1, Qt::Key_Equal);
    QTest::keyClick(form->DirectoryListBox1, Qt::Key_Slash);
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
    EXPECT_EQ(form->Image1->x(), -5000); // the old picture is out of sight
    EXPECT_EQ(form->CurrentFileName, dir.filePath("notes.txt"));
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
    ASSERT_EQ(form->FileListBox1->Count(), 0);
    const QRect before = imageRect();
    form->FileListBox1Click();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(imageRect(), before);
}

TEST_F(MainWindowTest, MasksMatchCaseInsensitivelyAndUpperCaseNamesOpen) {
    storeNormalPlacement();
    makePicture("PHOTO.BMP", 40, 30);
    makePicture("b.bmp", 40, 30);
    makeFile("c.txt", "x");
    start();
    EXPECT_EQ(form->FileListBox1->Count(), 2); // default mask: pictures only
    EXPECT_EQ(form->FileListBox1->item(0)->text(), "b.bmp");
    EXPECT_EQ(form->FileListBox1->item(1)->text(), "PHOTO.BMP");
    form->FileListBox1->setCurrentRow(1);
    form->FileListBox1Click();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(form->Image1->size(), QSize(40, 30));
}

TEST_F(MainWindowTest, CommandLineFileOpensAndMovesThePanel) {
    storeNormalPlacement();
    QTemporaryDir other;
    QImage img(50, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString path = other.filePath("cmd.bmp");
    ASSERT_TRUE(img.save(path, "BMP"));
    form = std::make_unique<MainWindow>(QStringList{path}, &boxes);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_FALSE(form->UseStartFolder);
    EXPECT_EQ(form->CurrentFileName, path);
    EXPECT_EQ(form->FileListBox1->FileName(), path);
    EXPECT_EQ(form->Image1->size(), QSize(50, 20));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MainWindowTest, CommandLineFileThatIsMissingOpensNothing) {
    form = std::make_unique<MainWindow>(QStringList{dir.filePath("nope.jpg")}, &boxes);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(form->UseStartFolder);
    EXPECT_TRUE(form->CurrentFileName.isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MainWindowTest, CommandLineFileThatCannotBeReadShowsTheEnglishSuffix) {
    const QString path = makeFile("bad.xyz", "not a picture");
    form = std::make_unique<MainWindow>(QStringList{path}, &boxes);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // At start-up the message texts are not set yet: the English part stands alone.
    EXPECT_EQ(boxes.texts(), QStringList{"  File format not recognized or file not found."});
}

TEST_F(MainWindowTest, ProgressBarFollowsTheReports) {
    storeNormalPlacement();
    start();
    form->Image1Progress(nullptr, ProgressStage::Starting, 0, false, {}, "");
    EXPECT_TRUE(form->ProgressBar1->isVisible());
    EXPECT_EQ(form->ProgressBar1->x(), 443);
    EXPECT_EQ(form->ProgressBar1->width(), form->StatusBar2->width() - 443);
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    form->Image1Progress(nullptr, ProgressStage::Running, 42, true, {}, "");
    EXPECT_EQ(form->ProgressBar1->value(), 42);
    form->Image1Progress(nullptr, ProgressStage::Ending, 100, false, {}, "");
    EXPECT_FALSE(form->ProgressBar1->isVisible());
    form->Image1Progress(nullptr, ProgressStage::Ending, 0, false, {}, "");
    EXPECT_TRUE(form->ProgressBar1->isVisible()); // a failed decode leaves it at 0
}

TEST_F(MainWindowTest, PopupOpensWhenTheRightButtonIsReleased) {
    storeNormalPlacement();
    start();
    QWidget* viewport = form->FileListBox1->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(5, 5));
    QTRY_VERIFY(form->PopupMenu1->isVisible());
    form->PopupMenu1->hide();
}

} // namespace
