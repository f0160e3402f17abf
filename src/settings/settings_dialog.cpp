#include "settings/settings_dialog.h"

#include "widgets/dialog_scale.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace orbelin {

// ---- RadioGroup ----

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        group_->addButton(button, int(buttons_.size()));
        buttons_.push_back(button);
    }
    layoutItems();
}

int RadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void RadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) {
        buttons_.at(std::size_t(index))->setChecked(true);
        return;
    }
    // An exclusive group will not let its last checked item go.
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_)
        b->setChecked(false);
    group_->setExclusive(true);
}

QString RadioGroup::Item(int index) const {
    return buttons_.at(std::size_t(index))->text();
}

void RadioGroup::SetItem(int index, const QString& text) {
    buttons_.at(std::size_t(index))->setText(text);
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    layoutItems();
}

void RadioGroup::layoutItems() {
    // The items share the room below the caption evenly, as the platform's group does.
    if (buttons_.empty()) return;
    const int top = fontMetrics().height();
    const int room = std::max(0, height() - top - 4);
    const int step = room / Count();
    for (int i = 0; i < Count(); ++i)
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

template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}
} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Nastavitve"));
    const DesignScale scale;
    setFont(scale.dialogFont());
    createControls(scale);
    setFixedSize(scale(423), scale(416));
    move(114, 73);
}

void SettingsDialog::SetLabelCaption(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

void SettingsDialog::createControls(const DesignScale& scale) {
    Panel1 = panel(this, "Panel1");
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 0, scale(423), scale(416));

    Panel2 = panel(Panel1, "Panel2");
    scale.place(Panel2, 8, 8, 409, 185);
    Label3 = named(new QLabel(Panel2), "Label3");
    Label3->move(scale(8), scale(8));
    SetLabelCaption(Label3, QStringLiteral("Slideshow"));
    RadioGroup1 = named(new RadioGroup(QStringLiteral("Slike prikazuj"),
                                        {QStringLiteral("Naprej"), QStringLiteral("Nazaj"),
                                         QStringLiteral("Naključno")},
                                        Panel2),
                        "RadioGroup1");
    scale.place(RadioGroup1, 24, 32, 145, 137);
    RadioGroup1->SetItemIndex(0);
    Label1 = named(new QLabel(Panel2), "Label1");
    Label1->move(scale(192), scale(40));
    SetLabelCaption(Label1, QStringLiteral("Zamenjaj sliko vsakih"));
    Edit1 = named(new QLineEdit(Panel2), "Edit1");
    scale.place(Edit1, 192, 64, 65, 24);
    Label2 = named(new QLabel(Panel2), "Label2");
    Label2->move(scale(272), scale(72));
    SetLabelCaption(Label2, QStringLiteral("sekund."));

    Panel3 = panel(Panel1, "Panel3");
    scale.place(Panel3, 8, 200, 409, 41);
    CheckBox1 = named(new QCheckBox(QStringLiteral("Stisni v okno"), Panel3), "CheckBox1");
    scale.place(CheckBox1, 24, 13, 353, 17);

    Panel5 = panel(Panel1, "Panel5");
    scale.place(Panel5, 8, 248, 409, 65);
    CheckBox2 = named(new QCheckBox(QStringLiteral("Vedno zaženi v  istem direktoriju:"), Panel5),
                      "CheckBox2");
    scale.place(CheckBox2, 24, 8, 377, 17);
    Edit2 = named(new QLineEdit(Panel5), "Edit2");
    scale.place(Edit2, 24, 32, 361, 24);

    Panel4 = panel(Panel1, "Panel4");
    scale.place(Panel4, 8, 320, 409, 49);
    Button2 = named(new QPushButton(QStringLiteral("Shrani nastavitve"), Panel4), "Button2");
    scale.place(Button2, 24, 8, 169, 33);
    Button3 = named(new QPushButton(QStringLiteral("Naloži prvotne"), Panel4), "Button3");
    scale.place(Button3, 216, 8, 169, 33);
    Button1 = named(new QPushButton(QStringLiteral("OK"), Panel1), "Button1");
    scale.place(Button1, 336, 384, 75, 25);
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setAutoDefault(false);

    QWidget* order[] = {RadioGroup1->Button(0),
                        RadioGroup1->Button(1),
                        RadioGroup1->Button(2),
                        Edit1,
                        CheckBox1,
                        Button1,
                        Button2,
                        Button3,
                        CheckBox2,
                        Edit2};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);

    // The fit option follows its box only when the focus leaves the box.
    CheckBox1->installEventFilter(this);
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (OnSave) OnSave();
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        if (OnLoadDefaults) OnLoadDefaults();
        CheckBox1->setChecked(false);
    });
}

QString SettingsDialog::ProgramFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

void SettingsDialog::FormActivate() {
    CheckBox2Click();
    if (Edit2->text().isEmpty()) Edit2->setText(ProgramFolder());
}

void SettingsDialog::CheckBox2Click() { Edit2->setEnabled(CheckBox2->isChecked()); }

void SettingsDialog::Button1Click() {
    accept();
    if (OnOK) OnOK();
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CheckBox1 && event->type() == QEvent::FocusOut && OnFitOption)
        OnFitOption(CheckBox1->isChecked());
    return QDialog::eventFilter(watched, event);
}

} // namespace orbelin
