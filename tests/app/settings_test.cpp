// The settings store on a real settings file: the first start, later starts, the placement,
// storing from the controls and restoring the defaults.
#include "window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

using Store = WindowTest;

TEST_F(Store, FirstStartStoresTheDefaultsAndShowsTheAboutDialogOnce) {
    start();
    EXPECT_EQ(stored("prisoten"), "ja");
    const char* const defaults[][2] = {{"skrci", "ne"},      {"jezik", "1"},      {"slideshow", "3"},
                                       {"smer showa", "0"}, {"shrani dir", "ne"}};
    for (const auto& d : defaults) EXPECT_EQ(stored(d[0]), d[1]) << d[0];
    for (const char* unwritten : {"dir", "verzija", "left", "top", "height", "width"})
        EXPECT_EQ(stored(unwritten), "<missing>") << unwritten;

    EXPECT_EQ(boxes.dialogs, QStringList{"Form5"});
    EXPECT_EQ(aboutPages, QStringList{"TabSheet1"});
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(form->meni1->isChecked());
    EXPECT_TRUE(form->UK->isChecked());
    EXPECT_FALSE(form->SLO->isChecked());
    EXPECT_EQ(form->Form4->Edit1->text(), "3");
    EXPECT_EQ(form->Form4->RadioGroup1->ItemIndex(), 0);
    EXPECT_FALSE(form->Form4->CheckBox2->isChecked());
    EXPECT_EQ(form->Messages.value("11"), "Exit the program?") << "English is loaded";
    EXPECT_TRUE(form->FileListBox1->hasFocus());
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));

    // The next start finds the marker: no about dialog.
    form.reset();
    start();
    EXPECT_EQ(boxes.dialogs, QStringList{"Form5"});
}

TEST_F(Store, LaterStartAppliesTheStoredValues) {
    storeReturningUser("2");
    store("skrci", "ja");
    store("slideshow", "7");
    store("smer showa", "2");
    const QString folder = QDir::tempPath(); // a folder that exists: start-up enters it
    store("dir", folder);
    store("shrani dir", "ja");
    start();
    EXPECT_TRUE(boxes.dialogs.isEmpty());
    EXPECT_TRUE(form->meni1->isChecked());
    EXPECT_TRUE(form->D->isChecked());
    EXPECT_EQ(form->Form4->Edit1->text(), "7");
    EXPECT_EQ(form->Form4->RadioGroup1->ItemIndex(), 2);
    EXPECT_EQ(form->Form4->Edit2->text(), folder);
    EXPECT_TRUE(form->Form4->CheckBox2->isChecked());
    EXPECT_EQ(form->Messages.value("11"), "Programm beenden?");
}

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
        clearStore();
        boxes.dialogs.clear();
        storeReturningUser("1");
        store("prisoten", c.marker);
        store("skrci", c.fit);
        store("shrani dir", c.folder);
        store("dir", QDir::tempPath());
        start();
        EXPECT_EQ(boxes.dialogs.size(), c.firstStart ? 1 : 0);
        EXPECT_EQ(form->meni1->isChecked(), c.fitOn);
        EXPECT_EQ(form->Form4->CheckBox2->isChecked(), c.folderOn);
        form.reset();
    }
}

TEST_F(Store, ValuesThatAreNoNumbersOrMissingGetTheirDefaults) {
    struct Case {
        const char* language; // nullptr: missing
        const char* direction;
        QAction* MainWindow::*checked;
        int index;
        bool notFound;
    } const cases[] = {
        {"abc", "x", &MainWindow::UK, 0, false},
        {nullptr, nullptr, &MainWindow::UK, 0, false},
        {" 3", "5", &MainWindow::SK, 2, false},     // larger: the last item
        {"4", "-3", &MainWindow::SK0, -1, false},   // below -1: none
        {"7", "-1", &MainWindow::SLO, -1, true},    // no such language: the design's mark stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "(missing)") + " / " +
                     (c.direction ? c.direction : "(missing)"));
        clearStore();
        boxes.shown.clear();
        storeReturningUser("0");
        storeFile().remove("jezik");
        storeFile().remove("smer showa");
        if (c.language) store("jezik", c.language);
        if (c.direction) store("smer showa", c.direction);
        start();
        EXPECT_TRUE((form.get()->*c.checked)->isChecked());
        EXPECT_EQ(form->Form4->RadioGroup1->ItemIndex(), c.index);
        EXPECT_EQ(boxes.texts().contains(localisation::kLanguageNotFound), c.notFound);
        EXPECT_TRUE(form->FileListBox1->hasFocus()) << "the start-up went on";
        form.reset();
    }
}

