/*
 * Paints a row of sunken panels, each holding one line of text, from three lists indexed by panel:
 * widths, texts and elide modes. setPanels fixes how many panels there are, so it comes before the
 * calls that fill or set up a panel, which ignore an index their list lacks. Each change asks for
 * a repaint, which takes its rectangles from textArea and its strings from shownText.
 */
#include "widgets/status_bar.h"

#include <QPainter>
#include <QStyleOption>

namespace orbelin {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {}

void StatusBar::setPanels(const QVector<int>& widths) {
    widths_ = widths;
    // Texts only grow: with fewer panels the surplus ones are kept, while elide modes are cut to
    // the new count.
    while (texts_.size() < widths.size())
        texts_ << QString();
    elideModes_.resize(widths.size(), Qt::ElideRight);
    update();
}

void StatusBar::setPanelText(int index, const QString& text) {
    if (index < 0 || index >= texts_.size() || texts_[index] == text) return;
    texts_[index] = text;
    update();
}

void StatusBar::setPanelElideMode(int index, Qt::TextElideMode mode) {
    if (index < 0 || index >= elideModes_.size()) return;
    elideModes_[index] = mode;
    update();
}

// The panel's sunken frame; the last panel takes what the others leave.
QRect StatusBar::textArea(int index) const {
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += widths_[i];
    // With widths 50, 60, 0 in a bar 200 wide, panel 2 starts at 110 and takes the remaining 90,
    // whatever its own width says.
    const bool last = index == widths_.size() - 1;
    const int w = last ? width() - x : widths_[index];
    return QRect(x, 1, w - 2, height() - 2);
}

QString StatusBar::shownText(int index) const {
    if (index < 0 || index >= widths_.size()) return {};
    // The same inset of 3 pixels a side as paintEvent draws with, so the shortened text fits its
    // place.
    const QRect area = textArea(index).adjusted(3, 0, -3, 0);
    return fontMetrics().elidedText(texts_.value(index), elideModes_.value(index), area.width());
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int i = 0; i < widths_.size(); ++i) {
        const QRect r = textArea(i);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        // The bar is disabled only so that it takes no input: its texts are read, not greyed.
        p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, shownText(i));
    }
}

} // namespace orbelin
