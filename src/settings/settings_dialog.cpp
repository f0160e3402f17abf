/*
 * Builds the settings dialog at scaled fixed coordinates and moves values between a Settings copy
 * and the controls. The expected order is setSettings() to fill the fields, prepareToShow() to
 * complete the folder field, then settings() to lay the fields over the copy. The dialog stores
 * nothing itself: it sends signals for saving, restoring defaults and the fit option, and its
 * owner acts on them. One caption table drives both translation and the list of keys.
 */
#include "settings/settings_dialog.h"

#include "localisation/language_file.h"
#include "widgets/dialog_scale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

namespace orbelin {

QString defaultStartFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The pictures folder is named even when it was never made.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    // A folder such as "/" already ends with the separator and gets no second one.
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// ---- RadioGroup ----

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        // The button's id is its position, so checkedId() is directly the item index, and -1 when
        // nothing is checked.
        group_->addButton(button, int(buttons_.size()));
        buttons_.push_back(button);
    }
    layoutItems();
}

int RadioGroup::currentIndex() const {
    return group_->checkedId();
}

void RadioGroup::setCurrentIndex(int index) {
    if (index >= 0 && index < count()) {
        buttons_.at(std::size_t(index))->setChecked(true);
        return;
    }
    // An exclusive group will not let its last checked item go.
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_)
        b->setChecked(false);
    // Exclusivity has to return, or later clicks would leave several items checked at once.
    group_->setExclusive(true);
}

// The index must be valid: at() throws for anything else, including the -1 that currentIndex() may
// return.
QString RadioGroup::itemText(int index) const {
    return buttons_.at(std::size_t(index))->text();
}

void RadioGroup::setItemText(int index, const QString& text) {
    buttons_.at(std::size_t(index))->setText(text);
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    // No layout manages the items, so their geometry has to be worked out again for the new size.
    layoutItems();
}

void RadioGroup::layoutItems() {
    // The items share the room below the caption evenly, so the group keeps its look at any
    // font size without a layout that would move the items.
    if (buttons_.empty()) return;
    const int top = fontMetrics().height();
    const int room = std::max(0, height() - top - 4);
    // The empty check above keeps this from dividing by zero. With a height of 137, a font height
    // of 17 and 3 items, room is 116 and step 38; each item is moved down 10 within its step,
    // giving tops at 27, 65 and 103.
    const int step = room / count();
    for (int i = 0; i < count(); ++i)
        buttons_.at(std::size_t(i))
            ->setGeometry(8, top + i * step + std::max(0, (step - fontMetrics().height()) / 2),
                          std::max(0, width() - 16), fontMetrics().height() + 4);
}

// ---- SettingsDialog ----

namespace {
QFrame* panel(QWidget* parent, const char* name) {
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameShape(QFrame::StyledPanel);
    p->setFrameShadow(QFrame::Raised);
    return p;
}

// Hands the widget back with its own type, so creating, naming and assigning fit in one
// expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// A label keeps its automatic size when its text changes.
void setLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    // These labels are in no layout, so without this a longer translation would be cut off at the
    // old width.
    label->adjustSize();
}
} // namespace

// CustomizeWindowHint turns off the default window decorations, leaving the title and close button
// asked for here.
SettingsDialog::SettingsDialog(QString emptyFieldFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      emptyFieldFolder_(std::move(emptyFieldFolder)) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Nastavitve"));
    const DesignScale scale;
    // Set before the controls exist: the labels take their size from the font as they are created,
    // and would not be measured again if it changed later.
    setFont(scale.dialogFont());
    createControls(scale);
    setFixedSize(scale(423), scale(416));
    // No place of its own: shown over the main window, a dialog centres itself on it.
}

