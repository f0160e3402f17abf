#pragma once
// A status bar of fixed-width sunken panels, the last one taking the rest.

#include <QStringList>
#include <QVector>
#include <QWidget>

namespace orbelin {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    void setPanels(const QVector<int>& widths);
    const QVector<int>& panelWidths() const { return widths_; }
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const { return texts_.value(index); }
    // Where a text too wide for its panel loses characters: at its end unless set otherwise.
    void setPanelElideMode(int index, Qt::TextElideMode mode);
    // The panel's text as it is drawn: shortened with an ellipsis to fit its panel.
    QString shownText(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textArea(int index) const;

    QVector<int> widths_;
    QStringList texts_;
    QVector<Qt::TextElideMode> elideModes_;
};

} // namespace orbelin
