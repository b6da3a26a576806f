// A stage light's second chip over the air through the manager, after its main chip was done in a
// batch: the remote drops its answers to the progress polls, stalls during them, or is unplugged.
// The run ends in error with the failure report and never as done. Then the link heals and the
// user presses the row's update button: the main chip and then the second chip run again and
// finish. Every fault at every poll is the lower-level table's
// (StageLightOta.faultsWhilePollingEndFailedAndFree); here the second poll stands for them to
// follow the manager's side.
#include "UpdateFwRig.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/RqMainVariables.h"
#include "firmware/SlaveForUpdate.h"
#include "sim/RadioPropBootSim.h"
#include "support/DeviceWaits.h"

#include <atomic>
#include <memory>

namespace ks::test {
namespace {

using M = UpdateFwManager;
using sim::RadioPropBootSim;

std::string stageLightImage(size_t size, int step)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * step + 3) & 0xff);
    return bytes;
}

class StageLightOtaManagerSimTest : public UpdateFwRig {
protected:
    StageLightOtaManagerSimTest()
    {
        // The library's remote firmware is the remote's own: the row's update button would
        // otherwise wait for the remote's update first.
        devices->firmwareConfig->newRemoteFirmware = {20210802, 20210802};
        putInLibrary("rq1light-app-v1.bin", mainImage);
        putInLibrary("rq1light-stm-1.4.2.bin", stmImage);
        // A fixed link: plugged in again, the remote and its prop's row keep their port.
        auto& remoteSim = addRemote(RemoteType::New, {{"2c", "K407", "GVKD-2.0.0"}}, true);
        remoteSim.editProp("0x2c", [&](sim::RemoteSim::Prop& p) {
            p.totalMemory = 100000;
            p.freeMemory = 90000;
            p.bankLines = {"1:abcd1234 400 0 [Show]"};
            p.otaGetAnswers = {"0x7010"};
        });
        // The main chip's boot loader, a stage light's own and recent enough to need no boot updater.
        RadioPropBootSim::BootProp boot;
        boot.uid = 0x2c;
        boot.cpuId = 0x070FC241;
        boot.bootloader = 0x2CA1;
        boot.mode = RadioPropBootSim::Mode::App;
        remoteSim.radioProps().addProp(boot);
    }
    ~StageLightOtaManagerSimTest() override
    {
        if (!remotes.empty())
            sim().watchCommands({});
    }

    sim::RemoteSim& sim() { return *remotes.at(0); }
    std::shared_ptr<RemoteDevice> remote() { return remoteOn(sim()); }
    DeviceForUpdateRef entry() { return list().findSlave(utils::HexUint(0x2cu)); }
    bool batchRunning() { return list().startingPoint == UpdateList::StartingPoint::Batch; }
    // The prop's memory as the remote knows it: the second chip's file fits.
    void knowMemory(RemoteDevice& r)
    {
        for (const auto& slave : r.slaveList->getSlaves(false))
            slave->mainVariables->totalMemory = 100000;
    }
    // The second chip's report comes through a callback of its own; both kinds are kept.
    void recordAllReports()
    {
        recordReports();
        keepReports(manager->callbackFinishOtaUpdate);
    }
    // Nothing of a transfer or an update run is left on the remote.
    static bool remoteFree(RemoteDevice& r)
    {
        return !r.uploader->otaUpdating && r.uploader->getOtaProgress() == -1 && !r.uploader->uploading &&
               !r.cmdQueue->locked && !r.serial->busy;
    }

    // The main chip is done in a batch while its run still holds the remote's update mode: the
    // manager waits on the over-the-air step.
    void mainChipDone(RemoteDevice& r)
    {
        entry()->setSelected(true);
        entry()->setState(updstate::updating);
        list().startingPoint = UpdateList::StartingPoint::Batch;
        manager->selection = fwkind::rq1Light;
        r.updater->prepareUpdateSlaveFw({}, fwkind::rq1Light, false);
        ASSERT_TRUE(waitFor([&] { return r.updater->isUpdateModeOn(); }, std::chrono::seconds(60)));
        manager->status = M::Updating;
        manager->finishUpdate(FormatedText{}.addText("done"), false);
        ASSERT_EQ(status(), M::OtaUpdate);
    }

    const std::string mainImage = stageLightImage(500, 13);
    const std::string stmImage = stageLightImage(2000, 29);
    std::vector<int> statuses;
};

class StageLightOtaFaultRunTest : public StageLightOtaManagerSimTest,
                                  public ::testing::WithParamInterface<LinkFaultRun> {};

} // namespace

