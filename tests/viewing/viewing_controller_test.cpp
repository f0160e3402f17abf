// The viewing controller alone: real views, a real file list over real files and the real
// trash, with no main window; only the message boxes are scripted.
#include "viewing/viewing_controller.h"

#include "gif/gif_display.h"
#include "graphics/graphics.h"
#include "metafile/metafile.h"
#include "support/picture_recipes.h"
#include "support/qt_printers.h"
#include "support/scripted_boxes.h"
#include "support/test_files.h"
#include "viewing/status_texts.h"
#include "widgets/file_panel.h"
#include "widgets/picture_view.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// Puts a controller together with real views and lists over a fresh temporary folder, so that a
// test writes files, calls enter(), selects a name and lets the controller act on it. Results are
// read from the geometry of the view, from the scripted boxes and from status(). The members are
// built from top to bottom, and the controller comes last because it is handed the others; it is
// also the first to be destroyed, while the widgets it points to still exist.
class Viewing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // SetUp runs before each test, so within one process the formats are registered again and
        // again; the registrations have to bear that.
        RegisterBuiltinFormats();
        RegisterMetafileFormats();
        RegisterGIFFormat();
        // The expected places below follow from this size. A 400 × 300 picture gets x = (632 -
        // 400) / 2 = 116 and y = (455 - 300) / 2 = 77.5, expected as 78, while a height of 30
        // gives 212.5, expected as 212: halves go to the even number.
        area.resize(632, 455);
        // Lists files of unknown types too, which the tests need in order to select notes.txt.
        fileList.setNameMask(QStringLiteral("*.*"));
        // Ties the lists together, so that a folder set in the folder list is also read by the
        // file list. enter() relies on this.
        folderList.setFileList(&fileList);
        fit.setCheckable(true);
        // The controller was given this object when the fixture was built, before SetUp runs, so
        // the texts are put into that same object.
        texts = localisation::MessageTexts::builtIn();
    }

    // Reads the folder as it is now. Files written later appear after refreshList() or another
    // reading of the folder.
    void enter() { folderList.setDirectory(dir.path()); }
    // Finds the row by the text shown, which for a name that is not UTF-8 differs from its bytes.
    // A failed ASSERT here leaves this helper but not the calling test, which then goes on with
    // the old selection.
    void select(const QString& name) {
        const auto items = fileList.findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        fileList.setItemIndex(fileList.row(items.first()));
    }
    QRect placed() const { return pictureView->geometry(); }
    // The status bar's two texts, in the built-in English words.
    QStringList status() const {
        // Asks the controller anew at each call, so the texts describe the moment of the call and
        // nothing is kept between steps.
        const viewing::OnView view = viewing.onView();
        const localisation::StatusWords english;
        return {viewing::fileText(view, english), viewing::pictureText(view, english)};
    }

    QTemporaryDir dir;
    QWidget area;
    // Both views are children of area, which deletes them; the fixture must not.
    PictureView* pictureView = new PictureView(&area);
    PictureView* pcxView = new PictureView(&area, PictureView::Layout::CoversArea);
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
    // The centred place in the 632 × 455 area, at the picture's own size.
    EXPECT_EQ(placed(), QRect(116, 78, 400, 300));
    EXPECT_EQ(viewing.currentFileName(), dir.filePath("a.bmp"));
    select("notes.txt");
    viewing.openSelectedFile();
    EXPECT_EQ(boxes.texts(), QStringList{"Tega formata pa ne poznam!!"});
    EXPECT_EQ(pictureView->x(), -5000) << "the old picture is out of sight";
    // The failed file becomes the current one although no picture came of it.
    EXPECT_EQ(viewing.currentFileName(), dir.filePath("notes.txt"));
}

