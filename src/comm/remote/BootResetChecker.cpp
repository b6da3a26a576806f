/*
 * Latches one awaited restart: start arms it, markRestarted turns armed into ready, and ready then
 * holds until reset or the next start. The two flags are never both set.
 */
#include "comm/remote/BootResetChecker.h"

#include "core/AppClock.h"
#include "fw/Log.h"

namespace ks {

void BootResetChecker::start()
{
    std::lock_guard lock(mutex);
    active = true;
    ready = false;
    startTime = appElapsedSeconds();
}

void BootResetChecker::reset()
{
    std::lock_guard lock(mutex);
    active = false;
    ready = false;
}

void BootResetChecker::markRestarted()
{
    std::lock_guard lock(mutex);
    // A drop-out seen while nothing is awaited must not count as the restart.
    if (active) {
        active = false;
        ready = true;
    }
}

bool BootResetChecker::isWaiting() const
{
    std::lock_guard lock(mutex);
    return active && !ready;
}

bool BootResetChecker::readyAfterBootloader() const
{
    std::lock_guard lock(mutex);
    if (ready)
        KS_LOG_I("Reset after bootloader time: " << appElapsedSeconds() - startTime << " sec");
    return ready;
}

} // namespace ks