TEST_P(StageLightOtaFaultRunTest, endsInErrorAndRetryFinishes)
{
    const LinkFaultRun run = GetParam();
    discover();
    ASSERT_TRUE(entry());
    auto first = remote();
    ASSERT_TRUE(first);
    first->uploader->otaGetLimit = 4;
    knowMemory(*first);
    if (run.fault == LinkFault::Drop)
        sim().editProp("0x2c", [](sim::RemoteSim::Prop& p) { p.otaGetFaults.assign(10, sim::RemoteSim::Fault::Drop); });
    recordAllReports();
    // The fault strikes at the second poll, on the simulator's own thread.
    auto polls = std::make_shared<std::atomic<int>>(0);
    sim().watchCommands([this, fault = run.fault, polls](const std::string& command) {
        if (command != "otaget 0x2c" || ++*polls != 2)
            return;
        if (fault == LinkFault::Stall)
            sim().peer().stall(true);
        else if (fault == LinkFault::Unplug)
            sim().unplug();
    });

    // The main chip is done in a batch: the manager goes on to the second chip once the main
    // chip's run has left the remote's update mode, and starts it once (the frames go on while
    // the prop installs and is polled).
    ASSERT_NO_FATAL_FAILURE(mainChipDone(*first));
    first->updater->endOfUpdateSlaveFw(false);
    // The application clock stands: the file's upload watches its idle time on it.
    ASSERT_TRUE(framesUntil([&] {
        statuses.push_back(status());
        return status() != M::OtaUpdate;
    }, std::chrono::seconds(120))) << "status " << status() << ", polls " << *polls;
    sim().watchCommands({});
    ASSERT_GE(*polls, 2);

    EXPECT_EQ(status(), M::FinishedError) << runsOf(manager->getFinishText());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), M::FinishedOk), 0);
    // The list marks the entry on the reporting thread just after the report.
    EXPECT_TRUE(waitFor([&] { return entry()->getState() == updstate::error; }, std::chrono::seconds(60)))
        << entry()->getState();
    const auto ends = reportsSoFar();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].text.find("Status: FAILED."), std::string::npos) << ends[0].text;
    const char* const cause =
        run.fault == LinkFault::Unplug ? "Error, remote is disconnected" : "Cmd otaget, any error: ";
    EXPECT_NE(ends[0].text.find(cause), std::string::npos) << ends[0].text;
    EXPECT_EQ(runsOf(manager->getFinishText()), ends[0].text);
    if (run.fault == LinkFault::Stall)
        sim().peer().stall(false);
    // Whether the remote is still there or gone, its uploader holds nothing.
    EXPECT_TRUE(waitFor([&] { return remoteFree(*first); }))
        << first->uploader->otaUpdating << " " << first->cmdQueue->locked << " " << first->serial->busy;
    if (run.fault == LinkFault::Unplug) {
        EXPECT_FALSE(remote());
        // The row stays, without its device.
        EXPECT_TRUE(framesUntil([&] { return entry() && !entry()->isConnected(); }));
        // Nothing keeps the gone remote's port open.
        std::weak_ptr<AbstractSerial> port = first->serial;
        first.reset();
        EXPECT_TRUE(framesUntil([&] {
            auto held = port.lock();
            return !held || !held->isOpen();
        })) << port.use_count();
    }
    // The batch gave up: the entry waits for the user's button.
    EXPECT_TRUE(framesUntil([&] { return !batchRunning(); }));
    EXPECT_EQ(entry()->getState(), updstate::error);

    // The link heals; the user presses the row's update button: the main chip and then the second
    // chip run again.
    if (run.fault == LinkFault::Unplug) {
        sim().plugInAgain();
        discover();
    }
    const auto again = remote();
    ASSERT_TRUE(again);
    knowMemory(*again);
    // Every answer comes now, however late a loaded machine makes it.
    again->updater->replyPasses = test::remoteReplyPasses;
    sim().editProp("0x2c", [](sim::RemoteSim::Prop& p) {
        p.otaGetFaults.clear();
        p.otaGetAnswers = {"0x7010"};
        p.file.clear();
        p.written.clear();
        p.fileClosed = false;
    });
    ASSERT_TRUE(framesUntil([&] { return !list().isRemoteUpdateRequired(); }));
    const size_t before = reportsSoFar().size();
    list().updateDevice(entry());
    ASSERT_TRUE(batchRunning());
    statuses.clear();
    ASSERT_TRUE(framesUntil([&] {
        statuses.push_back(status());
        return reportsSoFar().size() > before && !batchRunning();
    }, std::chrono::seconds(120))) << ::testing::PrintToString(statuses);

    const auto all = reportsSoFar();
    ASSERT_EQ(all.size(), before + 2) << all.back().text;
    EXPECT_FALSE(all[before].error) << all[before].text;
    EXPECT_FALSE(all[before + 1].error) << all[before + 1].text;
    EXPECT_NE(all[before + 1].text.find("STM chip"), std::string::npos) << all[before + 1].text;
    EXPECT_NE(all[before + 1].text.find("Status: SUCCESS."), std::string::npos) << all[before + 1].text;
    EXPECT_EQ(status(), M::FinishedOk) << ::testing::PrintToString(statuses);
    EXPECT_NE(std::count(statuses.begin(), statuses.end(), M::OtaUpdate), 0);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), M::FinishedError), 0);
    EXPECT_TRUE(waitFor([&] { return entry()->getState() == updstate::done; }, std::chrono::seconds(60)))
        << entry()->getState();
    EXPECT_EQ(sim().radioProps().prop(0x2c)->image, mainImage);
    const auto prop = sim().prop("0x2c");
    ASSERT_TRUE(prop);
    EXPECT_TRUE(prop->fileClosed);
    EXPECT_EQ(prop->file, stmImage);
    EXPECT_TRUE(waitFor([&] {
        return remoteFree(*again) && again->updater->getFwProgress() == -1 && !again->updater->isUpdateModeOn();
    }));
}

