// Discovery passes driven by the test (no polling thread) against pseudo-terminal devices.
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "fw/Serial.h"
#include "sim/EndlessSender.h"
#include "sim/PtyPeer.h"
#include "support/CountOf.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/FakeClock.h"
#include "support/FakeSerialDevice.h"
#include "support/LogCapture.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using ks::DeviceList;
using ks::RemoteType;
using ks::SerialDeviceKind;
using ks::sim::EndlessSender;
using ks::sim::PtyPeer;
using ks::test::countOf;
using namespace std::chrono_literals;

namespace {

// Builds lists whose passes run when the test calls checkDevices, with fake device makers and a
// fake clock. The fixture's members outlive a list held in a test body, which matters because the
// list is handed functions taken from fakes and clock.
class DeviceDiscoveryTest : public ::testing::Test {
protected:
    // Probed ports are given the long wait unless the test sets `silentPorts`: a port meant to
    // stay silent gets the product's own wait.
    std::unique_ptr<DeviceList> makeList(ks::DeviceMakers makers)
    {
        DeviceList::Options options;
        options.makers = std::move(makers);
        options.clock = clock.fn();
        options.startPolling = false;
        // Read while the list is being built, so a test has to set silentPorts before it calls
        // makeList; a later change does not reach an existing list.
        if (!silentPorts)
            options.probeReplyWaitMs = ks::test::probeReplyWaitMs;
        return std::make_unique<DeviceList>(std::move(options));
    }
    // Uses the fixture's own fakes, so fakes.made() and fakes.last() show what this list created.
    std::unique_ptr<DeviceList> makeList() { return makeList(fakes.makers()); }

    ks::test::PortSandbox ports;
    ks::test::FakeDeviceMakers fakes;
    // Tests move this clock with advance(), so they can cross the probe back-off without sleeping.
    ks::test::FakeClock clock{10.0};
    bool silentPorts = false;
};

} // namespace

TEST(DeviceIds, theUsbIdsAreThePortsOwnIdFieldsNeverItsSerialNumber)
{
    // Fills the separate id fields and the combined hardwareId text from the same arguments. A
    // check that searched the text instead of comparing the fields would be caught by the
    // misleading serial numbers further down.
    const auto usb = [](uint16_t vendor, uint16_t product, const std::string& serial = {}) {
        ks::fw::serial::PortInfo port;
        port.usb = true;
        port.vendorId = vendor;
        port.productId = product;
        port.serialNumber = serial;
        port.hardwareId = ks::fw::serial::usbHardwareId(vendor, product, serial);
        return port;
    };
    EXPECT_TRUE(DeviceList::isClassicRemoteId(usb(0x04d8, 0x00df, "x")));
    EXPECT_TRUE(DeviceList::isRemoteId(usb(0x04D8, 0x00DF)));
    EXPECT_FALSE(DeviceList::isRemoteProId(usb(0x04d8, 0x00df)));
    EXPECT_TRUE(DeviceList::isRemoteProId(usb(0x04b4, 0x0102)));
    EXPECT_TRUE(DeviceList::isRemoteProId(usb(0x1a86, 0x7523)));
    // The vendor alone does not decide: products 0x1026 and 0xffff of vendor 0x1669 are accepted,
    // 0x1027 is refused.
    EXPECT_TRUE(DeviceList::isZpoiOrRq2Id(usb(0x1669, 0x1026, "1")));
    EXPECT_TRUE(DeviceList::isZpoiOrRq2Id(usb(0x1669, 0xffff, "1")));
    EXPECT_FALSE(DeviceList::isZpoiOrRq2Id(usb(0x1669, 0x1027, "1")));
    // The usb flag and both ids keep their defaults here, so this port stands for one that has no
    // USB identity at all.
    ks::fw::serial::PortInfo builtIn;
    builtIn.port = "/dev/ttyS0";
    builtIn.hardwareId = "n/a";
    EXPECT_FALSE(DeviceList::isRemoteId(builtIn));
    // A serial number may read like anything, an id included: the remote stays a remote.
    const auto remote = usb(0x04d8, 0x00df, "USB VID:PID=1669:1026");
    EXPECT_FALSE(DeviceList::isZpoiOrRq2Id(remote));
    EXPECT_TRUE(DeviceList::isClassicRemoteId(remote));
    // The reverse case: remote ids written inside the serial number must not turn another device
    // into a remote.
    EXPECT_FALSE(DeviceList::isRemoteId(usb(0x1669, 0x1026, "USB VID:PID=04d8:00df")));

    // An ACM node may be probed on its name alone; ttyUSB and ttyS nodes may not.
    EXPECT_TRUE(DeviceList::isProbedByName("/dev/ttyACM0"));
    EXPECT_FALSE(DeviceList::isProbedByName("/dev/ttyUSB0"));
    EXPECT_FALSE(DeviceList::isProbedByName("/dev/ttyS0"));
}

