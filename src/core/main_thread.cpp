#include "core/main_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace orbelin::mainthread {
namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> requests;
    quint64 wakes = 0; // grows on every request and every Wake
    bool drainScheduled = false;
};

Queue& queue() {
    static Queue q;
    return q;
}

// Asks the event loop to drain once; a flag keeps one wake-up in flight at a time.
void scheduleDrain(Queue& q) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || q.drainScheduled) return;
    q.drainScheduled = true;
    QMetaObject::invokeMethod(
        app, [] { Drain(); }, Qt::QueuedConnection);
}

void enqueue(std::function<void()> fn) {
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        q.requests.push_back(std::move(fn));
        ++q.wakes;
        scheduleDrain(q);
    }
    q.changed.notify_all();
}

} // namespace

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Post(std::function<void()> fn) {
    enqueue(std::move(fn));
}

void Send(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<Done>();
    enqueue([state, &fn] {
        std::exception_ptr error;
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->error = std::move(error);
        }
        state->cv.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->done; });
    if (std::exception_ptr error = std::move(state->error)) {
        lock.unlock();
        std::rethrow_exception(error);
    }
}

bool Drain() {
    // A worker that waits (a GIF read ahead stopping its painters) must not run the main
    // thread's requests on its own thread.
    if (!IsMainThread()) return false;
    Queue& q = queue();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(q.mutex);
        q.drainScheduled = false;
        batch.swap(q.requests);
    }
    for (auto& fn : batch) {
        // A posted request has nobody to hand its failure to; it must not unwind the event loop.
        try {
            fn();
        } catch (const std::exception& e) {
            qWarning("main-thread request failed: %s", e.what());
        } catch (...) {
            qWarning("main-thread request failed");
        }
    }
    return !batch.empty();
}

void WaitUntil(const std::function<bool()>& done) {
    Queue& q = queue();
    for (;;) {
        quint64 seen;
        {
            std::lock_guard lock(q.mutex);
            seen = q.wakes;
        }
        Drain();
        if (done()) return;
        std::unique_lock lock(q.mutex);
        q.changed.wait(lock, [&] { return q.wakes != seen; });
    }
}

void Wake() {
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        ++q.wakes;
    }
    q.changed.notify_all();
}

} // namespace orbelin::mainthread
