// A radio prop's update through the manager, frame by frame, against the simulated remote that
// relays it to the prop's boot loader: a batch run and a wizard run that leave the image in the
// prop, Cancel after a failure that left the run open, a Stop as the write begins, and faults of
// the link mid-transfer followed by the user's Retry.
#include "UpdateFwRig.h"

#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteCmd.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/UpdaterBatchEntry.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/UpdateSwitches.h"
#include "firmware/SlaveForUpdate.h"
#include "sim/RadioPropBootSim.h"
#include "support/DeviceWaits.h"
#include "support/LogCapture.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ks::test {
namespace {

using M = UpdateFwManager;
using sim::PtyPeer;
using sim::RadioPropBootSim;

std::string propImage(size_t size)
{
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    return image;
}

class RadioPropManagerSimTest : public UpdateFwRig {
protected:
    explicit RadioPropManagerSimTest(bool fixedLink = false)
    {
        putInLibrary("rq1_slave-app-v1.bin", image);
        auto& sim = addRemote(RemoteType::New, {{"2a"}}, fixedLink);
        RadioPropBootSim::BootProp prop;
        prop.uid = 0x2a;
        prop.mode = RadioPropBootSim::Mode::App;
        sim.radioProps().addProp(prop);
    }
    ~RadioPropManagerSimTest() override { ignoreVersionStatus = false; }

    sim::RemoteSim& sim() { return *remotes.at(0); }
    // Outside a batch the user starts the prop in its boot loader.
    void bootByHand()
    {
        sim().radioProps().editProp(0x2a, [](RadioPropBootSim::BootProp& prop) { prop.mode = RadioPropBootSim::Mode::Boot; });
    }
    std::shared_ptr<RemoteDevice> remote() { return remoteOn(sim()); }
    DeviceForUpdateRef entry() { return list().findSlave(utils::HexUint(0x2au)); }
    std::string held() { return sim().radioProps().prop(0x2a)->image; }
    bool sent(const std::string& command)
    {
        const auto all = sim().commands();
        return std::find(all.begin(), all.end(), command) != all.end();
    }
    // The run is over on the remote's side: nothing locked, no progress, update mode left.
    bool runClosed()
    {
        auto r = remote();
        return r && !r->cmdQueue->locked && r->updater->getFwProgress() == -1 && !r->updater->isUpdateModeOn();
    }
    // Frames of a tenth of a second each until the batch is over, recording the statuses seen.
    bool runBatch(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        return framesUntil([&] {
            appClock.advance(0.1);
            statuses.push_back(status());
            return list().startingPoint == UpdateList::StartingPoint::Manual;
        }, limit);
    }

    const std::string image = propImage(500);
    std::vector<int> statuses;
};

// Hands the updater's log lines on to the row, but holds the one the address reply writes just
// before the write begins, until the stop has come (or a bound passes: the stop may wait for the
// reply's end).
class HoldingEntry : public UpdaterBatchEntry {
public:
    explicit HoldingEntry(std::shared_ptr<UpdaterBatchEntry> row) : row(std::move(row)) {}
    void log(const std::string& text, bool withTime, bool toLog) override
    {
        if (text.find("App Address is ok") != std::string::npos) {
            std::unique_lock lock(mutex);
            reached = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(3), [&] { return stopped; });
        }
        row->log(text, withTime, toLog);
    }
    bool isLastAttempt() const override { return row->isLastAttempt(); }
    utils::HexUint getUid() const override { return row->getUid(); }
    bool waitReached()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return reached; });
    }
    void stop()
    {
        std::lock_guard lock(mutex);
        stopped = true;
        changed.notify_all();
    }

private:
    const std::shared_ptr<UpdaterBatchEntry> row;
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool stopped = false;
};

} // namespace

