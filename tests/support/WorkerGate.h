#pragma once
// Holds a worker at a hook of the application (a save, a read, an import) until the test lets it
// go: the hook calls `pass`, the test `hold`s before the worker comes, waits until it is `held`
// and `release`s it. Unreleased, a worker goes on after 30 s, so a failed test does not hang.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ks::test {

struct WorkerGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = true;

    void pass()
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
    }
    void hold()
    {
        std::lock_guard lock(mutex);
        entered = false;
        released = false;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    bool held()
    {
        std::lock_guard lock(mutex);
        return entered;
    }
};

} // namespace ks::test