TEST_F(Viewing, FitsWhenTheMarkIsOnAndZoomsAboutTheCentre) {
    writePicture(dir.path(), "big.bmp", 1000, 750);
    writePicture(dir.path(), "small.bmp", 400, 300);
    enter();
    fit.setChecked(true);
    select("big.bmp");
    viewing.openSelectedFile();
    // The height is the tighter side: 455 / 750 is about 0.607, which makes the width 607. The 25
    // columns left over give x = 12.5, expected as 12.
    EXPECT_EQ(placed(), QRect(12, 0, 607, 455));
    viewing.toggleFit();
    EXPECT_FALSE(fit.isChecked());
    EXPECT_EQ(placed(), QRect(12, 0, 607, 455)) << "off keeps size and place";
    select("small.bmp");
    viewing.openSelectedFile();
    viewing.zoomIn();
    // 400 × 300 grows by 1.4 to 560 × 420 and is centred again: x = 72 / 2 = 36 and y = 35 / 2 =
    // 17.5, expected as 18.
    EXPECT_EQ(placed(), QRect(36, 18, 560, 420));
    viewing.zoomOut();
    EXPECT_EQ(placed(), QRect(116, 78, 400, 300));
    // The step lies a little under 1.4, and the comparison is tight enough that 1.4 itself would
    // fail. The sizes must therefore be rounded and not cut off: 400 times this step is just below
    // 560, and cutting would give 559.
    EXPECT_DOUBLE_EQ(viewing.zoomStep(), 1.3999999999996362);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(Viewing, AFileByItsPathMovesTheListAndDropsClearTheFitMark) {
    QTemporaryDir other;
    const QString there = writePicture(other.path(), "there.bmp", 40, 30);
    const QString text = writeFile(dir.path(), "notes.txt", "words");
    enter();
    // The file lies outside the folder entered above, so opening it must move both lists there and
    // select its row.
    EXPECT_TRUE(viewing.openFile(there));
    EXPECT_EQ(folderList.directory(), QDir::cleanPath(other.path()));
    EXPECT_EQ(fileList.fileName(), there);
    EXPECT_EQ(pictureView->size(), QSize(40, 30));

    // A file opened by its path gets a longer message than one selected in the list, which gets
    // the first sentence alone. The two blanks between the sentences belong to the text.
    const QString kNotOpened = QStringLiteral(
        "Tega formata pa ne poznam!!  File format not recognized or file not found.");
    fit.setChecked(true);
    // Neither a text file nor an address that is not local can be opened, and each gets its own
    // box.
    viewing.openDroppedFiles({QUrl::fromLocalFile(text), QUrl("https://example.com/a.jpg")});
    EXPECT_EQ(boxes.texts(), (QStringList{kNotOpened, kNotOpened}));
    EXPECT_TRUE(fit.isChecked()) << "only failures: the mark stays";
    // One file that opens is enough to clear the mark, and the picture then stands centred at its
    // own size.
    viewing.openDroppedFiles({QUrl::fromLocalFile(there)});
    EXPECT_FALSE(fit.isChecked());
    EXPECT_EQ(placed(), QRect(296, 212, 40, 30));
}

// Three extensions are tried because the type decides which reader is asked, and none of them may
// open the pipe and wait. A reader that did would hang the test instead of failing it.
TEST_F(Viewing, APipeInTheListGivesMessageTenAndNeverBlocks) {
    // Listed like any file; opened for reading with no writer, it would wait for one for ever.
    const char* names[] = {"pipe.bmp", "pipe.jpg", "pipe.pcx"};
    for (const char* name : names)
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0) << name;
    enter();
    for (const char* name : names) {
        // Emptied for each name, so that exactly one message has to come from this pipe.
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
    // One answer for the first question. The second delete finds no scripted answer left and is
    // expected to go through, so the boxes agree when nothing is scripted.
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
    // The index is kept and not the name: b.bmp stood at 1, and c.bmp has moved up into that
    // place.
    EXPECT_EQ(fileList.itemIndex(), 1);
    EXPECT_EQ(fileList.fileName(), dir.filePath("c.bmp"));

    // The new file sorts to the front, so after the refresh index 1 means a.bmp where it meant
    // c.bmp before.
    writePicture(dir.path(), "0.bmp", 10, 10);
    viewing.refreshList();
    EXPECT_EQ(fileList.count(), 3);
    EXPECT_EQ(fileList.itemIndex(), 1);
}

// A folder that cannot be entered is reported by the return value and by a box that gives its full
// path.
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
    // The last report counts as a change as well as the end, hence three changes and one end.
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
    // Fresh spies in each round, so the counts belong to one report and not to those before it.
    for (const Case& c : cases) {
        QSignalSpy changed(&viewing, &ViewingController::progressChanged);
        QSignalSpy ended(&viewing, &ViewingController::progressEnded);
        // Calls the view's handler directly, in place of a decoding picture. The fixture connects
        // nothing itself, so a signal here shows that the controller hooked itself to the view.
        pictureView->onProgress(nullptr, c.stage, std::uint8_t(c.percent), false, ProgressRect{},
                                "");
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toInt(), c.percent);
        EXPECT_EQ(ended.size(), c.ends ? 1 : 0) << "stage " << int(c.stage) << ", " << c.percent;
    }
}

