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
#include <memory>
#include <mutex>

namespace ks::test {

class RemoteLoopHold {
public:
    RemoteLoopHold(sim::RemoteSim& remote, RemoteDevice& device) : remote(remote)
    {
        // The simulator's thread may still be in the watch when this hold is gone: what the watch
        // waits on is shared with it.
        remote.watchCommands([state = state](const std::string& command) {
            if (command != "hold")
                return;
            state->holding = true;
            std::unique_lock lock(state->mutex);
            state->released.wait_for(lock, std::chrono::minutes(1), [&state] { return !state->held; });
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
    bool waitHolding() { return waitFor([this] { return state->holding.load(); }, std::chrono::seconds(20)); }
    void release()
    {
        {
            std::lock_guard lock(state->mutex);
            state->held = false;
        }
        state->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool held = true;
        std::atomic<bool> holding{false};
    };

    sim::RemoteSim& remote;
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace ks::test
