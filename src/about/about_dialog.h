#pragma once
// The about dialog: the product page, the links page and a page of what the viewer offers
// (where the maker's other programs would stand). Only the OK button's caption is translated.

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

namespace localisation {
class LanguageFile;
}

// A rectangle filled and outlined in colours of its own.
class FramedPanel : public QWidget {
    Q_OBJECT
public:
    explicit FramedPanel(QWidget* parent = nullptr);
    QColor penColor() const { return pen_; }
    void setPenColor(const QColor& color);
    QColor brushColor() const { return brush_; }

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

    // Opens an address; the system's default action unless replaced (tests do).
    void setUrlOpener(std::function<void(const QUrl&)> opener) { openUrl_ = std::move(opener); }

    // Turns to the product page, where every showing starts.
    void showProductPage();

    // The six links in page order, and their addresses.
    std::array<QLabel*, 6> linkLabels() const { return links_; }
    QUrl linkAddress(int link) const { return linkUrls_.at(std::size_t(link)); }
    // The addresses of the four program entries.
    QUrl entryAddress(int entry) const { return entryUrls_.at(std::size_t(entry)); }

    // The OK button's caption from a language file: the only text translated here.
    void retranslate(const localisation::LanguageFile& file);
    static QStringList captionKeys();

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

    // Hovering: a link turns red under the pointer and all turn blue again over the page;
    // an entry is outlined while the pointer is over it.
    void highlightLink(int link);
    void clearLinkHighlights();
    void outlineEntry(int entry);
    void clearEntryOutlines();

    QString manualFile_;
    std::function<void(const QUrl&)> openUrl_;
    std::array<QUrl, 6> linkUrls_;
    std::array<QUrl, 4> entryUrls_;

    QTabWidget* pages_;
    QWidget* productPage_;
    PictureView* logo_;
    QLabel* icon_;
    QLabel* makerLabel_;
    QGroupBox* descriptionFrame_;
    QTextEdit* description_;

    QWidget* linksPage_;
    QGroupBox* homepageGroup_;
    QGroupBox* authorGroup_;
    std::array<QLabel*, 6> links_{};

    QWidget* programsPage_;
    std::array<FramedPanel*, 4> entryFrames_{};
    std::array<QLabel*, 4> entryIcons_{};
    std::array<QLabel*, 4> entryTexts_{};

    QPushButton* okButton_;
};

} // namespace orbelin
