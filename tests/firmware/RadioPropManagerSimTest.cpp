// A radio prop's update through the manager, frame by frame, against the simulated remote that
// relays it to the prop's boot loader: a batch run and a wizard run that leave the image in the
// prop, and Cancel after a failure that left the run open.
#include "UpdateFwRig.h"

#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "core/UpdateSwitches.h"
#include "firmware/SlaveForUpdate.h"
#include "sim/RadioPropBootSim.h"
#include "support/LogCapture.h"

namespace ks::test {
namespace {

using M = UpdateFwManager;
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
    RadioPropManagerSimTest()
    {
        putInLibrary("rq1_slave-app-v1.bin", image);
        auto& sim = addRemote(RemoteType::New, {{"2a"}});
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
    ASSERT_EQ(status(), M::HardwareInteraction);
    // Between the frames the status goes from 4 straight to 7: the frame that finds the prop
    // starts its update.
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
    EXPECT_TRUE(log.contains("The process ended outside the update list"));
    EXPECT_EQ(entry()->getState(), updstate::done);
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

} // namespace ks::test
