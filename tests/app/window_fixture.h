#pragma once
// Starts the main window as the program does, on the real settings file of the test's
// private config home, with scripted boxes and dialogs.
#include "about/about_dialog.h"
#include "app/main_window.h"
#include "localisation/languages.h"
#include "services/settings_store.h"
#include "settings/settings_dialog.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"

#include <QApplication>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace orbelin::testing {

inline QSettings storeFile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Kelvaro", "Orbelin");
}
inline void clearStore() {
    storeFile().clear();
}
inline QString stored(const QString& name) {
    return ReadRegistryString(kRegistryKey, name, QStringLiteral("<missing>"));
}
inline void store(const QString& name, const QString& text) {
    WriteRegistryString(kRegistryKey, name, text);
}

inline void storeReturningUser(const QString& language) {
    StoreReturningUser(language);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStore();
        boxes.onDialog = [this](QDialog& d) {
            if (auto* about = qobject_cast<AboutDialog*>(&d))
                aboutPages << about->PageControl1->currentWidget()->objectName();
            return int(QDialog::Accepted);
        };
    }
    void TearDown() override {
        form.reset();
        clearStore();
        localisation::SetProgramFolder({});
    }

    void start(QStringList args = {}) {
        form = std::make_unique<MainWindow>(args, &boxes);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(form->Activated());
        QApplication::processEvents();
    }

    ScriptedBoxes boxes;
    QStringList aboutPages; // the about dialog's page at each showing
    std::unique_ptr<MainWindow> form;
};

} // namespace orbelin::testing
