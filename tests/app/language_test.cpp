// Language files applied to the running window: the look-up rules as a user sees them,
// every caption on its control, the file-type list, the submenu and a missing file.
#include "window_fixture.h"

#include "localisation/language_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// Decodes a UTF-8 literal, so that expected texts with letters such as š and č compare equal to
// what a control shows.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Each test gets an empty temporary folder as the program's folder, so a language file is found
// only if the test wrote or copied it there. The files must be in place before the step that loads
// them: the start of the window, or the choice of a language item.
class Languages : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs against
        // a folder that was not created.
        ASSERT_TRUE(folder.isValid());
        programFolder = folder.path() + '/';
    }
    // Writes a language file beside the "program": lines joined with CR LF, Windows-1250.
    void writeLanguage(const char* name, const QStringList& lines) {
        // QFile's destructor closes the file at the end of this method, so all its bytes are
        // written before a window reads it.
        QFile f(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // join puts CR LF only between the lines; the one added here ends the last line. The
        // test's Unicode text becomes Windows-1250 bytes, which the window has to decode again.
        f.write(localisation::encodeWindows1250(lines.join("\r\n") + "\r\n"));
    }
    void copyShipped(const char* name) {
        // QFile::copy refuses to overwrite, so a file of that name left by an earlier step has to
        // go first. Removing one that is not there does no harm.
        QFile::remove(folder.filePath(QLatin1String(name)));
        // ORBELIN_SOURCE_DIR has to be a string literal: the compiler joins it with "/lang/" into
        // one.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORBELIN_SOURCE_DIR "/lang/") + name,
                                folder.filePath(QLatin1String(name))));
    }
    // The menu item's caption without its shortcut label.
    static QString caption(const QAction* item) { return item->text().section('\t', 0, 0); }

    // GoogleTest makes a new fixture object for each test, and QTemporaryDir deletes its folder
    // when destroyed, so no language file carries over from one test to the next.
    QTemporaryDir folder;
};

// Every key carries its own name as its text, so each control shows where it got it from.
QStringList everyKeyNamed() {
    // The heading has no equals sign and must stay first, as EveryValueEmptyEmptiesEveryText
    // removes it by position. Below, arg fills both places of %1, so the key 10 gives the line
    // "10=<10>".
    QStringList lines{"Orbelin test language - a heading"};
    for (const char* key :
         {"10",          "11",         "20",         "21",          "22",          "23",
          "24",          "25",         "26",         "30",          "31",          "32",
          "33",          "34",         "meni1",      "meni2",       "meni3",       "meni4",
          "meni5",       "Oprogramu1", "Izhod1",     "Jezik",       "Tiskaj",      "Osvezi1",
          "Vredu",       "radio0",     "radio1",     "radio2",      "radio3",      "nast1",
          "nast2",       "dir1",       "nast3",      "nast4",       "filter.png",  "filter.webp",
          "filter.tiff", "filter.tga", "filter.svg", "filter.avif", "filter.heic", "filter.jxl"})
        lines << QString("%1=<%1>").arg(key);
    return lines;
}

