#include "widgets/status_bar.h"

#include <QPainter>
#include <QStyleOption>

namespace orbelin {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {}

void StatusBar::setPanels(const QVector<int>& widths) {
    widths_ = widths;
    while (texts_.size() < widths.size())
        texts_ << QString();
    update();
}

void StatusBar::setPanelText(int index, const QString& text) {
    if (index < 0 || index >= texts_.size() || texts_[index] == text) return;
    texts_[index] = text;
    update();
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    int x = 0;
    for (int i = 0; i < widths_.size(); ++i) {
        const bool last = i == widths_.size() - 1;
        const int w = last ? width() - x : widths_[i];
        const QRect r(x, 1, w - 2, height() - 2);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(palette().color(QPalette::WindowText));
        // A text wider than its panel ends in an ellipsis rather than run into the next.
        const QRect textArea = r.adjusted(3, 0, -3, 0);
        p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(texts_.value(i), Qt::ElideRight, textArea.width()));
        x += w;
    }
}

} // namespace orbelin
