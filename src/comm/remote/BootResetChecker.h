#pragma once
// Watches a radio prop restart after a boot updater was written into it: the search keeps polling
// while the checker is active, the prop's drop out of the search makes it ready, and the update
// manager polls readyAfterBootloader to go on with the application image.
//
// Threads: started and made ready on the remote's serial thread, polled and reset on the main
// thread; every field sits under its own mutex.
#include <mutex>

namespace ks {

class BootResetChecker {
public:
    // Active, not ready, the clock noted.
    void start();
    // Neither active nor ready.
    void reset();
    // The prop dropped out of the search: an active checker becomes ready.
    void markRestarted();
    // Active and not yet ready: the search polls on.
    bool isWaiting() const;
    // Logs the seconds since start when ready.
    bool readyAfterBootloader() const;

private:
    mutable std::mutex mutex;
    bool active = false;
    bool ready = false;
    // Application seconds.
    double startTime = 0.0;
};

} // namespace ks
