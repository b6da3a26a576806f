// The remote's own firmware update against simulated remotes: the classic remote restarts into
// its boot loader on the same port, the new-type one on a second port that a discovery pass hands
// over; every line is confirmed "OK" and the run reports its end exactly once, whatever the port
// does.
#include "comm/AbstractSerial.h"
#include "comm/BootLoaderReplies.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RqFirmware.h"
#include "core/AppClock.h"
#include "fw/Serial.h"
#include "sim/FaultTable.h"
#include "sim/RemoteSim.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/FakeClock.h"
#include "support/FirmwareLines.h"
#include "support/LogCapture.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using sim::PtyPeer;
using sim::RemoteSim;

// Every finish report a run gave, with the thread it came on.
class Reports {
public:
    RemoteUpdater::FinishCallback callback()
    {
        return [this](FormatedText text, bool isError) {
            std::lock_guard lock(mutex);
            std::string joined;
            for (const auto& run : text.runs)
                joined += run.text + "|";
            texts.push_back(joined);
            errors.push_back(isError);
        };
    }
    bool waitFor(size_t count, std::chrono::milliseconds limit = 60s)
    {
        return ks::test::waitFor([&] { return size() >= count; }, limit);
    }
    size_t size() const
    {
        std::lock_guard lock(mutex);
        return texts.size();
    }
    std::string text(size_t i) const
    {
        std::lock_guard lock(mutex);
        return texts.at(i);
    }
    bool isError(size_t i) const
    {
        std::lock_guard lock(mutex);
        return errors.at(i);
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<bool> errors;
};

std::string joined(const std::vector<std::string>& lines, const std::string& end = "\r\n")
{
    std::string text;
    for (const auto& line : lines)
        text += line + end;
    return text;
}

// The boot loader's 100 ms to confirm a line is for a device; a simulator on a machine busy on
// every core may need longer, and a stall still fails the run.
constexpr int64_t replyLimitOnALoadedMachine = 2000;

const std::string successHead = "The update of the RQ remote has been finished!\n Status: SUCCESS.|";

// A classic remote with its radio id "10", through its handshake, or started in its boot
// loader. No data folder of its own: fault tables run several side by side.
struct ClassicRig {
    explicit ClassicRig(bool inBootLoader = false)
    {
        sim.setState({});
        sim.setMasterLine("GRP>R:m;DA:10");
        sim.setBootLoader(RemoteSim::BootLoader::Classic);
        if (inBootLoader)
            sim.startInBootLoader();
        serial = AbstractSerial::makePort(sim.path());
        remote = std::make_shared<RemoteDevice>(serial, nullptr, RemoteType::Classic);
        remote->updater->lineReplyLimitMs = replyLimitOnALoadedMachine;
        remote->initialize();
        ready = ks::test::waitFor(
                    [&] { return inBootLoader ? remote->updater->isInBootMode() : remote->getHexId() == "10"; }, 60s) &&
                settle();
    }
    ~ClassicRig() { remote->stop(); }
    RemoteUpdater& updater() { return *remote->updater; }
    // The queue is empty and the remote has heard nothing new for a moment.
    bool settle()
    {
        for (int round = 0; round < 100; ++round) {
            if (!ks::test::waitFor([&] { return remote->cmdQueue->isEmpty(); }, 20s))
                return false;
            const size_t seen = sim.commands().size();
            std::this_thread::sleep_for(250ms);
            if (remote->cmdQueue->isEmpty() && sim.commands().size() == seen)
                return true;
        }
        return false;
    }

    RemoteSim sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteDevice> remote;
    bool ready = false;
};

} // namespace