TEST_F(Viewing, AFailedOpenEndsTheProgress) {
    // The length is given because the data end in a zero byte, which would otherwise end the
    // string. The GIF stops after the width, inside its screen description, and the PCX after two
    // bytes of its 128-byte header.
    writeFile(dir.path(), "cut.gif", QByteArray("GIF89a\x10\x00", 8));
    writeFile(dir.path(), "cut.pcx", QByteArray("\x0A\x05", 2));
    enter();
    for (const QString name : {"cut.gif", "cut.pcx"}) {
        QSignalSpy ended(&viewing, &ViewingController::progressEnded);
        select(name);
        viewing.openSelectedFile();
        // At least one, since an ending may be reported more than once; what matters is that no
        // progress bar is left standing.
        EXPECT_GE(ended.size(), 1) << qPrintable(name);
        // The first spy goes on counting, so a second one is needed to see what openFile alone
        // sends.
        QSignalSpy endedToo(&viewing, &ViewingController::progressEnded);
        EXPECT_FALSE(viewing.openFile(dir.filePath(name)));
        EXPECT_GE(endedToo.size(), 1) << qPrintable(name);
    }
}

// ---- what the status bar is told ----

TEST_F(Viewing, TellsWhatIsOnViewAfterEveryChange) {
    writePicture(dir.path(), "b.bmp", 1000, 750);
    writePicture(dir.path(), "c.bmp", 400, 300);
    writeFile(dir.path(), "d.jpg", jpegBytes(64, 48, true));
    writeFile(dir.path(), "e.pcx", onePlanePcx(1000, 800));
    writeFile(dir.path(), "f.gif", animatedGif(6, 4, 3));
    enter();
    pcxView->setGeometry(0, 0, 632, 455); // over the whole area, as the window lays it out
    EXPECT_EQ(status(), (QStringList{"", ""})) << "nothing on view yet";
    // 1000 × 750 pixels of three bytes and 54 bytes of BMP headers make 2,250,054 bytes, shown as
    // 2.3 MB.
    const QString big = QString::fromUtf8("1000 × 750 · 24-bit · 2.3 MB · ");
    // The first zoom in leaves 100 %, as the picture is not stretched. Once fit has been on it is:
    // 455 / 750 gives 61 %, and 607 × 1.4 is about 850 of 1000 pixels, or 85 %. The PCX fits at 56
    // % because 57 % of its 800 rows would need 456, one more than the area has. The mark then
    // stays on: the small animation is not enlarged, and the PCX comes back at 56 %.
    struct Step {
        const char* what;
        std::function<void()> act;
        QString file, picture;
    } const steps[] = {
        {"open", [&] { select("b.bmp"), viewing.openSelectedFile(); }, "b.bmp  1 / 5",
         big + "100 %"},
        {"zoom in", [&] { viewing.zoomIn(); }, "b.bmp  1 / 5", big + "100 %"},
        {"fit on", [&] { viewing.toggleFit(); }, "b.bmp  1 / 5", big + "61 %"},
        {"zoom in, stretched", [&] { viewing.zoomIn(); }, "b.bmp  1 / 5", big + "85 %"},
        {"fit off keeps the size", [&] { viewing.toggleFit(); }, "b.bmp  1 / 5", big + "85 %"},
        {"a file listed above it",
         [&] { writePicture(dir.path(), "a.bmp", 2, 2), viewing.refreshList(); }, "b.bmp  2 / 6",
         big + "85 %"},
        {"a grey JPEG", [&] { select("d.jpg"), viewing.openSelectedFile(); }, "d.jpg  4 / 6",
         QString::fromUtf8("64 × 48 · 8-bit grey · %1 · 100 %")
             .arg(viewing::fileSizeText(QFileInfo(dir.filePath("d.jpg")).size(), "."))},
        {"a PCX at its own zoom", [&] { select("e.pcx"), viewing.openSelectedFile(); },
         "e.pcx  5 / 6", QString::fromUtf8("1000 × 800 · 8-bit · 26.5 kB · 100 %")},
        {"the PCX fitted", [&] { viewing.toggleFit(); }, "e.pcx  5 / 6",
         QString::fromUtf8("1000 × 800 · 8-bit · 26.5 kB · 56 %")},
        {"an animation", [&] { select("f.gif"), viewing.openSelectedFile(); }, "f.gif  6 / 6",
         QString::fromUtf8("6 × 4 · 2-bit · 120 B · 100 % · 3 frames")},
        {"deleted", [&] { viewing.deleteSelectedFile(); }, "f.gif (deleted)",
         QString::fromUtf8("6 × 4 · 2-bit · 120 B · 100 % · 3 frames")},
        {"the one before it", [&] { select("e.pcx"), viewing.openSelectedFile(); }, "e.pcx  5 / 5",
         QString::fromUtf8("1000 × 800 · 8-bit · 26.5 kB · 56 %")},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(status(), (QStringList{step.file, step.picture})) << step.what;
    }
    // The question before deleting is among the boxes, so the list is not empty; it is searched
    // for the message about unknown formats instead.
    EXPECT_TRUE(boxes.texts().filter("Tega").isEmpty());
}

