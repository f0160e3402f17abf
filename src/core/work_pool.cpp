#include "core/work_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace orbelin::workpool {
namespace {

// Decodes abandoned while they run may hold this many threads beside the wanted ones.
constexpr int kAbandonedAllowance = 2;

QThreadPool& pool() {
    static QThreadPool* instance = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()) + kAbandonedAllowance);
        return p;
    }();
    return *instance;
}

} // namespace

void Run(std::function<void()> work, Priority priority) {
    pool().start(std::move(work), int(priority));
}

int MaxThreads() {
    return pool().maxThreadCount();
}

void WaitForDone() {
    pool().waitForDone();
}

} // namespace orbelin::workpool