TEST(DeviceIds, pixelPropsRunShowsFromFirmware044AsSinglePrecision)
{
    // As a float, 0.44 is about 0.43999999762, slightly below the double 0.44. Comparing against a
    // double limit would therefore refuse firmware 0.44 itself, so the limit has to be single
    // precision too.
    EXPECT_TRUE(DeviceList::zpoiCanRunShow(4, 0.44f));
    EXPECT_TRUE(DeviceList::zpoiCanRunShow(4, std::stof("0.44")));
    EXPECT_TRUE(DeviceList::zpoiCanRunShow(4, 0.45f));
    EXPECT_FALSE(DeviceList::zpoiCanRunShow(4, 0.43f));
    // The 0.44 limit belongs to major number 4: 5 passes even with 0.01, and 3 fails even with
    // 1.0.
    EXPECT_TRUE(DeviceList::zpoiCanRunShow(5, 0.01f));
    EXPECT_FALSE(DeviceList::zpoiCanRunShow(3, 1.0f));
}

TEST_F(DeviceDiscoveryTest, probeReplyChoosesTheDevice)
{
    // The kind is compared only when made is true, and remote only when the kind is Remote; in the
    // other rows they are fillers.
    struct Case {
        std::string reply;
        bool made;
        SerialDeviceKind kind;
        RemoteType remote;
    };
    // The rows pin both the text that selects a device and the need for a complete answer: "ZPOI1"
    // and "ZPOI5A_16" start like pixel props but lack the line end, so no device may be made from
    // them.
    const Case cases[] = {
        {"ZPOI04;led:36;fw:0.44\r\n", true, SerialDeviceKind::Zpoi, RemoteType::Classic},
        {"ZPOI1", false, SerialDeviceKind::Zpoi, RemoteType::Classic},
        // Cut short before its line end: "ZPOI5A_160_v0.52_x" would pass for another model.
        {"ZPOI5A_16", false, SerialDeviceKind::Zpoi, RemoteType::Classic},
        {"HW:RQ2;fw:1\r\n", true, SerialDeviceKind::Rq2, RemoteType::Classic},
        {"E1\r\n", true, SerialDeviceKind::Remote, RemoteType::Classic},
        {"ERROR 3\r\n", true, SerialDeviceKind::Remote, RemoteType::Classic},
        {"HW:KSM-2\r\n", true, SerialDeviceKind::Remote, RemoteType::Classic},
        {"HW:KSC-1\r\n", true, SerialDeviceKind::Remote, RemoteType::New},
        {"boot KSCTRL\r\n", true, SerialDeviceKind::Remote, RemoteType::New},
        {"HW:radu-4\r\n", true, SerialDeviceKind::Remote, RemoteType::Pro},
        {"", false, SerialDeviceKind::Zpoi, RemoteType::Classic},
        {"hello\r\n", false, SerialDeviceKind::Zpoi, RemoteType::Classic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Hides the fixture's fakes, so last() below can only return a device made for this row.
        ks::test::FakeDeviceMakers fakes;
        PtyPeer peer;
        // The row with an empty reply leaves the peer silent. It also keeps the default reply wait
        // further down, as there is no answer worth a long wait.
        if (!c.reply.empty())
            peer.reply("v", c.reply);
        peer.listAs(0x1669, 0x1026);
        DeviceList::Options options;
        options.makers = fakes.makers();
        options.startPolling = false;
        if (!c.reply.empty())
            options.probeReplyWaitMs = ks::test::probeReplyWaitMs;
        // Declared after the fakes and the peer, so the list is destroyed before them at the end
        // of each round.
        DeviceList list(std::move(options));

        list.checkDevices();
        // Waits for the probe to arrive, then compares the whole input, so a second probe already
        // received or any extra byte would fail the row.
        EXPECT_TRUE(peer.waitForReceived("v\n", 60s));
        EXPECT_EQ(peer.received(), "v\n");
        auto devices = list.getDevices();
        ASSERT_EQ(devices.size(), c.made ? 1u : 0u);
        // A probe that yields no device asks for another pass; a successful one does not.
        EXPECT_EQ(list.isCheckForced(), !c.made);
        if (!c.made)
            continue;
        auto device = fakes.last();
        // Compares pointers: the list must hold the very object the maker returned, not a second
        // one for the same port.
        EXPECT_EQ(devices[0], device);
        EXPECT_EQ(device->kind, c.kind);
        EXPECT_EQ(device->getName(), peer.path());
        EXPECT_EQ(device->firmwareConfig, list.firmwareConfig);
        // Remotes are told their type, while the other kinds are handed the raw probe reply, line
        // end included.
        if (c.kind == SerialDeviceKind::Remote)
            EXPECT_EQ(device->remoteType, c.remote);
        else
            EXPECT_EQ(device->reply, c.reply);
        ks::fw::serial::testing::removePort(peer.path());
    }
}

TEST_F(DeviceDiscoveryTest, remotesAreTakenByUsbIdWithoutProbe)
{
    // The order of the listAs calls matters: the checks below expect made[0], made[1] and made[2]
    // to follow it.
    PtyPeer classic, pro1, pro2;
    classic.listAs(0x04d8, 0x00df, "x");
    pro1.listAs(0x04b4, 0x0102);
    pro2.listAs(0x1a86, 0x7523);
    auto list = makeList();
    list->checkDevices();

    auto made = fakes.made();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0]->getName(), classic.path());
    EXPECT_EQ(made[0]->remoteType, RemoteType::Classic);
    EXPECT_EQ(made[1]->remoteType, RemoteType::Pro);
    EXPECT_EQ(made[2]->remoteType, RemoteType::Pro);
    for (const auto& device : made)
        EXPECT_EQ(device->kind, SerialDeviceKind::Remote);
    // No byte reached the port, so the USB id alone decided and no "v" was sent.
    EXPECT_EQ(classic.received(), "");
    // Connected remotes are enough to set this global flag; no pixel prop is present here.
    EXPECT_TRUE(ks::canRunShowOnDevices);
    EXPECT_NE(list->getSerialLog().find("\t\t - device is Rq Remote\n"), std::string::npos);
    EXPECT_NE(list->getSerialLog().find("\t\t - device is Rq Zuvevu Ziv\n"), std::string::npos);

    // Owned ports are not opened again, and remotes re-initialise at every pass unless busy.
    list->checkDevices();
    // Still three objects, but a second initialize call: one came with the first pass and one with
    // this pass.
    EXPECT_EQ(fakes.made().size(), 3u);
    EXPECT_EQ(made[0]->initializeCalls, 2);
    // Busy is set on the serial object, not on the device. The next pass then takes made[0] from 2
    // to 3 calls while made[1] stays at 2.
    made[1]->serial->busy = true;
    list->checkDevices();
    EXPECT_EQ(made[0]->initializeCalls, 3);
    EXPECT_EQ(made[1]->initializeCalls, 2);
    // This line concerns a remote whose port is still present, and it carries the port's ids. For
    // a vanished port the log gives the bare path, as vanishedPortLeavesTheListAfterOnDisconnected
    // checks.
    EXPECT_NE(list->getSerialLog().find("\t erase: " + classic.path() + " USB VID:PID=04d8:00df SNR=x\n"),
              std::string::npos);
}

