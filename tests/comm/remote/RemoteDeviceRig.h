#pragma once
// A remote controller device on a simulated remote that reports its own state, with helpers to
// run its handshake and to hold its serial loop while a test queues behind it.
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/remote/RemoteDevice.h"
#include "sim/RemoteSim.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"
#include "core/ViewState.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks::test {

class RemoteDeviceRig {
public:
    explicit RemoteDeviceRig(const sim::RemoteSim::State& state = {}, RemoteType kind = RemoteType::Classic)
    {
        appDataDir = data.appData();
        sim.setState(state);
        serial = AbstractSerial::makePort(sim.path());
        remote = std::make_shared<RemoteDevice>(serial, std::make_shared<FirmwareConfig>(), kind);
    }
    ~RemoteDeviceRig()
    {
        releaseLoop();
        if (remote)
            remote->stop();
        sim.watchCommands({});
    }

    // initialize() and wait for the reply of `last` (by count of that command at the remote) and
    // an empty queue. The device list initializes a remote again at each of its passes, so an
    // exchange that stalled is made again; so does this, and it prints what the remote got.
    bool handshake(const std::string& last = "glist", int count = 1)
    {
        for (int pass = 1; pass <= 3; ++pass) {
            remote->initialize();
            if (waitFor([&] { return sim.countCommands(last) >= count; }, std::chrono::seconds(20)))
                return settle();
            std::string seen;
            for (const auto& command : sim.commands())
                seen += " \"" + command + "\"";
            std::printf("handshake pass %d: no \"%s\" x%d yet; idle %d, not responding %d, the remote got%s\n", pass,
                        last.c_str(), count, int(remote->isIdle()), int(remote->notResponding.load()), seen.c_str());
        }
        return false;
    }
    // The loop is idle, the last reply's handlers included, and stays so for a while (a
    // handler's timer may still queue more).
    bool settle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (!waitFor([&] { return remote->isIdle(); }, std::chrono::seconds(30)))
                return false;
            const size_t seen = sim.commands().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (remote->isIdle() && sim.commands().size() == seen)
                return true;
        }
        return false;
    }
    // The loop is busy with a record the simulated remote answers only once releaseLoop() is
    // called (or after a minute): what is queued meanwhile waits behind it, however slow the
    // machine. The remote's own watch is taken for the hold.
    void holdLoop()
    {
        {
            std::lock_guard lock(holdMutex);
            held = true;
        }
        sim.watchCommands([this](const std::string& command) {
            if (command != "hold")
                return;
            std::unique_lock lock(holdMutex);
            holdReleased.wait_for(lock, std::chrono::minutes(1), [this] { return !held; });
        });
        RemoteCmd hold("hold");
        hold.readAttempts = 6000;
        remote->cmdQueue->addRecord(hold);
        waitFor([&] { return sim.countCommands("hold") > 0; }, std::chrono::seconds(10));
    }
    void releaseLoop()
    {
        {
            std::lock_guard lock(holdMutex);
            held = false;
        }
        holdReleased.notify_all();
    }
    // Commands that reached the remote since the last clearCommands, holds left out.
    std::vector<std::string> sent()
    {
        auto all = sim.commands();
        std::erase(all, "hold");
        return all;
    }
    bool waitSent(size_t count)
    {
        return waitFor([&] { return sent().size() >= count; }, std::chrono::seconds(20));
    }

    std::mutex holdMutex;
    std::condition_variable holdReleased;
    bool held = false;
    TempDataDir data;
    sim::RemoteSim sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteDevice> remote;
};

} // namespace ks::test