TEST_F(RadioPropManagerSimTest, aBatchRunStartsInTheFrameThePropIsFoundAndLeavesTheImageInIt)
{
    discover();
    ignoreVersionStatus = true;
    list().setMode(UpdateList::modeRadio);
    LogCapture log;
    list().startBatch();
    ASSERT_EQ(list().batchCount, 1);
    frame();
    ASSERT_EQ(entry()->getState(), updstate::updating);
    // The status goes from 4 straight to 7: the frame that finds the prop starts its update,
    // which may be the first frame already.
    ASSERT_TRUE(status() == M::HardwareInteraction || status() == M::Updating) << status();
    statuses.push_back(status());
    ASSERT_TRUE(framesUntil([&] {
        statuses.push_back(status());
        return status() != M::HardwareInteraction;
    }));
    EXPECT_EQ(status(), M::Updating);
    EXPECT_EQ(manager->getProgress(), remote()->updater->getFwProgress());
    ASSERT_TRUE(runBatch());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), M::FileSelection), 0);
    EXPECT_EQ(status(), M::FinishedOk) << runsOf(manager->getFinishText());
    EXPECT_EQ(held(), image);
    EXPECT_EQ(entry()->getState(), updstate::done);
    EXPECT_TRUE(log.contains("End of batch"));
    EXPECT_TRUE(waitFor([&] { return runClosed() && sent("ufwoff"); }, std::chrono::seconds(60)));
    EXPECT_EQ(sim().radioProps().prop(0x2a)->mode, RadioPropBootSim::Mode::App);
    manager->done();
    EXPECT_EQ(status(), M::RqMenu);
    EXPECT_EQ(selection(), -1);
}

// From the wizard no entry is handed over: the end is outside the list, yet the prop the
// updater held gets its result by its uid.
TEST_F(RadioPropManagerSimTest, aWizardRunEndsOutsideTheListAndMarksThePropByItsUid)
{
    discover();
    bootByHand();
    LogCapture log;
    manager->selectRq1();
    ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
    // A manual update waits for the user's button.
    frame();
    EXPECT_EQ(status(), M::FileSelection);
    manager->updateFirmware();
    EXPECT_EQ(status(), M::Updating);
    ASSERT_TRUE(framesUntil([&] { return status() != M::Updating; }));
    EXPECT_EQ(status(), M::FinishedOk) << runsOf(manager->getFinishText());
    EXPECT_EQ(held(), image);
    EXPECT_TRUE(waitFor([&] { return log.contains("The process ended outside the update list"); }));
    // The prop is marked on the reporting thread just after the report.
    EXPECT_TRUE(waitFor([&] { return entry()->getState() == updstate::done; }, std::chrono::seconds(60)));
    EXPECT_TRUE(waitFor([&] { return runClosed(); }, std::chrono::seconds(60)));
}

// A failure reported while the run is still open (the procedure's error that does not end it)
// leaves status 8; Cancel then ends the run so the remote's queue is not left locked.
TEST_F(RadioPropManagerSimTest, cancelAfterAFailureEndsTheRunStillOpen)
{
    discover();
    bootByHand();
    manager->selectRq1();
    ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
    ASSERT_EQ(remote()->updater->getFwProgress(), 0);
    ASSERT_TRUE(remote()->cmdQueue->locked);
    manager->finishUpdate(FormatedText{}.addText("Error, firmware file is empty"), true);
    ASSERT_EQ(status(), M::FinishedError);

    manager->abort();
    EXPECT_EQ(status(), M::Start);
    EXPECT_EQ(selection(), -1);
    EXPECT_FALSE(remote()->cmdQueue->locked);
    EXPECT_EQ(remote()->updater->getFwProgress(), -1);
    EXPECT_TRUE(waitFor([&] { return sent("ufwcmd 2,0x2a,0") && runClosed(); }, std::chrono::seconds(60)));
}

// The wizard's Cancel with the prop found and the batch's "Stop update" before anything was
// written end a run that changed nothing in the prop: it keeps the version it reported and its row
// still offers the update.
TEST_F(RadioPropManagerSimTest, aCancelledOrStoppedRunLeavesThePropsVersionAsItWas)
{
    discover();
    const auto prop = remote()->slaveList->getSlaveByUid("0x2a");
    ASSERT_TRUE(prop);
    const int reported = prop->mainVariables->firmwareVersion;
    ASSERT_LT(reported, prop->getLatestFirmwareVersion().second);
    ASSERT_EQ(entry()->getFwStatusLocked(), 2);
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "Stop update" : "Cancel");
        if (batch) {
            list().setMode(UpdateList::modeRadio);
            list().startBatch();
            frame();
            ASSERT_EQ(entry()->getState(), updstate::updating);
            ASSERT_EQ(remote()->updater->getFwProgress(), 0);
            list().stopBatch();
        } else {
            bootByHand();
            manager->selectRq1();
            ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
            manager->abort();
            ASSERT_EQ(status(), M::Start);
        }
        EXPECT_EQ(remote()->updater->getFwProgress(), -1);
        EXPECT_EQ(prop->mainVariables->firmwareVersion, reported);
        frame();
        if (batch) {
            // The end of the batch closes the wizard's page, as in the running application.
            EXPECT_TRUE(takeAction(action::CloseFirmwareUpdate));
            manager->onDialogClosed();
        }
        EXPECT_EQ(entry()->getFwStatusLocked(), 2);
        EXPECT_NE(entry()->getInfo().installedVersionText, entry()->getInfo().latestVersionText);
        ASSERT_TRUE(waitFor([&] { return runClosed(); }, std::chrono::seconds(60)));
    }
}