TEST_F(DeviceDiscoveryTest, kindsWithoutAnObjectAreRecognisedAndLogged)
{
    PtyPeer zpoi, remote;
    zpoi.reply("v", "ZPOI04;fw:0.44\r\n");
    zpoi.listAs(0x1669, 0x1026);
    remote.listAs(0x04d8, 0x00df);
    // With empty makers the list can still recognise a device but cannot create one, which shows
    // that the two steps are separate.
    auto list = makeList(ks::DeviceMakers{});
    list->checkDevices();
    EXPECT_TRUE(list->getDevices().empty());
    EXPECT_FALSE(ks::canRunShowOnDevices);
    const std::string text = list->getSerialLog();
    EXPECT_NE(text.find("\t\t - device is Zpoi\n\t\t - this build has no device of this kind"), std::string::npos);
    EXPECT_NE(text.find("\t\t - device is Rq Remote\n\t\t - this build has no remote device"), std::string::npos);
    // A recognised device without a maker is not a failed probe. Asking for another pass would
    // only repeat the same result.
    EXPECT_FALSE(list->isCheckForced());
}

TEST_F(DeviceDiscoveryTest, passLogReachesTheApplicationLogOnlyWhenThePortCountChanges)
{
    // Created before the list, so it also captures what the first pass writes.
    ks::test::LogCapture log;
    PtyPeer other;
    other.listAs(0x2341, 0x0043, "abc");
    auto list = makeList();
    list->checkDevices();

    const std::string text = list->getSerialLog();
    // Searching backwards from position 0 can match only at position 0, so this is a "starts with"
    // test.
    EXPECT_EQ(text.rfind("!!///////////////!! SERIAL LIST !!///////////////!!\n" + other.path() +
                             " USB VID:PID=2341:0043 SNR=abc simulated device\n1.\t Erase disconnected device from choreon:\n",
                         0),
              0u);
    EXPECT_NE(text.find("\t device: " + other.path() + " USB VID:PID=2341:0043 SNR=abc\n\t\t - check VID PID\n"
                        "\t\t - wrong VID PID\n!!/////////////////!! END !!/////////////////!!\n"),
              std::string::npos);
    // The port matches neither a known id nor a probed name, so nothing may be written to it.
    EXPECT_EQ(other.received(), "");
    EXPECT_EQ(log.count("SERIAL LIST"), 1);
    EXPECT_EQ(log.count("!!/////////////////!! END !!/////////////////!!"), 1);

    // The number of ports is still one, so the application log gets nothing new, while
    // getSerialLog still returns the full text of the pass.
    list->checkDevices();
    EXPECT_EQ(log.count("SERIAL LIST"), 1);
    EXPECT_EQ(list->getSerialLog(), text);

    // The count goes from one port to two, which brings the whole block, header and end line, into
    // the application log again.
    PtyPeer second;
    second.listAs(0x2341, 0x0043);
    list->checkDevices();
    EXPECT_EQ(log.count("SERIAL LIST"), 2);
    EXPECT_EQ(log.count("!!/////////////////!! END !!/////////////////!!"), 2);
}

