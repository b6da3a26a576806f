/*
 * Stops, joins and counts worker threads. A worker sits in workers_ until it is joined after
 * ending or moved to leaving_ by a stopping call; both lists and closed_ are guarded by mutex_.
 * Waiting happens with the mutex released.
 */
#include "utils/WorkerSet.h"

#include "fw/Log.h"

#include <algorithm>
#include <condition_variable>
#include <exception>

namespace ks::utils {

bool sleepUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds ms)
{
    if (ms.count() > 0) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nothing notifies this local condition variable, and the predicate stays false, so only a
        // stop request or the timeout ends the wait.
        wake.wait_for(lock, stop, ms, [] { return false; });
    }
    return !stop.stop_requested();
}

WorkerSet::~WorkerSet()
{
    close();
}

void WorkerSet::runCaught(const std::function<void()>& body) noexcept
{
    // Owners catch what their steps throw; this keeps anything left from ending the process.
    try {
        body();
    } catch (const std::exception& e) {
        KS_LOG_E("A worker ended by an exception, what: " << e.what());
    } catch (...) {
        KS_LOG_E("A worker ended by an exception");
    }
}

// The caller holds mutex_. The join is short because setting `ended` is the last thing a worker's
// function does.
void WorkerSet::joinEndedLocked()
{
    std::erase_if(workers_, [](Worker& worker) {
        if (!*worker.ended)
            return false;
        worker.thread.join();
        return true;
    });
}

void WorkerSet::stopAll()
{
    stopWorkers(false);
}

void WorkerSet::close()
{
    stopWorkers(true);
}

void WorkerSet::stopWorkers(bool closing)
{
    std::list<Worker> stopping;
    {
        std::lock_guard lock(mutex_);
        if (closing)
            closed_ = true;
        // Taking the list under the lock gives each thread to exactly one call to join.
        stopping.swap(workers_);
        for (const auto& worker : stopping)
            leaving_.push_back({worker.thread.get_id(), worker.ended});
    }
    // All are asked before the first join, so they wind down in parallel.
    for (auto& worker : stopping)
        worker.thread.request_stop();
    // Joined outside the lock: a worker may still ask the set for its counts on its way out.
    for (auto& worker : stopping) {
        if (worker.thread.get_id() == std::this_thread::get_id())
            worker.thread.detach();
        else
            worker.thread.join();
    }
    std::unique_lock lock(mutex_);
    for (const auto& worker : stopping)
        std::erase_if(leaving_, [&worker](const Leaving& l) { return l.ended == worker.ended; });
    // Workers another call is stopping count too; the calling thread never waits for itself.
    const auto self = std::this_thread::get_id();
    while (!std::all_of(leaving_.begin(), leaving_.end(), [self](const Leaving& l) { return l.id == self || *l.ended; })) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

bool WorkerSet::isClosed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

size_t WorkerSet::count() const
{
    std::lock_guard lock(mutex_);
    return workers_.size();
}

size_t WorkerSet::runningCount() const
{
    std::lock_guard lock(mutex_);
    // Moving between the lists happens under one lock, so no worker is counted twice.
    size_t n = static_cast<size_t>(std::count_if(leaving_.begin(), leaving_.end(), [](const Leaving& l) { return !*l.ended; }));
    for (const auto& worker : workers_)
        n += *worker.ended ? 0 : 1;
    return n;
}

} // namespace ks::utils
