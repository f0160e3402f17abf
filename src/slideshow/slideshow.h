#pragma once
// The slideshow: its timer, its direction and the rule that picks the next entry. It knows
// nothing of widgets: it asks where the list stands and says which entry to select.

#include <QObject>
#include <QString>
#include <QTime>

#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

namespace orbelin {
namespace slideshow {

enum Direction : int { Forward = 0, Backward = 1, Random = 2 };

// Milliseconds since midnight of the given UTC time of day: the random generator's seed.
std::uint32_t seedOf(const QTime& utcTimeOfDay);

// One draw of a linear congruential generator: s becomes s x 134775813 + 1 (mod 2^32), and
// the result is floor(s x count / 2^32). The same seed walks the same order, so a random
// slideshow started at the same time of day repeats itself, as its users have always seen.
int randomIndex(std::uint32_t seed, int count);

// The index to select at a tick, or nothing when the tick does nothing (an empty list, or a
// direction outside 0 to 2). Backward from no selection goes to the last entry, as forward
// from no selection goes to the first.
std::optional<int> nextIndex(int direction, int index, int count, std::uint32_t seed);

// The interval field's text for a timer interval: seconds, up to 15 significant digits.
QString secondsText(int milliseconds);
// The timer interval of the field's text: nothing when the text is no whole number of seconds
// (core/convert.h reads it), is negative, or the milliseconds would not fit the timer.
std::optional<int> millisecondsOf(const QString& seconds);

} // namespace slideshow

class Slideshow : public QObject {
    Q_OBJECT
public:
    // The UTC time of day that seeds the random direction; tests hand in their own.
    using Clock = std::function<QTime()>;
    // Where the list stands at a tick: the selected index (-1 for none) and the entries.
    struct ListPosition {
        int index = -1;
        int count = 0;
    };

    explicit Slideshow(QObject* parent = nullptr);

    void setClock(Clock clock);
    void setListPosition(std::function<ListPosition()> position);

    // On is the menu's mark; the timer runs while the slideshow is on and not paused.
    bool isOn() const { return on_; }
    void setOn(bool on);
    void toggle() { setOn(!on_); }
    bool isTicking() const { return ticking_; }
    // The settings dialog pauses the timer; the mark stays.
    void pause();
    // The timer runs again when the slideshow is on.
    void resume();

    // Milliseconds between steps; 0 never steps (rather than a tight loop of steps).
    int interval() const { return interval_; }
    void setInterval(int milliseconds);

    // A slideshow::Direction, or -1 (none chosen): a tick then does nothing.
    int direction() const { return direction_; }
    void setDirection(int direction) { direction_ = direction; }

    // One tick: picks the next entry and announces it. A tick that comes while the last
    // entry is still opening (its failure message still open) is dropped, so a run of bad
    // files never stacks one message per tick.
    void step();

Q_SIGNALS:
    void onChanged(bool on);
    void entryChosen(int index);

private:
    void restartTimer();

    QTimer* timer_;
    Clock clock_;
    std::function<ListPosition()> position_;
    bool on_ = false;
    bool ticking_ = false;
    bool stepping_ = false;
    int interval_ = 3000;
    int direction_ = slideshow::Forward;
};

} // namespace orbelin
