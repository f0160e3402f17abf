// The settings store on a real settings file: the first start, later starts, the placement,
// storing from the controls and restoring the defaults.
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

using Store = WindowTest;

// Start-up finds no marker under "prisoten", writes it together with the defaults, and shows the
// about dialog. The second start over the same store must then leave the dialog out.
TEST_F(Store, FirstStartStoresTheDefaultsAndShowsTheAboutDialogOnce) {
    start();
    EXPECT_EQ(stored("prisoten"), "ja");
    const char* const defaults[][2] = {{"skrci", "ne"},
                                       {"jezik", "1"},
                                       {"slideshow", "3"},
                                       {"smer showa", "0"},
                                       {"shrani dir", "ne"}};
    for (const auto& d : defaults)
        EXPECT_EQ(stored(d[0]), d[1]) << d[0];
    // These keys are not written by a first start. "<missing>" differs from an empty value, which
    // counts as stored.
    for (const char* unwritten : {"dir", "verzija", "left", "top", "height", "width"})
        EXPECT_EQ(stored(unwritten), "<missing>") << unwritten;

    EXPECT_EQ(boxes.dialogs, QStringList{"aboutDialog"});
    EXPECT_EQ(aboutPages, QStringList{"productPage"});
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(ui.fitAction->isChecked());
    EXPECT_TRUE(ui.englishAction->isChecked());
    EXPECT_FALSE(ui.sloveneAction->isChecked());
    EXPECT_EQ(current().interval, "3");
    EXPECT_EQ(current().direction, 0);
    EXPECT_FALSE(current().useStartFolder);
    // The checked menu item alone would not show that the messages were read; a text in that
    // language does.
    EXPECT_EQ(form->messages().text("11"), "Exit the program?") << "English is loaded";
    EXPECT_TRUE(ui.fileList->hasFocus());
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));

    // The next start finds the marker: no about dialog.
    form.reset();
    start();
    // The list of dialogs keeps growing over both starts, so one entry still means that the second
    // start added none.
    EXPECT_EQ(boxes.dialogs, QStringList{"aboutDialog"});
}

// The "2" given for the returning user is the language, German here.
TEST_F(Store, LaterStartAppliesTheStoredValues) {
    storeReturningUser("2");
    // The values differ from the defaults (ne, 3, 0, ne), so a start that ignored the store would
    // fail the checks.
    store("skrci", "ja");
    store("slideshow", "7");
    store("smer showa", "2");
    const QString folder = QDir::tempPath(); // a folder that exists: start-up enters it
    store("dir", folder);
    store("shrani dir", "ja");
    start();
    EXPECT_TRUE(boxes.dialogs.isEmpty());
    EXPECT_TRUE(ui.fitAction->isChecked());
    EXPECT_TRUE(ui.germanAction->isChecked());
    EXPECT_EQ(current().interval, "7");
    EXPECT_EQ(current().direction, 2);
    EXPECT_EQ(current().startFolder, folder);
    EXPECT_TRUE(current().useStartFolder);
    EXPECT_EQ(form->messages().text("11"), "Programm beenden?");
}

// Only the exact text "ja" counts as yes; other letter case or a trailing space means no. In the
// last row the marker itself fails, so the start is a first one and the defaults replace the two
// stored "ja".
TEST_F(Store, YesIsComparedLetterCaseAndAll) {
    struct Case {
        const char* marker;
        const char* fit;
        const char* folder;
        bool firstStart, fitOn, folderOn;
    } const cases[] = {
        {"ja", "ja", "ja", false, true, true},
        {"ja", "JA", "Ja", false, false, false},
        {"ja", "ja ", "yes", false, false, false},
        {"JA", "ja", "ja", true, false, false}, // not the marker: a first start, defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + "/" + c.fit + "/" + c.folder);
        // The store and the list of dialogs both carry over between rounds, and the last row's
        // first start would add to them, so each round begins with neither.
        clearStore();
        boxes.dialogs.clear();
        storeReturningUser("1");
        // Replaces the marker of the returning user with the row's own spelling.
        store("prisoten", c.marker);
        store("skrci", c.fit);
        store("shrani dir", c.folder);
        store("dir", QDir::tempPath());
        start();
        EXPECT_EQ(boxes.dialogs.size(), c.firstStart ? 1 : 0);
        EXPECT_EQ(ui.fitAction->isChecked(), c.fitOn);
        EXPECT_EQ(current().useStartFolder, c.folderOn);
        form.reset();
    }
}

