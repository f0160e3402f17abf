// The language submenu and the loading of a language file into captions and messages.
#include "app/main_window.h"

#include "about/about_dialog.h"
#include "localisation/languages.h"
#include "services/settings_store.h"
#include "settings/conversions.h"
#include "settings/settings_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace orbelin {

using localisation::Caption;

namespace {

// A menu item's caption keeps the shortcut shown after its tab.
void setItemCaption(QAction* item, const QString& caption) {
    const QString text = item->text();
    const qsizetype tab = text.indexOf(u'\t');
    item->setText(tab < 0 ? caption : caption + text.mid(tab));
}

void applyCaption(MainWindow& f, Caption target, const QString& text) {
    SettingsDialog& s = *f.Form4;
    switch (target) {
    case Caption::meni1:
        setItemCaption(f.meni1, text);
        break;
    case Caption::meni2:
        setItemCaption(f.meni2, text);
        break;
    case Caption::meni3:
        setItemCaption(f.meni3, text);
        break;
    case Caption::meni4:
        setItemCaption(f.meni4, text);
        break;
    case Caption::meni5:
        setItemCaption(f.meni5, text);
        break;
    case Caption::Oprogramu1:
        setItemCaption(f.Oprogramu1, text);
        break;
    case Caption::Izhod1:
        setItemCaption(f.Izhod1, text);
        break;
    case Caption::Jezik:
        f.Jezik->setTitle(text);
        break;
    case Caption::Tiskaj:
        setItemCaption(f.Tiskaj, text);
        break;
    case Caption::Osvezi1:
        setItemCaption(f.Osvezi1, text);
        break;
    case Caption::AboutButton1:
        f.Form5->Button1->setText(text);
        break;
    case Caption::Label3:
        SettingsDialog::SetLabelCaption(s.Label3, text);
        break;
    case Caption::RadioGroup1:
        s.RadioGroup1->setTitle(text);
        break;
    case Caption::RadioItem0:
        s.RadioGroup1->SetItem(0, text);
        break;
    case Caption::RadioItem1:
        s.RadioGroup1->SetItem(1, text);
        break;
    case Caption::RadioItem2:
        s.RadioGroup1->SetItem(2, text);
        break;
    case Caption::Label1:
        SettingsDialog::SetLabelCaption(s.Label1, text);
        break;
    case Caption::Label2:
        SettingsDialog::SetLabelCaption(s.Label2, text);
        break;
    case Caption::CheckBox1:
        s.CheckBox1->setText(text);
        break;
    case Caption::CheckBox2:
        s.CheckBox2->setText(text);
        break;
    case Caption::SettingsDialog:
        s.setWindowTitle(text);
        break;
    case Caption::SettingsButton1:
        s.Button1->setText(text);
        break;
    case Caption::Button2:
        s.Button2->setText(text);
        break;
    case Caption::Button3:
        s.Button3->setText(text);
        break;
    }
}

// An unchanged filter (letter case aside) leaves the list alone; a new one is refilled,
// its first entry chosen and that entry's mask given to the file list. The file list reads
// its folder again only when its mask really changes, so a picture chosen before (the
// command line's, at start-up) stays selected.
void applyFilter(MainWindow& f, const QString& filter) {
    if (f.FilterComboBox1->Filter().compare(filter, Qt::CaseInsensitive) == 0) return;
    f.FilterComboBox1->SetFilter(filter);
    f.FilterComboBox1->setCurrentIndex(0);
    if (f.FileListBox1->Mask() != f.FilterComboBox1->Mask())
        f.FileListBox1->SetMask(f.FilterComboBox1->Mask());
}

} // namespace

void MainWindow::JezikClick() {
    const int index =
        settings::LanguageIndex(LoadStringFromRegistry(kRegistryKey, settings::kLanguage, {}));
    const auto items = LanguageItems();
    if (index >= 0 && index < int(items.size())) items[std::size_t(index)]->setChecked(true);
    // With no file name the path names the folder itself, which cannot be read.
    const auto file = localisation::LanguageFile::Load(localisation::ProgramFolder() +
                                                       localisation::LanguageFileName(index));
    if (!file) {
        boxes_->Show(this, localisation::kLanguageNotFound, kApplicationTitle, MsgButtons::OK,
                     MsgIcon::None);
        return;
    }
    LanguageLines = *file;
    const localisation::LanguageTexts texts = localisation::TextsOf(*file);
    for (const auto& [key, text] : texts.messages)
        Messages[key] = text;
    applyFilter(*this, texts.filter);
    for (const auto& [target, text] : texts.captions)
        applyCaption(*this, target, text);
}

// The items store the choice first, so it is kept even when its file is missing; the
// check mark is JezikClick's to set.
void MainWindow::SLOClick() {
    SaveStringToRegistry(kRegistryKey, settings::kLanguage, QStringLiteral("0"));
    JezikClick();
}
void MainWindow::UKClick() {
    SaveStringToRegistry(kRegistryKey, settings::kLanguage, QStringLiteral("1"));
    JezikClick();
}
void MainWindow::DClick() {
    SaveStringToRegistry(kRegistryKey, settings::kLanguage, QStringLiteral("2"));
    JezikClick();
}
void MainWindow::SKClick() {
    SaveStringToRegistry(kRegistryKey, settings::kLanguage, QStringLiteral("3"));
    JezikClick();
}
void MainWindow::SK0Click() {
    SaveStringToRegistry(kRegistryKey, settings::kLanguage, QStringLiteral("4"));
    JezikClick();
}

} // namespace orbelin
