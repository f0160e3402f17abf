// Keys and clicks in the file list, deletion to the trash and the list refresh.
#include "keys_fixture.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

#include <unistd.h>

using namespace orbelin;
using orbelin::testing::ViewerTest;

namespace {

// Only the beginning of the question: the tests append the path and "?". With nothing selected the
// path is empty and the "?" follows directly.
const QString kAsk = QString::fromUtf8("Si prepričan, da želiš izbrisati datoteko ");
const QString kFailed = QStringLiteral("Prislo je do napake pri brisanju!");

// The marker keeps a file that cannot be opened apart from an empty one, which a bare readAll()
// would report alike.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Fixture for tests that act on the list and then look at the disk, the list, the picture on view
// and the boxes shown. The data home is private to the test, so the trash can be inspected through
// trashed() and info().
class Keys : public ViewerTest {
protected:
    // Three pictures of telling sizes, the middle one opened.
    void startWithThree() {
        // The sizes differ so that the view's size alone tells which picture is open. The opened
        // b.bmp stands at index 1, with a neighbour on either side.
        makePicture("a.bmp", 30, 20);
        makePicture("b.bmp", 50, 40);
        makePicture("c.bmp", 70, 60);
        start();
        clickInList("b.bmp");
        ASSERT_EQ(ui.pictureView->size(), QSize(50, 40));
    }

    // One stroke of a key to the focused widget, press and release, as the keyboard sends it.
    static void stroke(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {},
                       quint32 scanCode = 0, const QString& text = {}) {
        // Built by hand because QTest::keyClick has no parameter for a native scan code, which the
        // zoom tests need in order to name a key by its place.
        QKeyEvent press(QEvent::KeyPress, key, mods, scanCode, 0, 0, text);
        QKeyEvent release(QEvent::KeyRelease, key, mods, scanCode, 0, 0, text);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }

    // The trash keeps a file under files/ and its record under info/, with the same name plus
    // ".trashinfo".
    QString trashed(const QString& name) const { return home.filePath("data/Trash/files/" + name); }
    QString info(const QString& name) const {
        return home.filePath("data/Trash/info/" + name + ".trashinfo");
    }
};

TEST_F(Keys, DeletingTheMiddleFileSelectsTheNextAndKeepsThePictureOnView) {
    startWithThree();
    const QString path = dir.filePath("b.bmp");
    const QRect onView = imageRect();
    const QByteArray bytes = readAll(path);
    ASSERT_FALSE(QFileInfo::exists(home.filePath("data/Trash"))); // no trash folder yet
    // The recorded date has whole seconds only: a deletion at 12:00:00.7 is written as 12:00:00,
    // earlier than a clock read just before it. The margin of one second on both sides allows for
    // that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QTest::keyClick(ui.fileList, Qt::Key_Delete);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    ASSERT_EQ(boxes.shown.size(), 1) << qPrintable(boxes.texts().join('\n'));
    EXPECT_EQ(boxes.shown[0].text, kAsk + path + "?");
    EXPECT_EQ(boxes.shown[0].caption, "Brisanje");
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::OKCancel);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::None);

    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readAll(trashed("b.bmp")), bytes);
    const QList<QByteArray> lines = readAll(info("b.bmp")).split('\n');
    ASSERT_GE(lines.size(), 3) << readAll(info("b.bmp")).constData();
    EXPECT_EQ(lines[0], "[Trash Info]");
    // The record holds the canonical path, which differs from dir.path() when the temporary folder
    // is reached through a symbolic link. The expected text is not percent-encoded, so it relies
    // on a folder path that needs no escaping.
    EXPECT_EQ(lines[1],
              "Path=" + QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath()) + "/b.bmp");
    ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
    // The date starts at offset 13, the length of "DeletionDate=".
    const QDateTime date =
        QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate);
    EXPECT_TRUE(date >= before && date <= after) << lines[2].constData();

    EXPECT_EQ(listed(), (QStringList{"a.bmp", "c.bmp"}));
    EXPECT_EQ(ui.fileList->itemIndex(), 1); // the file that followed
    EXPECT_EQ(ui.fileList->fileName(), dir.filePath("c.bmp"));
    EXPECT_EQ(form->viewing().currentFileName(), path); // nothing opened
    EXPECT_EQ(ui.pictureView->size(), QSize(50, 40));
    EXPECT_EQ(imageRect(), onView);
}