// Text that is no number gives the default, language 1 and direction 0. Numbers out of range are
// treated by kind: direction 5 becomes the last index 2, -3 becomes -1 for none, and language 7
// brings the message while item 0 stays checked.
TEST_F(Store, ValuesThatAreNoNumbersOrMissingGetTheirDefaults) {
    struct Case {
        const char* language; // nullptr: missing
        const char* direction;
        int checked; // the language item with the mark
        int index;
        bool notFound;
    } const cases[] = {
        {"abc", "x", 1, 0, false}, {nullptr, nullptr, 1, 0, false},
        {" 3", "5", 3, 2, false},  // larger: the last item
        {"4", "-3", 4, -1, false}, // below -1: none
        {"7", "-1", 0, -1, true},  // no such language: the design's mark stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "(missing)") + " / " +
                     (c.direction ? c.direction : "(missing)"));
        clearStore();
        boxes.shown.clear();
        storeReturningUser("0");
        // Both keys are taken out first, so that a nullptr in the table really means a missing
        // key.
        storeFile().remove("jezik");
        storeFile().remove("smer showa");
        if (c.language) store("jezik", c.language);
        if (c.direction) store("smer showa", c.direction);
        start();
        // The stored language number is also the item's index, so " 3" must check item 3.
        EXPECT_TRUE(ui.languageActions[std::size_t(c.checked)]->isChecked());
        EXPECT_EQ(current().direction, c.index);
        EXPECT_EQ(ui.settings.directionGroup->currentIndex(), c.index) << "the dialog shows it";
        EXPECT_EQ(boxes.texts().contains(localisation::kLanguageNotFound), c.notFound);
        EXPECT_TRUE(ui.fileList->hasFocus()) << "the start-up went on";
        form.reset();
    }
}

// Closing a maximised window writes windowstate "1" and no bounds.
TEST_F(Store, MaximisedCloseStoresOnlyTheWindowState) {
    storeReturningUser("0");
    start();
    ASSERT_TRUE(form->isMaximized());
    form->close();
    EXPECT_EQ(stored("windowstate"), "1");
    for (const char* bound : {"left", "top", "height", "width"})
        EXPECT_EQ(stored(bound), "<missing>") << bound;
    // Looks at the keys in the settings file itself, independently of how stored() reports a
    // missing one.
    const QStringList keys = storeFile().allKeys();
    EXPECT_FALSE(keys.contains("left"));
}

// Only the left edge is off the screen. On a screen that begins at 0, the stored -50, 100, 780 x
// 500 become 0, 100, 780 x 500: the window is moved and not made narrower.
TEST_F(Store, NegativeLeftIsMovedOntoTheScreen) {
    storeReturningUser("0");
    store("windowstate", "0");
    store("left", "-50");
    store("top", "100");
    store("height", "500");
    store("width", "780");
    start();
    EXPECT_FALSE(form->isMaximized());
    // The window must lie on a present screen: only the edge that was off it moves.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame is compared because the stored bounds include the title bar and borders.
    EXPECT_EQ(form->frameGeometry(), QRect(screen.left(), 100, 780, 500));
}

