// Language files applied to the running window: the look-up rules as a user sees them,
// every caption on its control, the file-type list, the submenu and a missing file.
#include "window_fixture.h"

#include "localisation/language_file.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class Languages : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        localisation::SetProgramFolder(folder.path());
    }
    // Writes a language file beside the "program": lines joined with CR LF, Windows-1250.
    void writeLanguage(const char* name, const QStringList& lines) {
        QFile f(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(localisation::EncodeWindows1250(lines.join("\r\n") + "\r\n"));
    }
    void copyShipped(const char* name) {
        QFile::remove(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORBELIN_SOURCE_DIR "/lang/") + name,
                                folder.filePath(QLatin1String(name))));
    }
    // The menu item's caption without its shortcut label.
    static QString caption(const QAction* item) { return item->text().section('\t', 0, 0); }

    QTemporaryDir folder;
};

// Every key carries its own name as its text, so each control shows where it got it from.
QStringList everyKeyNamed() {
    QStringList lines{"Orbelin test language - a heading"};
    for (const char* key :
         {"10",     "11",     "20",      "21",    "22",     "23",         "24",
          "25",     "26",     "30",      "31",    "32",     "33",         "34",
          "meni1",  "meni2",  "meni3",   "meni4", "meni5",  "Oprogramu1", "Izhod1",
          "Jezik",  "Tiskaj", "Osvezi1", "Vredu", "radio0", "radio1",     "radio2",
          "radio3", "nast1",  "nast2",   "dir1",  "nast3",  "nast4"})
        lines << QString("%1=<%1>").arg(key);
    return lines;
}