TEST_F(DeviceDiscoveryTest, cdcAcmNodesOutsideTheTableAreProbedByName)
{
    // Both peers get the same ids and the same valid answer, so the port name is the only thing
    // that can separate them.
    PtyPeer board, other;
    board.reply("v", "ZPOI05;fw:0.08\r\n");
    other.reply("v", "ZPOI05;fw:0.08\r\n");
    fs::path dev = ports.data().root() / "dev";
    fs::create_directories(dev);
    // The link gives the pseudo-terminal a path ending in ttyACM3. The port is registered under
    // the link, while the other peer keeps its own terminal path.
    fs::create_symlink(board.path(), dev / "ttyACM3");
    const std::string boardPath = (dev / "ttyACM3").string();
    ks::fw::serial::testing::addPort(boardPath, 0x2341, 0x8036);
    other.listAs(0x2341, 0x8036);

    auto list = makeList();
    list->checkDevices();
    ASSERT_EQ(fakes.made().size(), 1u);
    EXPECT_TRUE(board.waitForReceived("v\n", 60s));
    // The device must carry the listed path and not the terminal the link resolves to, because
    // ports are matched by that name.
    EXPECT_EQ(fakes.last()->getName(), boardPath);
    EXPECT_EQ(fakes.last()->kind, SerialDeviceKind::Zpoi);
    EXPECT_EQ(board.received(), "v\n");
    EXPECT_EQ(other.received(), "");
    // One occurrence for two ports: the step by name is logged for the board and not for the other
    // port.
    EXPECT_EQ(countOf(list->getSerialLog(), "\t\t - check device by port name\n"), 1);
}

