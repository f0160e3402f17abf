#pragma once
// The settings dialog: slideshow direction and interval, the fit option, the start folder.
// Its fields are live settings that the main window reads and fills.

#include <QDialog>
#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <functional>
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

// A captioned group of radio items with an item index: -1 when no item is selected.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int ItemIndex() const;
    // -1, or an index past the items, selects none.
    void SetItemIndex(int index);
    int Count() const { return int(buttons_.size()); }
    QString Item(int index) const;
    // Replacing an item's text keeps the selected index.
    void SetItem(int index, const QString& text);
    QRadioButton* Button(int index) const { return buttons_.at(std::size_t(index)); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutItems();

    std::vector<QRadioButton*> buttons_;
    QButtonGroup* group_;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    QFrame* Panel1; // fills the client area
    QFrame* Panel2;
    QLabel* Label3;
    RadioGroup* RadioGroup1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QFrame* Panel3;
    QCheckBox* CheckBox1;
    QFrame* Panel5;
    QCheckBox* CheckBox2;
    QLineEdit* Edit2;
    QFrame* Panel4;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button1;

    // A label keeps its automatic size when its text changes.
    static void SetLabelCaption(QLabel* label, const QString& text);

    // Each showing: the folder field follows its option, and an empty one gets the
    // program's folder.
    void FormActivate();
    void CheckBox2Click();

    // What the buttons and the fit box do beyond the dialog itself, set by the main window.
    std::function<void(bool)> OnFitOption;  // focus leaves CheckBox1
    std::function<void()> OnOK;             // after OK has closed the dialog
    std::function<void()> OnSave;           // "Shrani nastavitve"
    std::function<void()> OnLoadDefaults;   // "Naloži prvotne"

    // The folder of the program file, with its trailing separator.
    static QString ProgramFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls(const DesignScale& scale);
    void Button1Click();
};

} // namespace orbelin