// The first click saves unusual values, the second the opposite options and a checked language.
// Saving does not check the interval or the direction.
TEST_F(Store, SaveStoresTheControlsAsTheyAre) {
    storeReturningUser("3");
    store("jezik", "3");
    start();
    ui.fitAction->setChecked(true);
    ui.settings.intervalEdit->setText("abc"); // letters are stored as typed
    ui.settings.directionGroup->setCurrentIndex(-1);
    ui.settings.startFolderEdit->setText(""); // an empty folder is stored empty
    ui.settings.useStartFolderCheck->setChecked(true);
    // setChecked() does not emit triggered(), so the items change without running their commands.
    for (QAction* item : ui.languageActions)
        item->setChecked(false);
    // The rest of the test needs a menu with no language checked, which an exclusive action group
    // could refuse.
    for (QAction* item : ui.languageActions)
        ASSERT_FALSE(item->isChecked());
    // Changed behind the window's back from 3 to 2. If saving wrote the language known from
    // start-up, 3 would come back; the 2 shows that the key is left alone.
    store("jezik", "2");
    ui.settings.saveButton->click();
    EXPECT_EQ(stored("skrci"), "ja");
    EXPECT_EQ(stored("jezik"), "2") << "no language checked: left as it was";
    EXPECT_EQ(stored("slideshow"), "abc");
    EXPECT_EQ(stored("smer showa"), "-1");
    EXPECT_EQ(stored("verzija"), "2.0");
    // Empty and not "<missing>": the key is written even though the field has no text.
    EXPECT_EQ(stored("dir"), "");
    EXPECT_EQ(stored("shrani dir"), "ja");

    ui.sloveneDialectAction->setChecked(true);
    ui.fitAction->setChecked(false);
    ui.settings.useStartFolderCheck->setChecked(false);
    ui.settings.saveButton->click();
    EXPECT_EQ(stored("jezik"), "4");
    EXPECT_EQ(stored("skrci"), "ne");
    EXPECT_EQ(stored("shrani dir"), "ne");
}

// The button has to reach the stored values, the menu, the dialog's fields and the settings in
// use, and each is checked. The folder's path survives in all of them, while the option to use it
// is switched off.
TEST_F(Store, DefaultsAreWrittenAndAppliedWithoutTheAboutDialog) {
    storeReturningUser("2");
    store("skrci", "ja");
    store("slideshow", "9");
    store("dir", "/srv/x");
    store("shrani dir", "ja");
    start();
    // Checked by hand so that the reset below has something to undo in the dialog as well.
    ui.settings.fitCheck->setChecked(true);
    ui.settings.defaultsButton->click();
    EXPECT_EQ(stored("prisoten"), "ja");
    EXPECT_EQ(stored("jezik"), "1");
    EXPECT_EQ(stored("slideshow"), "3");
    EXPECT_EQ(stored("dir"), "/srv/x") << "the folder is not a default";
    EXPECT_FALSE(ui.fitAction->isChecked());
    EXPECT_TRUE(ui.englishAction->isChecked());
    EXPECT_EQ(ui.settings.intervalEdit->text(), "3");
    EXPECT_EQ(ui.settings.startFolderEdit->text(), "/srv/x");
    EXPECT_FALSE(ui.settings.useStartFolderCheck->isChecked());
    EXPECT_FALSE(ui.settings.fitCheck->isChecked());
    EXPECT_EQ(current().interval, "3");
    EXPECT_EQ(current().startFolder, "/srv/x");
    EXPECT_TRUE(boxes.dialogs.isEmpty());
}

