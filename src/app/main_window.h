#pragma once
// The main window: it lays out the file panel, the picture area and the bottom strip, builds
// the popup menu from the command table, and wires them to the viewing controller, the
// slideshow, the settings and the dialogs. What happens to pictures is the controller's.

#include "app/key_bindings.h"
#include "localisation/language_file.h"
#include "localisation/languages.h"
#include "localisation/status_words.h"
#include "settings/current_settings.h"
#include "viewing/geometry.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QFrame;
class QMenu;
class QPrinter;
class QProgressBar;

namespace orbelin {

class AboutDialog;
class DriveSelector;
class FolderWatch;
class FileList;
class FolderList;
class MessageBoxes;
class PictureView;
class PrintDialog;
class SettingsDialog;
class Slideshow;
class StatusBar;
class TypeFilter;
class ViewingController;

// Registers every picture format the picture view shows with the picture container.
void registerPictureFormats();

class ScreenProfileWatch;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The popup menu's commands, in menu order.
    enum class Command { Slideshow, Fit, Refresh, ZoomIn, ZoomOut, About, Print, Settings, Exit };

    // arguments: the command-line parameters after the program name. boxes shows every
    // message and modal dialog (tests hand in scripted ones). programFolder holds the
    // language files and the manual.
    MainWindow(QStringList arguments, MessageBoxes* boxes, QString programFolder,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The parts tests and the installation report look at; the widgets themselves are
    // found by their object names.
    ViewingController& viewing() { return *viewing_; }
    Slideshow& slideshow() { return *slideshow_; }
    settings::CurrentSettings& settings() { return *settings_; }
    const localisation::MessageTexts& messages() const { return messages_; }
    const localisation::LanguageFile& languageFile() const { return languageFile_; }
    // The start-up steps have run: once, as soon as the first show has been handled, or at an
    // activation that comes before that.
    bool startedUp() const { return startedUp_; }
    // False once a file named on the command line has opened: the start folder is not
    // entered then.
    bool usesStartFolder() const { return useStartFolder_; }

    // The two dialogs, each built when it is first needed, so that the first picture does
    // not wait for them; a dialog built late shows the language in force and the settings.
    SettingsDialog& settingsDialog();

    // Where the screen's colours come from for this run, over the setting (the command line).
    static void OverrideColourSource(settings::ColourSource source, const QString& file);
    // Why the profile last chosen is not used (unreadable, not a screen's); empty when it is.
    const QString& colourProblem() const { return colourProblem_; }
    AboutDialog& aboutDialog();

    // The print dialog; tests hand in a scripted one.
    void setPrintDialog(PrintDialog* dialog) { printDialog_ = dialog; }
    // The printer, kept for the whole run: the printer, paper and copies chosen in one print
    // dialog are offered again at the next print.
    QPrinter& printer();

    // The keys retranslate() looks up, in its order.
    static QStringList captionKeys();

    // Full screen: the picture alone on black, fitted; F11, Esc or a double click on the
    // picture leave it and put the window back as it was.
    bool showsFullScreen() const { return beforeFullScreen_.has_value(); }
    void toggleFullScreen();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct CommandSpec {
        Command command;
        const char* objectName;
        const char* captionKey; // the language file's key for the caption
        const char* caption;    // the built-in (Slovene) caption
        KeyCombination keys;
        void (MainWindow::*handler)();
        bool separatorBefore;
    };
    static const std::vector<CommandSpec>& commands();

    void createWidgets();
    void createMenu();
    void wire();
    void layoutWidgets();
    // The file panel's width now: the user's, at least the designed one and at most half the
    // window.
    int panelWidth() const;
    // The handle on the panel's left edge, dragged by the left button.
    bool dragPanelHandle(QEvent* event);
    QAction* action(Command command) const { return actions_[std::size_t(command)]; }
    // Runs the enabled command bound to the key; false when none is.
    bool runShortcut(const QKeyEvent& event);
    // The view's keys outside the menu: F11, Ctrl+0, Ctrl+1, Ctrl+O, the copying keys, the
    // turns (Ctrl+R, Ctrl+Shift+R, Ctrl+S), the pages (Ctrl+Page Down, Ctrl+Page Up), the
    // keys that step through the list (in the window where no control needs them) and in
    // full screen Esc.
    // False when the key is none of them.
    bool runViewKey(const QKeyEvent& event);
    // Where Left, Right, Space and Backspace step through the list outside full screen.
    bool stepsThroughListHere(const QWidget* focus) const;
    // Ctrl+O: a file dialog on the listed folder with the file-type list's filters.
    void openWithDialog();
    // Ctrl+C: the picture in sight onto the clipboard; Ctrl+Shift+C: its file's path.
    void copyPicture();
    void copyPicturePath();
    // Ctrl+S: the turn of the picture on view saved into its file, without loss.
    void saveTurn();

    // ---- full screen (main_window_full_screen.cpp) ----
    // What leaving full screen puts back.
    struct BeforeFullScreen {
        Qt::WindowStates states;
        QRect geometry; // the window's own, at its state then
        QRect frame;    // with the frame: what the placement stores
        bool filePanel = true, bottomStrip = true;
        QWidget* focus = nullptr;
        // The picture on view, to be placed as it was if it is still the one on view.
        QString file;
        viewing::Placement picture;
        bool stretch = false;
        int turn = 0;
        int pcxZoom = 100;
        QPoint pcxOrigin;
    };
    void enterFullScreen();
    void leaveFullScreen();
    void restorePictureAfterFullScreen(const BeforeFullScreen& before);
    void stepThroughList(Key key);

    // The default error report for errors no handler catches.
    void showError(const std::exception& error);
    // Runs a handler under the default error report, then brings the status bar up to date.
    void guarded(const std::function<void()>& handler);
    // The status bar's texts for what is on view now.
    void updateStatus();
    // Watches the listed folder and the selected picture on view for changes on disk.
    void followOnDisk();
    // The picture in sight is the list's selected file.
    bool selectedInSight() const;
    // Where the progress bar starts: after the status bar's first two panels.
    int progressLeft() const;
    int showModal(QDialog& dialog);

    // ---- start-up and shut-down (main_window_settings.cpp) ----
    void onFirstShow();
    void runStartUpSteps();
    void applyStoredSettings();
    void restorePlacement();
    void storePlacement();
    void loadSettings();
    void enterStartFolder();
    void applyStoredInterval();
    // Pictures go to the screen's profile (of the screen the window is on), a file's, or
    // nowhere, as the setting or the command line says; the picture on view is redrawn.
    void applyColour();
    // from names where icc came from, for colourProblem().
    void useDisplayProfile(bool on, const QByteArray& icc, const QString& from,
                           bool unreadable = false);

    // ---- commands ----
    void toggleSlideshow();
    void toggleFit();
    void refreshList();
    void zoomIn();
    void zoomOut();
    void showAbout();
    void print();
    void openSettings();
    void confirmExit();

    // ---- settings and languages (main_window_settings.cpp) ----
    void saveSettings();
    void restoreDefaultSettings();
    void acceptSettings();
    void chooseLanguage(int index);
    void applyLanguage();
    void retranslate(const localisation::LanguageFile& file);
    void applyFilter(const QString& filter);
    // The language item with the check mark; -1 when none has it.
    int markedLanguage() const;
    void markLanguage(int index);

    QStringList arguments_;
    MessageBoxes* boxes_;
    QString programFolder_;
    bool shown_ = false;
    bool startedUp_ = false;
    bool useStartFolder_ = true;
    bool languageLoaded_ = false; // a language file has been applied

    localisation::MessageTexts messages_;
    localisation::LanguageFile languageFile_;
    localisation::StatusWords statusWords_;

    QFrame* filePanel_;     // the column on the right
    QFrame* folderPanel_;   // drives, folders and types at its top
    QFrame* fileListPanel_; // the file list below them
    DriveSelector* driveSelector_;
    FolderList* folderList_;
    TypeFilter* typeFilter_;
    FileList* fileList_;
    QFrame* pictureArea_;
    QWidget* panelHandle_;     // over the picture area's right edge, so the design keeps its sizes
    int wantedPanelWidth_ = 0; // as dragged; 0: the designed width
    std::optional<std::pair<int, int>> panelDrag_; // the press's global x and the width then
    PictureView* pictureView_;
    PictureView* pcxView_; // PCX pictures, over the whole area while one shows
    QFrame* bottomStrip_;
    StatusBar* statusBar_;
    QProgressBar* loadProgress_;
    QMenu* contextMenu_;
    QMenu* languageMenu_;
    std::array<QAction*, 9> actions_{}; // by Command
    std::array<QAction*, 5> languageActions_{};

    settings::CurrentSettings* settings_;
    ScreenProfileWatch* screenProfile_ = nullptr;
    QString colourProblem_;
    ViewingController* viewing_;
    Slideshow* slideshow_;
    FolderWatch* folderWatch_ = nullptr;
    SettingsDialog* settingsDialog_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;
    std::unique_ptr<PrintDialog> ownPrintDialog_;
    PrintDialog* printDialog_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    std::optional<BeforeFullScreen> beforeFullScreen_;
    // Put back again at each resize until the window has its old size: a window manager
    // may resize it more than once on the way back from full screen.
    std::optional<BeforeFullScreen> restoring_;
};

} // namespace orbelin
