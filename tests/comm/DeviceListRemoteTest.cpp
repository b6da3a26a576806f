// Remotes in the device list: discovery makes and starts them, and the service list shows them
// with their props and the props being paired.
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/ViewState.h"
#include "sim/PtyPeer.h"
#include "sim/RemoteSim.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/FakeSerialDevice.h"
#include "support/PortSandbox.h"
#include "support/RemoteHandshake.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using ks::DeviceList;
using ks::RemoteDevice;
using ks::RemoteType;
using ks::sim::PtyPeer;
using ks::sim::RemoteSim;
using ks::test::waitFor;
using ks::test::waitForHandshakes;
using namespace std::chrono_literals;

namespace {

// The remote maker is the built-in one and the others are fakes, so remotes here are real
// RemoteDevice objects talking to a RemoteSim. The list is a local of each test body, so it is
// gone before the members below are destroyed.
class DeviceListRemoteTest : public ::testing::Test {
protected:
    std::unique_ptr<DeviceList> makeList()
    {
        // The data directory is a global. It is set before the list is constructed, so that what
        // is read from there comes from the sandbox.
        ks::appDataDir = ports.data().appData();
        DeviceList::Options options;
        options.makers = fakes.makers();
        // This has to follow the line above: assigning the fakes afterwards would overwrite the
        // real remote maker.
        options.makers.remote = ks::DeviceMakers::builtIn().remote;
        // Without the polling thread the test makes the passes itself, through passUntil().
        options.startPolling = false;
        options.probeReplyWaitMs = ks::test::probeReplyWaitMs;
        return std::make_unique<DeviceList>(std::move(options));
    }
    // The id goes into both the list line and the name: "2a" gives "DA:2a" and "Prop 2a". The
    // address is fixed at "2", so two props added to one sim would share it.
    static void addProp(RemoteSim& sim, const std::string& id)
    {
        RemoteSim::Prop prop;
        prop.address = "2";
        prop.listLine = "GRP>R:s;DA:" + id + ";LA:1;FL:IG---+";
        prop.name = "Prop " + id;
        sim.addProp(prop);
    }
    // Matches by port path, so callers need not rely on the order of discovery. Gives null when
    // the sim has no remote in the list yet.
    std::shared_ptr<RemoteDevice> remoteOn(DeviceList& list, const RemoteSim& sim)
    {
        for (const auto& remote : list.getRemoteDevices())
            if (remote->getName() == sim.path())
                return remote;
        return nullptr;
    }

    ks::test::PortSandbox ports;
    ks::test::FakeDeviceMakers fakes;
};

} // namespace

TEST_F(DeviceListRemoteTest, remotesAreMadeByUsbIdOrProbeAndStarted)
{
    RemoteSim classic, fresh;
    classic.setState({});
    RemoteSim::State state;
    state.hardware = "KSC-1";
    fresh.setState(state);
    RemoteSim::Reply banner;
    banner.echo = "";
    banner.lines = {"HW:KSC-1"};
    banner.final = "";
    fresh.script("v", banner);
    // A serial number may read like anything: the classic remote is still known by its own id.
    classic.setUsbSerial("USB VID:PID=1669:1026 SNR=1");
    classic.plugIn();
    // Listed under the very id pair that the classic remote's serial number spells out, so this
    // one is told apart by its answer to "v".
    fresh.peer().listAs(0x1669, 0x1026);
    auto list = makeList();
    ASSERT_TRUE(ks::test::passUntil(*list, [&] { return list->getRemoteDevices().size() == 2; }));

    auto first = remoteOn(*list, classic);
    auto second = remoteOn(*list, fresh);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(waitForHandshakes(*list, {first, second}));
    EXPECT_EQ(first->getRemoteKind(), RemoteType::Classic);
    EXPECT_EQ(classic.countCommands("v"), 0) << "opened by its id, not probed as a pixel prop";
    EXPECT_EQ(second->getRemoteKind(), RemoteType::New);
    EXPECT_EQ(list->getFirstNewTypeRemote(), second);
    EXPECT_TRUE(list->hasClassicRemote());
    EXPECT_EQ(list->getFirstRemotePro(), nullptr);
    // Both remotes are connected and the test does not care which of them is given, only that one
    // is.
    EXPECT_NE(list->getActiveNonProRemote(), nullptr);
    EXPECT_EQ(list->getUpdatingRemote(), nullptr);
    EXPECT_FALSE(list->isRemoteUploading());
}

