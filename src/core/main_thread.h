#pragma once
// The main-thread request queue: worker threads hand work to the user-interface thread.
// Requests run in the order they were handed in, from the event loop and from WaitUntil.

#include <functional>

namespace orbelin::mainthread {

// True on the thread that runs the application's event loop (the thread that created the
// application object); true on any thread while no application object exists.
bool IsMainThread();

// Queues fn to run on the main thread and returns at once.
void Post(std::function<void()> fn);

// Runs fn on the main thread and waits until it has run; on the main thread it runs at once.
// An exception fn throws is thrown again in the caller.
void Send(const std::function<void()>& fn);

// Main thread: runs every request waiting now. Returns whether any ran. Elsewhere it runs
// nothing and returns false.
bool Drain();

// Main thread: runs requests as they come until done() holds. Whoever makes done() true from
// another thread calls Wake() afterwards. On another thread it waits without running any.
void WaitUntil(const std::function<bool()>& done);

// Wakes a WaitUntil so that it looks at its condition again.
void Wake();

} // namespace orbelin::mainthread
