#pragma once
// A simulated remote controller found by a real device list on its pseudo-terminal, its
// handshake done: what the live control and the other user commands reach through
// DeviceList::getRemoteDevices. The list does not poll; the port list holds only this remote.
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "sim/RemoteSim.h"
#include "support/PortSandbox.h"
#include "support/RemoteHandshake.h"
#include "support/Waiting.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ks::test {

class ListedRemote {
public:
    explicit ListedRemote(const sim::RemoteSim::State& state = {}) { sim.setState(state); }
    ~ListedRemote() { list.reset(); }
    ListedRemote(const ListedRemote&) = delete;
    ListedRemote& operator=(const ListedRemote&) = delete;

    // Plugs the remote in, lets the list find it and waits for its handshake to end; the commands
    // of the handshake are then forgotten. False when that did not happen in time.
    bool connect()
    {
        using namespace std::chrono_literals;
        sim.plugIn();
        DeviceList::Options options;
        options.startPolling = false;
        list = std::make_shared<DeviceList>(std::move(options));
        list->checkDevices();
        const auto remotes = list->getRemoteDevices();
        if (remotes.size() != 1)
            return false;
        remote = remotes.front();
        if (!waitForHandshakes(*list, {remote}) || !settle())
            return false;
        sim.clearCommands();
        return true;
    }

    // The loop is idle, the last reply's handlers included, and no command arrived for a while.
    bool settle()
    {
        using namespace std::chrono_literals;
        for (int round = 0; round < 20; ++round) {
            if (!waitFor([&] { return remote->isIdle(); }, 30s))
                return false;
            const size_t seen = sim.commands().size();
            std::this_thread::sleep_for(200ms);
            if (remote->isIdle() && sim.commands().size() == seen)
                return true;
        }
        return false;
    }

    // Command lines that reached the remote since connect, in order.
    std::vector<std::string> sent() const { return sim.commands(); }
    bool waitSent(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const
    {
        return waitFor([&] { return sim.commands().size() >= count; }, limit);
    }
    // Waits until `line` has arrived.
    bool waitLine(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(30)) const
    {
        return waitFor([&] { return sim.countCommands(line) > 0; }, limit);
    }

    PortSandbox ports;
    sim::RemoteSim sim;
    std::shared_ptr<DeviceList> list;
    std::shared_ptr<RemoteDevice> remote;
};

} // namespace ks::test
