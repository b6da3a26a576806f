/*
 * Threads share one JobRun: each takes the next index under the mutex, works unlocked, then marks
 * the job done and delivers what is ready unless another thread is already delivering. The
 * condition variable holds back threads too far ahead of the deliveries, and the stop source wakes
 * them when the run ends early. The caller runs the same loop and then joins the helpers, so the
 * state on its stack outlives their use of it.
 */
#include "utils/RunJobs.h"

#include "fw/Log.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ks::utils {
namespace {

struct JobRun {
    std::mutex mutex;
    // The plain condition variable has no wait that takes a stop token.
    std::condition_variable_any changed;
    std::stop_source stop;
    std::size_t next = 0;      // the next job to hand out
    std::size_t delivered = 0; // jobs delivered, in order
    std::vector<char> done;    // with deliveries: the job's work has ended
    bool delivering = false;
    std::exception_ptr error;

    // Locks the mutex itself, so the caller must not hold it. Later errors are dropped.
    void fail(std::exception_ptr e)
    {
        {
            std::lock_guard lock(mutex);
            if (!error)
                error = std::move(e);
        }
        stop.request_stop();
    }
};

} // namespace

std::size_t jobWorkers()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

void runJobs(std::size_t count, std::size_t workers, const std::function<void(const Job&)>& work,
             const std::function<bool(std::size_t)>& deliver)
{
    if (count == 0)
        return;
    workers = std::clamp<std::size_t>(workers, 1, count);
    JobRun run;
    if (deliver)
        run.done.assign(count, 0);

    // Delivers what is ready, in order; the caller holds the lock.
    auto deliverReady = [&](std::unique_lock<std::mutex>& lock) {
        if (run.delivering)
            return; // the thread delivering takes it
        run.delivering = true;
        // If job 1 ends before job 0, nothing is delivered yet; the thread that ends job 0 then
        // delivers both.
        while (!run.stop.stop_requested() && run.delivered < count && run.done[run.delivered]) {
            const std::size_t index = run.delivered;
            // Unlocked so that others can go on taking and finishing jobs during a slow delivery;
            // `delivering` keeps them from starting a second one.
            lock.unlock();
            bool more = false;
            std::exception_ptr thrown;
            try {
                more = deliver(index);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            ++run.delivered;
            run.changed.notify_all();
            if (thrown || !more) {
                lock.unlock();
                if (thrown)
                    run.fail(thrown);
                else
                    run.stop.request_stop();
                lock.lock();
            }
        }
        run.delivering = false;
    };

    auto loop = [&](std::size_t worker) {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(run.mutex);
                run.changed.wait(lock, run.stop.get_token(), [&] {
                    // With 4 workers and 2 jobs delivered, indices up to 5 may be handed out.
                    return run.next >= count || !deliver || run.next < run.delivered + workers;
                });
                if (run.stop.stop_requested() || run.next >= count)
                    return;
                index = run.next++;
            }
            try {
                work(Job{index, worker, run.stop.get_token()});
            } catch (...) {
                run.fail(std::current_exception());
                return;
            }
            // Without deliveries `done` is empty and must not be indexed.
            if (deliver) {
                std::unique_lock lock(run.mutex);
                run.done[index] = 1;
                deliverReady(lock);
            }
        }
    };

    std::vector<std::thread> helpers;
    for (std::size_t w = 1; w < workers; ++w) {
        try {
            helpers.emplace_back(loop, w);
        } catch (const std::exception& e) {
            KS_LOG_W("Running on " << w << " of " << workers << " threads: " << e.what());
            break;
        }
    }
    loop(0);
    for (auto& helper : helpers)
        helper.join();
    // Every helper is joined by now, so the error is read without the lock.
    if (run.error)
        std::rethrow_exception(run.error);
}

} // namespace ks::utils
