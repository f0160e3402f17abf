/*
 * Steps through a list on a timer: each timeout asks where the list stands, works out the next
 * index with the pure functions at the top, and emits it for the owner to select. on_ is the
 * lasting state and ticking_ the one that pausing suspends; a change to ticking_ or the interval
 * goes through restartTimer. Until setListPosition has supplied a source, ticks do nothing.
 */
#include "slideshow/slideshow.h"

#include "core/convert.h"

#include <QDateTime>
#include <QTimer>

namespace orbelin {
namespace slideshow {

std::uint32_t seedOf(const QTime& t) {
    return static_cast<std::uint32_t>(((t.hour() * 60 + t.minute()) * 60 + t.second()) * 1000 +
                                      t.msec());
}

int randomIndex(std::uint32_t seed, int count) {
    // The high half of the product scales s into 0 to count - 1, so count must be positive;
    // nextIndex checks that first. Seed 0 gives s = 1 and so index 0.
    const std::uint32_t s = seed * 134775813u + 1u; // wraps modulo 2^32
    return static_cast<int>((std::uint64_t(s) * std::uint64_t(count)) >> 32);
}

std::optional<int> nextIndex(int direction, int index, int count, std::uint32_t seed) {
    if (count <= 0) return std::nullopt;
    switch (direction) {
    case Forward:
        // With 5 entries, 2 gives 3, 4 wraps to 0 and -1 gives 0 through the addition; a stale
        // index outside the list also restarts at 0.
        return index >= count - 1 || index < -1 ? 0 : index + 1;
    case Backward:
        return index <= 0 || index >= count ? count - 1 : index - 1;
    case Random:
        return randomIndex(seed, count);
    default:
        return std::nullopt;
    }
}

QString secondsText(int milliseconds) {
    // 'g' drops trailing zeros: 3000 gives "3" and 1500 gives "1.5".
    return QString::number(milliseconds * 0.001, 'g', 15);
}

std::optional<int> millisecondsOf(const QString& seconds) {
    const std::optional<int> n = TryStrToInt(seconds);
    // Seconds times 1000 must fit the timer's 32-bit milliseconds: a negative interval or
    // one above 2147483 seconds would wrap, so it is refused like letters are.
    if (!n || *n < 0 || *n > 2147483) return std::nullopt;
    return *n * 1000;
}

} // namespace slideshow

Slideshow::Slideshow(QObject* parent)
    : QObject(parent), timer_(new QTimer(this)),
      clock_([] { return QDateTime::currentDateTimeUtc().time(); }) {
    connect(timer_, &QTimer::timeout, this, &Slideshow::step);
}

void Slideshow::setClock(Clock clock) {
    clock_ = std::move(clock);
}

void Slideshow::setListPosition(std::function<ListPosition()> position) {
    position_ = std::move(position);
}

void Slideshow::setOn(bool on) {
    ticking_ = on;
    restartTimer();
    // The timer is restarted before this test, so setOn(true) on a paused slideshow sets it
    // ticking again without a second signal.
    if (on_ == on) return;
    on_ = on;
    Q_EMIT onChanged(on);
}

void Slideshow::pause() {
    ticking_ = false;
    restartTimer();
}

void Slideshow::resume() {
    if (!on_) return;
    ticking_ = true;
    restartTimer();
}

void Slideshow::setInterval(int milliseconds) {
    interval_ = milliseconds;
    restartTimer();
}

void Slideshow::restartTimer() {
    // Starting a running timer begins its wait anew, so a new interval counts in full from now.
    if (ticking_ && interval_ > 0)
        timer_->start(interval_);
    else
        timer_->stop();
}

void Slideshow::step() {
    if (stepping_ || !position_) return;
    const ListPosition at = position_();
    const std::optional<int> next =
        slideshow::nextIndex(direction_, at.index, at.count, slideshow::seedOf(clock_()));
    if (!next) return;
    // A slot may run its own event loop, in which the timer can fire again; the flag makes that
    // nested step return early.
    stepping_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{stepping_};
    Q_EMIT entryChosen(*next);
}

} // namespace orbelin
