/*
 * Collects pointers to the widgets inside the settings and about dialogs, so a test can read and
 * drive them without access to private members. Building a parts struct from a finished dialog
 * runs one named lookup per widget, and a missing or wrongly typed widget is reported as a test
 * failure there. The structs own nothing: the dialog must outlive them, and renaming a widget's
 * object name in a dialog means changing the name here too.
 */
#pragma once
// The dialogs' widgets, found by their object names as a test finds them: the dialogs keep
// their widgets to themselves.

#include "about/about_dialog.h"
#include "settings/settings_dialog.h"
#include "widgets/picture_view.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <array>

namespace orbelin::testing {

// The child of the given type and object name; a failure when there is none.
template <class T> T* child(const QObject& parent, const QString& name) {
    // The search is recursive, so widgets nested in panels or pages are found from the dialog
    // itself. The type is matched through Qt's meta-objects, so asking for a base class such as
    // QWidget also accepts a derived widget.
    T* found = parent.findChild<T*>(name);
    // A non-fatal check: the remaining lookups still run and report their own misses, but the null
    // pointer is returned and stored, so a test must not use that part.
    EXPECT_NE(found, nullptr) << qPrintable(name) << " in " << qPrintable(parent.objectName());
    return found;
}

// Default construction leaves every pointer null, so the struct can be declared before its dialog
// exists and assigned later.
struct SettingsDialogParts {
    SettingsDialogParts() = default;
    // The dialog is taken as const, yet the pointers are to non-const widgets, so a test can still
    // type into fields and click buttons.
    explicit SettingsDialogParts(const SettingsDialog& d)
        : slideshowPanel(child<QFrame>(d, "slideshowPanel")),
          slideshowLabel(child<QLabel>(d, "slideshowLabel")),
          directionGroup(child<RadioGroup>(d, "directionGroup")),
          intervalLabel(child<QLabel>(d, "intervalLabel")),
          intervalEdit(child<QLineEdit>(d, "intervalEdit")),
          secondsLabel(child<QLabel>(d, "secondsLabel")), fitPanel(child<QFrame>(d, "fitPanel")),
          fitCheck(child<QCheckBox>(d, "fitCheck")),
          startFolderPanel(child<QFrame>(d, "startFolderPanel")),
          useStartFolderCheck(child<QCheckBox>(d, "useStartFolderCheck")),
          startFolderEdit(child<QLineEdit>(d, "startFolderEdit")),
          buttonsPanel(child<QFrame>(d, "buttonsPanel")),
          saveButton(child<QPushButton>(d, "saveButton")),
          defaultsButton(child<QPushButton>(d, "defaultsButton")),
          okButton(child<QPushButton>(d, "okButton")) {}

    QFrame* slideshowPanel = nullptr;
    QLabel* slideshowLabel = nullptr;
    RadioGroup* directionGroup = nullptr;
    QLabel* intervalLabel = nullptr;
    QLineEdit* intervalEdit = nullptr;
    QLabel* secondsLabel = nullptr;
    QFrame* fitPanel = nullptr;
    QCheckBox* fitCheck = nullptr;
    QFrame* startFolderPanel = nullptr;
    QCheckBox* useStartFolderCheck = nullptr;
    QLineEdit* startFolderEdit = nullptr;
    QFrame* buttonsPanel = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* defaultsButton = nullptr;
    QPushButton* okButton = nullptr;
};

// Numbered widgets are kept in arrays, the others as single pointers.
struct AboutDialogParts {
    AboutDialogParts() = default;
    explicit AboutDialogParts(const AboutDialog& d)
        : pages(child<QTabWidget>(d, "pages")), productPage(child<QWidget>(d, "productPage")),
          logo(child<PictureView>(d, "logo")), icon(child<QLabel>(d, "icon")),
          descriptionFrame(child<QGroupBox>(d, "descriptionFrame")),
          description(child<QTextEdit>(d, "description")),
          linksPage(child<QWidget>(d, "linksPage")),
          homepageGroup(child<QGroupBox>(d, "homepageGroup")),
          authorGroup(child<QGroupBox>(d, "authorGroup")),
          programsPage(child<QWidget>(d, "programsPage")),
          okButton(child<QPushButton>(d, "okButton")) {
        // Object names count from 1 and the array from 0: links[0] holds link1 and links[5] holds
        // link6. The bound must match the array's size.
        for (int i = 0; i < 6; ++i)
            links[std::size_t(i)] = child<QLabel>(d, QStringLiteral("link%1").arg(i + 1));
        // One index ties an entry's three widgets together: at i = 2 the frame, icon and text are
        // entryFrame3, entryIcon3 and entryText3.
        for (int i = 0; i < 4; ++i) {
            const QString n = QString::number(i + 1);
            entryFrames[std::size_t(i)] = child<FramedPanel>(d, "entryFrame" + n);
            entryIcons[std::size_t(i)] = child<QLabel>(d, "entryIcon" + n);
            entryTexts[std::size_t(i)] = child<QLabel>(d, "entryText" + n);
        }
    }

    QTabWidget* pages = nullptr;
    QWidget* productPage = nullptr;
    PictureView* logo = nullptr;
    QLabel* icon = nullptr;
    QGroupBox* descriptionFrame = nullptr;
    QTextEdit* description = nullptr;
    QWidget* linksPage = nullptr;
    QGroupBox* homepageGroup = nullptr;
    QGroupBox* authorGroup = nullptr;
    // The braces set the elements to null; without them a default-initialised struct would hold
    // indeterminate pointers.
    std::array<QLabel*, 6> links{};
    QWidget* programsPage = nullptr;
    std::array<FramedPanel*, 4> entryFrames{};
    std::array<QLabel*, 4> entryIcons{};
    std::array<QLabel*, 4> entryTexts{};
    QPushButton* okButton = nullptr;
};

} // namespace orbelin::testing
