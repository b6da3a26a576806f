// The batch update run through the manager, frame by frame over simulated pixel props, remotes
// and radio props: what "Update all" selects, the order and the hand-over of the entries, the
// second attempt of a failed one, the status line while it runs, its end, and stopping it.
#include "UpdateFwRig.h"

#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/UpdateSwitches.h"
#include "firmware/SlaveForUpdate.h"
#include "firmware/ZpoiForUpdate.h"
#include "support/LogCapture.h"

#include <set>
#include <thread>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using M = UpdateFwManager;

class UpdateBatchTest : public UpdateFwRig {
protected:
    // The library holds the pixel props' and the radio props' images: a device is offered only
    // with its image.
    UpdateBatchTest()
    {
        putInLibrary("zav-poi4-9.99.hex", firmwareImage(3));
        putInLibrary("rq1_slave-app-v1.bin", std::string(400, '\x5a'));
    }
    ~UpdateBatchTest() override { ignoreVersionStatus = false; }

    bool logHas(const DeviceForUpdateRef& entry, const std::string& text)
    {
        return count(entry, text) > 0;
    }
    static int count(const DeviceForUpdateRef& entry, const std::string& text)
    {
        int n = 0;
        for (const auto& line : entry->getLog())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }
    // Its device waits for the boot loader's port, and the simulator has not listed one yet.
    bool restarting(sim::ZpoiSim& sim)
    {
        const auto zpoi = zpoiOn(sim);
        if (!zpoi || !zpoi->isUpdatingFw())
            return false;
        const auto* boot = sim.bootPeer();
        if (!boot)
            return true;
        const auto listed = fw::serial::listPorts();
        return std::none_of(listed.begin(), listed.end(),
                            [&](const fw::serial::PortInfo& port) { return port.port == boot->path(); });
    }
    // The status line without its running dots.
    std::string statusLine()
    {
        std::string text = list().statusText;
        while (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }
    // Frames until the batch is over, recording every status and status line seen.
    bool runBatch()
    {
        return framesUntil([&] {
            // A tenth of a second per frame: a prop that never comes back runs out of time. The
            // clock stands while a prop restarts into its boot loader or out of it: the simulator
            // takes real time for it, however many frames a loaded machine runs meanwhile.
            if (!manager->isZpoiRestarting() &&
                !std::any_of(zpois.begin(), zpois.end(), [&](const auto& sim) { return restarting(*sim); }))
                appClock.advance(0.1);
            statuses.push_back(status());
            lines.insert(statusLine());
            return list().startingPoint == UpdateList::StartingPoint::Manual;
        });
    }

    std::vector<int> statuses;
    std::set<std::string> lines;
};

} // namespace