void SettingsDialog::createControls(const DesignScale& scale) {
    background_ = panel(this, "background");
    background_->setFrameShape(QFrame::NoFrame);
    background_->setGeometry(0, 0, scale(423), scale(416));

    slideshowPanel_ = panel(background_, "slideshowPanel");
    scale.place(slideshowPanel_, 8, 8, 409, 185);
    slideshowLabel_ = named(new QLabel(slideshowPanel_), "slideshowLabel");
    // Labels are moved but given no size, because setLabelText() fits them to their text.
    slideshowLabel_->move(scale(8), scale(8));
    setLabelText(slideshowLabel_, QStringLiteral("Slideshow"));
    directionGroup_ = named(new RadioGroup(QStringLiteral("Slike prikazuj"),
                                           {QStringLiteral("Naprej"), QStringLiteral("Nazaj"),
                                            QStringLiteral("Naključno")},
                                           slideshowPanel_),
                            "directionGroup");
    scale.place(directionGroup_, 24, 32, 145, 137);
    directionGroup_->setCurrentIndex(0);
    intervalLabel_ = named(new QLabel(slideshowPanel_), "intervalLabel");
    intervalLabel_->move(scale(192), scale(40));
    setLabelText(intervalLabel_, QStringLiteral("Zamenjaj sliko vsakih"));
    intervalEdit_ = named(new QLineEdit(slideshowPanel_), "intervalEdit");
    scale.place(intervalEdit_, 192, 64, 65, 24);
    secondsLabel_ = named(new QLabel(slideshowPanel_), "secondsLabel");
    secondsLabel_->move(scale(272), scale(72));
    setLabelText(secondsLabel_, QStringLiteral("sekund."));

    fitPanel_ = panel(background_, "fitPanel");
    scale.place(fitPanel_, 8, 200, 409, 41);
    fitCheck_ = named(new QCheckBox(QStringLiteral("Stisni v okno"), fitPanel_), "fitCheck");
    scale.place(fitCheck_, 24, 13, 353, 17);

    startFolderPanel_ = panel(background_, "startFolderPanel");
    scale.place(startFolderPanel_, 8, 248, 409, 65);
    useStartFolderCheck_ = named(
        new QCheckBox(QStringLiteral("Vedno zaženi v  istem direktoriju:"), startFolderPanel_),
        "useStartFolderCheck");
    scale.place(useStartFolderCheck_, 24, 8, 377, 17);
    startFolderEdit_ = named(new QLineEdit(startFolderPanel_), "startFolderEdit");
    scale.place(startFolderEdit_, 24, 32, 361, 24);

    buttonsPanel_ = panel(background_, "buttonsPanel");
    scale.place(buttonsPanel_, 8, 320, 409, 49);
    saveButton_ =
        named(new QPushButton(QStringLiteral("Shrani nastavitve"), buttonsPanel_), "saveButton");
    scale.place(saveButton_, 24, 8, 169, 33);
    defaultsButton_ =
        named(new QPushButton(QStringLiteral("Naloži prvotne"), buttonsPanel_), "defaultsButton");
    scale.place(defaultsButton_, 216, 8, 169, 33);
    okButton_ = named(new QPushButton(QStringLiteral("OK"), background_), "okButton");
    scale.place(okButton_, 336, 384, 75, 25);
    // An auto-default button would be clicked by Enter in an edit field, closing the dialog or
    // asking for a save by accident.
    for (QPushButton* b : {okButton_, saveButton_, defaultsButton_})
        b->setAutoDefault(false);

    // Keyboard order, which differs from the order on screen: the three push buttons come before
    // the start folder controls. Neighbours are linked in pairs, so ten entries take nine calls.
    QWidget* order[] = {directionGroup_->button(0),
                        directionGroup_->button(1),
                        directionGroup_->button(2),
                        intervalEdit_,
                        fitCheck_,
                        okButton_,
                        saveButton_,
                        defaultsButton_,
                        useStartFolderCheck_,
                        startFolderEdit_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    // QCheckBox has no signal for losing focus, so eventFilter() watches for it.
    fitCheck_->installEventFilter(this);
    connect(useStartFolderCheck_, &QCheckBox::toggled, this,
            &SettingsDialog::updateStartFolderEdit);
    // OK accepts the dialog without sending saveRequested.
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(saveButton_, &QPushButton::clicked, this, &SettingsDialog::saveRequested);
    connect(defaultsButton_, &QPushButton::clicked, this, [this] {
        Q_EMIT defaultsRequested();
        // Runs after directly connected slots have handed back the restored values, and agrees
        // with the "ne" stored as this option's default. Clearing the box here sends no
        // fitChanged.
        fitCheck_->setChecked(false);
    });
}

// The whole value is kept before the fields are filled. A direction outside the items selects
// none, so settings() then returns -1 for it.
void SettingsDialog::setSettings(const settings::Settings& value) {
    value_ = value;
    intervalEdit_->setText(value.interval);
    fitCheck_->setChecked(value.fit);
    directionGroup_->setCurrentIndex(value.direction);
    startFolderEdit_->setText(value.startFolder);
    useStartFolderCheck_->setChecked(value.useStartFolder);
}

settings::Settings SettingsDialog::settings() const {
    // Starting from the copy carries the language, window bounds and colour profile through; a
    // fresh Settings would reset them to their initial values. The interval is returned as typed,
    // with no check.
    settings::Settings value = value_;
    value.interval = intervalEdit_->text();
    value.fit = fitCheck_->isChecked();
    value.direction = directionGroup_->currentIndex();
    value.startFolder = startFolderEdit_->text();
    value.useStartFolder = useStartFolderCheck_->isChecked();
    return value;
}

// Call this after setSettings(), which would overwrite the folder filled in here. That folder is
// then part of settings(), even while the option is off.
void SettingsDialog::prepareToShow() {
    // The toggled signal stays silent when setChecked() changes nothing, so a box that was off
    // from the start would otherwise leave the field enabled.
    updateStartFolderEdit();
    if (startFolderEdit_->text().isEmpty()) startFolderEdit_->setText(emptyFieldFolder_);
}

void SettingsDialog::updateStartFolderEdit() {
    startFolderEdit_->setEnabled(useStartFolderCheck_->isChecked());
}

// A static member, so that its lambdas can reach the private controls. Adding a row here extends
// retranslate() and captionKeys() together.
const std::vector<SettingsDialog::Caption>& SettingsDialog::captions() {
    static const std::vector<Caption> table{
        {"meni2", [](SettingsDialog& d, const QString& t) { setLabelText(d.slideshowLabel_, t); }},
        {"radio0", [](SettingsDialog& d, const QString& t) { d.directionGroup_->setTitle(t); }},
        {"radio1",
         [](SettingsDialog& d, const QString& t) { d.directionGroup_->setItemText(0, t); }},
        {"radio2",
         [](SettingsDialog& d, const QString& t) { d.directionGroup_->setItemText(1, t); }},
        {"radio3",
         [](SettingsDialog& d, const QString& t) { d.directionGroup_->setItemText(2, t); }},
        {"nast1", [](SettingsDialog& d, const QString& t) { setLabelText(d.intervalLabel_, t); }},
        {"nast2", [](SettingsDialog& d, const QString& t) { setLabelText(d.secondsLabel_, t); }},
        {"meni1", [](SettingsDialog& d, const QString& t) { d.fitCheck_->setText(t); }},
        {"dir1", [](SettingsDialog& d, const QString& t) { d.useStartFolderCheck_->setText(t); }},
        {"meni3", [](SettingsDialog& d, const QString& t) { d.setWindowTitle(t); }},
        {"vredu", [](SettingsDialog& d, const QString& t) { d.okButton_->setText(t); }},
        {"nast3", [](SettingsDialog& d, const QString& t) { d.saveButton_->setText(t); }},
        {"nast4", [](SettingsDialog& d, const QString& t) { d.defaultsButton_->setText(t); }},
    };
    return table;
}

// Replaces captions only, so it can run again at any time without losing selections or typed text.
// Whatever value() returns is shown as it is.
void SettingsDialog::retranslate(const localisation::LanguageFile& file) {
    for (const Caption& c : captions())
        c.apply(*this, file.value(QLatin1String(c.key)));
}

QStringList SettingsDialog::captionKeys() {
    QStringList keys;
    for (const Caption& c : captions())
        keys << QLatin1String(c.key);
    return keys;
}

// Focus also leaves when the window is deactivated, so fitChanged can repeat an unchanged state
// and receivers must accept that. The event goes on to the base class, so the box still handles
// it.
bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fitCheck_ && event->type() == QEvent::FocusOut)
        Q_EMIT fitChanged(fitCheck_->isChecked());
    return QDialog::eventFilter(watched, event);
}

} // namespace orbelin
