#include "core/AppClock.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace ks {
namespace {

struct AppClock {
    std::mutex mutex;
    std::shared_ptr<const std::function<double()>> clock;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Never destroyed: a device worker may read the time while the statics of an exit go.
AppClock& appClock()
{
    static AppClock* clock = new AppClock;
    return *clock;
}

} // namespace

double appElapsedSeconds()
{
    AppClock& c = appClock();
    std::shared_ptr<const std::function<double()>> clock;
    {
        std::lock_guard lock(c.mutex);
        clock = c.clock;
    }
    // Called outside the lock: a test clock may take its own.
    if (clock)
        return (*clock)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
}

void setAppClock(std::function<double()> clock)
{
    AppClock& c = appClock();
    auto installed = clock ? std::make_shared<const std::function<double()>>(std::move(clock)) : nullptr;
    std::lock_guard lock(c.mutex);
    c.clock = std::move(installed);
}

} // namespace ks