TEST_F(DeviceDiscoveryTest, silentPortIsAskedAgainAtTheNextPassesThenWaitsOutTheBackoff)
{
    PtyPeer silent;
    silent.listAs(0x1669, 0x1026);
    // Must come before makeList, which picks the reply wait; with the long wait each of these
    // unanswered probes would take much longer.
    silentPorts = true;
    auto list = makeList();
    // Once per pass: the first probe and the quick retries, each forcing the next pass. The
    // polling thread clears a forced pass before it runs it; closing a dialog does so here.
    std::string probes;
    // Runs quickProbeRetries + 1 passes: pass 0 is the first probe and the rest are retries. The
    // last one leaves no forced pass behind, which is where the back-off begins.
    for (int pass = 0; pass <= DeviceList::quickProbeRetries; ++pass) {
        // Clears the forced flag left by the previous pass, so the check at the end of the round
        // sees what this pass decided.
        list->setClosedDialog();
        list->checkDevices();
        probes += "v\n";
        // Each probe is two bytes, so after pass n the peer must hold 2 * (n + 1) bytes. The exact
        // comparison then rules out a double probe in one pass.
        EXPECT_TRUE(silent.waitForReceivedCount(probes.size(), 1000ms));
        EXPECT_EQ(silent.received(), probes);
        EXPECT_EQ(list->isCheckForced(), pass < DeviceList::quickProbeRetries) << pass;
    }

    clock.advance(1.0);
    list->checkDevices();
    // Together with the 1.0 above, the clock is now 0.1 short of probeBackoff, so both passes must
    // leave the port alone.
    clock.advance(DeviceList::probeBackoff - 1.1);
    list->checkDevices();
    EXPECT_EQ(silent.received(), probes);
    EXPECT_NE(list->getSerialLog().find("not probed again yet"), std::string::npos);

    // Brings the total to probeBackoff + 0.1, just past the limit, so the port is probed again.
    clock.advance(0.2);
    list->setClosedDialog();
    list->checkDevices();
    probes += "v\n";
    EXPECT_TRUE(silent.waitForReceivedCount(probes.size(), 1000ms));
    EXPECT_EQ(silent.received(), probes);
    // An unanswered probe after the back-off does not start a new series of quick retries.
    EXPECT_FALSE(list->isCheckForced());

    // Unplugged and plugged in again: probed at once.
    ks::fw::serial::testing::removePort(silent.path());
    // This pass has to run while the port is missing. It lets the list drop what it remembers
    // about the port; otherwise the back-off would still apply after the return.
    list->checkDevices();
    silent.listAs(0x1669, 0x1026);
    list->setClosedDialog();
    list->checkDevices();
    probes += "v\n";
    EXPECT_TRUE(silent.waitForReceivedCount(probes.size(), 1000ms));
    EXPECT_EQ(silent.received(), probes);
    // A forced pass after this probe shows that the port counts as new, with its quick retries
    // available again.
    EXPECT_TRUE(list->isCheckForced());
}

TEST_F(DeviceDiscoveryTest, aGadgetThatKeepsTalkingDoesNotHoldThePass)
{
    PtyPeer chatty;
    chatty.setLineRate(9600);
    // The whole reply takes over a minute at this rate; the pass cuts it after 1 s.
    const size_t replySize = 60000;
    chatty.reply("v", std::string(replySize, 'x'));
    chatty.listAs(0x1669, 0x1026);
    auto list = makeList();
    list->checkDevices();
    // Fewer bytes sent than the reply holds proves that the pass returned in the middle of the
    // stream.
    EXPECT_LT(chatty.sentCount(), replySize);
    EXPECT_TRUE(list->getDevices().empty());
    // A reply that was cut off counts as a failed probe, so the port is asked again.
    EXPECT_TRUE(list->isCheckForced());
}