TEST_F(Store, MaximisedCloseStoresOnlyTheWindowState) {
    storeReturningUser("0");
    start();
    ASSERT_TRUE(form->isMaximized());
    form->close();
    EXPECT_EQ(stored("windowstate"), "1");
    for (const char* bound : {"left", "top", "height", "width"})
        EXPECT_EQ(stored(bound), "<missing>") << bound;
    const QStringList keys = storeFile().allKeys();
    EXPECT_FALSE(keys.contains("left"));
}

TEST_F(Store, NegativeLeftIsAppliedUnclamped) {
    storeReturningUser("0");
    store("windowstate", "0");
    store("left", "-50");
    store("top", "100");
    store("height", "500");
    store("width", "780");
    start();
    EXPECT_FALSE(form->isMaximized());
    // The headless test platform nudges a window that starts left of the screen by a few
    // pixels of frame; what counts is that the program does not clamp it to the screen.
    EXPECT_LT(form->frameGeometry().left(), -40);
    EXPECT_EQ(form->frameGeometry().top(), 100);
}

TEST_F(Store, SaveStoresTheControlsAsTheyAre) {
    storeReturningUser("3");
    store("jezik", "3");
    start();
    form->meni1->setChecked(true);
    form->Form4->Edit1->setText("abc"); // letters are stored as typed
    form->Form4->RadioGroup1->SetItemIndex(-1);
    form->Form4->Edit2->setText(""); // an empty folder is stored empty
    form->Form4->CheckBox2->setChecked(true);
    for (QAction* item : form->LanguageItems()) item->setChecked(false);
    for (QAction* item : form->LanguageItems()) ASSERT_FALSE(item->isChecked());
    store("jezik", "2");
    form->RegistrySave();
    EXPECT_EQ(stored("skrci"), "ja");
    EXPECT_EQ(stored("jezik"), "2") << "no language checked: left as it was";
    EXPECT_EQ(stored("slideshow"), "abc");
    EXPECT_EQ(stored("smer showa"), "-1");
    EXPECT_EQ(stored("verzija"), "2.0");
    EXPECT_EQ(stored("dir"), "");
    EXPECT_EQ(stored("shrani dir"), "ja");

    form->SK0->setChecked(true);
    form->meni1->setChecked(false);
    form->Form4->CheckBox2->setChecked(false);
    form->RegistrySave();
    EXPECT_EQ(stored("jezik"), "4");
    EXPECT_EQ(stored("skrci"), "ne");
    EXPECT_EQ(stored("shrani dir"), "ne");
}

TEST_F(Store, DefaultsAreWrittenAndAppliedWithoutTheAboutDialog) {
    storeReturningUser("2");
    store("skrci", "ja");
    store("slideshow", "9");
    store("dir", "/srv/x");
    store("shrani dir", "ja");
    start();
    form->RegistryLoad();
    EXPECT_EQ(stored("prisoten"), "ja");
    EXPECT_EQ(stored("jezik"), "1");
    EXPECT_EQ(stored("slideshow"), "3");
    EXPECT_EQ(stored("dir"), "/srv/x") << "the folder is not a default";
    EXPECT_FALSE(form->meni1->isChecked());
    EXPECT_TRUE(form->UK->isChecked());
    EXPECT_EQ(form->Form4->Edit1->text(), "3");
    EXPECT_EQ(form->Form4->Edit2->text(), "/srv/x");
    EXPECT_FALSE(form->Form4->CheckBox2->isChecked());
    EXPECT_TRUE(boxes.dialogs.isEmpty());
}

TEST_F(Store, AboutCommandShowsTheFirstPage) {
    storeReturningUser("0");
    start();
    form->Form5->PageControl1->setCurrentIndex(2);
    QTest::keyClick(form->FileListBox1, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(aboutPages, QStringList{"TabSheet1"});
    form->Form5->PageControl1->setCurrentIndex(1);
    form->Oprogramu1->trigger();
    EXPECT_EQ(aboutPages, (QStringList{"TabSheet1", "TabSheet1"}));
}

TEST_F(Store, DialogsAreCreatedAfterTheMainWindowInOrder) {
    storeReturningUser("0");
    start();
    ASSERT_TRUE(form->Form4 && form->Form5);
    const QObjectList children = form->children();
    EXPECT_LT(children.indexOf(form->Form4), children.indexOf(form->Form5));
    EXPECT_FALSE(form->Form4->isVisible());
    EXPECT_FALSE(form->Form5->isVisible());
}

TEST_F(Store, AWriteThatCannotBeStoredNamesTheValue) {
    storeReturningUser("0");
    start();
    // The settings file's place taken by a folder: nothing can be written there.
    const QString file = storeFile().fileName();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    form->UK->trigger();
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains("'jezik'")) << qPrintable(boxes.shown[0].text);
    EXPECT_EQ(boxes.shown[0].caption, "Orbelin 2.0");
    EXPECT_EQ(form->Messages.value("11"), "Izhod iz programa?") << "the load did not follow";
}

} // namespace
