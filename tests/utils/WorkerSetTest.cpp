// The worker holder of devices and generators: stop requests reach waits at once, stops return
// only after the workers ended, and neither a throwing body nor a worker stopping its own set
// takes the process down.
#include "utils/WorkerSet.h"

#include "support/LogCapture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using ks::utils::WorkerSet;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

TEST(WorkerSet, aStopEndsLongWaitsAtOnceAndReturnsOnlyOnceTheWorkersEnded)
{
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "close" : "stopAll");
        WorkerSet workers;
        std::atomic<int> waiting{0};
        std::atomic<int> ended{0};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(workers.start([&](std::stop_token stop) {
                ++waiting;
                EXPECT_FALSE(ks::utils::sleepUnlessStopped(stop, 60s));
                std::this_thread::sleep_for(20ms);
                ++ended;
            }));
        ASSERT_TRUE(ks::test::waitFor([&] { return waiting == 3; }));
        EXPECT_EQ(workers.runningCount(), 3u);

        const auto start = Clock::now();
        closing ? workers.close() : workers.stopAll();
        EXPECT_LT(Clock::now() - start, 10s);
        EXPECT_EQ(ended, 3);
        EXPECT_EQ(workers.count(), 0u);
        EXPECT_EQ(workers.runningCount(), 0u);

        // After stopAll the set takes new workers, which run as usual; after close it refuses.
        std::atomic<bool> ran{false};
        EXPECT_EQ(workers.start([&](std::stop_token stop) { ran = !stop.stop_requested(); }), !closing);
        EXPECT_EQ(workers.isClosed(), closing);
        if (!closing) {
            EXPECT_TRUE(ks::test::waitFor([&] { return ran.load(); }));
        }
    }
}

TEST(WorkerSet, aWorkerCountsAsEndedOnlyOnceWhatItHeldIsGone)
{
    // A device's port session lives in its worker's body: the port must be free by the time the
    // worker counts as ended.
    WorkerSet workers;
    std::atomic<bool> released{false};
    auto held = std::shared_ptr<int>(new int(0), [&released](int* p) {
        std::this_thread::sleep_for(50ms);
        released = true;
        delete p;
    });
    workers.start([held = std::move(held)](std::stop_token) {});
    ASSERT_TRUE(ks::test::waitFor([&] { return workers.runningCount() == 0; }));
    EXPECT_TRUE(released);
}

TEST(WorkerSet, endedWorkersAreJoinedByTheNextStart)
{
    WorkerSet workers;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(workers.start([](std::stop_token) {}));
        ASSERT_TRUE(ks::test::waitFor([&] { return workers.runningCount() == 0; }));
    }
    EXPECT_EQ(workers.count(), 1u);
}

TEST(WorkerSet, sleepingWithoutAStopSourceTakesTheWholeTime)
{
    const auto start = Clock::now();
    EXPECT_TRUE(ks::utils::sleepUnlessStopped({}, 30ms));
    EXPECT_GE(Clock::now() - start, 30ms);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(ks::utils::sleepUnlessStopped(stopped.get_token(), 60s));
}

TEST(WorkerSet, aThrowingBodyEndsOnlyItsWorker)
{
    ks::test::LogCapture log;
    WorkerSet workers;
    workers.start([](std::stop_token) { throw std::runtime_error("broken step"); });
    workers.start([](std::stop_token) { throw 3; });
    ASSERT_TRUE(ks::test::waitFor([&] { return workers.runningCount() == 0; }));
    workers.stopAll();
    EXPECT_TRUE(log.contains("A worker ended by an exception, what: broken step"));
    EXPECT_EQ(log.count("A worker ended by an exception"), 2);
}

TEST(WorkerSet, aWorkerThatClosesItsOwnSetIsLetGo)
{
    auto workers = std::make_unique<WorkerSet>();
    std::atomic<bool> closed{false};
    std::atomic<bool> done{false};
    workers->start([&](std::stop_token) {
        workers->close();
        closed = true;
    });
    ASSERT_TRUE(ks::test::waitFor([&] { return closed.load(); }));
    EXPECT_FALSE(workers->start([&](std::stop_token) { done = true; }));
    workers.reset();
    EXPECT_FALSE(done);
}

TEST(WorkerSet, twoStopsAtOnceBothWaitForTheWorkers)
{
    WorkerSet workers;
    std::atomic<bool> ended{false};
    std::atomic<bool> inside{false};
    workers.start([&](std::stop_token stop) {
        inside = true;
        ks::utils::sleepUnlessStopped(stop, 60s);
        // Slow to end after the stop: the second caller must wait for it too.
        std::this_thread::sleep_for(200ms);
        ended = true;
    });
    ASSERT_TRUE(ks::test::waitFor([&] { return inside.load(); }));
    std::atomic<bool> firstReturned{false};
    std::thread first([&] {
        workers.stopAll();
        firstReturned = true;
    });
    ASSERT_TRUE(ks::test::waitFor([&] { return workers.count() == 0; }));
    workers.stopAll();
    EXPECT_TRUE(ended);
    first.join();
    EXPECT_TRUE(firstReturned);
}
