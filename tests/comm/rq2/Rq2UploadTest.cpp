// Show uploads to the simulated RQ2 device: both transfers byte for byte, the refusals at the
// entry, and every failure on the way (no answer, an error line, a damaged block, a device that
// stalls or goes away), each ending as a failure with the port free.
#include "Rq2Rig.h"

#include "comm/DeviceList.h"
#include "comm/rq2/Rq2DeviceHandle.h"
#include "formats/DataCache.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <functional>

using ks::test::Rq2Rig;
using ks::test::waitFor;
using namespace std::chrono_literals;

namespace {

const uint32_t showUid = 0x12345678;

// A generator's result as the upload takes it.
class ShowCache : public ks::DataCache {
public:
    // In the initialiser, data names the parameter, which is moved into the member. The size, the
    // content and the empty check then all come from that one string.
    explicit ShowCache(std::string data) : DataCache(ks::DeviceSegment(), 0), data(std::move(data)) {}
    size_t getBinarySize() const override { return data.size(); }
    std::string getRqvData() override { return data; }
    bool isEmpty() const override { return data.empty(); }

    std::string data;
};

// rfind with position 0 can match only at the very start, so a prefix found later in a text does
// not count. An empty list gives false.
bool anyStartsWith(const std::vector<std::string>& texts, const std::string& prefix)
{
    for (const auto& text : texts)
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace

TEST(Rq2Upload, sendsRawBlocksToNewerFirmware)
{
    Rq2Rig rig;
    rig.initialize();
    const std::string show = ks::sim::makeRq2Show(showUid, 2100);
    // Forgets what initialize() sent, so the log compared below holds only what the upload caused.
    rig.sim.clearCommands();
    rig.device->uploadSequence(3, "Night show", show);
    ASSERT_TRUE(rig.waitIdle());
    // Index 3 is bank 4 on the wire, hence "b4". Blocks carry at most 1015 raw bytes here: 1015 +
    // 1015 + 70 = 2100, the size given in the header.
    EXPECT_EQ(rig.sim.commandsStartingWith("fW"),
              (std::vector<std::string>{"fW e 12345678 b4 2100 Night show", "fW #1015", "fW #1015", "fW #70"}));
    EXPECT_TRUE(rig.sim.commandsStartingWith("sm").empty());
    EXPECT_EQ(rig.sim.bankData(4), show) << "the device holds the show byte for byte";
    EXPECT_EQ(rig.device->mainVariables->getBank(3).name, "Night show");
    EXPECT_EQ(rig.device->mainVariables->getBank(3).uid, "12345678");
    const auto texts = rig.statusTexts();
    // Taking the messages empties the queue, so they are kept in a variable for the three checks.
    // Exactly one is expected: a successful upload reports its end once.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(anyStartsWith(texts, "Upload finished ")) << texts[0];
    EXPECT_EQ(texts[0].substr(texts[0].size() - 4), " sec");
    EXPECT_EQ(rig.device->getLastMessage(), "");
}

TEST(Rq2Upload, sendsHexTextToOlderFirmwareAndAssignsTheBank)
{
    Rq2Rig rig("20200520");
    // The show must be in place before initialize() reads the banks; the device learns there which
    // uid it has to erase when bank 4 is overwritten.
    rig.sim.addShow(4, "0ld1d", "Old", "old show");
    rig.initialize();
    const std::string show = ks::sim::makeRq2Show(showUid, 1200);
    rig.sim.clearCommands();
    rig.device->uploadSequence(3, "", show);
    ASSERT_TRUE(rig.waitIdle());
    const auto commands = rig.sim.commands();
    // Each byte travels as two hex digits, so 1200 bytes are announced as 2400 and sent as 1020 +
    // 1020 + 360. The bank is emptied and the old show erased before the header, and the new uid
    // is assigned only after the last block. An empty name is sent as "no_name".
    const std::vector<std::string> expected = {"sm 4 0", "fd 0ld1d", "fw e 12345678 2400 no_name", "fw #1020",
                                               "fw #1020", "fw #360", "sm 4 12345678"};
    // Keeps only the transfer, erase and assign commands, in the order they were sent, so other
    // commands in the log do not disturb the comparison.
    std::vector<std::string> transfer;
    for (const auto& c : commands)
        if (c.rfind("fw", 0) == 0 || c.rfind("fd", 0) == 0 || c.rfind("sm", 0) == 0)
            transfer.push_back(c);
    EXPECT_EQ(transfer, expected);
    EXPECT_EQ(rig.sim.bankData(4), show);
    EXPECT_EQ(rig.sim.files().count("0ld1d"), 0u) << "the old show was erased";
    EXPECT_TRUE(anyStartsWith(rig.statusTexts(), "Upload finished "));
}

TEST(Rq2Upload, refusesAtTheEntry)
{
    // With a total memory of 2000, the 3000-byte show below is refused while the 1500-byte one at
    // the end is accepted.
    Rq2Rig rig("2020052012", 2000);
    rig.initialize();
    rig.sim.clearCommands();
    ks::Rq2DeviceHandle handle(rig.device);

    // Marks the handle as waiting first, to prove that a refusal ends the wait; otherwise the
    // handle would stay waiting for an upload that never began.
    handle.setWaiting();
    handle.uploadZpoiSequence(1, "Big", std::make_shared<ShowCache>(ks::sim::makeRq2Show(showUid, 3000)), nullptr);
    EXPECT_EQ(rig.device->getLastMessage(), "Sequence is too large for upload to Bank 2");
    EXPECT_FALSE(handle.isWaiting());
    EXPECT_EQ(handle.getStatus(), ks::DeviceStatus::messageWaiting);

    handle.uploadZpoiSequence(1, "Tiny", std::make_shared<ShowCache>("abc"), nullptr);
    EXPECT_EQ(rig.device->getLastMessage(), "Upload to Bank 2 failed: no show data for this device");
    handle.uploadZpoiSequence(1, "None", std::make_shared<ShowCache>(""), nullptr);
    // Indexes count from 0 and messages from 1, so index 4 is reported as Bank 5, one past the
    // last bank.
    rig.device->uploadSequence(4, "Nowhere", ks::sim::makeRq2Show(showUid, 100));
    EXPECT_EQ(rig.device->getLastMessage(), "Upload to Bank 5 failed: there is no such bank");
    // Stands in for another user of the port. The flag has to be cleared again by hand, or the
    // upload that should succeed at the end would be refused as well.
    rig.serial->busy = true;
    rig.device->uploadSequence(0, "Busy", ks::sim::makeRq2Show(showUid, 100));
    EXPECT_EQ(rig.device->getLastMessage(), "Upload to Bank 1 failed: the device is busy");
    rig.serial->busy = false;
    // Covers all the refusals above at once: each was decided before a worker was started or a
    // command sent.
    EXPECT_EQ(rig.device->workerCount(), 0u);
    EXPECT_TRUE(rig.sim.commands().empty());

    handle.uploadZpoiSequence(0, "Fits", std::make_shared<ShowCache>(ks::sim::makeRq2Show(showUid, 1500)), nullptr);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(handle.getBankName(0), "Fits");
    EXPECT_EQ(handle.getStatus(), ks::DeviceStatus::ready) << "a success clears the last message";
}

namespace {

// One way for an upload to fail. The name becomes part of the test's name, so it must be unique
// and made of letters and digits; the firmware selects the raw or the hex transfer; arrange
// prepares the simulator.
struct Fault {
    std::string name;
    const char* firmware;
    std::function<void(Rq2Rig&)> arrange;
    // The banks are read again afterwards (a device that went away cannot be asked).
    bool reloads = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Fault. Without it a failing case would be printed as raw bytes.
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class Rq2UploadFault : public ::testing::TestWithParam<Fault> {};

} // namespace

TEST_P(Rq2UploadFault, failsWithAMessageAndFreesThePort)
{
    const Fault& fault = GetParam();
    Rq2Rig rig(fault.firmware);
    rig.initialize();
    rig.sim.clearCommands();
    // Arranged after initialize(), so that the fault hits the upload and not the reading of the
    // banks, and after the log is cleared, so that the checks see the upload alone.
    fault.arrange(rig);
    // 3000 bytes need several blocks in either form, raw as 1015 + 1015 + 970, which leaves room
    // for a fault in the middle of the transfer.
    rig.device->uploadSequence(1, "Faulty", ks::sim::makeRq2Show(showUid, 3000));
    ASSERT_TRUE(rig.waitIdle());
    // Lets a stalled simulator run again before the rig is taken down; for the other faults there
    // is no stall to lift.
    rig.sim.peer().stall(false);
    EXPECT_EQ(rig.device->getLastMessage().rfind("Upload to Bank 2 failed: ", 0), 0u) << rig.device->getLastMessage();
    const auto texts = rig.statusTexts();
    EXPECT_FALSE(anyStartsWith(texts, "Upload finished"));
    EXPECT_TRUE(anyStartsWith(texts, "Upload to Bank 2 failed: "));
    // The prefix ends in the first digit of the uid 12345678, so it catches an assignment of the
    // new show but not "sm 2 0", which empties the bank.
    EXPECT_TRUE(rig.sim.commandsStartingWith("sm 2 1").empty()) << "a failed transfer assigns no bank";
    if (fault.reloads) {
        EXPECT_FALSE(rig.sim.commandsStartingWith("sd").empty());
    }
}

// Both firmwares appear because the two transfers use different commands, "fW" and "fw".
// VanishesMidUpload counts 1500 bytes on from those received during initialisation, so the
// 3000-byte show cannot arrive whole.
INSTANTIATE_TEST_SUITE_P(
    Faults, Rq2UploadFault,
    ::testing::Values(
        Fault{"HeaderUnanswered", "2020052012", [](Rq2Rig& r) { r.sim.dropReplyTo("fW e"); }},
        Fault{"HeaderRefused", "2020052012", [](Rq2Rig& r) { r.sim.errorReplyTo("fW e", 9); }},
        Fault{"HexHeaderUnanswered", "20200520", [](Rq2Rig& r) { r.sim.dropReplyTo("fw e"); }},
        Fault{"BlockCorrupted", "2020052012", [](Rq2Rig& r) { r.sim.corruptNextBlock(); }},
        Fault{"BlockRefused", "2020052012", [](Rq2Rig& r) { r.sim.errorReplyTo("fW #", 12); }},
        Fault{"BlockUnanswered", "2020052012", [](Rq2Rig& r) { r.sim.dropReplyTo("fW #1015"); }},
        Fault{"HexBlockRefused", "20200520", [](Rq2Rig& r) { r.sim.errorReplyTo("fw #", 3); }},
        Fault{"StallsMidUpload", "2020052012",
              [](Rq2Rig& r) {
                  // The hook refers to the rig, which is sound because the simulator holding it is
                  // a member of that rig. It stalls at the first full block, after the header has
                  // been accepted.
                  r.sim.onCommandSeen([&r](const std::string& c) {
                      if (c == "fW #1015")
                          r.sim.peer().stall(true);
                  });
              },
              false},
        Fault{"VanishesMidUpload", "2020052012",
              [](Rq2Rig& r) { r.sim.peer().vanishAfterReceiving(r.sim.peer().received().size() + 1500); }, false}),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

TEST(Rq2Upload, playAndStopWaitOutAnUpload)
{
    Rq2Rig rig;
    // Slows each answer so that the upload, five blocks for 5000 bytes, is still running when the
    // other calls are made.
    rig.sim.peer().delayReplies(20ms);
    rig.device->uploadSequence(0, "Slow", ks::sim::makeRq2Show(showUid, 5000));
    // A block in the log proves that the transfer has begun; calls made earlier might run before
    // it and show nothing.
    ASSERT_TRUE(waitFor([&] { return !rig.sim.commandsStartingWith("fW #").empty(); }, 10s));
    rig.device->playShow();
    rig.device->stopShow();
    EXPECT_TRUE(rig.device->sendPCommandAsync());
    rig.device->rename("Meanwhile");
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_TRUE(anyStartsWith(rig.statusTexts(), "Upload finished "));
    // The log is checked from the start of the rig. Besides the file commands only "sd" and "sm 1
    // 0", which empties the bank being written, may appear; a command for play, stop or rename
    // would fail here.
    for (const auto& c : rig.sim.commands())
        EXPECT_TRUE(c.rfind("f", 0) == 0 || c == "sd" || c == "sm 1 0") << c << " was sent during the upload";
}

TEST(Rq2Upload, aDeviceDroppedMidUploadLeavesNoWorker)
{
    ks::test::PortSandbox sandbox;
    ks::sim::Rq2Sim sim;
    sim.plugIn();
    ks::DeviceList::Options options;
    // Without polling, the list looks for devices only when the test runs a pass, so the removal
    // below happens at a known moment.
    options.startPolling = false;
    options.probeReplyWaitMs = ks::test::probeReplyWaitMs;
    ks::DeviceList list(std::move(options));
    ASSERT_TRUE(ks::test::passUntil(list, [&] {
        const auto found = list.getRq2Devices();
        return found.size() == 1 && found[0]->isInitialized();
    }));
    ASSERT_EQ(list.getRq2Devices().size(), 1u);
    // Keeps its own copy of the pointer, so the device can still be examined after the list has
    // dropped it.
    auto device = list.getRq2Devices().front();
    sim.peer().delayReplies(20ms);
    // 20000 bytes make twenty blocks, and with each reply delayed the upload cannot finish before
    // the device vanishes.
    device->uploadSequence(0, "Gone", ks::sim::makeRq2Show(showUid, 20000));
    ASSERT_TRUE(waitFor([&] { return !sim.commandsStartingWith("fW #").empty(); }, 10s));
    sim.peer().vanish();
    // The checks after this call do not wait, so this single pass must both remove the device and
    // see its worker ended.
    list.checkDevices();
    EXPECT_TRUE(list.getRq2Devices().empty());
    EXPECT_EQ(device->runningWorkerCount(), 0u);
    EXPECT_FALSE(device->serial->busy);
    EXPECT_EQ(device->progress, -1);
}