// Another page is made current before each showing, so a dialog that merely kept its last page
// would be noticed. The key in the file list and the menu command must behave alike.
TEST_F(Store, AboutCommandShowsTheFirstPage) {
    storeReturningUser("0");
    start();
    ui.about.pages->setCurrentIndex(2);
    QTest::keyClick(ui.fileList, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(aboutPages, QStringList{"productPage"});
    ui.about.pages->setCurrentIndex(1);
    ui.aboutAction->trigger();
    EXPECT_EQ(aboutPages, (QStringList{"productPage", "productPage"}));
}

// The first picture does not wait for the dialogs: each is built when it is first shown.
TEST_F(Store, DialogsAreBuiltWhenFirstShown) {
    storeReturningUser("0");
    startAsTheProgramDoes();
    // The start alone must create neither dialog. The parts in ui are collected only further down,
    // so until then controls are found through the window.
    EXPECT_EQ(form->findChild<SettingsDialog*>(), nullptr);
    EXPECT_EQ(form->findChild<AboutDialog*>(), nullptr);
    QTest::keyClick(form->findChild<FileList*>("fileList"), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(boxes.dialogs, QStringList{"aboutDialog"});
    EXPECT_EQ(aboutPages, QStringList{"productPage"});
    // Showing one dialog must not build the other.
    EXPECT_EQ(form->findChild<SettingsDialog*>(), nullptr);
    QTest::keyClick(form->findChild<FileList*>("fileList"), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(boxes.dialogs, (QStringList{"aboutDialog", "settingsDialog"}));
    // Built once: the same two dialogs, hidden, for the rest of the run.
    EXPECT_EQ(form->findChildren<SettingsDialog*>().size(), 1);
    EXPECT_EQ(form->findChildren<AboutDialog*>().size(), 1);
    // Collected now that both dialogs exist; closing them has hidden them without deleting them.
    ui = WindowParts(*form);
    EXPECT_FALSE(ui.settingsDialog->isVisible());
    EXPECT_FALSE(ui.aboutDialog->isVisible());
}

// What start-up put into the settings dialog shows in one built afterwards: the stored values,
// and the start-folder option switched off when its folder could not be entered.
TEST_F(Store, ASettingsDialogBuiltLateShowsTheStoredSettings) {
    // An empty folder in the table means the temporary folder, whose path is known only at run
    // time and which can be entered.
    struct Case {
        const char* folder;
        bool folderEntered;
    } const cases[] = {{"", true}, {"/no such folder here", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        clearStore();
        boxes.shown.clear();
        storeReturningUser("0");
        store("slideshow", "7");
        store("smer showa", "2");
        const QString folder = *c.folder ? QString::fromUtf8(c.folder) : QDir::tempPath();
        store("dir", folder);
        store("shrani dir", "ja");
        startAsTheProgramDoes();
        // The folder that cannot be entered is reported once during start-up, before any settings
        // dialog exists.
        EXPECT_EQ(boxes.shown.size(), c.folderEntered ? 0 : 1);
        // Without this the checks below might look at a dialog built during start-up instead of a
        // late one.
        ASSERT_EQ(form->findChild<SettingsDialog*>(), nullptr);
        // Collecting the parts is what builds the settings dialog here.
        ui = WindowParts(*form);
        EXPECT_EQ(ui.settings.intervalEdit->text(), "7");
        EXPECT_EQ(ui.settings.directionGroup->currentIndex(), 2);
        // The path is shown as stored even when it could not be entered; only the option changes.
        EXPECT_EQ(ui.settings.startFolderEdit->text(), folder);
        EXPECT_EQ(ui.settings.useStartFolderCheck->isChecked(), c.folderEntered);
        form.reset();
    }
}

TEST_F(Store, AWriteThatCannotBeStoredNamesTheValue) {
    storeReturningUser("0");
    start();
    // The settings file's place taken by a folder: nothing can be written there.
    const QString file = storeFile().fileName();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    // The command stores the language first and loads its messages afterwards, so the failing
    // write also stops the load.
    ui.englishAction->trigger();
    // Removed before the checks, because a failing ASSERT would leave the folder in the settings
    // file's place.
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains("'jezik'")) << qPrintable(boxes.shown[0].text);
    EXPECT_EQ(boxes.shown[0].caption, "Orbelin 2.0");
    // The messages are still Slovene, from language 0 at the start.
    EXPECT_EQ(form->messages().text("11"), "Izhod iz programa?") << "the load did not follow";
}

} // namespace