TEST_F(UpdateBatchTest, updateAllTakesTheDisplayedEntriesThatAreNotUpToDate)
{
    addZpoi("ZPOI4_72_v0.37_x");
    discover();
    LogCapture log;
    list().startBatch();
    EXPECT_TRUE(log.contains("No device for upload"));
    EXPECT_EQ(list().startingPoint, UpdateList::StartingPoint::Manual);
    EXPECT_FALSE(list().getZpois().at(0)->isSelected());

    addZpoi();
    addZpoi();
    discover();
    list().startBatch();
    std::vector<bool> selected;
    for (const auto& entry : list().getZpois())
        selected.push_back(entry->isSelected());
    EXPECT_EQ(selected, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(list().batchCount, 2);
    EXPECT_EQ(list().startingPoint, UpdateList::StartingPoint::Batch);
    EXPECT_TRUE(log.contains("Set starting point: Batch"));

    // With the version status ignored, every displayed entry; refused while one updates.
    list().getZpois().at(1)->setState(updstate::updating);
    ignoreVersionStatus = true;
    list().startBatch();
    EXPECT_EQ(list().batchCount, 3);
    EXPECT_TRUE(log.contains("Unable to do, another device is updating"));
}

TEST_F(UpdateBatchTest, aBatchOfThreeCountsItsDevicesAndEndsClosingTheWizard)
{
    for (int i = 0; i < 3; ++i)
        addZpoi();
    discover();
    LogCapture log;
    pendingActions().clear();
    list().startBatch();
    // The first entry is handed over, found and started in one frame.
    frame();
    EXPECT_EQ(selection(), fwkind::zpoi);
    EXPECT_EQ(status(), M::Updating);
    EXPECT_EQ(list().getZpois().at(0)->getState(), updstate::updating);
    ASSERT_TRUE(runBatch());

    for (const auto& entry : list().getZpois()) {
        EXPECT_EQ(entry->getState(), updstate::done);
        EXPECT_FALSE(entry->isSelected());
        // Handed over once; its restart after the firmware is no disconnection.
        EXPECT_EQ(count(entry, "Zpoi device set to update: " + entry->getName() + " port: "), 1);
        EXPECT_FALSE(logHas(entry, "Error, the device was disconnected during the update"));
        EXPECT_TRUE(logHas(entry, "The process finished successfully"));
        EXPECT_TRUE(logHas(entry, "updateAttempt > 0 - reset"));
        EXPECT_FALSE(entry->isLastAttempt());
    }
    for (const auto& sim : zpois)
        EXPECT_EQ(sim->bootLines().size(), 3u);
    EXPECT_TRUE(lines.count("Updating 1 of 3 devices"));
    EXPECT_TRUE(lines.count("Updating 2 of 3 devices"));
    EXPECT_TRUE(lines.count("Updating 3 of 3 devices"));
    EXPECT_EQ(status(), M::FinishedOk);
    EXPECT_TRUE(takeAction(action::CloseFirmwareUpdate));
    EXPECT_TRUE(log.contains("End of batch"));
    // A new start finds the done entries idle again and nothing out of date.
    list().startBatch();
    EXPECT_EQ(list().getZpois().at(0)->getState(), updstate::idle);
    EXPECT_TRUE(log.contains("No device for upload"));
}

// A pixel prop's finish report comes on its own thread while the frames go on: once the report
// has marked its entry, the next frame's loop may hand over the next one, which the report must
// leave alone. The race is narrow, so it is run many times over.
TEST_F(UpdateBatchTest, aFinishReportEndsOnlyTheEntryThatWasUpdatingWhenItCame)
{
    addZpoi();
    addZpoi();
    discover();
    const auto first = list().getZpois().at(0);
    const auto second = list().getZpois().at(1);
    for (int round = 0; round < 3000; ++round) {
        first->setSelected(true);
        first->setState(updstate::updating);
        second->setSelected(true);
        second->setState(updstate::idle);
        list().startingPoint = UpdateList::StartingPoint::Batch;
        std::thread report([&] { list().setEnd(FormatedText{}.addText("Done"), false); });
        // The frames' loop as fast as it goes, until the second entry is handed over or ended.
        while (second->getState() == updstate::idle)
            list().loop();
        report.join();
        ASSERT_EQ(first->getState(), updstate::done) << "round " << round;
        ASSERT_EQ(second->getState(), updstate::updating) << "round " << round;
        first->resetAttempts();
        second->resetAttempts();
    }
}

TEST_F(UpdateBatchTest, aFailedEntryIsTriedAgainAtOnceAndThenLeftInError)
{
    auto& one = addZpoi();
    auto& two = addZpoi();
    discover();
    // The list's first entry fails: which prop that is follows the order they were found in,
    // which a loaded machine may turn round.
    const auto first = list().getZpois().at(0);
    const auto second = list().getZpois().at(1);
    (first->getPort() == one.path() ? one : two).rejectBootLines(100000);
    list().startBatch();
    ASSERT_TRUE(runBatch());
    EXPECT_EQ(first->getState(), updstate::error);
    EXPECT_EQ(first->getInfo().statusText, "Error");
    EXPECT_EQ(count(first, "Zpoi device set to update: "), 2);
    EXPECT_TRUE(logHas(first, "Device selected for next attempt"));
    EXPECT_EQ(count(first, "The process ended with an error message"), 2);
    EXPECT_EQ(second->getState(), updstate::done);
    EXPECT_EQ(status(), M::FinishedOk);
    EXPECT_EQ(list().statusText, first->getName() + " update failed, try again.");

    // The row's button on the entry in error asks for it again: the batch runs it (the prop,
    // left in its boot loader, does not restart for it and fails once more).
    list().updateDevice(first);
    EXPECT_EQ(first->getState(), updstate::retry);
    EXPECT_TRUE(logHas(first, "Error button mode"));
    frame();
    EXPECT_EQ(first->getState(), updstate::updating);
    EXPECT_EQ(status(), M::Updating);
    ASSERT_TRUE(runBatch());
    // The button's run and, failed, its second attempt.
    EXPECT_EQ(count(first, "Zpoi device set to update: "), 4);
    EXPECT_EQ(first->getState(), updstate::error);
}

TEST_F(UpdateBatchTest, aVanishingPropEndsItsEntryInErrorAndNeverAsDone)
{
    auto& sim = addZpoi();
    discover();
    // Ten lines in, the boot loader's port closes (unplugged): however fast the transfer runs,
    // the rest of the image cannot reach the prop.
    putInLibrary("zav-poi4-9.99.hex", firmwareText(40));
    list().startBatch();
    frame();
    ASSERT_EQ(status(), M::Updating);
    ASSERT_TRUE(framesUntil([&] { return sim.bootPeer() != nullptr; }));
    auto* boot = sim.bootPeer();
    boot->vanishAfterReceiving(10 * 44);
    ASSERT_TRUE(runBatch());
    EXPECT_TRUE(boot->hasVanished());
    const auto entry = list().getZpois().at(0);
    EXPECT_EQ(entry->getState(), updstate::error);
    EXPECT_EQ(status(), M::FinishedError);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), M::FinishedOk), 0);
    EXPECT_TRUE(lines.count("Updating " + entry->getName()));
    EXPECT_FALSE(logHas(entry, "The process finished successfully"));
    EXPECT_NE(runsOf(manager->getFinishText()).find("Status: FAILED."), std::string::npos);
    // Gone, it is not tried again in this batch; Retry waits for it to come back.
    EXPECT_EQ(count(entry, "Zpoi device set to update: "), 1);
    manager->selection = fwkind::zpoi;
    manager->retry();
    EXPECT_EQ(status(), M::HardwareInteraction);
}

