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
    void SetPanels(const QVector<int>& widths);
    const QVector<int>& PanelWidths() const { return widths_; }
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const { return texts_.value(index); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<int> widths_;
    QStringList texts_;
};

// A timer whose interval of 0 never fires, as the original platform's timer.
class IntervalTimer : public QObject {
    Q_OBJECT
public:
    explicit IntervalTimer(QObject* parent = nullptr);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    // Tests fire ticks by hand.
    void Fire() { Q_EMIT Timer(); }

Q_SIGNALS:
    void Timer();

private:
    void restart();
    QObject* timer_;
    bool enabled_ = false;
    int interval_ = 1000;
};

} // namespace orbelin