TEST_F(Keys, DeletingTheLastFileLeavesNothingSelected) {
    startWithThree();
    clickInList("c.bmp");
    QTest::keyClick(ui.fileList, Qt::Key_Delete);
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(listed(), (QStringList{"a.bmp", "b.bmp"}));
    // c.bmp stood at index 2; with two entries left nothing follows it, and the selection is
    // dropped rather than moved up to b.bmp.
    EXPECT_EQ(ui.fileList->itemIndex(), -1);
    EXPECT_TRUE(ui.fileList->fileName().isEmpty());
    EXPECT_TRUE(QFileInfo(trashed("c.bmp")).isFile());
}

TEST_F(Keys, CancelChangesNothing) {
    startWithThree();
    // Scripts the answer to the question. The other deletion tests script none, and there the
    // deletion goes ahead.
    boxes.answers = {MsgResult::Cancel};
    QTest::keyClick(ui.fileList, Qt::Key_Delete);
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("b.bmp")));
    // The trash folder must not even be created before the user has agreed.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/Trash")));
    EXPECT_EQ(listed().size(), 3);
    EXPECT_EQ(ui.fileList->itemIndex(), 1);
}

TEST_F(Keys, ShiftDeleteAsksTheSameAndGoesToTheTrash) {
    startWithThree();
    QTest::keyClick(ui.fileList, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, kAsk + dir.filePath("b.bmp") + "?");
    EXPECT_TRUE(QFileInfo(trashed("b.bmp")).isFile());
}

TEST_F(Keys, HoldingDeleteAsksOnceAtTheRelease) {
    startWithThree();
    // A held key: repeated presses, each with an automatic release, then the real release.
    for (int i = 0; i < 3; ++i) {
        // The first press is a fresh one, the second and third are marked as automatic repeats.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(ui.fileList, &press);
        // Automatic releases come only between the presses; the last press is left open for the
        // real release after the loop.
        if (i < 2) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(ui.fileList, &release);
        }
    }
    // Neither the presses nor the automatic releases may ask; otherwise a held key would put up
    // one question after another.
    EXPECT_TRUE(boxes.shown.isEmpty());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(ui.fileList, &release);
    EXPECT_EQ(boxes.shown.size(), 1);
}

TEST_F(Keys, FailedDeletionShowsMessage34AndRefreshes) {
    struct Case {
        const char* what;
        // Given the pictures' folder and the data home, spoils the deletion.
        void (*prepare)(const QString& folder, const QString& dataHome);
        bool needsNonRoot;
    } cases[] = {
        {"read-only folder",
         [](const QString& folder, const QString&) {
             // Without the write bit nothing can be moved out of the folder, while the read and
             // execute bits still let the window list it and reach its files.
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         },
         true},
        {"file already gone",
         [](const QString& folder, const QString&) { QFile::remove(folder + "/b.bmp"); }, false},
        {"trash that cannot be made",
         [](const QString&, const QString& dataHome) {
             // The data folder was removed before this case started, so it has to be made before a
             // file can be put in it.
             QDir().mkpath(dataHome);
             QFile f(dataHome + "/Trash");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // a file where the folder should be
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this case is passed over; GTEST_SKIP would end the whole test and lose the cases
        // after it.
        if (c.needsNonRoot && ::geteuid() == 0) {
            std::printf("[ note ] \"%s\" skipped: permissions do not bind the super-user\n",
                        c.what);
            continue;
        }
        // The old window goes first, before the folders under it are changed. Removing the data
        // folder then clears what an earlier case left in the trash's place, and startWithThree()
        // writes the three pictures again, including a b.bmp that a case deleted.
        form.reset();
        QDir(home.filePath("data")).removeRecursively();
        startWithThree();
        // Spoiled only now, with the window up and b.bmp selected, so that the failure comes from
        // the deletion and not from opening the picture.
        c.prepare(dir.path(), home.filePath("data"));
        boxes.shown.clear();
        QTest::keyClick(ui.fileList, Qt::Key_Delete);
        // Restored before the first ASSERT, which would leave the test at once: a folder still
        // read-only could neither take the next case's pictures nor be emptied when the test ends.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Two boxes are expected, the question at index 0 and the failure message at index 1.
        ASSERT_EQ(boxes.shown.size(), 2) << qPrintable(boxes.texts().join('\n'));
        EXPECT_EQ(boxes.shown[1].text, kFailed);
        EXPECT_EQ(boxes.shown[1].caption, "Orbelin 2.0");
        EXPECT_EQ(boxes.shown[1].buttons, MsgButtons::OK);
        // Refreshed all the same: a file that was already gone has left the list.
        EXPECT_EQ(listed().contains("b.bmp"), QFileInfo::exists(dir.filePath("b.bmp")));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("a.bmp")));
    }
}