TEST(RemoteUpdater, classicRemoteRestartsIntoItsBootLoaderAndTakesEveryLine)
{
    ClassicRig classic;
    ASSERT_TRUE(classic.ready);
    auto& sim = classic.sim;
    sim.clearCommands();
    const auto lines = firmwareLines(5);
    Reports reports;
    LogCapture log;
    // Every kind of line end, blank lines and a last line without one.
    const std::string text = lines[0] + "\r\n\r\n" + lines[1] + "\n" + lines[2] + "\r" + lines[3] + "\n\n" + lines[4];
    classic.updater().setUpdateFw(text, "ctrl-app-v20240101.hex", reports.callback());
    EXPECT_TRUE(classic.remote->cmdQueue->locked);
    // While the remote switches, the page says so.
    ASSERT_TRUE(waitFor([&] { return classic.updater().switchingToBoot.load(); }, 20s));
    const auto switching = classic.updater().getUpdateText();
    ASSERT_EQ(switching.runs.size(), 3u);
    EXPECT_EQ(switching.runs[0].text, "Updating RQ remote...");
    EXPECT_EQ(switching.runs[2].text, "Switching to boot mode...");

    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_FALSE(reports.isError(0));
    EXPECT_EQ(reports.text(0), successHead + " |You can now unplug the RQ remote.|");
    ASSERT_TRUE(waitFor([&] { return !classic.updater().isRunning(); }, 10s));

    std::vector<std::string> expected = {"rst2boot 10"};
    expected.insert(expected.end(), lines.begin(), lines.end());
    expected.push_back("=r");
    // The reset was written before the report; the simulator reads it in its own time.
    ASSERT_TRUE(waitFor([&] { return sim.countCommands("=r") == 1; }, 20s));
    EXPECT_EQ(sim.commands(), expected);
    EXPECT_EQ(sim.bootLines(), lines);
    const auto times = sim.commandTimes();
    EXPECT_GE(times[1] - times[0], 2900ms) << "the boot loader was not given its time";
    EXPECT_EQ(classic.updater().getFwProgress(), -1);
    EXPECT_FALSE(classic.updater().isInBootMode());
    EXPECT_FALSE(classic.remote->cmdQueue->locked);
    EXPECT_TRUE(log.contains("Lines size: 5"));
    EXPECT_TRUE(log.contains("Upload FW done, lines repeated: 0"));
    const auto shown = classic.updater().getUpdateText();
    ASSERT_EQ(shown.runs.size(), 3u);
    EXPECT_EQ(shown.runs[2].text, "Update file:\n\"ctrl-app-v20240101.hex\"");
    EXPECT_EQ(reports.size(), 1u);
}

