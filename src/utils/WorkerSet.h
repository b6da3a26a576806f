#pragma once
// The worker threads of one owner (a device, the device list, the show generators). Each worker
// runs with its own stop token: a stop request reaches it at its next step or wait, and the owner
// returns from stopAll or close only once every worker has ended. A worker that has ended is
// joined by the next start, so the set stays short.
//
// Threads: any thread may start workers and ask for counts. stopAll and close may be called from
// any thread, also from a worker of the set, which is then let go instead of waited for (a thread
// never waits for itself).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace ks::utils {

// Waits `ms` unless a stop is requested first; false when stopped (at once when it already was).
// A token without a stop source waits the whole time.
bool sleepUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds ms);

class WorkerSet {
public:
    WorkerSet() = default;
    // Closes the set: stops and joins every worker.
    ~WorkerSet();
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;

    // Starts a worker running body(stop_token); false, and `body` is left untouched, once the set
    // is closed. Something the body throws is logged and ends that worker only. The worker counts
    // as ended once the body has returned and what it captured is gone.
    template <typename Body>
    bool start(Body&& body)
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        joinEndedLocked();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::jthread thread([body = std::forward<Body>(body), ended](std::stop_token stop) mutable {
            {
                // What the body holds goes before the worker counts as ended.
                auto owned = std::move(body);
                runCaught([&owned, &stop] { owned(stop); });
            }
            *ended = true;
        });
        workers_.push_back({std::move(thread), std::move(ended)});
        return true;
    }

    // Asks every worker to stop and returns once they have ended, also those another call is
    // stopping at the same time. Later starts run as usual.
    void stopAll();
    // The same, and no worker starts afterwards.
    void close();
    bool isClosed() const;
    // Workers started and not yet joined (one that ended counts until the next start).
    size_t count() const;
    // Workers whose body has not returned yet, those being stopped included.
    size_t runningCount() const;

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    static void runCaught(const std::function<void()>& body) noexcept;
    void stopWorkers(bool closing);
    void joinEndedLocked();

    mutable std::mutex mutex_;
    std::list<Worker> workers_;
    struct Leaving {
        std::thread::id id;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    // The workers a stopAll or close is waiting for.
    std::vector<Leaving> leaving_;
    bool closed_ = false;
};

} // namespace ks::utils