// One fake prop and two remotes with a prop each make five rows. The test then narrows them by
// remote and by USB.
TEST_F(DeviceListRemoteTest, serviceListGroupsAndFilters)
{
    PtyPeer rq2;
    rq2.reply("v", "HW:RQ2;fw:1\r\n");
    // Mode "G": the group list tells which props are in the group.
    RemoteSim::State state;
    state.mode = "G";
    RemoteSim a, b;
    a.setState(state);
    b.setState(state);
    a.setMasterLine("GRP>R:m;DA:10");
    b.setMasterLine("GRP>R:m;DA:20");
    addProp(a, "2a");
    addProp(b, "2b");
    rq2.listAs(0x1669, 0x1026);
    a.plugIn();
    b.plugIn();
    auto list = makeList();
    // The remotes come from the built-in maker and are not counted in made(); its one entry is the
    // RQ2.
    ASSERT_TRUE(ks::test::passUntil(*list, [&] {
        return list->getRemoteDevices().size() == 2 && fakes.made().size() == 1;
    }));
    auto remotes = list->getRemoteDevices();
    ASSERT_EQ(remotes.size(), 2u);
    // Being listed is not enough: a remote's prop arrives over its own exchange after discovery,
    // and the row counts below need both props.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& remote : remotes)
                if (!remote->isInitialized() || remote->slaveList->getSlaves(false).size() != 1)
                    return false;
            return true;
        },
        30s));
    // The second remote is used because an answer that was simply the first one would then fail.
    EXPECT_EQ(list->findRemoteOfSlave(remotes[1]->slaveList->getSlaves(false).front()), remotes[1]);

    auto handles = list->getServiceHandles();
    ASSERT_EQ(handles.size(), 5u);
    std::vector<bool> ends;
    for (const auto& handle : handles)
        ends.push_back(handle->groupEnd);
    // The rows are RQ2, remote 1, its prop, remote 2, its prop. A group end stands on the last row
    // of a group that another group follows, so rows 0 and 2 have it and row 4 does not.
    EXPECT_EQ(ends, (std::vector<bool>{true, false, true, false, false}));
    EXPECT_TRUE(handles[1]->isMasterHandle());
    EXPECT_EQ(handles[1]->getName(), "> Remote control 1");
    EXPECT_TRUE(handles[2]->isSlaveHandle());
    EXPECT_EQ(list->getServiceEntryCount(), 5u);
    // The RQ2 and the two remotes make 3; the props behind the remotes add nothing.
    EXPECT_EQ(list->getUploadDeviceCount(), 3u);

    // The second remote pairs a new prop; its filter shows only its own rows.
    auto pairing = remotes[1];
    // Either sim may have become the second remote, so the port path decides which one to change.
    RemoteSim& pairingSim = pairing->getName() == a.path() ? a : b;
    // The sim is changed before initialize() so that the new exchange already finds it pairing.
    // The group list is asked for only once listenGroup shows that this was noticed.
    pairingSim.editState([](RemoteSim::State& s) { s.state = "pair"; });
    pairing->initialize();
    ASSERT_TRUE(waitFor([&] { return pairing->listenGroup.load(); }, 20s));
    pairing->cmdQueue->add("glist");
    ASSERT_TRUE(waitFor([&] { return pairing->getGroupSlaveAddresses().size() == 1; }, 20s));

    list->clearRemoteFlags();
    pairing->serviceFilterSelected = true;
    EXPECT_TRUE(list->hasRemoteFilter());
    handles = list->getServiceHandles();
    std::vector<std::string> names;
    for (const auto& handle : handles) {
        names.push_back(handle->getName());
        EXPECT_FALSE(handle->groupEnd);
    }
    // Left are remote 2, its own prop and the one being paired. With a single group there is
    // nothing to divide, hence no group end above.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "> Remote control 2");
    EXPECT_TRUE(handles[1]->isSlaveHandle());
    EXPECT_EQ(names[2], "Device 1");

    list->clearRemoteFlags();
    EXPECT_FALSE(list->hasRemoteFilter());
    // The remote filter was cleared first, so this flag alone cuts the five rows to one.
    list->usbFilter = true;
    handles = list->getServiceHandles();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_FALSE(handles[0]->groupEnd);

    // Marks of remotes and their props go together.
    handles = list->getDeviceHandles();
    for (const auto& handle : handles)
        handle->mark();
    // The check below fetches the handles anew instead of looking at the ones marked above.
    list->unmarkAll();
    for (const auto& handle : list->getDeviceHandles())
        EXPECT_FALSE(handle->isMarked());
}