TEST_F(UpdateBatchTest, pixelPropsThenRemotesThenRadioPropsAndAStopAbortsARadioPropNotYetSending)
{
    // The remote restarts for its update and never comes back: the order is what counts here.
    putInLibrary("ctrl2-app-v99999999.qhex", ":00\r\n");
    addRemote(RemoteType::New, {{"2a"}, {"2b"}});
    addZpoi();
    discover();
    ignoreVersionStatus = true;
    list().setMode(UpdateList::modeAll);
    LogCapture log;
    list().startBatch();
    EXPECT_EQ(list().batchCount, 4);
    std::vector<int> handed;
    auto record = [&] {
        if (handed.empty() || handed.back() != selection())
            handed.push_back(selection());
    };
    frame();
    record();
    EXPECT_EQ(selection(), fwkind::zpoi);
    ASSERT_TRUE(framesUntil([&] {
        record();
        return list().getRemotes().at(0)->getState() == updstate::updating;
    }));
    EXPECT_EQ(handed, (std::vector<int>{fwkind::zpoi, fwkind::remote}));
    EXPECT_EQ(list().getZpois().at(0)->getState(), updstate::done);

    // Stop while the remote updates: it goes on, the radio props waiting are unselected.
    list().stopBatch();
    EXPECT_TRUE(list().canceling);
    for (const auto& slave : list().getSlaves())
        EXPECT_FALSE(slave->isSelected());
    EXPECT_TRUE(list().getRemotes().at(0)->isSelected());
}