// Once the erase has gone to the prop (its application with it), the run can no longer give it
// back: a "Stop update" while the first line's answer is still out (the progress still 0), and a
// wizard run whose image fails its test, each leave the prop in its boot loader, and its row says
// "boot mode" and offers the update, not the version it ran before.
TEST_F(RadioPropManagerSimTest, aRunStoppedOrFailedAfterTheWriteBeganLeavesTheRowInBootMode)
{
    discover();
    ASSERT_NE(entry()->getInfo().installedVersionText, "boot mode");
    std::atomic<bool> lineOut{false};
    sim().watchCommands([&](const std::string& command) {
        if (command.rfind("ufwcmd 8,", 0) == 0 && !lineOut.exchange(true))
            sim().peer().holdReplies(true);
    });
    list().setMode(UpdateList::modeRadio);
    list().startBatch();
    ASSERT_TRUE(framesUntil([&] { return lineOut.load(); }));
    ASSERT_EQ(remote()->updater->getFwProgress(), 0);
    EXPECT_GT(sim().radioProps().prop(0x2a)->erases, 0);
    list().stopBatch();
    frame();
    EXPECT_EQ(entry()->getState(), updstate::aborted);
    EXPECT_EQ(entry()->getInfo().installedVersionText, "boot mode");
    EXPECT_EQ(entry()->getInfo().statusText, DeviceForUpdate::stoppedText);
    EXPECT_EQ(entry()->getFwStatusLocked(), 2);
    EXPECT_TRUE(entry()->waitsInBootLoader());
    sim().watchCommands(nullptr);
    sim().peer().holdReplies(false);
    ASSERT_TRUE(waitFor([&] { return runClosed() && sent("ufwcmd 2,0x2a,0"); }, std::chrono::seconds(60)));
    // Its remote still tells the application the prop ran: the row keeps saying where it is.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(sim().radioProps().prop(0x2a)->mode, RadioPropBootSim::Mode::Boot);
    EXPECT_EQ(entry()->getInfo().installedVersionText, "boot mode");
    takeAction(action::CloseFirmwareUpdate);
    manager->onDialogClosed();

    // The wizard: the image is written whole but fails its test.
    sim().radioProps().editProp(0x2a, [](RadioPropBootSim::BootProp& prop) { prop.testResult = "0x95"; });
    manager->selectRq1();
    ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
    manager->updateFirmware();
    ASSERT_TRUE(framesUntil([&] { return status() != M::Updating; }, std::chrono::seconds(120)));
    EXPECT_EQ(status(), M::FinishedError) << runsOf(manager->getFinishText());
    ASSERT_TRUE(waitFor([&] { return entry()->getState() == updstate::error; }, std::chrono::seconds(60)));
    EXPECT_EQ(entry()->getInfo().installedVersionText, "boot mode");
    manager->abort();
    ASSERT_TRUE(waitFor([&] { return runClosed(); }, std::chrono::seconds(60)));
    frame();
    EXPECT_EQ(entry()->getInfo().installedVersionText, "boot mode");
    EXPECT_EQ(sim().radioProps().prop(0x2a)->mode, RadioPropBootSim::Mode::Boot);
}

