#pragma once
// A piece of work on the pool whose result the main thread takes, unless it is abandoned
// first: how a graphic decodes off the main thread. Abandoning never waits: work not yet
// begun never begins, work running sees its cancel flag and may stop early, and whatever it
// makes is dropped.

#include "core/main_thread.h"
#include "core/work_pool.h"

#include <atomic>
#include <memory>

namespace orbelin::workpool {

class Task {
public:
    Task() = default;
    ~Task() { abandon(); }
    // Where it lives is where its result is delivered: it never moves.
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Started and neither delivered nor abandoned.
    bool running() const { return cancelled_ != nullptr; }
    void abandon() {
        if (cancelled_) cancelled_->store(true, std::memory_order_relaxed);
        cancelled_.reset();
    }

    // Runs work(cancelled) on the pool and hands its result to done on the main thread.
    // The task is no longer running when done is called, so done may start another. work
    // must not throw; it may return early once cancelled holds.
    template <typename Work, typename Done>
    void start(Work work, Done done, Priority priority = Priority::Decode) {
        abandon();
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        cancelled_ = cancelled;
        Run(
            [cancelled, work = std::move(work), done = std::move(done), this]() mutable {
                if (cancelled->load(std::memory_order_relaxed)) return;
                auto result = std::make_shared<decltype(work(*cancelled))>(work(*cancelled));
                mainthread::Post([cancelled, result, done, this]() mutable {
                    // Abandoned on the main thread, so this is seen before the owner goes.
                    if (cancelled->load(std::memory_order_relaxed)) return;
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