TEST_F(Languages, EveryTextLandsOnItsControl) {
    storeReturningUser("2");
    writeLanguage("deutsch.jez", everyKeyNamed());
    start();
    ASSERT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    MainWindow& f = *form;
    SettingsDialog& s = *f.Form4;
    struct Case {
        QString shown;
        const char* key;
    } const cases[] = {
        {caption(f.meni1), "meni1"},         {caption(f.meni2), "meni2"},
        {caption(f.meni3), "meni3"},         {caption(f.meni4), "meni4"},
        {caption(f.meni5), "meni5"},         {caption(f.Oprogramu1), "Oprogramu1"},
        {caption(f.Izhod1), "Izhod1"},       {f.Jezik->title(), "Jezik"},
        {caption(f.Tiskaj), "Tiskaj"},       {caption(f.Osvezi1), "Osvezi1"},
        {f.Form5->Button1->text(), "Vredu"}, {s.Label3->text(), "meni2"},
        {s.RadioGroup1->title(), "radio0"},  {s.RadioGroup1->Item(0), "radio1"},
        {s.RadioGroup1->Item(1), "radio2"},  {s.RadioGroup1->Item(2), "radio3"},
        {s.Label1->text(), "nast1"},         {s.Label2->text(), "nast2"},
        {s.CheckBox1->text(), "meni1"},      {s.CheckBox2->text(), "dir1"},
        {s.windowTitle(), "meni3"},          {s.Button1->text(), "Vredu"},
        {s.Button2->text(), "nast3"},        {s.Button3->text(), "nast4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, QString("<%1>").arg(c.key));
    for (const char* key : {"10", "11", "30", "31", "32", "33", "34"})
        EXPECT_EQ(f.Messages.value(key), QString("<%1>").arg(key));
    EXPECT_TRUE(f.meni1->text().endsWith("\tAlt+F")) << "the shortcut label stays";
    EXPECT_EQ(s.Label1->width(), s.Label1->sizeHint().width()) << "labels keep their size";
    EXPECT_EQ(f.FilterComboBox1->itemText(0), "<20>");
    EXPECT_EQ(f.FilterComboBox1->itemText(6), "<26> (*.*)");
    // Not translated: the language items, the window's caption, the about dialog's texts.
    EXPECT_EQ(f.SK->text(), u("Slovaški"));
    EXPECT_EQ(f.windowTitle(), "Orbelin 2.0");
    EXPECT_EQ(f.Form5->windowTitle(), "About Orbelin");
    EXPECT_EQ(f.LanguageLines.Lines().size(), everyKeyNamed().size());
}

TEST_F(Languages, LookUpRulesAsTheUserSeesThem) {
    storeReturningUser("1");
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
    EXPECT_EQ(form->Messages.value("30"), "Are you sure you want to delete the file ");
    EXPECT_EQ(caption(form->meni4), "");
    EXPECT_EQ(form->Form5->Button1->text(), "First OK");
    EXPECT_EQ(form->Form4->Button1->text(), "First OK");
    EXPECT_EQ(form->Form4->Label1->text(), "Every=second");
    EXPECT_EQ(caption(form->meni5), "Zoom out");
    EXPECT_EQ(caption(form->Osvezi1), u("Osveži"));
    EXPECT_EQ(form->Messages.value("10"), "") << "a missing key empties its text";
}

TEST_F(Languages, ShippedSloveneKeepsTheDeleteQuestionsTrailingSpace) {
    copyShipped("slovene.jez");
    storeReturningUser("0");
    start();
    EXPECT_EQ(form->Messages.value("30"), u("Si prepričan, da želiš izbrisati datoteko "));
    EXPECT_EQ(caption(form->Osvezi1), u("Osveži seznam"));
    EXPECT_EQ(form->Form4->RadioGroup1->Item(2), u("Naključno"));
}

TEST_F(Languages, EveryValueEmptyEmptiesEveryText) {
    QStringList lines;
    for (const QString& line : everyKeyNamed())
        lines << line.section('=', 0, 0) + '=';
    lines.removeFirst();
    writeLanguage("slovaski.jez", lines);
    storeReturningUser("3");
    start();
    EXPECT_EQ(caption(form->meni1), "");
    EXPECT_EQ(form->Jezik->title(), "");
    EXPECT_EQ(form->Form4->windowTitle(), "");
    EXPECT_EQ(form->Form5->Button1->text(), "");
    for (const QString& key : localisation::MessageKeys())
        EXPECT_EQ(form->Messages.value(key), "");
    EXPECT_EQ(form->FilterComboBox1->Filter(),
              "|*.jpg;*.bmp;*.ico;*.pcx;*.gif| (*.jpg)|*.jpg| (*.bmp)|*.bmp| (*.gif)|*.gif|"
              " (*.ico)|*.ico| (*.pcx)|*.pcx| (*.*)|*.*");
    EXPECT_EQ(form->FilterComboBox1->itemText(1), " (*.jpg)");
}

TEST_F(Languages, MissingFileMovesTheMarkStoresTheChoiceAndChangesNoText) {
    copyShipped("english.jez");
    storeReturningUser("1");
    start();
    const QString exitText = form->Messages.value("11");
    const QString fitCaption = form->meni1->text();
    const QString filter = form->FilterComboBox1->Filter();
    ASSERT_EQ(exitText, "Exit the program?");
    form->D->trigger(); // no deutsch.jez in the program's folder
    EXPECT_EQ(boxes.texts(), QStringList{localisation::kLanguageNotFound});
    EXPECT_EQ(boxes.shown[0].caption, "Orbelin 2.0");
    EXPECT_TRUE(form->D->isChecked());
    EXPECT_FALSE(form->UK->isChecked());
    EXPECT_EQ(stored("jezik"), "2");
    EXPECT_EQ(form->Messages.value("11"), exitText);
    EXPECT_EQ(form->meni1->text(), fitCaption);
    EXPECT_EQ(form->FilterComboBox1->Filter(), filter);

    // The next start shows the same message.
    form.reset();
    boxes.shown.clear();
    start();
    EXPECT_EQ(boxes.texts(), QStringList{localisation::kLanguageNotFound});
    EXPECT_TRUE(form->D->isChecked());
    EXPECT_EQ(form->Messages.value("11"), "Izhod iz programa?") << "the built-in texts stay";
}

TEST_F(Languages, ItemsStoreTheirNumberAndLoadAtOnce) {
    for (const char* name :
         {"slovene.jez", "english.jez", "deutsch.jez", "slovaski.jez", "slovak.jez"})
        copyShipped(name);
    storeReturningUser("0");
    start();
    struct Case {
        QAction* MainWindow::*item;
        const char* number;
        const char* exitText;
    } const cases[] = {
        {&MainWindow::UK, "1", "Exit the program?"},   {&MainWindow::D, "2", "Programm beenden?"},
        {&MainWindow::SK, "3", "Ukončiť program?"},    {&MainWindow::SK0, "4", "A greš že?"},
        {&MainWindow::SLO, "0", "Izhod iz programa?"},
    };
    for (const Case& c : cases) {
        QAction* item = form.get()->*c.item;
        item->trigger();
        EXPECT_EQ(stored("jezik"), c.number);
        EXPECT_TRUE(item->isChecked()) << c.number;
        EXPECT_EQ(form->Messages.value("11"), u(c.exitText));
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(Languages, ANewFilterResetsTheFileListToAllPictures) {
    copyShipped("english.jez");
    writeLanguage("deutsch.jez", {"20=ALL PICTURES", "21=JPEG FILES", "22=BMP FILES",
                                  "23=GIF FILES", "24=ICONS", "25=PCX FILES", "26=ALL FILES"});
    storeReturningUser("1");
    start();
    EXPECT_EQ(form->FilterComboBox1->itemText(0), "All pictures");
    EXPECT_EQ(form->FilterComboBox1->currentIndex(), 0);
    // The user lists every file; a language whose filter differs only in letter case
    // leaves the list alone.
    form->FilterComboBox1->setCurrentIndex(6);
    form->FileListBox1->SetMask("*.*");
    form->D->trigger();
    EXPECT_EQ(form->FilterComboBox1->itemText(0), "All pictures");
    EXPECT_EQ(form->FilterComboBox1->currentIndex(), 6);
    EXPECT_EQ(form->FileListBox1->Mask(), "*.*");
    // A real change refills the list and shows all pictures again.
    form->UK->trigger();
    writeLanguage("slovaski.jez", {"20=Všetky obrázky"});
    form->SK->trigger();
    EXPECT_EQ(form->FilterComboBox1->itemText(0), u("Všetky obrázky"));
    EXPECT_EQ(form->FilterComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->FileListBox1->Mask(), "*.jpg;*.bmp;*.ico;*.pcx;*.gif");
}

} // namespace