// The box says the same for every failure here, so the status text is the one place where the
// reasons can be told apart.
TEST_F(Viewing, SaysWhyAFileDidNotOpen) {
    // 32 characters eight times make 256 bytes, longer than the 128-byte PCX header, so the file
    // is turned down for what it holds and not for its length.
    const QByteArray words = QByteArray("plainly no picture, only words. ").repeated(8);
    // A PCX run covers at most 63 pixels, so a row of 64 takes two runs of two bytes. This lets
    // the cases below cut the file at a chosen row.
    const QByteArray tall = onePlanePcx(64, 400); // two runs a row: four bytes
    QByteArray twoPlanes = onePlanePcx(8, 8);
    // Byte 65 of a PCX header holds the number of colour planes; the rest of the file stays well
    // formed.
    twoPlanes[65] = 2;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
    } const cases[] = {
        {"empty.jpg", {}, "file is empty"},
        {"words.jpg", words, "not a valid JPEG file"},
        {"words.gif", words, "not a valid GIF file"},
        {"words.pcx", words, "not a valid PCX file"},
        {"words.bmp", words, "not a valid BMP file"},
        {"words.ico", words, "not a valid ICO file"},
        {"words.wmf", words, "not a valid WMF file"},
        {"words.emf", words, "not a valid EMF file"},
        {"notes.txt", words, "unknown file type (.txt)"},
        // The data run out in row 312: its first 8 pixels come from the zeros after the file.
        {"cut.pcx", tall.left(128 + 312 * 4), "truncated: 312 of 400 rows"},
        // Too short for 400 rows however they were packed: refused before decoding.
        {"short.pcx", tall.left(128 + 900), "truncated"},
        {"cut.gif", animatedGif(6, 4, 3).left(8), "truncated"},
        {"cut.jpg", jpegBytes(64, 48).left(100), "truncated"},
        // A kind of PCX the reader does not know: its own words.
        {"planes.pcx", twoPlanes, "unrecognized PCX"},
    };
    writePicture(dir.path(), "a.bmp", 40, 30);
    for (const Case& c : cases)
        writeFile(dir.path(), c.name, c.bytes);
    writePicture(dir.path(), "gone.bmp", 40, 30);
    enter();
    // Removed after the folder was read, so that its row can still be selected. If it went before
    // enter(), select() would not find it.
    QFile::remove(dir.filePath("gone.bmp")); // still listed
    const QString onView = QString::fromUtf8("40 × 30 · 24-bit · 3.7 kB · 100 %");
    for (const Case& c : cases) {
        // Each case starts from a picture that opened, so there is an old one to hide or to keep
        // in sight, and the check that follows shows that the previous reason is gone.
        select("a.bmp");
        viewing.openSelectedFile();
        // Sixteen files: the fourteen cases, a.bmp and gone.bmp, which is still listed.
        ASSERT_EQ(status(), (QStringList{"a.bmp  1 / 16", onView}));
        select(c.name);
        boxes.shown.clear();
        viewing.openSelectedFile();
        EXPECT_EQ(boxes.texts(), QStringList{"Tega formata pa ne poznam!!"}) << c.name;
        // The old picture waits out of sight: nothing is on view to describe. A PCX that
        // fails leaves the views as they were, the old picture in sight.
        const bool pcx = QString(c.name).endsWith(".pcx");
        EXPECT_EQ(status(), (QStringList{c.reason, pcx ? onView : ""})) << c.name;
    }
    select("gone.bmp");
    viewing.openSelectedFile();
    EXPECT_EQ(status(), (QStringList{"not found", ""}));

    // The command line's way leaves the old picture in sight, and so its description.
    EXPECT_TRUE(viewing.openFile(dir.filePath("a.bmp")));
    EXPECT_FALSE(viewing.openFile(dir.filePath("words.bmp")));
    EXPECT_EQ(status(), (QStringList{"not a valid BMP file", onView}));
    EXPECT_TRUE(viewing.openFile(dir.filePath("a.bmp")));
    // Entering the folder again has read it anew: gone.bmp is no longer listed.
    EXPECT_EQ(status(), (QStringList{"a.bmp  1 / 15", onView})) << "an open clears the reason";
}