TEST(RemoteUpdater, aRemoteInItsBootLoaderIsUpdatedWithoutRestart)
{
    ClassicRig classic(true);
    ASSERT_TRUE(classic.ready);
    auto& sim = classic.sim;
    sim.clearCommands();
    EXPECT_EQ(classic.remote->getRemoteStatusText(), "boot mode");
    Reports reports;
    const auto lines = firmwareLines(3);
    classic.updater().setUpdateFw(joined(lines), "file", reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_FALSE(reports.isError(0));
    EXPECT_EQ(sim.countCommands("rst2boot 10"), 0);
    EXPECT_EQ(sim.bootLines(), lines);

    // A later answer of the remote's application to "minfo" ends boot mode; only "minfo" counts.
    classic.updater().testBootResponse("minfo", "BO\r\n");
    EXPECT_TRUE(classic.updater().isInBootMode());
    classic.updater().testBootResponse("glist", "INF>HW:KSM-1\r\n");
    EXPECT_TRUE(classic.updater().isInBootMode());
    classic.updater().testBootResponse("minfo", "BO");
    EXPECT_FALSE(classic.updater().isInBootMode());
    for (const char* reply : {"BO\r\n", "E1\r\n", "E2\r\n", "E4\r\n"}) {
        classic.updater().testBootResponse("minfo", "INF>x\r\n");
        classic.updater().testBootResponse("minfo", reply);
        EXPECT_TRUE(classic.updater().isInBootMode()) << reply;
    }
}

// On a machine busy on every core the updater's thread may be held up past a line's limit while
// the remote's "OK" comes in: a reply waiting when the limit has passed confirms its line.
TEST(RemoteUpdater, aReplyWaitingWhenTheLimitHasPassedCounts)
{
    ClassicRig classic(true);
    ASSERT_TRUE(classic.ready);
    auto& sim = classic.sim;
    sim.clearCommands();
    // Each line reads the clock as it is written, then before it looks for the reply: that second
    // reading comes once the reply is waiting, a second past the write.
    const auto readings = std::make_shared<std::atomic<int>>(0);
    const auto serial = classic.serial;
    classic.updater().lineClock = [readings, serial] {
        if ((*readings)++ % 2 == 0)
            return 0.0;
        serial->waitForInput(20000);
        return 1.0;
    };
    classic.updater().lineReplyLimitMs = 100;
    Reports reports;
    const auto lines = firmwareLines(3);
    classic.updater().setUpdateFw(joined(lines), "file", reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_FALSE(reports.isError(0)) << reports.text(0);
    EXPECT_EQ(sim.bootLines(), lines);
}

TEST(RemoteUpdater, aStartThatCannotRunChangesNothing)
{
    struct Case {
        const char* name;
        std::string text;
        std::string id;
        bool inBootMode;
        const char* error;
    };
    const Case cases[] = {
        {"line ends only", "\r\n\n\r\r\n", "10", false, "Error, firmware file is empty"},
        {"empty in boot mode", "", "10", true, "Error, firmware file is empty"},
        {"no id yet", ":00\r\n", "", false, "Error, the RQ remote's id is not known"},
        {"id carrying a command", ":00\r\n", "10\nminfo", false, "Error, the RQ remote's id is not known"},
        {"id with a blank", ":00\r\n", "1 0", false, "Error, the RQ remote's id is not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto firmware = std::make_shared<RqFirmware>(RemoteType::Classic);
        auto queue = std::make_shared<RemoteCmdQueue>(nullptr, nullptr, firmware);
        queue->add("minfo");
        RemoteUpdater updater(nullptr, queue, [&] { return c.id; }, nullptr, nullptr);
        updater.inBootMode = c.inBootMode;
        Reports reports;
        updater.setUpdateFw(c.text, "f", reports.callback());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports.isError(0));
        EXPECT_EQ(reports.text(0).substr(0, reports.text(0).find('|')), std::string(c.error) + "\n Status: FAILED.");
        EXPECT_NE(reports.text(0).find("Move the RQ remote closer and click Retry."), std::string::npos);
        EXPECT_FALSE(queue->locked);
        EXPECT_EQ(queue->size(), 1u);
        EXPECT_EQ(updater.getFwProgress(), -1);
        EXPECT_FALSE(updater.isRunning());
    }
    for (const auto& [id, plain] : std::vector<std::pair<std::string, bool>>{
             {"10", true}, {"0x2A", true}, {"abcdef12", true}, {"", false}, {"0x", false}, {"1g", false},
             {"10\r", false}, {"-1", false}}) {
        EXPECT_EQ(boot::isPlainHexId(id), plain) << id;
    }
}

// Dropped between the start and its worker's next step, the remote's run never starts: the
// disconnection reports its end, once.
TEST(RemoteUpdater, aRemoteDroppedBeforeItsStartIsTakenReportsOnce)
{
    auto firmware = std::make_shared<RqFirmware>(RemoteType::Classic);
    auto queue = std::make_shared<RemoteCmdQueue>(nullptr, nullptr, firmware);
    RemoteUpdater updater(nullptr, queue, [] { return std::string("10"); }, nullptr, nullptr);
    Reports reports;
    updater.setUpdateFw(joined(firmwareLines(4)), "f", reports.callback());
    ASSERT_EQ(reports.size(), 0u);
    updater.onDisconnected();
    updater.onDisconnected();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports.isError(0));
    EXPECT_EQ(reports.text(0).substr(0, reports.text(0).find('|')), "Error, remote is disconnected\n Status: FAILED.");
}

TEST(RemoteUpdater, newTypeRemoteIsUpdatedOnTheBootPortDiscoveryHandsOver)
{
    PortSandbox ports;
    RemoteSim sim;
    RemoteSim::State state;
    state.hardware = "KSC-1";
    sim.setState(state);
    sim.setMasterLine("GRP>R:m;DA:2a");
    sim.setBootLoader(RemoteSim::BootLoader::NewType);
    RemoteSim::Reply banner;
    banner.echo = "";
    banner.lines = {"HW:KSC-1"};
    banner.final = "";
    sim.script("v", banner);
    sim.peer().listAs(0x1669, 0x1026);
    DeviceList::Options options;
    options.startPolling = false;
    options.probeReplyWaitMs = test::probeReplyWaitMs;
    DeviceList list(std::move(options));
    ASSERT_TRUE(test::passUntil(list, [&] { return list.getRemoteDevices().size() == 1; }));
    auto remotes = list.getRemoteDevices();
    ASSERT_EQ(remotes.size(), 1u);
    auto remote = remotes[0];
    ASSERT_EQ(remote->getRemoteKind(), RemoteType::New);
    ASSERT_TRUE(waitFor([&] { return remote->getHexId() == "2a"; }, 30s));

    LogCapture log;
    Reports reports;
    const auto lines = firmwareLines(4);
    const auto startedAt = std::chrono::steady_clock::now();
    remote->updater->lineReplyLimitMs = replyLimitOnALoadedMachine;
    remote->updater->setUpdateFw(joined(lines), "ctrl2-app-v1.hex", reports.callback());
    ASSERT_TRUE(waitFor([&] { return !remote->getSerial()->isOpen(); }, 20s));
    const auto closedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(remote->isUpdatingFw());
    // The simulator may read the command after the remote let its port go.
    EXPECT_TRUE(waitFor([&] { return sim.countCommands("rst2boot 2a") == 1; }, 60s));
    EXPECT_GE(closedAt - startedAt, 100ms);

    // The old port goes, the boot loader's comes: the remote is kept and takes it over.
    ASSERT_TRUE(waitFor([&] { return sim.bootPeer() != nullptr; }, 20s));
    ASSERT_TRUE(test::passUntil(list, [&] { return remote->getSerial()->getPortName() == sim.bootPeer()->path(); }));
    EXPECT_EQ(list.getRemoteDevices(), remotes);
    EXPECT_TRUE(log.contains("Booting Remote found"));
    EXPECT_TRUE(log.contains("Reconnect boot port"));
    EXPECT_EQ(remote->getSerial()->getPortName(), sim.bootPeer()->path());
    EXPECT_EQ(list.getUpdatingRemote(), nullptr);

    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_FALSE(reports.isError(0)) << reports.text(0);
    EXPECT_EQ(sim.bootLines(), lines);
    ASSERT_TRUE(waitFor([&] { return !remote->updater->isRunning(); }, 10s));
    // The reset goes out before the report; the simulator reads it in its own time.
    ASSERT_TRUE(waitFor([&] { return !sim.commands().empty() && sim.commands().back() == "r"; }, 20s));
    EXPECT_FALSE(remote->cmdQueue->locked);
    // No new remote was made of the boot loader's port.
    EXPECT_EQ(list.getRemoteDevices().size(), 1u);
    EXPECT_EQ(reports.size(), 1u);
}

TEST(RemoteUpdater, aBootPortThatNeverComesEndsTheRunUnlocked)
{
    PortSandbox ports;
    FakeClock clock(100.0);
    setAppClock(clock.fn());
    RemoteSim sim;
    RemoteSim::State state;
    state.hardware = "KSC-1";
    sim.setState(state);
    sim.setMasterLine("GRP>R:m;DA:2a");
    sim.setBootLoader(RemoteSim::BootLoader::NewType, 24h);
    RemoteSim::Reply banner;
    banner.echo = "";
    banner.lines = {"HW:KSC-1"};
    banner.final = "";
    sim.script("v", banner);
    sim.peer().listAs(0x1669, 0x1026);
    DeviceList::Options options;
    options.startPolling = false;
    options.probeReplyWaitMs = test::probeReplyWaitMs;
    DeviceList list(std::move(options));
    ASSERT_TRUE(test::passUntil(list, [&] { return list.getRemoteDevices().size() == 1; }));
    auto remote = list.getRemoteDevices()[0];
    ASSERT_TRUE(waitFor([&] { return remote->getHexId() == "2a"; }, 30s));

    Reports reports;
    remote->updater->setUpdateFw(joined(firmwareLines(3)), "f", reports.callback());
    ASSERT_TRUE(waitFor([&] { return remote->isUpdatingFw(); }, 20s));
    fw::serial::testing::removePort(sim.peer().path());
    list.checkDevices();
    EXPECT_EQ(list.getRemoteDevices().size(), 1u) << "a remote waiting for its boot port is kept";

    clock.advance(RemoteUpdater::bootPortLimit + 1.0);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_TRUE(reports.isError(0));
    EXPECT_EQ(reports.text(0).substr(0, reports.text(0).find('|')),
              "Error, the RQ remote did not restart in boot mode\n Status: FAILED.");
    ASSERT_TRUE(waitFor([&] { return !remote->updater->isRunning(); }, 10s));
    EXPECT_FALSE(remote->cmdQueue->locked);
    EXPECT_FALSE(remote->isUpdatingFw());
    list.checkDevices();
    EXPECT_TRUE(list.getRemoteDevices().empty());
    EXPECT_EQ(reports.size(), 1u);
    setAppClock({});
}

TEST(RemoteUpdater, aRemoteDroppedMidUploadReportsOnce)
{
    PortSandbox ports;
    ClassicRig classic(true);
    ASSERT_TRUE(classic.ready);
    auto& sim = classic.sim;
    sim.plugIn();
    // The remote as discovery would have made it, so that a pass can drop it.
    DeviceList::Options options;
    options.startPolling = false;
    auto remote = classic.remote;
    options.makers.remote = [remote](std::shared_ptr<AbstractSerial>, std::shared_ptr<FirmwareConfig>,
                                     RemoteType) -> SerialDeviceRef { return remote; };
    DeviceList list(std::move(options));
    list.checkDevices();
    ASSERT_EQ(list.getRemoteDevices().size(), 1u);

    const auto lines = firmwareLines(40);
    Reports reports;
    // With line 20 at the remote, its port leaves the listing and a pass drops the remote.
    sim.watchCommands([&](const std::string& command) {
        if (command == lines[20]) {
            fw::serial::testing::removePort(sim.peer().path());
            list.checkDevices();
        }
    });
    classic.updater().setUpdateFw(joined(lines), "f", reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    ASSERT_TRUE(waitFor([&] { return !classic.updater().isRunning(); }, 20s));
    EXPECT_TRUE(list.getRemoteDevices().empty());
    EXPECT_TRUE(reports.isError(0));
    EXPECT_EQ(reports.text(0).substr(0, reports.text(0).find('|')), "Error, remote is disconnected\n Status: FAILED.");
    EXPECT_FALSE(remote->cmdQueue->locked);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reports.size(), 1u);
    sim.watchCommands({});
}

TEST(RemoteUpdater, faultsAtEveryStepEndWithOneReportAndAnUnlockedQueue)
{
    const auto lines = firmwareLines(4);
    constexpr std::chrono::milliseconds tableReplyLimit{5000};
    struct Outcome {
        int steps = 0;
        std::vector<std::string> problems;
    };
    const auto outcome = sim::runFaultTable("remote update", [&](PtyPeer::Fault fault, int step) {
        Outcome out;
        ClassicRig classic(true);
        if (!classic.ready) {
            out.problems.push_back("the remote did not enter its boot loader");
            return out;
        }
        // Past what a machine loaded on every core can keep a simulator's reply or the run's
        // look at it waiting; a delayed reply comes well after the run gave up on it.
        classic.updater().lineReplyLimitMs = tableReplyLimit.count();
        classic.sim.peer().setFaultDelay(3 * tableReplyLimit);
        classic.sim.peer().planFault(fault, step);
        Reports reports;
        classic.updater().setUpdateFw(joined(lines), "f", reports.callback());
        if (!reports.waitFor(1, sim::operationLimit) ||
            !waitFor([&] { return !classic.updater().isRunning(); }, sim::operationLimit)) {
            out.problems.push_back("the run did not end");
            return out;
        }
        // The reset is the run's last write; on a loaded machine the simulator may not have read it yet.
        if (!classic.sim.peer().waitForInputHandled(30s))
            out.problems.push_back("the simulator did not read what was sent");
        out.steps = classic.sim.peer().steps();
        // Noise after an answer, and whatever happens to the reset, leave every line confirmed.
        const bool harmless = fault == PtyPeer::Fault::None || fault == PtyPeer::Fault::Garbage ||
                              step > static_cast<int>(lines.size());
        if (reports.isError(0) == harmless)
            out.problems.push_back("report: " + reports.text(0));
        if (classic.remote->cmdQueue->locked)
            out.problems.push_back("the queue stayed locked");
        if (classic.updater().getFwProgress() != -1)
            out.problems.push_back("progress " + std::to_string(classic.updater().getFwProgress()));
        std::this_thread::sleep_for(150ms);
        if (reports.size() != 1)
            out.problems.push_back(std::to_string(reports.size()) + " reports");
        return out;
    });
    EXPECT_EQ(outcome.steps, static_cast<int>(lines.size()) + 1);
    EXPECT_TRUE(outcome.failures.empty()) << ::testing::PrintToString(outcome.failures);
}

TEST(RemoteUpdater, aStalledBootLoaderFailsTheRun)
{
    ClassicRig classic(true);
    ASSERT_TRUE(classic.ready);
    Reports reports;
    classic.sim.watchCommands([&](const std::string& command) {
        if (command == firmwareLines(3)[1])
            classic.sim.peer().stall(true);
    });
    classic.updater().setUpdateFw(joined(firmwareLines(3)), "f", reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_TRUE(reports.isError(0));
    EXPECT_EQ(reports.text(0).substr(0, reports.text(0).find('|')), "Error, cannot read data\n Status: FAILED.");
    ASSERT_TRUE(waitFor([&] { return !classic.updater().isRunning(); }, 20s));
    EXPECT_FALSE(classic.remote->cmdQueue->locked);
    // It stays in its boot loader: a retry sends no "rst2boot".
    EXPECT_TRUE(classic.updater().isInBootMode());
    classic.sim.watchCommands({});
    classic.sim.peer().stall(false);
    Reports retry;
    classic.updater().setUpdateFw(joined(firmwareLines(3)), "f", retry.callback());
    ASSERT_TRUE(retry.waitFor(1));
    EXPECT_FALSE(retry.isError(0)) << retry.text(0);
    EXPECT_EQ(classic.sim.countCommands("rst2boot 10"), 0);
}

} // namespace ks::test
