// OSC messages from outside reaching a simulated remote controller through the device list's
// listeners: what the remote gets on its wire.
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/ViewState.h"
#include "osc/IoPoll.h"
#include "osc/OscReceiver.h"
#include "sim/RemoteSim.h"
#include "support/FakeSerialDevice.h"
#include "support/OscTools.h"
#include "support/PortSandbox.h"
#include "support/RemoteHandshake.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using namespace std::chrono_literals;

TEST(OscRemoteTest, commandsReachTheRemoteAsItsCommandLines)
{
    test::PortSandbox ports;
    test::FakeDeviceMakers fakes;
    sim::RemoteSim remote;
    remote.setState({});
    remote.plugIn();
    appDataDir = ports.data().appData();
    DeviceList::Options options;
    // Every maker starts as a fake; only the remote's is put back to the built-in one, so the real
    // device code talks to the simulated remote.
    options.makers = fakes.makers();
    options.makers.remote = DeviceMakers::builtIn().remote;
    // With polling off, the explicit checkDevices() below decides when the device is found.
    options.startPolling = false;
    DeviceList list(std::move(options));
    list.checkDevices();
    const auto remotes = list.getRemoteDevices();
    ASSERT_EQ(remotes.size(), 1u);
    // The commands are sent only after the handshake, so its own traffic is over before they are
    // counted.
    ASSERT_TRUE(test::waitForHandshakes(list, remotes));

    asio::io_context io;
    auto osc = std::make_shared<OscReceiver>(io);
    osc->port = test::freeUdpPort();
    osc->setOscOn();
    ASSERT_TRUE(osc->receiver);
    const auto port = static_cast<uint16_t>(osc->port);
    // The numbers show the conversions: brightness 4 goes out as 3 and mode 3 as B2, both counted
    // from zero on the wire. The color case carries its values in the address itself, without
    // arguments, and -1 fills the second color that was not given.
    const struct {
        const char* address;
        const char* types;
        std::vector<std::string> values;
        const char* wire;
    } cases[] = {
        {"/kestrelon/ping", "", {}, "gping 0"},
        {"/kestrelon/brightness", "i", {"4"}, "bright 3"},
        {"/kestrelon/color/r1/255/g1/0/b1/0", "", {}, "leach 0,255,0,0,-1,-1,-1"},
        {"/kestrelon/dynmode", "i", {"3"}, "lprog 0,B2"},
        {"/kestrelon/direct", "s", {"ginfo 0"}, "ginfo 0"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the count of 1 below belongs to this message alone.
        remote.clearCommands();
        ASSERT_EQ(test::oscSend(port, c.address, c.types, c.values), 0);
        EXPECT_TRUE(test::waitFor([&] {
            pollIo(io);
            return remote.countCommands(c.wire) == 1;
        }, 30s)) << c.address << ": " << testing::PrintToString(remote.commands());
    }
}

} // namespace
} // namespace ks
