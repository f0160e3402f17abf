/*
 * Collects pointers to the parts of one MainWindow so that a test can read and drive them
 * directly. The constructor looks each widget, menu and action up by type and object name through
 * child, then has the window build its two dialogs and looks those up as well. The dialogs' own
 * parts are gathered last, from the dialogs just found. Later members are built from earlier ones,
 * so the order of declaration matters.
 */
#pragma once
// The main window's widgets, found by their object names as a test finds them: the window
// keeps its widgets to itself. The dialogs, which the window builds when first needed, are
// built here and then found the same way.

#include "app/main_window.h"
#include "support/dialog_parts.h"
#include "widgets/file_panel.h"
#include "widgets/picture_view.h"
#include "widgets/status_bar.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>

namespace orbelin::testing {

// Holds plain pointers and deletes nothing, so a WindowParts must not be used once the window it
// was taken from is gone.
struct WindowParts {
    // Lets a test declare its parts before it has a window and assign them later; until then the
    // pointers below are null.
    WindowParts() = default;
    // Members are initialised in the order they are declared below, whatever the order here. In
    // the two dialog entries the comma operator calls the window's accessor first, drops its
    // result and then searches, because before that call there may be no dialog to find. Both
    // searches must succeed, as settings and about dereference the pointers.
    explicit WindowParts(MainWindow& w)
        : filePanel(child<QFrame>(w, "filePanel")), folderPanel(child<QFrame>(w, "folderPanel")),
          driveSelector(child<DriveSelector>(w, "driveSelector")),
          folderList(child<FolderList>(w, "folderList")),
          typeFilter(child<TypeFilter>(w, "typeFilter")), fileList(child<FileList>(w, "fileList")),
          pictureArea(child<QFrame>(w, "pictureArea")),
          pictureView(child<PictureView>(w, "pictureView")),
          pcxView(child<PictureView>(w, "pcxView")), bottomStrip(child<QFrame>(w, "bottomStrip")),
          statusBar(child<StatusBar>(w, "statusBar")),
          loadProgress(child<QProgressBar>(w, "loadProgress")),
          contextMenu(child<QMenu>(w, "contextMenu")),
          languageMenu(child<QMenu>(w, "languageMenu")),
          slideshowAction(child<QAction>(w, "slideshowAction")),
          fitAction(child<QAction>(w, "fitAction")),
          refreshAction(child<QAction>(w, "refreshAction")),
          zoomInAction(child<QAction>(w, "zoomInAction")),
          zoomOutAction(child<QAction>(w, "zoomOutAction")),
          aboutAction(child<QAction>(w, "aboutAction")),
          printAction(child<QAction>(w, "printAction")),
          settingsAction(child<QAction>(w, "settingsAction")),
          exitAction(child<QAction>(w, "exitAction")),
          sloveneAction(child<QAction>(w, "sloveneAction")),
          englishAction(child<QAction>(w, "englishAction")),
          germanAction(child<QAction>(w, "germanAction")),
          slovakAction(child<QAction>(w, "slovakAction")),
          sloveneDialectAction(child<QAction>(w, "sloveneDialectAction")),
          languageActions{sloveneAction, englishAction, germanAction, slovakAction,
                          sloveneDialectAction},
          settingsDialog((w.settingsDialog(), child<SettingsDialog>(w, "settingsDialog"))),
          aboutDialog((w.aboutDialog(), child<AboutDialog>(w, "aboutDialog"))),
          settings(*settingsDialog), about(*aboutDialog) {}

    QFrame* filePanel = nullptr;
    QFrame* folderPanel = nullptr;
    DriveSelector* driveSelector = nullptr;
    FolderList* folderList = nullptr;
    TypeFilter* typeFilter = nullptr;
    FileList* fileList = nullptr;
    QFrame* pictureArea = nullptr;
    PictureView* pictureView = nullptr;
    // Has the same type as pictureView, so only the object name tells the two apart.
    PictureView* pcxView = nullptr;
    QFrame* bottomStrip = nullptr;
    StatusBar* statusBar = nullptr;
    QProgressBar* loadProgress = nullptr;
    QMenu* contextMenu = nullptr;
    QMenu* languageMenu = nullptr;
    QAction* slideshowAction = nullptr;
    QAction* fitAction = nullptr;
    QAction* refreshAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* printAction = nullptr;
    QAction* settingsAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* sloveneAction = nullptr;
    QAction* englishAction = nullptr;
    QAction* germanAction = nullptr;
    QAction* slovakAction = nullptr;
    QAction* sloveneDialectAction = nullptr;
    // Copies of the five pointers above, which must therefore stay declared before it. Index 0 is
    // Slovene and index 2 German.
    std::array<QAction*, 5> languageActions{}; // by the stored language number
    SettingsDialog* settingsDialog = nullptr;
    AboutDialog* aboutDialog = nullptr;
    // Built from *settingsDialog, as about is from *aboutDialog, so both must stay below those
    // pointers.
    SettingsDialogParts settings;
    AboutDialogParts about;
};

} // namespace orbelin::testing