// Linux names are bytes: one that is not UTF-8 is told with U+FFFD for its odd byte, and a
// failure is told as for any other name.
TEST_F(Viewing, ANameThatIsNotUtf8IsToldToo) {
    // Writes through the system calls because the name is given as raw bytes, which a QString
    // decoded from UTF-8 could not carry. A failed ASSERT leaves the lambda and not the test.
    auto writeBytes = [&](const QByteArray& name, const QByteArray& bytes) {
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    // The BMP is made in memory, as its bytes then go through writeBytes. 40 × 30 pixels of three
    // bytes and 54 bytes of headers are 3,654 bytes, the 3.7 kB expected below.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    writeBytes("caf\xe9.bmp", bmp);
    writeBytes("vid\xe9.jpg", {});
    enter();
    const QString cafe = QString::fromUtf8("caf\uFFFD.bmp");
    // The list shows the replacement character, so the row is found by that text, while the file
    // has to be opened by its real bytes.
    select(cafe);
    viewing.openSelectedFile();
    EXPECT_EQ(status(), (QStringList{cafe + "  1 / 2",
                                     QString::fromUtf8("40 × 30 · 24-bit · 3.7 kB · 100 %")}));
    select(QString::fromUtf8("vid\uFFFD.jpg"));
    viewing.openSelectedFile();
    EXPECT_EQ(status(), (QStringList{"file is empty", ""}));
}

TEST_F(Viewing, AnUnreadableFileSaysSo) {
    if (::geteuid() == 0) GTEST_SKIP() << "every file is readable to root";
    const QString locked = writePicture(dir.path(), "locked.bmp", 40, 30);
    // Takes away the right to read and keeps the right to write. The file is still listed, since
    // reading a folder needs no right to read the files in it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    enter();
    select("locked.bmp");
    viewing.openSelectedFile();
    EXPECT_EQ(status(), (QStringList{"no permission to read", ""}));
}

} // namespace
