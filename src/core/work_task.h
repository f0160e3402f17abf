#pragma once
// A piece of work on the pool whose results the main thread takes, unless it is abandoned
// first: how a graphic decodes off the main thread. Abandoning never waits: work not yet
// begun never begins, work running sees cancelled() and may stop early, and nothing it sends
// afterwards reaches its owner.

#include "core/main_thread.h"
#include "core/work_pool.h"

#include <atomic>
#include <functional>
#include <memory>

namespace orbelin::workpool {

class Task {
public:
    // What the work holds of its task: whether it is still wanted, and a way to send word
    // to the main thread that is dropped once it is not.
    class Channel {
    public:
        bool cancelled() const { return cancelled_->load(std::memory_order_relaxed); }
        // The flag itself, for a library callback that polls it.
        const std::atomic<bool>& cancelFlag() const { return *cancelled_; }
        // Runs fn on the main thread, unless the task has been abandoned by then.
        void post(std::function<void()> fn) const {
            mainthread::Post([cancelled = cancelled_, fn = std::move(fn)] {
                if (!cancelled->load(std::memory_order_relaxed)) fn();
            });
        }

    private:
        friend class Task;
        explicit Channel(std::shared_ptr<std::atomic<bool>> cancelled)
            : cancelled_(std::move(cancelled)) {}
        std::shared_ptr<std::atomic<bool>> cancelled_;
    };

    Task() = default;
    ~Task() { abandon(); }
    // Where it lives is where its results are delivered: it never moves.
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Started and neither delivered nor abandoned.
    bool running() const { return cancelled_ != nullptr; }
    void abandon() {
        if (cancelled_) cancelled_->store(true, std::memory_order_relaxed);
        cancelled_.reset();
    }

    // Runs work(channel) on the pool and hands what it returns to done on the main thread,
    // after everything the work posted. The task is no longer running when done is called,
    // so done may start another. work must not throw.
    template <typename Work, typename Done>
    void start(Work work, Done done, Priority priority = Priority::Decode) {
        abandon();
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        cancelled_ = cancelled;
        Run(
            [channel = Channel(cancelled), work = std::move(work), done = std::move(done),
             this]() mutable {
                if (channel.cancelled()) return;
                auto result = std::make_shared<decltype(work(channel))>(work(channel));
                // Posted on the main thread's queue after the work's own posts; abandoned
                // there, so this is seen before the owner goes.
                channel.post([result, done, this]() mutable {
                    cancelled_.reset();
                    done(std::move(*result));
                });
            },
            priority);
    }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

} // namespace orbelin::workpool
