// The viewing controller alone: real views, a real file list over real files and the real
// trash, with no main window; only the message boxes are scripted.
#include "viewing/viewing_controller.h"

#include "graphics/graphics.h"
#include "support/scripted_boxes.h"
#include "support/test_files.h"
#include "widgets/file_panel.h"
#include "widgets/pcx_view.h"
#include "widgets/picture_view.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

class Viewing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        RegisterBuiltinFormats();
        area.resize(632, 455);
        fileList.setNameMask(QStringLiteral("*.*"));
        folderList.setFileList(&fileList);
        fit.setCheckable(true);
        texts = localisation::MessageTexts::builtIn();
    }

    void enter() { folderList.setDirectory(dir.path()); }
    void select(const QString& name) {
        const auto items = fileList.findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        fileList.setItemIndex(fileList.row(items.first()));
    }
    QRect placed() const { return pictureView->geometry(); }

    QTemporaryDir dir;
    QWidget area;
    PictureView* pictureView = new PictureView(&area);
    PcxView* pcxView = new PcxView(&area);
    FileList fileList;
    FolderList folderList;
    QAction fit{nullptr};
    ScriptedBoxes boxes;
    localisation::MessageTexts texts;
    ViewingController viewing{
        {&area, pictureView, pcxView, &fileList, &folderList, &fit}, boxes, texts};
};

TEST_F(Viewing, OpensTheSelectedFileCentredAndSaysWhatItCannotOpen) {
    writePicture(dir.path(), "a.bmp", 400, 300);
    writeFile(dir.path(), "notes.txt", "hello");
    enter();
    select("a.bmp");
    viewing.openSelectedFile();
    EXPECT_EQ(placed(), QRect(116, 78, 400, 300));
    EXPECT_EQ(viewing.currentFileName(), dir.filePath("a.bmp"));
    select("notes.txt");
    viewing.openSelectedFile();
    EXPECT_EQ(boxes.texts(), QStringList{"Tega formata pa ne poznam!!"});
    EXPECT_EQ(pictureView->x(), -5000) << "the old picture is out of sight";
    EXPECT_EQ(viewing.currentFileName(), dir.filePath("notes.txt"));
}

TEST_F(Viewing, FitsWhenTheMarkIsOnAndZoomsAboutTheCentre) {
    writePicture(dir.path(), "big.bmp", 1000, 750);
    writePicture(dir.path(), "small.bmp", 400, 300);
    enter();
    fit.setChecked(true);
    select("big.bmp");
    viewing.openSelectedFile();
    EXPECT_EQ(placed(), QRect(12, 0, 607, 455));
    viewing.toggleFit();
    EXPECT_FALSE(fit.isChecked());
    EXPECT_EQ(placed(), QRect(12, 0, 607, 455)) << "off keeps size and place";
    select("small.bmp");
    viewing.openSelectedFile();
    viewing.zoomIn();
    EXPECT_EQ(placed(), QRect(36, 18, 560, 420));
    viewing.zoomOut();
    EXPECT_EQ(placed(), QRect(116, 78, 400, 300));
    EXPECT_DOUBLE_EQ(viewing.zoomStep(), 1.3999999999996362);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(Viewing, AFileByItsPathMovesTheListAndDropsClearTheFitMark) {
    QTemporaryDir other;
    const QString there = writePicture(other.path(), "there.bmp", 40, 30);
    const QString text = writeFile(dir.path(), "notes.txt", "words");
    enter();
    EXPECT_TRUE(viewing.openFile(there));
    EXPECT_EQ(folderList.directory(), QDir::cleanPath(other.path()));
    EXPECT_EQ(fileList.fileName(), there);
    EXPECT_EQ(pictureView->size(), QSize(40, 30));

    const QString kNotOpened = QStringLiteral(
        "Tega formata pa ne poznam!!  File format not recognized or file not found.");
    fit.setChecked(true);
    viewing.openDroppedFiles({QUrl::fromLocalFile(text), QUrl("https://example.com/a.jpg")});
    EXPECT_EQ(boxes.texts(), (QStringList{kNotOpened, kNotOpened}));
    EXPECT_TRUE(fit.isChecked()) << "only failures: the mark stays";
    viewing.openDroppedFiles({QUrl::fromLocalFile(there)});
    EXPECT_FALSE(fit.isChecked());
    EXPECT_EQ(placed(), QRect(296, 212, 40, 30));
}

TEST_F(Viewing, APipeInTheListGivesMessageTenAndNeverBlocks) {
    // Listed like any file; opened for reading with no writer, it would wait for one for ever.
    const char* names[] = {"pipe.bmp", "pipe.jpg", "pipe.pcx"};
    for (const char* name : names)
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0) << name;
    enter();
    for (const char* name : names) {
        boxes.shown.clear();
        select(name);
        viewing.openSelectedFile();
        EXPECT_EQ(boxes.texts(), QStringList{"Tega formata pa ne poznam!!"}) << name;
    }
}

