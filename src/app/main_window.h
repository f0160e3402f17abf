#pragma once
// The main window: layout, command table, message texts, start-up and shut-down.

#include "platform/services/message_boxes.h"
#include "platform/widgets/file_panel.h"
#include "platform/widgets/picture_view.h"
#include "platform/widgets/status_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace orbelin {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // args are the command-line parameters after the program name; boxes shows every
    // message (tests hand in a scripted one).
    TForm1(QStringList args, MessageBoxes* boxes, QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- components ----
    QFrame* Panel1;
    QFrame* Panel4;
    TDriveComboBox* DriveComboBox1;
    TDirectoryListBox* DirectoryListBox1;
    TFilterComboBox* FilterComboBox1;
    QFrame* Panel5;
    TFileListBox* FileListBox1;
    QFrame* Panel2;
    TImage* Image1;
    QWidget* ImageEn1;
    QPlainTextEdit* Memo1;
    QFrame* Panel3;
    TStatusBar* StatusBar2;
    QProgressBar* ProgressBar1;
    QMenu* PopupMenu1;
    TTimer* Timer1;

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
    void Image1Progress(const void* sender, TProgressStage stage, std::uint8_t percentDone,
                        bool redrawNow, const TRect& r, const std::string& msg);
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

    bool Activated() const { return activated_; }
    MessageBoxes& Boxes() { return *boxes_; }

    // The command table: one row per menu item, in menu order; separators have no item.
    struct Command {
        QAction* TForm1::*item;
        const char* name;
        const char* caption;
        int shortcut; // the platform's shortcut word; 0 for none
        void (TForm1::*handler)();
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
    void placeLoadedPicture();
    int storedInt(const QString& name, const QString& defaultText);

    QStringList args_;
    MessageBoxes* boxes_;
    bool shown_ = false;
    bool activated_ = false;
};

} // namespace orbelin