TEST_F(DeviceDiscoveryTest, aFastEndlessSenderIsCutOffAndLoggedAsAShortExcerpt)
{
    // The start value decides whether the stream waits for the probe or is already running. When
    // probed is false the USB id settles the matter and the log excerpt is not checked.
    struct Case {
        const char* name;
        EndlessSender::Start start;
        uint16_t vendorId, productId;
        bool probed;
    };
    const Case cases[] = {
        {"answers the probe", EndlessSender::Start::OnProbe, 0x1669, 0x1026, true},
        {"talks before the probe", EndlessSender::Start::AtOnce, 0x1669, 0x1026, true},
        {"remote by its USB id", EndlessSender::Start::AtOnce, 0x04d8, 0x00df, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::test::FakeDeviceMakers fakes;
        EndlessSender sender(c.start);
        sender.listAs(c.vendorId, c.productId);
        auto list = makeList(fakes.makers());
        // The caps are 4 KiB and 1 s; the bound leaves room for a loaded machine.
        EXPECT_TRUE(sender.endsWithin(8s, [&] { list->checkDevices(); }));
        // The sender is still running, so the pass ended through its own limits and not because
        // the data stopped.
        EXPECT_TRUE(sender.isStreaming());
        // Done before the branch below, so a round that ends early also leaves no port for the
        // next round's list.
        ks::fw::serial::testing::removePort(sender.path());
        if (!c.probed) {
            EXPECT_EQ(fakes.made().size(), 1u);
            continue;
        }
        EXPECT_TRUE(list->getDevices().empty());
        EXPECT_TRUE(list->isCheckForced());

        const std::string text = list->getSerialLog();
        const std::string tag = "\t\t - returned: ";
        size_t at = text.find(tag);
        ASSERT_NE(at, std::string::npos);
        // Takes the text between the tag and the end of its line. With the tag at 10, its 15
        // characters and a line end at 60, the length is 60 - 10 - 15 = 35.
        const std::string line = text.substr(at + tag.size(), text.find('\n', at) - at - tag.size());
        EXPECT_LT(line.size(), 400u) << line;
        // Raw control or high bytes from the device must not reach the log; printable ASCII, 0x20
        // to 0x7E, is all that may appear.
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; })) << line;
        size_t count = line.find("... (");
        ASSERT_NE(count, std::string::npos) << line;
        // The marker "... (" is five characters long, so count + 5 is the first digit, and stoul
        // stops at the first character that is not one: "... (4096" gives 4096.
        const size_t bytes = std::stoul(line.substr(count + 5));
        // The number tells how much was read, not how much is shown. It has to be more than a
        // short excerpt yet stay within the read cap.
        EXPECT_GT(bytes, 64u);
        EXPECT_LE(bytes, DeviceList::maxProbeReply);
    }
}

TEST_F(DeviceDiscoveryTest, closingTheListIsPromptWhileAProbeReadsAnEndlessReply)
{
    EndlessSender sender;
    sender.listAs(0x1669, 0x1026);
    // startPolling keeps its default and the test never calls checkDevices, so the port has to be
    // opened by the list's own polling.
    DeviceList::Options options;
    options.makers = fakes.makers();
    auto list = std::make_unique<DeviceList>(std::move(options));
    // Makes sure data is already flowing before the list is destroyed; otherwise the reset could
    // finish before there was anything to interrupt.
    ASSERT_TRUE(ks::test::waitFor([&] { return sender.sentCount() > 0; }, 10s));
    EXPECT_TRUE(sender.endsWithin(5s, [&] { list.reset(); }));
    EXPECT_TRUE(fakes.made().empty());
}

