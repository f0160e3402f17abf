// The settings store as the main window uses it: the live settings are the controls'
// states, moved to and from the stored values.
#include "app/main_window.h"

#include "about/about_dialog.h"
#include "localisation/languages.h"
#include "services/settings_store.h"
#include "settings/conversions.h"
#include "settings/settings_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

namespace orbelin {

using namespace settings;

void MainWindow::CreateDialogs() {
    Form4 = new SettingsDialog(this);
    Form5 = new AboutDialog(localisation::ProgramFolder() + QStringLiteral("manual.html"), this);
}

int MainWindow::ShowModal(QDialog& dialog) {
    return boxes_->ShowModal(dialog);
}

void MainWindow::RegistryCheck() {
    auto load = [this](const QString& name) {
        return LoadStringFromRegistry(kRegistryKey, name, {});
    };
    if (!IsYes(load(kMarker))) {
        SaveStringToRegistry(kRegistryKey, kMarker, kYes);
        RegistryLoad();
        Form5->PageControl1->setCurrentWidget(Form5->TabSheet1);
        ShowModal(*Form5);
        return;
    }
    meni1->setChecked(IsYes(load(kFit))); // the mark alone: the picture is not refitted
    const int language = LanguageIndex(load(kLanguage));
    if (language >= 0 && language < int(LanguageItems().size()))
        LanguageItems()[std::size_t(language)]->setChecked(true);
    Form4->Edit1->setText(load(kInterval));
    Form4->RadioGroup1->SetItemIndex(
        RadioItemIndex(DirectionNumber(load(kDirection)), Form4->RadioGroup1->Count()));
    Form4->Edit2->setText(load(kFolder));
    Form4->CheckBox2->setChecked(IsYes(load(kUseFolder)));
}

void MainWindow::RegistryLoad() {
    for (const StoredDefault& d : Defaults())
        SaveStringToRegistry(kRegistryKey, d.name, QString::fromLatin1(d.text));
    RegistryCheck();
}

void MainWindow::RegistrySave() {
    auto save = [this](const QString& name, const QString& text) {
        SaveStringToRegistry(kRegistryKey, name, text);
    };
    save(kFit, YesNo(meni1->isChecked()));
    const auto items = LanguageItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]->isChecked()) continue;
        save(kLanguage, QString::number(i));
        break;
    }
    save(kInterval, Form4->Edit1->text()); // as typed; checked when it is used
    save(kDirection, QString::number(Form4->RadioGroup1->ItemIndex()));
    save(kVersion, kVersionText);
    save(kFolder, Form4->Edit2->text());
    save(kUseFolder, YesNo(Form4->CheckBox2->isChecked()));
}

} // namespace orbelin
