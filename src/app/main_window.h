#pragma once
// The main window: layout, command table, message texts, start-up and shut-down.

#include "localisation/language_file.h"
#include "services/message_boxes.h"
#include "widgets/pcx_view.h"
#include "widgets/file_panel.h"
#include "widgets/picture_view.h"
#include "widgets/status_bar.h"
#include "printing/print_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <QTime>
#include <memory>
#include <vector>

class QDialog;

namespace orbelin {

class SettingsDialog;
class AboutDialog;

// Registers every picture format the picture view shows with the picture container.
void RegisterPictureFormats();

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // args are the command-line parameters after the program name; boxes shows every
    // message (tests hand in a scripted one).
    MainWindow(QStringList args, MessageBoxes* boxes, QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- components ----
    QFrame* Panel1;
    QFrame* Panel4;
    DriveSelector* DriveComboBox1;
    FolderList* DirectoryListBox1;
    TypeFilter* FilterComboBox1;
    QFrame* Panel5;
    FileList* FileListBox1;
    QFrame* Panel2;
    PictureView* Image1;
    PcxView* ImageEn1;
    QPlainTextEdit* Memo1;
    QFrame* Panel3;
    StatusBar* StatusBar2;
    QProgressBar* ProgressBar1;
    QMenu* PopupMenu1;
    IntervalTimer* Timer1;

    QAction* meni2;
    QAction* meni1;
    QAction* Osvezi1;
    QAction* meni4;
    QAction* meni5;
    QAction* Oprogramu1;
    QAction* Tiskaj;
    QMenu* Jezik;
    QAction* SLO;
    QAction* UK;
    QAction* D;
    QAction* SK;
    QAction* SK0;
    QAction* meni3;
    QAction* Izhod1;

    // ---- program-wide state ----
    QString CurrentFileName;
    double ZoomStep = 0.0;
    double AspectRatio = 0.0;
    bool Panning = false;
    int PanStartX = 0;
    int PanStartY = 0;
    bool UseStartFolder = false;
    // Message texts by their language-file key: "10", "11", "30" to "34".
    QMap<QString, QString> Messages;

    static const QString kFilter;
    static const QString kDefaultMask;
    static const QString kNotRecognized;

    // ---- handlers ----
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void Izhod1Click();
    void Oprogramu1Click();

    void FileListBox1Click();
    void Image1Progress(const void* sender, ProgressStage stage, std::uint8_t percentDone,
                        bool redrawNow, const ProgressRect& r, const std::string& msg);
    void slikaClick();
    void slika2Click();
    void meni1Click();
    void ZoomPlus();
    void ZoomMinus();
    void Osvezi();

    void SaveStringToRegistry(const QString& keyPath, const QString& name, const QString& text);
    QString LoadStringFromRegistry(const QString& keyPath, const QString& name,
                                   const QString& defaultText);

    // Opens a file as the command line does (record, move the panel, load, place); false
    // when it failed, after the message was shown.
    bool OpenNamedFile(const QString& fileName);

    // The platform's default error report for errors no handler catches.
    void ShowException(const std::exception& e);
    // Runs a handler under the default error report.
    void Guarded(const std::function<void()>& handler);

    // ---- settings store, languages and the two dialogs (form_settings.cpp, form_language.cpp) ----
    SettingsDialog* Form4 = nullptr; // the settings dialog, created right after the main window
    AboutDialog* Form5 = nullptr; // the about dialog, created after the settings dialog
    void CreateDialogs();
    // Shows a dialog modally through the message-box service, so tests can script it.
    int ShowModal(QDialog& dialog);

    void RegistryCheck();
    void RegistryLoad();
    void RegistrySave();

    void JezikClick();
    void SLOClick();
    void UKClick();
    void DClick();
    void SKClick();
    void SK0Click();
    // SLO, UK, D, SK, SK0: indexed by the stored language number.
    std::array<QAction*, 5> LanguageItems() const { return {SLO, UK, D, SK, SK0}; }
    // The lines of the language file last loaded.
    localisation::LanguageFile LanguageLines;
    // ---- end of settings, languages and dialogs ----

    // ---- settings dialog and slideshow (form_slideshow.cpp) ----
    void meni2Click();
    void meni3Click();
    void Timer1Timer();
    // Start-up: the start folder, then the slideshow interval from the dialog's field.
    void EnterStartFolder();
    void ApplyTimerIntervalFromEdit1();
    // The dialog's own steps that reach the main window.
    void WireSettingsDialog();
    // The time of day in UTC that seeds the random direction; tests set it.
    std::function<QTime()> UtcTimeOfDay;
    // The interval field's text for the timer's interval: up to 15 significant digits.
    static QString IntervalText(int milliseconds);
    // The interval of a field's text, in milliseconds; nothing when the text is no whole
    // number or the milliseconds would not fit.
    static std::optional<int> IntervalOf(const QString& text);
    static const QString kBadInterval;
    // ---- end of settings dialog and slideshow ----

    bool Activated() const { return activated_; }
    MessageBoxes& Boxes() { return *boxes_; }

    // The command table: one row per menu item, in menu order; separators have no item.
    struct Command {
        QAction* MainWindow::*item;
        const char* name;
        const char* caption;
        int shortcut; // the platform's shortcut word; 0 for none
        void (MainWindow::*handler)();
    };
    static const std::vector<Command>& CommandTable();
    // Runs the enabled command bound to the shortcut word; false when none is.
    bool RunShortcut(int shortcut);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createComponents();
    void createMenu();
    void layoutComponents();
    void applyPlacement();
    void loadIntoImage1(const QString& fileName);
    void placeLoadedPicture();
    int storedInt(const QString& name, const QString& defaultText);

    QStringList args_;
    MessageBoxes* boxes_;
    bool stepping_ = false; // a slideshow step is opening its file
    bool shown_ = false;
    bool activated_ = false;

    // ---- keys, deletion, refresh on activation, panning, drops and printing ----
public:
    void FileListBox1KeyDown(QKeyEvent* event);
    void FileListBox1KeyUp(QKeyEvent* event);
    void FileListBox1MouseDown(Qt::MouseButton button);
    // The question, then the selected file to the trash, then the refresh.
    void DeleteSelectedFile();
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image1MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void Image1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // Opens each dropped item in turn, as the command line does.
    void WMDropFiles(const QList<QUrl>& items);
    void TiskajClick();

    // The print dialog; tests hand in a scripted one.
    PrintDialog* PrintDialog1;
    // The printer object, kept for the whole run like the platform's.
    QPrinter& Printer();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setUpKeysDropsAndPrinting();
    void stopSlideshow();
    std::unique_ptr<PrintDialog> ownPrintDialog_;
    std::unique_ptr<QPrinter> printer_;
    // ---- end of keys, deletion, refresh on activation, panning, drops and printing ----
};

} // namespace orbelin
