// The update manager's wizard steps for a radio prop reach the remote's updater: the hardware step
// starts a run on the remote, the held prop moves the wizard on, and Cancel ends the run.
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/AppClock.h"
#include "firmware/UpdateFwManager.h"
#include "sim/RemoteSim.h"
#include "support/DeviceWaits.h"
#include "support/FakeClock.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks::test {

using namespace std::chrono_literals;

TEST(RadioPropManager, theWizardStepsRunTheRemotesUpdater)
{
    PortSandbox ports;
    FakeClock clock;
    setAppClock(clock.fn());
    sim::RemoteSim sim;
    sim::RemoteSim::State state;
    state.hardware = "KSC-1";
    sim.setState(state);
    sim.setMasterLine("GRP>R:m;DA:10");
    sim::RemoteSim::Reply banner;
    banner.echo = "";
    banner.lines = {"HW:KSC-1"};
    banner.final = "";
    sim.script("v", banner);
    sim::RemoteSim::Reply found;
    found.lines = {"UFW>0x1a2b"};
    sim.script("ufwcmd 0,0", found);
    sim.peer().listAs(0x1669, 0x1026);
    DeviceList::Options options;
    options.startPolling = false;
    options.probeReplyWaitMs = test::probeReplyWaitMs;
    auto devices = std::make_shared<DeviceList>(std::move(options));
    auto manager = std::make_shared<UpdateFwManager>(devices);
    std::shared_ptr<RemoteDevice> remote;
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        remote = devices->getFirstNewTypeRemote();
        return remote != nullptr;
    }, 60s));
    // Each pass queues the remote's information again, so the queue empties only once passes stop.
    ASSERT_TRUE(waitFor([&] { return remote->getHexId() == "10" && remote->isIdle(); }, 60s));
    const auto got = [&](const std::string& command) {
        const auto all = sim.commands();
        return std::find(all.begin(), all.end(), command) != all.end();
    };

    manager->selectRq1();
    manager->update();
    EXPECT_TRUE(remote->cmdQueue->locked);
    ASSERT_TRUE(waitFor([&] { return got("ufwon 10") && remote->updater->getSlaveUidText() == "0x1a2b"; }, 60s));
    manager->update();
    EXPECT_EQ(manager->getStatus(), UpdateFwManager::FileSelection);
    EXPECT_EQ(remote->updater->getFwProgress(), 0);

    manager->abort();
    EXPECT_FALSE(remote->cmdQueue->locked);
    EXPECT_EQ(remote->updater->getFwProgress(), -1);
    EXPECT_TRUE(waitFor([&] { return got("ufwcmd 2,0x1a2b,0") && got("ufwoff"); }, 60s));
    remote.reset();
    manager.reset();
    devices.reset();
    setAppClock({});
}

} // namespace ks::test