TEST_F(UpdateBatchTest, stopUpdateAbortsARadioPropThatHasSentNothingAndTheWizardsAbortOnlyItsEntry)
{
    addRemote(RemoteType::New, {{"2a"}, {"2b"}});
    discover();
    ignoreVersionStatus = true;
    list().setMode(UpdateList::modeRadio);
    const auto a = list().findSlave(utils::HexUint(0x2au));
    const auto b = list().findSlave(utils::HexUint(0x2bu));
    ASSERT_TRUE(a && b);
    LogCapture log;
    list().startBatch();
    EXPECT_EQ(list().batchCount, 2);
    frame();
    EXPECT_EQ(a->getState(), updstate::updating);
    EXPECT_EQ(selection(), fwkind::rq1);
    EXPECT_EQ(status(), M::HardwareInteraction);
    EXPECT_TRUE(logHas(a, "Slave device set to update: " + a->getName() + " id: 0x2a"));
    EXPECT_TRUE(list().isSlaveStartRecent());
    appClock.advance(3.0);
    EXPECT_FALSE(list().isSlaveStartRecent());

    // The wizard's Cancel during a batch with the remote there changes nothing.
    manager->abort();
    EXPECT_EQ(a->getState(), updstate::updating);

    list().stopBatch();
    EXPECT_EQ(a->getState(), updstate::aborted);
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(logHas(a, "Stop batch - Aborted"));
    EXPECT_FALSE(b->isSelected());
    frame();
    EXPECT_FALSE(list().canceling);
    EXPECT_EQ(list().startingPoint, UpdateList::StartingPoint::Manual);
    EXPECT_TRUE(log.contains("End of batch"));
}

TEST_F(UpdateBatchTest, theEndOfAnUpdateOutsideABatchReachesNoEntry)
{
    addZpoi();
    discover();
    LogCapture log;
    list().setEnd(FormatedText{}.addText("x"), true);
    EXPECT_TRUE(log.contains("The process ended outside the update list"));
    EXPECT_EQ(list().getZpois().at(0)->getState(), updstate::idle);
    list().abort();
    EXPECT_TRUE(log.contains("The process aborted outside the update list"));
}

} // namespace ks::test

namespace ks::test {

// A pixel prop handed over whose update the manager has not started (its device went between the
// hand-over and the start): "Stop update" ends it at once, and without a stop the run ends in
// error once the hand-over's time is up, through the same report as a device's own end; either
// way nothing waits on.
TEST_F(UpdateBatchTest, anEntryWhoseUpdateNeverStartedEndsByStopOrByItsTimeLimit)
{
    recordReports();
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "timed out");
        auto& sim = addZpoi();
        discover();
        const auto entry = list().findZpoi(sim.path());
        ASSERT_TRUE(entry);
        // As the loop leaves it: handed over, the manager to find the device.
        list().setStartingPoint(UpdateList::StartingPoint::Batch, true);
        list().handOverTime = appElapsedSeconds();
        entry->setSelected(true);
        entry->setState(updstate::updating);
        manager->selection = fwkind::zpoi;
        manager->status = M::HardwareInteraction;
        sim.unplug();
        ASSERT_TRUE(framesUntil([&] { return !entry->isConnected(); }));
        EXPECT_EQ(status(), M::HardwareInteraction);
        if (stop) {
            list().stopBatch();
            EXPECT_EQ(entry->getState(), updstate::aborted);
            EXPECT_EQ(entry->getInfo().statusText, DeviceForUpdate::stoppedText);
            EXPECT_EQ(status(), M::Start);
            EXPECT_EQ(selection(), fwkind::none);
        } else {
            appClock.advance(M::handOverLimit + 1.0);
        }
        ASSERT_TRUE(framesUntil([&] {
            return !list().canceling && list().startingPoint == UpdateList::StartingPoint::Manual;
        }));
        EXPECT_EQ(entry->getState(), stop ? updstate::aborted : updstate::error);
        if (!stop) {
            EXPECT_EQ(status(), M::FinishedError);
            const auto reports = reportsSoFar();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_TRUE(reports[0].error);
            EXPECT_NE(reports[0].text.find("Error, the device is not there"), std::string::npos) << reports[0].text;
            EXPECT_EQ(runsOf(manager->getFinishText()), reports[0].text);
        }
        // The stopped or failed entry stays listed, saying so.
        const auto shown = list().getDisplayedDevices();
        EXPECT_NE(std::find(shown.begin(), shown.end(), entry), shown.end());
    }
}

} // namespace ks::test