// The remote is unplugged while the manager waits to start the second chip: no upload runs that
// could report, so the manager ends the run itself rather than wait on a target that is gone.
TEST_F(StageLightOtaManagerSimTest, aRemoteUnpluggedBeforeTheSecondChipStartsEndsTheRunInError)
{
    discover();
    ASSERT_TRUE(entry());
    auto r = remote();
    ASSERT_TRUE(r);
    recordAllReports();
    ASSERT_NO_FATAL_FAILURE(mainChipDone(*r));
    frame();
    ASSERT_EQ(status(), M::OtaUpdate);
    sim().unplug();
    ASSERT_TRUE(framesUntil([&] {
        statuses.push_back(status());
        return status() != M::OtaUpdate;
    })) << "status " << status();

    EXPECT_EQ(status(), M::FinishedError);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), M::FinishedOk), 0);
    const auto ends = reportsSoFar();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].text.find("Status: FAILED."), std::string::npos) << ends[0].text;
    EXPECT_NE(ends[0].text.find("Error, remote is disconnected"), std::string::npos) << ends[0].text;
    EXPECT_EQ(runsOf(manager->getFinishText()), ends[0].text);
    EXPECT_EQ(sim().countCommands("dcmd 0x2c,fla"), 0) << "no second-chip upload started";
    EXPECT_FALSE(r->uploader->otaUpdating);
    EXPECT_TRUE(waitFor([&] { return entry()->getState() == updstate::error; }, std::chrono::seconds(60)))
        << entry()->getState();
    EXPECT_TRUE(framesUntil([&] { return !batchRunning(); }));
    // Nothing reports later: the frames go on without another end.
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(reportsSoFar().size(), 1u);
    EXPECT_EQ(status(), M::FinishedError);
}

// The stage light leaves its remote's group after its main chip, before its second chip's upload
// starts: the manager waits a while for it (a listing may miss it for a moment), then ends the run
// in error rather than wait for good.
TEST_F(StageLightOtaManagerSimTest, aLightGoneBeforeTheSecondChipStartsEndsTheRunInErrorAfterAWhile)
{
    discover();
    ASSERT_TRUE(entry());
    auto r = remote();
    ASSERT_TRUE(r);
    recordAllReports();
    ASSERT_NO_FATAL_FAILURE(mainChipDone(*r));
    sim().removeProp("0x2c");
    // The main chip's run ends as it does after its test; the remote then lists its group again
    // (no frame meanwhile: the manager would start the upload to the light it still knows).
    r->updater->endOfUpdateSlaveFw(false);
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        return !r->slaveList->getSlaveByUid("0x2c") && !r->updater->isUpdateModeOn();
    }, std::chrono::seconds(60)));
    for (int i = 0; i < 5; ++i)
        frame();
    ASSERT_EQ(status(), M::OtaUpdate) << "a light missing for a moment is waited for";
    appClock.advance(M::otaTargetLimit + 1.0);
    frame();

    EXPECT_EQ(status(), M::FinishedError);
    const auto ends = reportsSoFar();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].text.find("Status: FAILED."), std::string::npos) << ends[0].text;
    EXPECT_NE(ends[0].text.find("RQ Light is no longer connected"), std::string::npos) << ends[0].text;
    EXPECT_EQ(runsOf(manager->getFinishText()), ends[0].text);
    EXPECT_EQ(sim().countCommands("dcmd 0x2c,fla"), 0) << "no second-chip upload started";
    EXPECT_EQ(entry()->getState(), updstate::error);
    EXPECT_TRUE(framesUntil([&] { return !batchRunning(); }));
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(reportsSoFar().size(), 1u);
    EXPECT_EQ(status(), M::FinishedError);
}

INSTANTIATE_TEST_SUITE_P(LinkFaults, StageLightOtaFaultRunTest,
                         ::testing::Values(LinkFaultRun{"dropWhilePolling", LinkFault::Drop, true},
                                           LinkFaultRun{"stallWhilePolling", LinkFault::Stall, true},
                                           LinkFaultRun{"unplugWhilePolling", LinkFault::Unplug, true}),
                         linkFaultRunName);

} // namespace ks::test