TEST_F(DeviceDiscoveryTest, vanishedPortLeavesTheListAfterOnDisconnected)
{
    PtyPeer zpoi, rq2;
    zpoi.reply("v", "ZPOI04;fw:0.37\r\n");
    rq2.reply("v", "HW:RQ2;fw:3\r\n");
    zpoi.listAs(0x1669, 0x1026);
    rq2.listAs(0x1669, 0xffff);
    auto list = makeList();
    // Repeats passes until both replies were recognised, so a slow answer in one pass does not
    // fail the test.
    ASSERT_TRUE(ks::test::passUntil(*list, [&] { return fakes.made().size() == 2; }));
    auto made = fakes.made();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->kind, SerialDeviceKind::Zpoi);
    EXPECT_EQ(made[1]->kind, SerialDeviceKind::Rq2);
    EXPECT_EQ(made[0]->initializeCalls, 1);
    EXPECT_TRUE(ks::canRunShowOnDevices);
    // Kept across the removals below to check that a handle keeps its device usable after the list
    // has dropped it.
    auto handles = list->getDeviceHandles();
    ASSERT_EQ(handles.size(), 2u);

    // A device updating its firmware is kept while its port is missing.
    made[1]->updatingFw = true;
    zpoi.vanish();
    rq2.vanish();
    list->checkDevices();
    // Both ports are gone, yet only the device that is not updating is dropped and told about the
    // disconnect.
    ASSERT_EQ(list->getDevices().size(), 1u);
    EXPECT_EQ(list->getDevices()[0], made[1]);
    EXPECT_EQ(made[0]->disconnectCalls, 1);
    EXPECT_EQ(made[1]->disconnectCalls, 0);
    EXPECT_NE(list->getSerialLog().find("\t erase: " + zpoi.path() + "\n"), std::string::npos);
    // Handles given out before still answer.
    EXPECT_EQ(handles[0]->getName(), zpoi.path());
    EXPECT_EQ(handles[1]->getName(), rq2.path());

    // Once the update flag is cleared, the next pass treats the missing port as usual and calls
    // the disconnect once.
    made[1]->updatingFw = false;
    list->checkDevices();
    EXPECT_TRUE(list->getDevices().empty());
    EXPECT_EQ(made[1]->disconnectCalls, 1);
    // The global flag goes back to false when the last device leaves.
    EXPECT_FALSE(ks::canRunShowOnDevices);
    // Pixel props and RQ2 devices initialise once.
    EXPECT_EQ(made[0]->initializeCalls, 1);
    EXPECT_EQ(made[1]->initializeCalls, 1);
}

TEST_F(DeviceDiscoveryTest, peerThatVanishesDuringTheProbeIsNotRecognised)
{
    PtyPeer peer;
    peer.reply("v", "ZPOI04;fw:0.44\r\n");
    // Two bytes are exactly the probe "v\n", so the peer disappears after the full question and
    // before its answer can count.
    peer.vanishAfterReceiving(2);
    peer.listAs(0x1669, 0x1026);
    // No answer can arrive, so the default wait is enough.
    silentPorts = true;
    auto list = makeList();
    list->checkDevices();
    EXPECT_TRUE(list->getDevices().empty());
    // The port must not come back as a device on a later pass either.
    list->checkDevices();
    EXPECT_TRUE(list->getDevices().empty());
}

