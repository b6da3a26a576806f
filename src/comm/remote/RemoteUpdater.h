#pragma once
// The updater of a remote's own firmware and of its props' firmware: the state the remote, its
// status text and the device list read while an update runs. The firmware engine drives it.
//
// Threads: the flags are atomic; the port is swapped under the lock, by the device list's
// polling thread when the remote comes back in its boot loader under a new port.
#include <atomic>
#include <memory>
#include <mutex>

namespace ks {

class AbstractSerial;

class RemoteUpdater {
public:
    explicit RemoteUpdater(std::shared_ptr<AbstractSerial> serial) : serial(std::move(serial)) {}

    std::shared_ptr<AbstractSerial> getSerial() const
    {
        std::lock_guard lock(mutex);
        return serial;
    }
    void setSerial(std::shared_ptr<AbstractSerial> port)
    {
        std::lock_guard lock(mutex);
        serial = std::move(port);
    }

    // Percent of the remote's own firmware upload; -1 when none runs.
    std::atomic<int> uploadPercent{-1};
    // The remote runs its boot loader.
    std::atomic<bool> bootMode{false};
    // An update of the remote's firmware is in progress: the remote is kept while its port is
    // missing.
    std::atomic<bool> updating{false};

private:
    mutable std::mutex mutex;
    std::shared_ptr<AbstractSerial> serial;
};

} // namespace ks
