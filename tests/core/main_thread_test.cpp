// The main-thread request queue: order, waiting sends, failures carried back, WaitUntil.
#include "core/main_thread.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace orbelin {
namespace {

// Tests the main-thread request queue from both sides: workers post or send requests, and the main
// thread runs them through its event loop, a direct Drain or WaitUntil. The fixture makes sure an
// application object exists before a test body starts. Results are read after a join, an atomic
// flag or a waited-for Send, so plain locals can be captured by reference.
class MainThread : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue's main thread is the one that made the application object.
        if (QCoreApplication::instance()) return;
        // QCoreApplication keeps references to argc and argv, so they must outlive this call;
        // hence static.
        static int argc = 1;
        static char name[] = "core_main_thread_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives to the end of the process
    }
};

TEST_F(MainThread, PostedRequestsRunInOrderFromTheEventLoop) {
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            mainthread::Post([&order, i] { order.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "a post must not run before the main thread drains";
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 5; }, 10000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A worker that waits for something (a GIF loaded ahead stopping its painters) waits; the
// main thread's requests stay for the main thread.
TEST_F(MainThread, AWorkerThatWaitsRunsNoRequests) {
    QThread* ranOn = nullptr;
    mainthread::Post([&] { ranOn = QThread::currentThread(); });
    std::atomic<bool> go{false};
    std::thread worker([&] {
        EXPECT_FALSE(mainthread::Drain());
        std::thread waker([&] {
            go = true;
            mainthread::Wake();
        });
        mainthread::WaitUntil([&] { return go.load(); });
        waker.join();
    });
    // Joining blocks the main thread without running its event loop, so a value in ranOn at this
    // point could only have come from the worker side.
    worker.join();
    EXPECT_EQ(ranOn, nullptr) << "a request ran on a worker";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranOn != nullptr; }, 10000));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST_F(MainThread, SendRunsOnTheMainThreadAndWaits) {
    QThread* ranOn = nullptr;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        EXPECT_FALSE(mainthread::IsMainThread());
        mainthread::Send([&] { ranOn = QThread::currentThread(); });
        EXPECT_EQ(ranOn, QCoreApplication::instance()->thread()) << "Send returned before running";
        returned = true;
        mainthread::Wake();
    });
    // A plain join here would deadlock: the worker's Send waits for this thread to run the
    // request, and WaitUntil runs it while waiting.
    mainthread::WaitUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_TRUE(mainthread::IsMainThread());
}

TEST_F(MainThread, SendCarriesAFailureBackAndRunsAtOnceOnTheMainThread) {
    std::string caught;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            mainthread::Send([] { throw std::runtime_error("scripted"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
        mainthread::Wake();
    });
    mainthread::WaitUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(caught, "scripted");

    bool ran = false;
    // Nothing drains the queue between this call and the check, so the request has to run inside
    // Send itself.
    mainthread::Send([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(MainThread, FailingPostDoesNotStopTheQueue) {
    bool after = false;
    mainthread::Post([] { throw std::runtime_error("scripted"); });
    mainthread::Post([&] { after = true; });
    // Runs both requests without the event loop; the first one's exception must neither leave
    // Drain nor keep the second from running.
    mainthread::Drain();
    EXPECT_TRUE(after);
}

} // namespace
} // namespace orbelin