// A Stop that lands while the prop's address reply is being handled, the reply about to send the
// erase: the stop waits for it, and the row says "boot mode", not the version it ran before.
TEST_F(RadioPropManagerSimTest, aStopWhileTheReplyThatBeginsTheWriteIsHandledLeavesTheRowInBootMode)
{
    discover();
    ASSERT_NE(entry()->getInfo().installedVersionText, "boot mode");
    std::atomic<bool> asked{false};
    sim().watchCommands([&](const std::string& command) {
        if (command.rfind("ufwcmd 4,", 0) == 0 && !asked.exchange(true))
            sim().peer().holdReplies(true);
    });
    list().setMode(UpdateList::modeRadio);
    list().startBatch();
    ASSERT_TRUE(framesUntil([&] { return asked.load(); }));
    auto& updater = *remote()->updater;
    const auto holding = std::make_shared<HoldingEntry>(updater.getBatchEntry());
    updater.setBatchEntry(holding);
    sim().watchCommands(nullptr);
    sim().peer().holdReplies(false);
    ASSERT_TRUE(holding->waitReached());
    list().stopBatch();
    holding->stop();
    frame();
    EXPECT_EQ(entry()->getState(), updstate::aborted);
    ASSERT_TRUE(waitFor([&] { return runClosed(); }, std::chrono::seconds(60)));
    EXPECT_GT(sim().radioProps().prop(0x2a)->erases, 0);
    EXPECT_EQ(entry()->getInfo().installedVersionText, "boot mode");
}

// Two props of one remote's group; 2a takes a boot updater first and, once it is written, stays
// away restarting.
class RadioPropWriteRecordTest : public UpdateFwRig {
protected:
    RadioPropWriteRecordTest()
    {
        putInLibrary("rq1_slave-app-v1.bin", propImage(500));
        putInLibrary("rq1_slave-zizovi-newboot-v1.bin", propImage(200));
        // The remote's own firmware is the library's: nothing waits for its update.
        devices->firmwareConfig->newRemoteFirmware = {20210802, 20210802};
        auto& remote = addRemote(RemoteType::New, {{"2a"}, {"2b"}});
        for (const uint32_t uid : {0x2au, 0x2bu}) {
            RadioPropBootSim::BootProp prop;
            prop.uid = uid;
            prop.mode = RadioPropBootSim::Mode::App;
            if (uid == 0x2a) {
                prop.bootloader = 0x2A23;
                prop.bootUpdater = propImage(200);
                prop.updatedBootloader = 0x2A24;
                prop.restartSearches = 1000000;
            }
            remote.radioProps().addProp(prop);
        }
    }
    sim::RemoteSim& sim() { return *remotes.at(0); }
    std::shared_ptr<RemoteDevice> remote() { return remoteOn(sim()); }
    DeviceForUpdateRef entry(uint32_t uid) { return list().findSlave(utils::HexUint(uid)); }
};

// The run that wrote 2a's boot updater waits for 2a to restart and holds no prop meanwhile. A batch
// then hands 2b over and "Stop update" comes before the next frame: the write began for 2a, not for
// 2b, so 2b's row is left as it was and does not say "boot mode".
TEST_F(RadioPropWriteRecordTest, aStopRightAfterTheHandOverMarksOnlyThePropTheWriteBeganFor)
{
    discover();
    sim().radioProps().editProp(0x2a, [](RadioPropBootSim::BootProp& prop) { prop.mode = RadioPropBootSim::Mode::Boot; });
    manager->selectRq1();
    ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
    manager->updateFirmware();
    ASSERT_TRUE(framesUntil([&] {
        appClock.advance(0.1);
        return (status() == M::BootloaderUploaded || status() == M::RestartDevice) &&
               remote()->updater->getSlaveUid().invalid;
    }, std::chrono::seconds(120))) << status();
    EXPECT_EQ(remote()->updater->getAppWriteBegunFor().value, 0x2au);
    EXPECT_FALSE(remote()->updater->getAppWriteBegunFor().invalid);
    const auto before = entry(0x2b)->getInfo();
    ASSERT_NE(before.installedVersionText, "boot mode");

    list().setMode(UpdateList::modeRadio);
    list().updateDevice(entry(0x2b));
    list().loop();
    ASSERT_EQ(entry(0x2b)->getState(), updstate::updating);
    list().stopBatch();
    EXPECT_EQ(entry(0x2b)->getState(), updstate::aborted);
    EXPECT_EQ(entry(0x2b)->getInfo().installedVersionText, before.installedVersionText);
    EXPECT_FALSE(entry(0x2b)->waitsInBootLoader());
    frame();
    EXPECT_EQ(entry(0x2b)->getInfo().installedVersionText, before.installedVersionText);
}