TEST_F(Viewing, DeletesToTheTrashAndRefreshesKeepingTheIndex) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        writePicture(dir.path(), name, 10, 10);
    enter();
    select("b.bmp");
    boxes.answers = {MsgResult::Cancel};
    viewing.deleteSelectedFile();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("b.bmp")));
    viewing.deleteSelectedFile();
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1].text, QString::fromUtf8("Si prepričan, da želiš izbrisati datoteko ") +
                                       dir.filePath("b.bmp") + "?");
    EXPECT_EQ(boxes.shown[1].caption, "Brisanje");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("b.bmp")));
    EXPECT_EQ(fileList.count(), 2);
    EXPECT_EQ(fileList.itemIndex(), 1);
    EXPECT_EQ(fileList.fileName(), dir.filePath("c.bmp"));

    writePicture(dir.path(), "0.bmp", 10, 10);
    viewing.refreshList();
    EXPECT_EQ(fileList.count(), 3);
    EXPECT_EQ(fileList.itemIndex(), 1);
}

TEST_F(Viewing, AFolderThatCannotBeEnteredIsNamed) {
    EXPECT_FALSE(viewing.enterFolder(dir.filePath("gone")));
    EXPECT_EQ(boxes.texts(), QStringList{"Direktorij " + dir.filePath("gone") + " ne obstaja!"});
    EXPECT_TRUE(viewing.enterFolder(dir.path()));
}

TEST_F(Viewing, ProgressEndsAtOneHundred) {
    QSignalSpy changed(&viewing, &ViewingController::progressChanged);
    QSignalSpy ended(&viewing, &ViewingController::progressEnded);
    viewing.reportProgress(0);
    viewing.reportProgress(42);
    EXPECT_EQ(ended.size(), 0);
    viewing.reportProgress(100);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(ended.size(), 1);
}

// The view's reports as a decoding picture sends them: the ending report ends the bar
// whatever its percentage, so a decode that fails (ending at 0) leaves none behind.
TEST_F(Viewing, ProgressEndsWithTheEndingReport) {
    struct Case {
        ProgressStage stage;
        int percent;
        bool ends;
    } const cases[] = {
        {ProgressStage::Starting, 0, false}, {ProgressStage::Running, 42, false},
        {ProgressStage::Running, 100, true}, {ProgressStage::Ending, 100, true},
        {ProgressStage::Ending, 0, true},
    };
    for (const Case& c : cases) {
        QSignalSpy changed(&viewing, &ViewingController::progressChanged);
        QSignalSpy ended(&viewing, &ViewingController::progressEnded);
        pictureView->onProgress(nullptr, c.stage, std::uint8_t(c.percent), false, ProgressRect{},
                                "");
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toInt(), c.percent);
        EXPECT_EQ(ended.size(), c.ends ? 1 : 0) << "stage " << int(c.stage) << ", " << c.percent;
    }
}

TEST_F(Viewing, AFailedOpenEndsTheProgress) {
    writeFile(dir.path(), "cut.gif", QByteArray("GIF89a\x10\x00", 8));
    writeFile(dir.path(), "cut.pcx", QByteArray("\x0A\x05", 2));
    enter();
    for (const QString name : {"cut.gif", "cut.pcx"}) {
        QSignalSpy ended(&viewing, &ViewingController::progressEnded);
        select(name);
        viewing.openSelectedFile();
        EXPECT_GE(ended.size(), 1) << qPrintable(name);
        QSignalSpy endedToo(&viewing, &ViewingController::progressEnded);
        EXPECT_FALSE(viewing.openFile(dir.filePath(name)));
        EXPECT_GE(endedToo.size(), 1) << qPrintable(name);
    }
}

} // namespace