TEST_F(Keys, DeleteWithNothingSelectedDeletesNothing) {
    makePicture("a.bmp", 30, 20);
    start();
    // start() selects nothing by itself, which is the state this test needs.
    ASSERT_TRUE(ui.fileList->fileName().isEmpty());
    QTest::keyClick(ui.fileList, Qt::Key_Delete);
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[0].text, kAsk + "?");
    EXPECT_EQ(boxes.shown[1].text, kFailed);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("a.bmp")));
}

TEST_F(Keys, ZoomKeysInTheListAndElsewhere) {
    makePicture("a.bmp", 400, 300);
    start();
    clickInList("a.bmp");
    ASSERT_EQ(imageRect(), QRect(116, 78, 400, 300));
    // One step multiplies the size by 1.4 and keeps the centre at (316, 228): 400 x 300 becomes
    // 560 x 420, with its left edge at 316 - 280 = 36 and its top at 228 - 210 = 18. The second
    // step gives 784 x 588, reaching past the area's edges into negative coordinates.
    const QRect in1(36, 18, 560, 420), in2(-76, -66, 784, 588);
    // Zooming out divides by 1.4 and rounds: 400 / 1.4 = 285.7 gives 286, and 300 / 1.4 = 214.3
    // gives 214. The second step starts from these rounded sizes: 286 / 1.4 gives 204 and 214 /
    // 1.4 gives 153.
    const QRect out1(173, 121, 286, 214), out2(214, 152, 204, 153);
    struct Case {
        const char* what;
        bool inList;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        quint32 scanCode; // X11's code of the key's place; 0 for none
        // A null rectangle, written {} in the table, means that the picture must stay where it
        // was.
        QRect expected;
    } cases[] = {
        {"187 in the list zooms twice", true, Qt::Key_Equal, {}, 0, in2},
        {"191 in the list zooms out twice", true, Qt::Key_Slash, {}, 0, out2},
        {"keypad plus in the list once", true, Qt::Key_Plus, Qt::KeypadModifier, 0, in1},
        {"keypad minus in the list once", true, Qt::Key_Minus, Qt::KeypadModifier, 0, out1},
        {"187 elsewhere once", false, Qt::Key_Equal, {}, 0, in1},
        {"191 elsewhere once", false, Qt::Key_Slash, {}, 0, out1},
        {"keypad plus elsewhere not at all", false, Qt::Key_Plus, Qt::KeypadModifier, 0, {}},
        {"keypad minus elsewhere not at all", false, Qt::Key_Minus, Qt::KeypadModifier, 0, {}},
        // A German layout: the key right of "0" gives an accent, the "/" place gives "-".
        {"187 by its place", true, Qt::Key_acute, {}, 21, in2},
        {"191 by its place", true, Qt::Key_Minus, {}, 61, out2},
        // "-" of the main block, as the keypad's: once in the list, not elsewhere.
        {"main-block minus in the list once", true, Qt::Key_Minus, {}, 0, out1},
        {"main-block minus by its US place", true, Qt::Key_Minus, {}, 20, out1},
        {"main-block minus elsewhere not at all", false, Qt::Key_Minus, {}, 0, {}},
    };
    for (const Case& c : cases) {
        // Put back to the starting place so that the cases do not add up.
        ui.pictureView->setGeometry(116, 78, 400, 300);
        QWidget* target =
            c.inList ? static_cast<QWidget*>(ui.fileList) : static_cast<QWidget*>(ui.folderList);
        target->setFocus();
        // A scan code can outweigh the key it comes with: Key_Minus zooms out twice with code 61,
        // but only once with code 20 or with none.
        stroke(target, c.key, c.mods, c.scanCode);
        const QRect expected = c.expected.isNull() ? QRect(116, 78, 400, 300) : c.expected;
        EXPECT_EQ(imageRect(), expected) << c.what;
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

// Right and Space step to the next picture, Left and Backspace to the previous, in the
// window as in full screen; the folder list keeps its own keys.
TEST_F(Keys, StepKeysMoveThroughTheListInTheWindow) {
    startWithThree();
    // The steps build on one another from b.bmp. Right on c.bmp and Left on a.bmp stay put at the
    // ends, and the last step in the list returns to b.bmp, which the folder list's keys must then
    // leave alone.
    const struct {
        QWidget* focus;
        Qt::Key key;
        const char* wanted;
    } steps[] = {
        {ui.fileList, Qt::Key_Right, "c.bmp"},       {ui.fileList, Qt::Key_Right, "c.bmp"},
        {ui.fileList, Qt::Key_Backspace, "b.bmp"},   {ui.fileList, Qt::Key_Left, "a.bmp"},
        {ui.fileList, Qt::Key_Left, "a.bmp"},        {ui.fileList, Qt::Key_Space, "b.bmp"},
        {ui.folderList, Qt::Key_Right, "b.bmp"},     {ui.folderList, Qt::Key_Space, "b.bmp"},
        {ui.folderList, Qt::Key_Backspace, "b.bmp"},
    };
    // Remembered to show that the keys sent to the folder list do not move it to another folder.
    const QString folder = ui.folderList->directory();
    for (const auto& s : steps) {
        s.focus->setFocus();
        QTest::keyClick(s.focus, s.key);
        EXPECT_EQ(QFileInfo(ui.fileList->fileName()).fileName(), s.wanted)
            << QTest::toString(s.key) << " in " << qPrintable(s.focus->objectName());
        EXPECT_EQ(QFileInfo(form->viewing().currentFileName()).fileName(), s.wanted);
    }
    EXPECT_EQ(ui.folderList->directory(), folder);
    // With Ctrl or Alt they are other keys, left to the controls.
    ui.fileList->setFocus();
    QTest::keyClick(ui.fileList, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(QFileInfo(ui.fileList->fileName()).fileName(), "b.bmp");
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

// Ctrl+O: the standard file dialog on the listed folder, with the file-type list's entries as
// its filters, the chosen one selected; the file chosen opens as one named at the start.
TEST_F(Keys, CtrlOOpensAFileDialogOnTheListedFolder) {
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString elsewhere = makePicture("far.bmp", 60, 50, Qt::red, other.path());
    startWithThree();
    QTest::keyClick(ui.typeFilter, Qt::Key_Down); // the second entry, JPEG
    ASSERT_EQ(ui.typeFilter->currentIndex(), 1);
    QString shownFolder, selectedFilter;
    QStringList filters;
    // Stands in for the user while the dialog is up: it notes what the dialog offers, makes a
    // choice in it and returns the dialog's result. Both returns are cast to int because a
    // lambda's return statements must agree on one type.
    boxes.onDialog = [&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        shownFolder = files->directory().absolutePath();
        filters = files->nameFilters();
        selectedFilter = files->selectedNameFilter();
        // Moves the dialog out of the listed folder, so the test also covers a file chosen
        // somewhere else.
        files->setDirectory(other.path());
        files->selectFile(elsewhere);
        return int(QDialog::Accepted);
    };
    ui.fileList->setFocus();
    QTest::keyClick(ui.fileList, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(boxes.dialogs, QStringList{"openDialog"});
    EXPECT_EQ(shownFolder, QDir(dir.path()).absolutePath());
    // An ASSERT, since the lines below index into filters, which stays empty if the callback never
    // saw a file dialog.
    ASSERT_EQ(filters.size(), ui.typeFilter->count());
    EXPECT_TRUE(filters[0].endsWith("(*.jpg *.bmp *.ico *.pcx *.gif *.png *.webp *.tif *.tiff "
                                    "*.tga *.svg *.svgz *.avif *.heic *.heif *.jxl)"))
        << qPrintable(filters[0]);
    // The description is the entry's text up to its first "(", trimmed; the pattern is then added
    // in the form a name filter has.
    EXPECT_EQ(filters[1], ui.typeFilter->itemText(1).section('(', 0, 0).trimmed() + " (*.jpg)");
    EXPECT_EQ(selectedFilter, filters[1]);
    EXPECT_EQ(form->viewing().currentFileName(), elsewhere);
    // The selection has followed to the other folder and names a BMP, although the JPEG entry was
    // chosen when the dialog opened.
    EXPECT_EQ(ui.fileList->fileName(), elsewhere);
    EXPECT_EQ(ui.pictureView->size(), QSize(60, 50));
    // Cancelled, nothing changes; Alt+O is still the settings.
    boxes.onDialog = [](QDialog&) { return int(QDialog::Rejected); };
    QTest::keyClick(ui.fileList, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form->viewing().currentFileName(), elsewhere);
    QTest::keyClick(ui.fileList, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(boxes.dialogs.last(), "settingsDialog");
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(Keys, PressesInTheListStopTheSlideshow) {
    makePicture("a.bmp", 30, 20);
    makePicture("b.bmp", 30, 20);
    start();
    // A list view receives mouse events on its viewport but keys on itself, hence two targets.
    QWidget* viewport = ui.fileList->viewport();
    QWidget* list = ui.fileList;
    struct Case {
        const char* what;
        Qt::MouseButton button; // NoButton: the key instead
        Qt::Key key;
    } cases[] = {
        {"right button", Qt::RightButton, Qt::Key_unknown},
        {"middle button", Qt::MiddleButton, Qt::Key_unknown},
        {"left button", Qt::LeftButton, Qt::Key_unknown},
        {"arrow key", Qt::NoButton, Qt::Key_Down},
        {"Shift alone", Qt::NoButton, Qt::Key_Shift},
    };
    for (const Case& c : cases) {
        // Switched on again for each case, because the case before has stopped it.
        form->slideshow().setOn(true);
        ASSERT_TRUE(ui.slideshowAction->isChecked());
        // Only the press is sent before the checks, so a slideshow that stopped at the release
        // would fail them.
        if (c.button != Qt::NoButton)
            QTest::mousePress(viewport, c.button, {}, {5, 5});
        else
            QTest::keyPress(list, c.key);
        EXPECT_FALSE(form->slideshow().isTicking()) << c.what;
        EXPECT_FALSE(ui.slideshowAction->isChecked()) << c.what;
        // The menu opens only at the right button's release, after the slideshow stopped.
        EXPECT_FALSE(ui.contextMenu->isVisible()) << c.what;
        if (c.button != Qt::NoButton)
            QTest::mouseRelease(viewport, c.button, {}, {5, 5});
        else
            QTest::keyRelease(list, c.key);
        if (c.button == Qt::RightButton) {
            // Waits instead of checking at once, as the menu may appear only after further events
            // have run.
            EXPECT_TRUE(QTest::qWaitFor([&] { return ui.contextMenu->isVisible(); }));
        }
        // An open popup would take the next case's mouse and key events.
        ui.contextMenu->hide();
    }
}

TEST_F(Keys, ActivationAndF5RefreshTheListKeepingTheIndex) {
    makePicture("a.bmp", 30, 20);
    makePicture("c.bmp", 70, 60);
    start();
    clickInList("c.bmp");
    ASSERT_EQ(ui.fileList->itemIndex(), 1);

    // Another program adds a file while the user is away from this one.
    makePicture("b.bmp", 50, 40);
    // The offscreen platform has no other programs to switch to: the application's state
    // change is announced as the platform announces it.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    // No events have been processed since b.bmp was written, so the window's own folder watch
    // cannot have updated the list; the count shows the effect of the state change alone.
    EXPECT_EQ(listed().size(), 2); // leaving the program refreshes nothing
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    EXPECT_EQ(ui.fileList->itemIndex(), 1); // the highlight now stands on b.bmp
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("c.bmp")); // nothing opened
    EXPECT_EQ(ui.pictureView->size(), QSize(70, 60));

    // F5 with the focus anywhere in the window.
    makePicture("0.bmp", 10, 10);
    ui.typeFilter->setFocus();
    QTest::keyClick(ui.typeFilter, Qt::Key_F5);
    EXPECT_EQ(listed().size(), 4);
    // It is the index that is kept, not the file: 0.bmp sorts first, so index 1 has moved from
    // b.bmp to a.bmp, while c.bmp stays on view.
    EXPECT_EQ(ui.fileList->itemIndex(), 1);
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("c.bmp"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

} // namespace