// Faults of the link in the middle of the transfer, as a user meets them in a batch and in the
// wizard: the remote drops the answer to a line, stalls until the test lets it go, or is
// unplugged until it is plugged in again. Every step of the updater against every fault is the
// lower-level tables' (RadioPropUpdateSim, RadioPropUpdatePort); here one representative step,
// the prop's second line or second packet, is enough to follow the manager's side.
class RadioPropFaultRunTest : public RadioPropManagerSimTest, public ::testing::WithParamInterface<LinkFaultRun> {
protected:
    RadioPropFaultRunTest() : RadioPropManagerSimTest(true)
    {
        // The library's remote firmware is the remote's own: the row's update button waits for an
        // out-of-date remote's update first.
        devices->firmwareConfig->newRemoteFirmware = {20210802, 20210802};
    }
    ~RadioPropFaultRunTest() override { sim().watchCommands({}); }
    bool seen(int wanted) const { return std::find(statuses.begin(), statuses.end(), wanted) != statuses.end(); }
    bool batchRunning() { return list().startingPoint == UpdateList::StartingPoint::Batch; }
    // The fault, the report, the heal and the user's retry, with the fault at the second
    // command that starts with `step`.
    void faultThenRetry(const std::string& step);
};

// The same faults at the prop's second packet: a remote and a prop that both take the packet
// transfer.
class RadioPropPacketFaultRunTest : public RadioPropFaultRunTest {
protected:
    RadioPropPacketFaultRunTest()
    {
        sim().editState([](sim::RemoteSim::State& state) { state.date = "20241004120000"; });
        // A remote of this age reads a prop's name and product from its information line.
        sim().editProp("0x2a", [](sim::RemoteSim::Prop& prop) { prop.infoLine += ";UN:Prop 2a;PD:K101"; });
        sim().radioProps().setRemote(RadioPropBootSim::RemoteModel::NewType, 20241004);
        sim().radioProps().editProp(0x2a, [](RadioPropBootSim::BootProp& prop) { prop.capability = 0x200000; });
        devices->firmwareConfig->newRemoteFirmware = {20241004, 20241004};
    }
};

