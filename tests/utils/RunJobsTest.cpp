// The job runner under the unpacking, decoding, deflating and importing loops: every job runs
// once, results come in order, and whatever a job or a delivery throws reaches the caller only
// after every thread has ended, also when no thread can be made.
#include "utils/RunJobs.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ks::utils::Job;
using ks::utils::runJobs;

namespace {

TEST(RunJobs, everyJobRunsOnceOnAtMostTheThreadsAskedAndResultsComeInOrder)
{
    struct Case {
        std::size_t count;
        std::size_t workers;
        bool deliver;
    };
    for (const Case c : {Case{0, 4, true}, Case{1, 4, true}, Case{50, 1, true}, Case{50, 4, false}, Case{200, 8, true},
                         Case{3, 8, false}}) {
        SCOPED_TRACE(std::to_string(c.count) + " jobs, " + std::to_string(c.workers) + " threads");
        std::vector<std::atomic<int>> runs(c.count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::set<std::size_t> workers;
        std::vector<std::size_t> delivered;
        std::atomic<std::size_t> maxAhead{0};
        auto work = [&](const Job& job) {
            ++runs[job.index];
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            workers.insert(job.worker);
            // Done and not delivered: never more than one per thread.
            maxAhead = std::max<std::size_t>(maxAhead, job.index + 1 - delivered.size());
        };
        auto deliver = [&](std::size_t i) {
            std::lock_guard lock(mutex);
            delivered.push_back(i);
            return true;
        };
        runJobs(c.count, c.workers, work, c.deliver ? std::function<bool(std::size_t)>(deliver) : nullptr);
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(runs[i], 1) << i;
        EXPECT_LE(threads.size(), std::max<std::size_t>(1, std::min(c.count, c.workers)));
        for (std::size_t w : workers)
            EXPECT_LT(w, c.workers);
        if (c.deliver) {
            std::vector<std::size_t> inOrder(c.count);
            for (std::size_t i = 0; i < c.count; ++i)
                inOrder[i] = i;
            EXPECT_EQ(delivered, inOrder);
            EXPECT_LE(maxAhead, c.workers);
        }
    }
}

// The throw may come from the calling thread's own share, from a helper thread's, or from a
// delivery; a job waiting for others gives up through its stop token. Nothing runs once the
// caller has the error.
TEST(RunJobs, theFirstThrowReachesTheCallerOnceEveryThreadHasEnded)
{
    enum class From { CallingThread, Helper, Delivery };
    for (const From from : {From::CallingThread, From::Helper, From::Delivery}) {
        SCOPED_TRACE(static_cast<int>(from));
        std::atomic<int> running{0};
        std::atomic<int> started{0};
        std::atomic<bool> thrown{false};
        std::mutex mutex;
        std::condition_variable_any released;
        auto work = [&](const Job& job) {
            ++running;
            ++started;
            const bool mine = from == From::CallingThread ? job.worker == 0 : from == From::Helper && job.worker != 0;
            if (mine && !thrown.exchange(true)) {
                --running;
                throw std::runtime_error("job " + std::to_string(job.index) + " failed");
            }
            // The others wait for a release that never comes: only the stop ends their wait.
            std::unique_lock lock(mutex);
            released.wait(lock, job.stop, [] { return false; });
            --running;
        };
        auto deliver = [&](std::size_t i) -> bool {
            if (from == From::Delivery && i == 0)
                throw std::runtime_error("delivery failed");
            return true;
        };
        std::string what;
        try {
            if (from == From::Delivery) {
                // The first job ends at once and is delivered; the delivery throws.
                runJobs(
                    10, 4,
                    [&](const Job& job) {
                        if (job.index == 0)
                            return;
                        work(job);
                    },
                    deliver);
            } else {
                runJobs(10, 4, work);
            }
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        EXPECT_EQ(running, 0);
        if (from == From::Delivery) {
            EXPECT_EQ(what, "delivery failed");
        } else {
            EXPECT_TRUE(what.starts_with("job ") && what.ends_with(" failed")) << what;
            // Only the jobs the threads had in hand ran.
            EXPECT_LE(started, 4);
        }
    }
}

TEST(RunJobs, aDeliveryThatSaysNoMoreEndsTheRunWithoutAnError)
{
    std::atomic<int> started{0};
    std::vector<std::size_t> delivered;
    runJobs(
        100, 3, [&](const Job&) { ++started; },
        [&](std::size_t i) {
            delivered.push_back(i);
            return i < 4;
        });
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // Never more than three done ahead of the deliveries.
    EXPECT_LE(started, 5 + 3);
}

// Threads that cannot be made (here: every new thread asks for more stack than there is address
// space) leave their jobs to the calling thread.
TEST(RunJobs, withoutThreadsTheCallingThreadRunsEveryJob)
{
    pthread_attr_t old;
    ASSERT_EQ(pthread_getattr_default_np(&old), 0);
    pthread_attr_t huge;
    ASSERT_EQ(pthread_getattr_default_np(&huge), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t(1) << 47), 0);
    ks::test::LogCapture log;
    std::vector<std::thread::id> ids(20);
    std::vector<std::size_t> delivered;
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    runJobs(
        20, 4, [&](const Job& job) { ids[job.index] = std::this_thread::get_id(); },
        [&](std::size_t i) {
            delivered.push_back(i);
            return true;
        });
    pthread_setattr_default_np(&old);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&old);
    for (const auto& id : ids)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(delivered.size(), 20u);
    EXPECT_TRUE(log.contains("Running on 1 of 4 threads")) << log.text();
}

} // namespace
