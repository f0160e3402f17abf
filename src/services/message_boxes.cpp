#include "services/message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace orbelin {
namespace {

// QMessageBox sizes itself for its text alone: a short question under a longer title comes out
// narrower than its title bar needs, and the window manager cuts the title. This box widens
// itself to its title.
class TitledMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* e) override {
        const bool result = QMessageBox::event(e);
        switch (e->type()) {
        case QEvent::Show:          // QMessageBox fixes its size as it shows,
        case QEvent::LayoutRequest: // and again when its contents change
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::WindowTitleChange:
            if (isVisible()) widenForTitle();
            break;
        default:
            break;
        }
        return result;
    }

private:
    // An estimate, as the window manager's font and buttons are not ours to know: the title
    // in the title-bar font, bold as bars commonly draw it, beside the window's icon, three
    // buttons and the bar's padding, about five times the bar's height in all.
    int widthForTitle() const {
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        const QFontMetrics metrics(font);
        const int bar = std::max(20, metrics.height() + 8);
        return metrics.horizontalAdvance(windowTitle()) + 5 * bar;
    }

    void widenForTitle() {
        int wanted = widthForTitle();
        if (const QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width());
        if (wanted <= width()) return;
        QLayout* grid = layout();
        const int h =
            grid && grid->hasHeightForWidth() ? grid->totalHeightForWidth(wanted) : height();
        setFixedSize(wanted, std::max(h, 1));
        // As QMessageBox does after sizing itself: the request this posts would only size it
        // back, and this again, without end.
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }
};

} // namespace

int MessageBoxes::showModal(QDialog& dialog) {
    return dialog.exec();
}

std::unique_ptr<QMessageBox> QtMessageBoxes::makeBox(QWidget* owner, const QString& text,
                                                     const QString& caption, MsgButtons buttons,
                                                     MsgIcon icon) {
    std::unique_ptr<QMessageBox> box = std::make_unique<TitledMessageBox>(owner);
    box->setWindowTitle(caption);
    box->setText(text);
    switch (icon) {
    case MsgIcon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == MsgButtons::OKCancel) {
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    return box;
}

MsgResult QtMessageBoxes::show(QWidget* owner, const QString& text, const QString& caption,
                               MsgButtons buttons, MsgIcon icon) {
    const std::unique_ptr<QMessageBox> box = makeBox(owner, text, caption, buttons, icon);
    return box->exec() == QMessageBox::Ok ? MsgResult::OK : MsgResult::Cancel;
}

} // namespace orbelin
