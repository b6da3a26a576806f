// A radio prop's firmware update through a remote on a real port: the remote's serial loop writes
// every command of the run and hands each reply to the updater on its own thread.
#include "comm/AbstractSerial.h"
#include "comm/remote/PropUpdateRig.h"
#include "comm/remote/RemoteDevice.h"
#include "sim/RemoteSim.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using sim::RemoteSim;

// A classic remote with its radio id "10", through its handshake.
struct PortRig {
    PortRig()
    {
        appDataDir = data.appData();
        sim.setState({});
        sim.setMasterLine("GRP>R:m;DA:10");
        serial = AbstractSerial::makePort(sim.path());
        remote = std::make_shared<RemoteDevice>(serial, std::make_shared<FirmwareConfig>(), RemoteType::Classic);
        remote->initialize();
        ready = waitFor([&] { return remote->getHexId() == "10"; }, 20s) &&
                waitFor([&] { return remote->cmdQueue->isEmpty(); }, 20s);
    }
    ~PortRig() { remote->stop(); }
    RemoteUpdater::FinishCallback callback()
    {
        return [this](FormatedText text, bool isError) {
            std::string joined;
            for (const auto& run : text.runs)
                joined += run.text + "|";
            std::lock_guard lock(mutex);
            texts.push_back(joined);
            errors.push_back(isError);
        };
    }
    size_t reports()
    {
        std::lock_guard lock(mutex);
        return texts.size();
    }
    bool sent(const std::string& command) const
    {
        const auto all = sim.commands();
        return std::find(all.begin(), all.end(), command) != all.end();
    }

    TempDataDir data;
    ScopedAssetsRoot noAssets{data.root() / "no-assets"};
    RemoteSim sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteDevice> remote;
    bool ready = false;
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<bool> errors;
};

RemoteSim::Reply ufwReply(const std::string& rest)
{
    RemoteSim::Reply reply;
    reply.lines = {"UFW>" + rest};
    return reply;
}

} // namespace

TEST(RadioPropUpdatePort, aSilentRemoteEndsTheRunAndIsMarkedNotResponding)
{
    PortRig rig;
    ASSERT_TRUE(rig.ready);
    rig.sim.script("ufwcmd 0,0", ufwReply("0x1a2b"));
    rig.sim.silence("ufwcmd 1,0x1a2b");
    auto& updater = *rig.remote->updater;
    const auto infos = [&] {
        const auto commands = rig.sim.commands();
        return std::count(commands.begin(), commands.end(), "minfo");
    };
    const auto infosBefore = infos();
    updater.prepareUpdateSlaveFw(rig.callback(), 2, false);
    ASSERT_TRUE(waitFor([&] { return updater.getSlaveUidText() == "0x1a2b"; }, 30s));
    // Other parts of the application are kept out meanwhile.
    rig.remote->cmdQueue->add("minfo");
    updater.selectSlaveFirmwareFile(propImage(300), "mine.bin");
    ASSERT_TRUE(waitFor([&] { return rig.reports() == 1; }, 60s));
    EXPECT_TRUE(rig.errors[0]);
    EXPECT_NE(rig.texts[0].find("Error, remote not responding"), std::string::npos);
    EXPECT_TRUE(rig.remote->notResponding);
    EXPECT_FALSE(rig.remote->cmdQueue->locked);
    EXPECT_EQ(updater.getFwProgress(), -1);
    EXPECT_TRUE(waitFor([&] { return rig.sent("ufwoff"); }, 30s));
    EXPECT_TRUE(rig.sent("ufwon 10"));
    EXPECT_TRUE(rig.sent("ufwcmd 2,0x1a2b,0"));
    EXPECT_EQ(infos(), infosBefore);
    EXPECT_EQ(rig.reports(), 1u);
}

} // namespace ks::test
