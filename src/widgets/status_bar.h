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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<int> widths_;
    QStringList texts_;
};

} // namespace orbelin
