#pragma once
// Starts the main window as the program does, on the real settings file of the test's
// private config home, with scripted boxes and dialogs.
#include "app/main_window.h"
#include "app/program_folder.h"
#include "localisation/languages.h"
#include "settings/current_settings.h"
#include "slideshow/slideshow.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"
#include "support/window_parts.h"
#include "viewing/viewing_controller.h"

#include <QApplication>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace orbelin::testing {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStore();
        programFolder = orbelin::programFolder();
        boxes.onDialog = [this](QDialog& d) {
            if (auto* about = qobject_cast<AboutDialog*>(&d))
                aboutPages << AboutDialogParts(*about).pages->currentWidget()->objectName();
            return int(QDialog::Accepted);
        };
    }
    void TearDown() override {
        form.reset();
        clearStore();
    }

    // The parts, the dialogs among them, are found before the window shows.
    void start(QStringList args = {}) {
        form = std::make_unique<MainWindow>(args, &boxes, programFolder);
        ui = WindowParts(*form);
        showAndActivate();
    }
    // As the program starts: the window builds its dialogs when they are first needed, and
    // the parts are found only once the start-up steps have run.
    void startAsTheProgramDoes(QStringList args = {}) {
        form = std::make_unique<MainWindow>(args, &boxes, programFolder);
        showAndActivate();
    }
    void showAndActivate() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(form->startedUp());
        QApplication::processEvents();
    }

    // The settings as the window holds them.
    const settings::Settings& current() const { return form->settings().value(); }

    QString programFolder; // where the window finds its language files
    ScriptedBoxes boxes;
    QStringList aboutPages; // the about dialog's page at each showing
    std::unique_ptr<MainWindow> form;
    WindowParts ui;
};

} // namespace orbelin::testing
