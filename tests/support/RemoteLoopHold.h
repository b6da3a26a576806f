#pragma once
// Holds a remote's serial loop on a record ("hold") that the simulated remote answers only once
// released (or after a minute): whatever is queued meanwhile waits behind it, however slow the
// machine, as behind a remote slow to answer. Takes the simulator's command watch while it lives.
#include "comm/remote/RemoteDevice.h"
#include "sim/RemoteSim.h"
#include "support/Waiting.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ks::test {

class RemoteLoopHold {
public:
    RemoteLoopHold(sim::RemoteSim& remote, RemoteDevice& device) : remote(remote)
    {
        remote.watchCommands([this](const std::string& command) {
            if (command != "hold")
                return;
            holding = true;
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::minutes(1), [this] { return !held; });
        });
        RemoteCmd hold("hold");
        hold.readAttempts = 6000;
        device.cmdQueue->addRecord(hold);
    }
    ~RemoteLoopHold()
    {
        release();
        remote.watchCommands({});
    }
    RemoteLoopHold(const RemoteLoopHold&) = delete;
    RemoteLoopHold& operator=(const RemoteLoopHold&) = delete;

    // The loop has written the hold and waits for its answer.
    bool waitHolding() { return waitFor([this] { return holding.load(); }, std::chrono::seconds(20)); }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        released.notify_all();
    }

private:
    sim::RemoteSim& remote;
    std::mutex mutex;
    std::condition_variable released;
    bool held = true;
    std::atomic<bool> holding{false};
};

} // namespace ks::test
