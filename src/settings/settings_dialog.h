#pragma once
// The settings dialog: slideshow direction and interval, the fit option, the start folder.
// It edits a copy of the settings: setSettings() before it shows, settings() after.

#include "settings/settings.h"

#include <QDialog>
#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orbelin {

class DesignScale;

namespace localisation {
class LanguageFile;
}

// A captioned group of radio items with a current index: -1 when no item is selected.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int currentIndex() const;
    // -1, or an index past the items, selects none.
    void setCurrentIndex(int index);
    int count() const { return int(buttons_.size()); }
    QString itemText(int index) const;
    // Replacing an item's text keeps the selected index.
    void setItemText(int index, const QString& text);
    QRadioButton* button(int index) const { return buttons_.at(std::size_t(index)); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutItems();

    std::vector<QRadioButton*> buttons_;
    QButtonGroup* group_;
};

// The folder offered for an empty start folder field, with its trailing "/": the user's
// pictures folder, or the home folder when there is none. The program's own folder is no
// place for pictures once it is installed.
QString defaultStartFolder();

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // emptyFieldFolder: where an empty start folder field points when the dialog shows
    // (the program hands in defaultStartFolder()).
    explicit SettingsDialog(QString emptyFieldFolder, QWidget* parent = nullptr);

    // The fields take the value as it is; settings() reads them back into a copy of it.
    void setSettings(const settings::Settings& value);
    settings::Settings settings() const;

    // Before each showing: the folder field follows its option, and an empty one gets the
    // folder given at construction.
    void prepareToShow();

    // The captions from a language file.
    void retranslate(const localisation::LanguageFile& file);
    // The keys retranslate() looks up, in its order.
    static QStringList captionKeys();

Q_SIGNALS:
    // The keyboard focus has left the fit box (the option follows the box only then).
    void fitChanged(bool on);
    void saveRequested();
    // Sent before the fit box is cleared; the owner hands the restored values back with
    // setSettings().
    void defaultsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One caption: the language-file key and where its text goes.
    struct Caption {
        const char* key;
        void (*apply)(SettingsDialog& dialog, const QString& text);
    };
    static const std::vector<Caption>& captions();

    void createControls(const DesignScale& scale);
    void updateStartFolderEdit();

    QString emptyFieldFolder_;
    settings::Settings value_; // what setSettings() gave, for the values no field shows
    QFrame* background_;
    QFrame* slideshowPanel_;
    QLabel* slideshowLabel_;
    RadioGroup* directionGroup_;
    QLabel* intervalLabel_;
    QLineEdit* intervalEdit_;
    QLabel* secondsLabel_;
    QFrame* fitPanel_;
    QCheckBox* fitCheck_;
    QFrame* startFolderPanel_;
    QCheckBox* useStartFolderCheck_;
    QLineEdit* startFolderEdit_;
    QFrame* buttonsPanel_;
    QPushButton* saveButton_;
    QPushButton* defaultsButton_;
    QPushButton* okButton_;
};

} // namespace orbelin