void RadioPropFaultRunTest::faultThenRetry(const std::string& step)
{
    const LinkFaultRun run = GetParam();
    const bool gone = run.fault == LinkFault::Unplug;
    discover();
    recordReports();
    // Every answer comes, however late a loaded machine makes it, but the faulted one: its
    // command keeps the product's wait. After a dropped answer the link works again.
    ASSERT_TRUE(remote());
    const std::weak_ptr<RemoteDevice> faulted = remote();
    const auto passes = [faulted](int count) {
        if (auto r = faulted.lock())
            r->updater->replyPasses = count;
    };
    passes(test::remoteReplyPasses);
    // The watch runs on the simulator's thread until the fixture clears it: it holds copies.
    const auto counted = std::make_shared<std::atomic<int>>(0);
    sim().watchCommands([this, run, step, passes, counted](const std::string& command) {
        if (command.rfind(step, 0) != 0)
            return;
        // The next command is queued once this one is answered.
        const int lines = ++*counted;
        if (lines == 1)
            passes(RemoteCmd::defaultReadAttempts);
        if (lines != 2)
            return;
        if (run.fault == LinkFault::Drop) {
            sim().peer().planFault(PtyPeer::Fault::Drop, 1);
            passes(test::remoteReplyPasses);
        } else if (run.fault == LinkFault::Stall) {
            sim().peer().stall(true);
        } else {
            sim().unplug();
        }
    });
    if (run.batch) {
        ignoreVersionStatus = true;
        list().setMode(UpdateList::modeRadio);
        list().startBatch();
    } else {
        bootByHand();
        manager->selectRq1();
        ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
        manager->updateFirmware();
    }
    const auto record = [&] {
        appClock.advance(0.1);
        statuses.push_back(status());
    };
    // A batch tries a failed entry once more at once: it ends once both attempts are over.
    ASSERT_TRUE(framesUntil([&] {
        record();
        return !reportsSoFar().empty() && !batchRunning();
    }, std::chrono::seconds(120))) << ::testing::PrintToString(statuses);
    ASSERT_GE(counted->load(), 2);

    // The fault ends the run with a report, an error with its message; only the batch's own
    // second attempt may succeed, over a link that dropped one answer and works again.
    const auto first = reportsSoFar();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first[0].error);
    EXPECT_NE(first[0].text.find("Status: FAILED."), std::string::npos) << first[0].text;
    const bool healedByTheBatch = run.batch && !first.back().error;
    EXPECT_EQ(healedByTheBatch, run.batch && run.fault == LinkFault::Drop) << first.back().text;
    for (size_t i = 1; i + 1 < first.size(); ++i)
        EXPECT_TRUE(first[i].error);
    if (!healedByTheBatch) {
        EXPECT_FALSE(seen(M::FinishedOk));
        EXPECT_NE(held(), image);
        EXPECT_TRUE(waitFor([&] { return status() == M::FinishedError; })) << status();
        EXPECT_EQ(runsOf(manager->getFinishText()), first.back().text);
        // A wizard run ends outside the list; with the remote unplugged no entry is marked.
        if (run.batch) {
            EXPECT_EQ(entry()->getState(), updstate::error);
        }
        // The row of a prop whose remote went shows the failure and where the prop is, not the
        // progress it had when the remote went, nor the version it ran before.
        if (run.batch && gone) {
            ASSERT_TRUE(framesUntil([&] { return !entry()->isConnected(); }));
            EXPECT_EQ(entry()->getInfo().statusText, "Error, in boot mode");
            EXPECT_EQ(entry()->getInfo().progress, -1);
            // Its write had begun: not the version it ran before.
            EXPECT_EQ(entry()->getInfo().installedVersionText, "boot mode");
            const auto lines = entry()->getLog();
            EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& line) {
                                       return line.find("The prop waits in its boot loader") != std::string::npos;
                                   }),
                      lines.end());
        }
    }
    if (!gone) {
        // The remote's side closes: the queue is free again and the update mode is asked off.
        EXPECT_TRUE(waitFor([&] {
            auto r = remote();
            return r && !r->cmdQueue->locked && r->updater->getFwProgress() == -1;
        }));
        if (run.fault == LinkFault::Drop) {
            EXPECT_TRUE(waitFor([&] { return sent("ufwoff"); }));
        }
    }

    // The link heals; the user retries: the wizard's Retry, or the row's update button once the
    // batch has given up.
    if (!healedByTheBatch) {
        if (run.fault == LinkFault::Stall)
            sim().peer().stall(false);
        if (gone) {
            sim().plugInAgain();
            discover();
        }
        // Every answer comes now, however late a loaded machine makes it.
        ASSERT_TRUE(remote());
        remote()->updater->replyPasses = test::remoteReplyPasses;
        if (run.batch) {
            // The row's button waits for the remote to be read again.
            ASSERT_TRUE(framesUntil([&] { return !list().isRemoteUpdateRequired(); }));
            list().updateDevice(entry());
            ASSERT_TRUE(batchRunning());
        } else {
            manager->retry();
        }
        statuses.clear();
        const size_t before = reportsSoFar().size();
        ASSERT_TRUE(framesUntil([&] {
            record();
            // The wizard's page asks for Update when it waits for the user: he presses it.
            if (!run.batch && status() == M::FileSelection)
                manager->updateFirmware();
            return reportsSoFar().size() > before;
        }, std::chrono::seconds(120))) << ::testing::PrintToString(statuses);
        EXPECT_EQ(reportsSoFar().size(), before + 1);
    }
    EXPECT_FALSE(reportsSoFar().back().error) << reportsSoFar().back().text;
    EXPECT_EQ(status(), M::FinishedOk) << ::testing::PrintToString(statuses);
    EXPECT_EQ(held(), image);
    EXPECT_TRUE(waitFor([&] { return entry()->getState() == updstate::done; }, std::chrono::seconds(60)))
        << entry()->getState();
    EXPECT_TRUE(waitFor([&] { return runClosed(); }, std::chrono::seconds(60)));
    if (run.batch) {
        EXPECT_TRUE(runBatch());
    }
}

TEST_P(RadioPropFaultRunTest, endsInErrorAndRetryAfterTheLinkHealedFinishes)
{
    faultThenRetry("ufwcmd 8,");
}

TEST_P(RadioPropPacketFaultRunTest, endsInErrorAndRetryAfterTheLinkHealedFinishes)
{
    faultThenRetry("ufwhsr ");
    EXPECT_EQ(sim().radioProps().prop(0x2a)->announcedSize, image.size());
}

INSTANTIATE_TEST_SUITE_P(LinkFaults, RadioPropFaultRunTest,
                         ::testing::ValuesIn(everyLinkFaultRun()), linkFaultRunName);

INSTANTIATE_TEST_SUITE_P(LinkFaults, RadioPropPacketFaultRunTest,
                         ::testing::ValuesIn(everyLinkFaultRun()), linkFaultRunName);

} // namespace ks::test
