#pragma once
// The about dialog: the product page, the links page and the page of the maker's other
// programs. Only the OK button's caption is translated.

#include "widgets/picture_view.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace orbelin {

// A rectangle filled and outlined in colours of its own.
class FramedPanel : public QWidget {
    Q_OBJECT
public:
    explicit FramedPanel(QWidget* parent = nullptr);
    QColor PenColor() const { return pen_; }
    void SetPenColor(const QColor& color);
    QColor BrushColor() const { return brush_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor pen_, brush_;
};

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // manualFile: the manual shipped beside the program; every link leads into it.
    explicit AboutDialog(const QString& manualFile, QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    PictureView* Image1;
    QLabel* Image2;
    QLabel* Label7;
    QGroupBox* GroupBox4;
    QTextEdit* Memo1;

    QWidget* TabSheet3;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;

    QWidget* TabSheet4;
    std::array<FramedPanel*, 4> Shape{}; // Shape1 to Shape4
    std::array<QLabel*, 4> Image{}; // Image3 to Image6
    std::array<QLabel*, 4> Memo{};  // Memo5 to Memo8

    QPushButton* Button1;

    // Opens an address with the system's default action; tests replace it.
    std::function<void(const QUrl&)> OpenUrl;

    // The six link labels in the order Label1 ... Label6, and their addresses.
    std::array<QLabel*, 6> LinkLabels() const;
    QUrl LinkAddress(int label) const { return linkUrls_.at(std::size_t(label)); }
    QUrl EntryAddress(int entry) const { return entryUrls_.at(std::size_t(entry)); }

    // ---- handlers ----
    void Button1Click();
    void LabelMouseMove(int label); // Label1MouseMove ... Label6MouseMove
    void GroupBox1MouseMove();
    void LabelClick(int label);     // Label1Click ... Label6Click
    void PanelMouseMove(int entry); // Panel1MouseMove ... Panel4MouseMove
    void TabSheet4MouseMove();
    void PanelClick(int entry);   // Panel1Click ... Panel4Click
    void ShapeMouseUp(int entry); // Shape1MouseUp ... Shape4MouseUp

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The logo animates only while the dialog is on screen: it is loaded on showing and
    // released on hiding, so no painter runs for a closed dialog.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public:
    using QDialog::open; // still there beside the private open(QUrl) below

private:
    void createProductPage();
    void createLinksPage();
    void createProgramsPage();
    QUrl manualAt(const QString& section) const;
    void open(const QUrl& url) const;

    QString manualFile_;
    std::array<QUrl, 6> linkUrls_;
    std::array<QUrl, 4> entryUrls_;
};

} // namespace orbelin
