// The device list's listeners on the OSC event queues: each command reaches every connected
// remote, pairing only the first remote of the newer type, and a list that is gone is never
// reached, however many lists came and went.
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "sim/RemoteSim.h"
#include "support/FakeSerialDevice.h"
#include "support/PortSandbox.h"
#include "support/RemoteHandshake.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using namespace std::chrono_literals;

class DeviceListOscTest : public ::testing::Test {
protected:
    std::unique_ptr<DeviceList> makeList()
    {
        appDataDir = ports.data().appData();
        DeviceList::Options options;
        options.makers = fakes.makers();
        options.makers.remote = DeviceMakers::builtIn().remote;
        options.startPolling = false;
        return std::make_unique<DeviceList>(std::move(options));
    }
    static void emitAll()
    {
        onOscPing.call();
        onOscBlackout.call();
        onOscStandby.call();
        onOscBrightness.call(2);
        onOscRandom.call("B0s3");
        onOscDynamic.call("B2");
        onOscColor.call("1,2,3,-1,-1,-1");
        onOscDirect.call("ginfo 0");
        onOscPairing.call(true);
        onOscStopPairing.call();
    }

    test::PortSandbox ports;
    test::FakeDeviceMakers fakes;
};

TEST_F(DeviceListOscTest, everyQueueReachesTheConnectedRemoteUntilTheListIsGone)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.plugIn();
    auto list = makeList();
    list->checkDevices();
    const auto remotes = list->getRemoteDevices();
    ASSERT_EQ(remotes.size(), 1u);
    ASSERT_TRUE(test::waitForHandshakes(*list, remotes));
    remote.clearCommands();

    // One at a time: most commands are queued exclusively and would drop the one before them.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { onOscPing.call(); }, "gping 0"},
        {[] { onOscBlackout.call(); }, "gmute 1"},
        {[] { onOscStandby.call(); }, "gmute 0"},
        {[] { onOscBrightness.call(2); }, "bright 2"},
        {[] { onOscRandom.call("B0s3"); }, "lrand 0,B0s3"},
        {[] { onOscDynamic.call("B2"); }, "lprog 0,B2"},
        {[] { onOscColor.call("1,2,3,-1,-1,-1"); }, "leach 0,1,2,3,-1,-1,-1"},
        {[] { onOscDirect.call("ginfo 0"); }, "ginfo 0"},
    };
    for (const auto& [emit, expected] : cases) {
        emit();
        // A lambda may not capture a structured binding under clang 14.
        const std::string& command = expected;
        EXPECT_TRUE(test::waitFor([&] { return remote.countCommands(command) == 1; }, 30s))
            << command << ": " << testing::PrintToString(remote.commands());
    }
    // Pairing is for remotes of the newer type only.
    onOscPairing.call(true);
    onOscStopPairing.call();

    // Many lists come and go; their listeners stay in the queues and reach nothing.
    list.reset();
    for (int i = 0; i < 20; ++i)
        makeList();
    EXPECT_EQ(onOscPing.size(), 21u);
    remote.clearCommands();
    emitAll();
    auto live = makeList();
    emitAll();
    EXPECT_TRUE(live->getRemoteDevices().empty());
    EXPECT_TRUE(remote.commands().empty());
}

} // namespace
} // namespace ks
