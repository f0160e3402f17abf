// The settings dialog's steps on the main window, and the slideshow.
#include "app/main_window.h"

#include "core/convert.h"
#include "services/settings_store.h"
#include "settings/settings_dialog.h"
#include "slideshow/slideshow.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>

namespace orbelin {

const QString MainWindow::kBadInterval = QString::fromUtf8("Časovni interval ni pravilen!");

QString MainWindow::IntervalText(int milliseconds) {
    return QString::number(milliseconds * 0.001, 'g', 15);
}

std::optional<int> MainWindow::IntervalOf(const QString& text) {
    const std::optional<int> seconds = TryStrToInt(text);
    // Seconds times 1000 must fit the timer's 32-bit milliseconds: a negative interval or
    // one above 2147483 seconds would wrap, so it is refused like letters are.
    if (!seconds || *seconds < 0 || *seconds > 2147483) return std::nullopt;
    return *seconds * 1000;
}

void MainWindow::WireSettingsDialog() {
    Form4->OnFitOption = [this](bool on) { meni1->setChecked(on); };
    Form4->OnOK = [this] {
        if (meni2->isChecked()) Timer1->SetEnabled(true);
        SaveStringToRegistry(kRegistryKey, QStringLiteral("dir"), Form4->Edit2->text());
        SaveStringToRegistry(kRegistryKey, QStringLiteral("shrani dir"),
                             Form4->CheckBox2->isChecked() ? QStringLiteral("ja")
                                                           : QStringLiteral("ne"));
    };
    Form4->OnSave = [this] { Guarded([this] { RegistrySave(); }); };
    Form4->OnLoadDefaults = [this] {
        Guarded([this] {
            RegistryLoad();
            JezikClick();
        });
    };
    connect(Timer1, &IntervalTimer::Timer, this, [this] { Guarded([this] { Timer1Timer(); }); });
    if (!UtcTimeOfDay) UtcTimeOfDay = [] { return QDateTime::currentDateTimeUtc().time(); };
}

void MainWindow::meni3Click() {
    for (;;) {
        Timer1->SetEnabled(false); // paused while the dialog is open; the mark stays
        Form4->Edit1->setText(IntervalText(Timer1->Interval()));
        Form4->CheckBox1->setChecked(meni1->isChecked());
        Form4->FormActivate();
        ShowModal(*Form4);
        // However the dialog closed, its interval applies.
        if (const std::optional<int> ms = IntervalOf(Form4->Edit1->text())) {
            Timer1->SetInterval(*ms);
            return;
        }
        boxes_->Show(this, kBadInterval, kApplicationTitle, MsgButtons::OK, MsgIcon::None);
    }
}

void MainWindow::EnterStartFolder() {
    if (!UseStartFolder || !Form4->CheckBox2->isChecked()) return;
    const QString folder = Form4->Edit2->text();
    try {
        DirectoryListBox1->SetDirectory(folder);
    } catch (const std::exception&) {
        boxes_->Show(this, Messages.value("32") + ' ' + folder + ' ' + Messages.value("33"),
                     kApplicationTitle, MsgButtons::OK, MsgIcon::None);
        Form4->CheckBox2->setChecked(false);
        SaveStringToRegistry(kRegistryKey, QStringLiteral("shrani dir"), QStringLiteral("ne"));
    }
}

void MainWindow::ApplyTimerIntervalFromEdit1() {
    const QString text = Form4->Edit1->text();
    const std::optional<int> ms = IntervalOf(text);
    if (!ms) throw ConversionError("'" + text.toStdString() + "' is not a valid integer value");
    Timer1->SetInterval(*ms);
}

void MainWindow::meni2Click() {
    meni2->setChecked(!meni2->isChecked());
    Timer1->SetEnabled(meni2->isChecked());
}

void MainWindow::Timer1Timer() {
    // A step whose file failed holds its message box open; ticks meanwhile are dropped, so
    // a run of bad files never stacks one box per tick.
    if (stepping_) return;
    const std::optional<int> next = slideshow::NextIndex(
        Form4->RadioGroup1->ItemIndex(), FileListBox1->ItemIndex(), FileListBox1->Count(),
        slideshow::SeedOf(UtcTimeOfDay()));
    if (!next) return;
    FileListBox1->SetItemIndex(*next);
    stepping_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{stepping_};
    FileListBox1Click();
}

} // namespace orbelin