TEST_F(Languages, EveryTextLandsOnItsControl) {
    // 2 is the number stored for German, which makes the window load deutsch.jez.
    storeReturningUser("2");
    writeLanguage("deutsch.jez", everyKeyNamed());
    start();
    // A box here would mean that the file was not loaded. The comparisons below would then all
    // fail for that one reason, so the test stops.
    ASSERT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    const WindowParts& f = ui;
    const SettingsDialogParts& s = ui.settings;
    // Some keys serve two controls, and both are listed: meni1 names the menu item and the check
    // box, Vredu the OK buttons of both dialogs. A caption set on only one of them fails here.
    struct Case {
        QString shown;
        const char* key;
    } const cases[] = {
        {caption(f.fitAction), "meni1"},
        {caption(f.slideshowAction), "meni2"},
        {caption(f.settingsAction), "meni3"},
        {caption(f.zoomInAction), "meni4"},
        {caption(f.zoomOutAction), "meni5"},
        {caption(f.aboutAction), "Oprogramu1"},
        {caption(f.exitAction), "Izhod1"},
        {f.languageMenu->title(), "Jezik"},
        {caption(f.printAction), "Tiskaj"},
        {caption(f.refreshAction), "Osvezi1"},
        {f.about.okButton->text(), "Vredu"},
        {s.slideshowLabel->text(), "meni2"},
        {s.directionGroup->title(), "radio0"},
        {s.directionGroup->itemText(0), "radio1"},
        {s.directionGroup->itemText(1), "radio2"},
        {s.directionGroup->itemText(2), "radio3"},
        {s.intervalLabel->text(), "nast1"},
        {s.secondsLabel->text(), "nast2"},
        {s.fitCheck->text(), "meni1"},
        {s.useStartFolderCheck->text(), "dir1"},
        {f.settingsDialog->windowTitle(), "meni3"},
        {s.okButton->text(), "Vredu"},
        {s.saveButton->text(), "nast3"},
        {s.defaultsButton->text(), "nast4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, QString("<%1>").arg(c.key));
    // These texts sit on no control until a message needs them, so they are read from the window's
    // message table.
    for (const char* key : {"10", "11", "30", "31", "32", "33", "34"})
        EXPECT_EQ(form->messages().text(key), QString("<%1>").arg(key));
    EXPECT_TRUE(f.fitAction->text().endsWith("\tAlt+F")) << "the shortcut label stays";
    EXPECT_EQ(s.intervalLabel->width(), s.intervalLabel->sizeHint().width())
        << "labels keep their size";
    // The positions follow from the filter's order: 20 is entry 0, 21 to 25 are entries 1 to 5,
    // the eight later formats are 6 to 13, and 26 is entry 14. A new format moves the last one.
    EXPECT_EQ(f.typeFilter->itemText(0), "<20>");
    // The later formats' entries come before all files, which stays the last.
    EXPECT_EQ(f.typeFilter->itemText(6), "<filter.png> (*.png)");
    EXPECT_EQ(f.typeFilter->itemText(13), "<filter.jxl> (*.jxl)");
    EXPECT_EQ(f.typeFilter->itemText(14), "<26> (*.*)");
    // Not translated: the language items, the window's caption, the about dialog's texts.
    EXPECT_EQ(f.slovakAction->text(), u("Slovaški"));
    EXPECT_EQ(form->windowTitle(), "Orbelin 2.0");
    EXPECT_EQ(f.aboutDialog->windowTitle(), "About Orbelin");
    // The loaded file keeps its heading as a line, and the final CR LF adds no empty one: 42 keys
    // and the heading make 43 lines on both sides.
    EXPECT_EQ(form->languageFile().lines().size(), everyKeyNamed().size());
}

// The dialogs are built when first needed; built after a language was applied, or after the
// language changed, they show its captions; with no language file found, the built-in ones.
TEST_F(Languages, DialogsBuiltLateShowTheLanguageInForce) {
    writeLanguage("deutsch.jez", everyKeyNamed());
    // Only three keys are needed, because the test reads only these captions. The small v of vredu
    // also has to match the key Vredu.
    writeLanguage("english.jez", {"meni3=Settings", "vredu=Fine", "radio3=At random"});
    // A null chosenLater means that no item is chosen after the start. In the last case English is
    // already applied when the choice of Slovak finds no file, so the English captions are
    // expected and not the built-in ones.
    struct Case {
        const char* stored;
        const char* chosenLater; // a language item chosen before the dialogs are built
        const char* title;
        const char* ok;
        const char* random;
    } const cases[] = {
        {"2", nullptr, "<meni3>", "<Vredu>", "<radio3>"},
        {"1", "germanAction", "<meni3>", "<Vredu>", "<radio3>"},
        {"3", nullptr, "Nastavitve", "OK", "Naključno"},        // no slovaski.jez
        {"1", "slovakAction", "Settings", "Fine", "At random"}, // its file is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " then " + (c.chosenLater ? c.chosenLater : "-"));
        // Choosing an item stores its number, so without this the choice made in one case would
        // still be in the store for the next.
        clearStore();
        storeReturningUser(QLatin1String(c.stored));
        startAsTheProgramDoes();
        // The item is looked up by its object name because ui is not yet filled for this window;
        // filling it would build the dialogs too early.
        if (c.chosenLater) form->findChild<QAction*>(QLatin1String(c.chosenLater))->trigger();
        // Both dialogs must still be absent here. If the start or the language change had built
        // them, the case would test captions changed on existing dialogs instead.
        ASSERT_EQ(form->findChild<SettingsDialog*>(), nullptr);
        ASSERT_EQ(form->findChild<AboutDialog*>(), nullptr);
        // Collecting the parts is what brings the dialogs into being, so this has to follow the
        // language choice and the two checks above.
        ui = WindowParts(*form);
        EXPECT_EQ(ui.settingsDialog->windowTitle(), u(c.title));
        EXPECT_EQ(ui.settings.okButton->text(), u(c.ok));
        EXPECT_EQ(ui.settings.directionGroup->itemText(2), u(c.random));
        EXPECT_EQ(ui.about.okButton->text(), u(c.ok));
        // The window goes before the next round clears the store. Until that round refills it, ui
        // points at destroyed controls.
        form.reset();
    }
}

TEST_F(Languages, LookUpRulesAsTheUserSeesThem) {
    storeReturningUser("1");
    // Each line tries one rule: the first matching line wins, the case of a key is ignored, a
    // space before the equals sign belongs to the key, and a value runs from the first equals sign
    // to the end of the line.
    writeLanguage("english.jez", {
                                     "[English] a heading line without an equals sign",
                                     "30=Are you sure you want to delete the file ",
                                     "meni4 =Zoom in with a space", // "meni4 " is not "meni4"
                                     "vredu=First OK",
                                     "Vredu=Second OK",
                                     "nast1=Every=second",
                                     "MENI5=Zoom out",
                                     "meni5=not this one",
                                     u("Osvezi1=Osveži"),
                                 });
    start();
    EXPECT_EQ(form->messages().text("30"), "Are you sure you want to delete the file ");
    // The key meni4 is not found, since the file only has it with a space. The caption becomes
    // empty instead of keeping its built-in text.
    EXPECT_EQ(caption(ui.zoomInAction), "");
    EXPECT_EQ(ui.about.okButton->text(), "First OK");
    EXPECT_EQ(ui.settings.okButton->text(), "First OK");
    EXPECT_EQ(ui.settings.intervalLabel->text(), "Every=second");
    // MENI5 matches meni5 and stands first, so the exact spelling on the later line is not used.
    EXPECT_EQ(caption(ui.zoomOutAction), "Zoom out");
    EXPECT_EQ(caption(ui.refreshAction), u("Osveži"));
    EXPECT_EQ(form->messages().text("10"), "") << "a missing key empties its text";
}

TEST_F(Languages, ShippedSloveneKeepsTheDeleteQuestionsTrailingSpace) {
    copyShipped("slovene.jez");
    storeReturningUser("0");
    start();
    // The space at the end is part of the expected text. An editor that strips trailing blanks
    // from lang/slovene.jez makes this fail.
    EXPECT_EQ(form->messages().text("30"), u("Si prepričan, da želiš izbrisati datoteko "));
    EXPECT_EQ(caption(ui.refreshAction), u("Osveži seznam"));
    EXPECT_EQ(ui.settings.directionGroup->itemText(2), u("Naključno"));
}

TEST_F(Languages, EveryValueEmptyEmptiesEveryText) {
    QStringList lines;
    // section keeps what stands before the first equals sign, so "10=<10>" becomes "10=". The
    // heading has no such sign, comes back whole and gets one added.
    for (const QString& line : everyKeyNamed())
        lines << line.section('=', 0, 0) + '=';
    // Drops the heading, which would otherwise be a key with an empty value.
    lines.removeFirst();
    writeLanguage("slovaski.jez", lines);
    storeReturningUser("3");
    start();
    EXPECT_EQ(caption(ui.fitAction), "");
    EXPECT_EQ(ui.languageMenu->title(), "");
    EXPECT_EQ(ui.settingsDialog->windowTitle(), "");
    EXPECT_EQ(ui.about.okButton->text(), "");
    for (const QString& key : localisation::messageKeys())
        EXPECT_EQ(form->messages().text(key), "");
    // The filter is a chain of caption and mask pairs divided by bars. The first caption has no
    // mask in brackets, so it vanishes and the text begins with a bar; the others keep a space and
    // their mask. laterFilter(nullptr) gives the part between PCX and all files.
    EXPECT_EQ(ui.typeFilter->filter(), "|" + localisation::allPicturesMask() +
                                           "| (*.jpg)|*.jpg| (*.bmp)|*.bmp| (*.gif)|*.gif|"
                                           " (*.ico)|*.ico| (*.pcx)|*.pcx" +
                                           localisation::laterFilter(nullptr) + "| (*.*)|*.*");
    EXPECT_EQ(ui.typeFilter->itemText(1), " (*.jpg)");
}

TEST_F(Languages, MissingFileMovesTheMarkStoresTheChoiceAndChangesNoText) {
    copyShipped("english.jez");
    storeReturningUser("1");
    start();
    // Taken once English is applied, so the comparisons after the failed change show that the
    // texts in force stayed, not merely that some text is there.
    const QString exitText = form->messages().text("11");
    const QString fitCaption = ui.fitAction->text();
    const QString filter = ui.typeFilter->filter();
    // The English text differs from the built-in "Izhod iz programa?". Without that difference a
    // fall back to the built-in texts would go unnoticed below.
    ASSERT_EQ(exitText, "Exit the program?");
    ui.germanAction->trigger(); // no deutsch.jez in the program's folder
    EXPECT_EQ(boxes.texts(), QStringList{localisation::kLanguageNotFound});
    EXPECT_EQ(boxes.shown[0].caption, "Orbelin 2.0");
    EXPECT_TRUE(ui.germanAction->isChecked());
    EXPECT_FALSE(ui.englishAction->isChecked());
    // The choice is stored although its file could not be loaded, which is why the next start
    // looks for the German file again.
    EXPECT_EQ(stored("jezik"), "2");
    EXPECT_EQ(form->messages().text("11"), exitText);
    EXPECT_EQ(ui.fitAction->text(), fitCaption);
    EXPECT_EQ(ui.typeFilter->filter(), filter);

    // The next start shows the same message.
    form.reset();
    // The scripted boxes outlive the window, so the first message is removed to count only those
    // of the second start.
    boxes.shown.clear();
    start();
    EXPECT_EQ(boxes.texts(), QStringList{localisation::kLanguageNotFound});
    EXPECT_TRUE(ui.germanAction->isChecked());
    // The new window never loaded English, because the stored number is now 2. A file missing at
    // the start therefore leaves the built-in Slovene, while one missing later leaves the language
    // in force.
    EXPECT_EQ(form->messages().text("11"), "Izhod iz programa?") << "the built-in texts stay";
}

TEST_F(Languages, ItemsStoreTheirNumberAndLoadAtOnce) {
    for (const char* name :
         {"slovene.jez", "english.jez", "deutsch.jez", "slovaski.jez", "slovak.jez"})
        copyShipped(name);
    storeReturningUser("0");
    start();
    // Item 0 comes last because the window starts with it; by then another language is in force,
    // and choosing it has to change the text back.
    struct Case {
        int item;
        const char* number;
        const char* exitText;
    } const cases[] = {
        {1, "1", "Exit the program?"}, {2, "2", "Programm beenden?"},  {3, "3", "Ukončiť program?"},
        {4, "4", "A greš že?"},        {0, "0", "Izhod iz programa?"},
    };
    for (const Case& c : cases) {
        QAction* item = ui.languageActions[std::size_t(c.item)];
        item->trigger();
        // Read straight after the choice with the window still open, so the number must be stored
        // at once and not on closing.
        EXPECT_EQ(stored("jezik"), c.number);
        EXPECT_TRUE(item->isChecked()) << c.number;
        EXPECT_EQ(form->messages().text("11"), u(c.exitText));
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(Languages, ANewFilterResetsTheFileListToAllPictures) {
    copyShipped("english.jez");
    // Written in capitals so that the captions differ from those of english.jez only in letter
    // case.
    writeLanguage("deutsch.jez", {"20=ALL PICTURES", "21=JPEG FILES", "22=BMP FILES",
                                  "23=GIF FILES", "24=ICONS", "25=PCX FILES", "26=ALL FILES"});
    storeReturningUser("1");
    start();
    EXPECT_EQ(ui.typeFilter->itemText(0), "All pictures");
    EXPECT_EQ(ui.typeFilter->currentIndex(), 0);
    // The user lists every file; a language whose filter differs only in letter case
    // leaves the list alone.
    const int allFiles = ui.typeFilter->count() - 1;
    // The entry and the mask are both moved off their starting values, so a reset of either one
    // shows in the checks after the language change.
    ui.typeFilter->setCurrentIndex(allFiles);
    ui.fileList->setNameMask("*.*");
    ui.germanAction->trigger();
    // The list still has the English spelling: a filter that is equal apart from case is not put
    // in at all.
    EXPECT_EQ(ui.typeFilter->itemText(0), "All pictures");
    EXPECT_EQ(ui.typeFilter->currentIndex(), allFiles);
    EXPECT_EQ(ui.fileList->nameMask(), "*.*");
    // A real change refills the list and shows all pictures again.
    ui.englishAction->trigger();
    // The file is needed only when its item is chosen, so it can be written while the window runs.
    // Its new caption for key 20 is enough to make the filter different.
    writeLanguage("slovaski.jez", {"20=Všetky obrázky"});
    ui.slovakAction->trigger();
    EXPECT_EQ(ui.typeFilter->itemText(0), u("Všetky obrázky"));
    EXPECT_EQ(ui.typeFilter->currentIndex(), 0);
    EXPECT_EQ(ui.fileList->nameMask(), localisation::allPicturesMask());
}

// The keys the windows look up are the keys every shipped file must have.
TEST(LanguageKeys, TheWindowsLookUpTheKeysTheFilesMustHave) {
    // Needs no window, since the key lists come from static methods. Both sides are sorted because
    // their order does not matter, but a key that occurs twice on one side must occur twice on the
    // other.
    QStringList looked =
        MainWindow::captionKeys() + AboutDialog::captionKeys() + SettingsDialog::captionKeys();
    QStringList listed = localisation::captionKeys();
    looked.sort();
    listed.sort();
    EXPECT_EQ(looked, listed);
}

} // namespace