TEST_F(DeviceDiscoveryTest, handleListsAndQueries)
{
    PtyPeer rq2, zpoiA, zpoiB, remote;
    rq2.reply("v", "HW:RQ2;x\r\n");
    zpoiA.reply("v", "ZPOI04;a\r\n");
    zpoiB.reply("v", "ZPOI05;b\r\n");
    rq2.listAs(0x1669, 0x1026);
    zpoiA.listAs(0x1669, 0x1026);
    zpoiB.listAs(0x1669, 0x1026);
    remote.listAs(0x04d8, 0x00df);
    auto list = makeList();
    list->checkDevices();
    auto made = fakes.made();
    ASSERT_EQ(made.size(), 4u);
    // The fakes were made in listing order, so r is the RQ2 device, a and b the pixel props, and
    // made[3] the remote.
    auto& r = made[0];
    auto& a = made[1];
    auto& b = made[2];

    // Upload handles: pixel props first, then RQ2 devices; remotes have none of their own.
    auto handles = list->getDeviceHandles();
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[0]->getName(), zpoiA.path());
    EXPECT_EQ(handles[1]->getName(), zpoiB.path());
    EXPECT_EQ(handles[2]->getName(), rq2.path());
    // Each call builds new handle objects, so handles have to be compared by name and not by
    // pointer.
    EXPECT_NE(list->getDeviceHandles()[0], handles[0]);
    // The upload count leaves the remote out; the service count includes it, hence 3 and 4.
    EXPECT_EQ(list->getUploadDeviceCount(), 3u);
    EXPECT_EQ(list->getServiceEntryCount(), 4u);

    a->selected = true;
    r->selected = true;
    r->busy = true;
    // Both a and r are selected, but r is busy, so the idle list keeps just a.
    ASSERT_EQ(list->getSelectedHandles().size(), 2u);
    ASSERT_EQ(list->getSelectedIdleHandles().size(), 1u);
    EXPECT_EQ(list->getSelectedIdleHandles()[0]->getName(), zpoiA.path());
    // Selection for upload is a flag of its own; the ordinary selection above does not set it.
    EXPECT_EQ(list->getUploadSelectedHandle(), nullptr);
    b->uploadSelected = true;
    ASSERT_NE(list->getUploadSelectedHandle(), nullptr);
    EXPECT_EQ(list->getUploadSelectedHandle()->getName(), zpoiB.path());

    // Service list: the USB block ends at the last pixel prop when remotes follow.
    auto service = list->getServiceHandles();
    ASSERT_EQ(service.size(), 3u);
    // Unlike the upload handles, the service list puts the RQ2 device first and the pixel props
    // after it.
    EXPECT_EQ(service[0]->getName(), rq2.path());
    EXPECT_FALSE(service[0]->groupEnd);
    EXPECT_FALSE(service[1]->groupEnd);
    EXPECT_TRUE(service[2]->groupEnd);
    // With the filter on, no handle closes a group, even though the remote is still connected.
    list->usbFilter = true;
    for (const auto& h : list->getServiceHandles())
        EXPECT_FALSE(h->groupEnd);
    list->clearRemoteFlags();
    EXPECT_FALSE(list->usbFilter);

    EXPECT_EQ(list->getMarkedHandle(), nullptr);
    b->marked = true;
    // The remote is marked as well, yet the marked handle is that of b. unmarkAll must clear the
    // remote's mark too.
    made[3]->marked = true;
    ASSERT_NE(list->getMarkedHandle(), nullptr);
    EXPECT_EQ(list->getMarkedHandle()->getName(), zpoiB.path());
    list->unmarkAll();
    EXPECT_EQ(list->getMarkedHandle(), nullptr);
    EXPECT_FALSE(made[3]->marked);

    // The RQ2 device still has its own busy flag set, which does not count here: the answer comes
    // from the serial ports.
    EXPECT_FALSE(list->isAnyPortBusy());
    made[3]->serial->busy = true;
    EXPECT_TRUE(list->isAnyPortBusy());
    EXPECT_FALSE(list->isAnyFirmwareOutOfDate());
    b->firmwareOutOfDate = true;
    EXPECT_TRUE(list->isAnyFirmwareOutOfDate());

    list->updateDevices();
    for (const auto& device : made)
        EXPECT_EQ(device->updateCalls, 1);

    // Without pixel props the RQ2 device closes the USB block.
    zpoiA.vanish();
    zpoiB.vanish();
    list->checkDevices();
    service = list->getServiceHandles();
    ASSERT_EQ(service.size(), 1u);
    EXPECT_TRUE(service[0]->groupEnd);
}

// Opening a dialog raises the count and forces a pass; closing one lowers it, but not below zero,
// and clears the forced pass. The clearing happens even while another dialog is open, as the step
// from 2 to 1 shows.
TEST_F(DeviceDiscoveryTest, dialogCountNeverGoesBelowZero)
{
    auto list = makeList();
    list->setClosedDialog();
    EXPECT_EQ(list->getOpenDialogCount(), 0);
    list->setOpenedDialog();
    list->setOpenedDialog();
    EXPECT_TRUE(list->isCheckForced());
    EXPECT_EQ(list->getOpenDialogCount(), 2);
    list->setClosedDialog();
    EXPECT_FALSE(list->isCheckForced());
    EXPECT_EQ(list->getOpenDialogCount(), 1);
    list->setClosedDialog();
    list->setClosedDialog();
    EXPECT_EQ(list->getOpenDialogCount(), 0);
}
