#pragma once
// The one pool of worker threads that decodes pictures off the main thread: a QThreadPool of
// its own, so a library's decode never competes with Qt's other users of the global pool.
// Results come back through the main-thread queue (core/main_thread.h). The pool has two
// threads more than the machine has cores: a decode nobody wants any more (another picture
// was opened) runs out beside the wanted ones, and a decode still queued when it is abandoned
// never starts.

#include <functional>

namespace orbelin::workpool {

// Queued work starts in this order; equal ones in the order they came.
enum class Priority { ReadAhead = 0, Decode = 1 };

// Queues work and returns at once.
void Run(std::function<void()> work, Priority priority = Priority::Decode);

// Threads the pool runs at most.
int MaxThreads();

// Waits until every queued and running job has ended: the end of the program, tests.
void WaitForDone();

} // namespace orbelin::workpool
