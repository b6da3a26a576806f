#pragma once
// A remote controller device wired to a simulated remote, with records that note every reply
// they get and where it arrived.
#include "comm/AbstractSerial.h"
#include "comm/remote/RemoteDevice.h"
#include "sim/RemoteSim.h"
#include "support/Waiting.h"
#include "utils/Thread.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ks::test {

// A reply of echo, `lines` and `final` ("" for none).
inline sim::RemoteSim::Reply remoteReply(std::vector<std::string> lines, std::string final = "CMD>OK")
{
    sim::RemoteSim::Reply reply;
    reply.lines = std::move(lines);
    reply.final = std::move(final);
    return reply;
}

class RemoteRig {
public:
    struct Seen {
        std::string command;
        RemoteCmdList reply;
        std::thread::id thread;
        std::string threadPrefix;
        std::chrono::steady_clock::time_point at;
    };

    RemoteRig()
    {
        serial = AbstractSerial::makePort(sim.path());
        remote = std::make_shared<RemoteDevice>(serial, nullptr, RemoteType::Classic);
    }
    ~RemoteRig()
    {
        if (remote)
            remote->stop();
    }

    // A record of `command` whose callback, also for a reply that never came, notes the reply.
    RemoteCmd recording(const std::string& command)
    {
        return RemoteCmd(command).setReplyCallbackAlways([this, command](RemoteCmdList reply) {
            std::lock_guard lock(mutex);
            seen.push_back({command, std::move(reply), std::this_thread::get_id(), utils::getThreadPrefix(),
                            std::chrono::steady_clock::now()});
        });
    }
    void queue(const RemoteCmd& record) { remote->cmdQueue->addRecord(record); }

    std::vector<Seen> replies() const
    {
        std::lock_guard lock(mutex);
        return seen;
    }
    bool waitReplies(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return waitFor([&] { return replies().size() >= count; }, limit);
    }

    sim::RemoteSim sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteDevice> remote;

private:
    mutable std::mutex mutex;
    std::vector<Seen> seen;
};

} // namespace ks::test
