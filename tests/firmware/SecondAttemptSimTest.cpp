// A batch's second attempt at a device whose first attempt lost an answer, handed over on the
// first attempt's report while that run has not let go of its device yet: the worker that
// reported is held right after its report. The second attempt waits for the device and writes the
// whole image, instead of being refused as a second run under way (a refusal that ends the batch
// in error, as a loaded machine showed now and then).
#include "UpdateFwRig.h"

#include "comm/remote/RemoteUpdater.h"
#include "firmware/RemoteForUpdate.h"
#include "firmware/ZpoiForUpdate.h"
#include "support/FirmwareLines.h"

#include <atomic>
#include <condition_variable>
#include <memory>

namespace ks::test {
namespace {

using sim::PtyPeer;

class SecondAttemptSimTest : public UpdateFwRig {
protected:
    ~SecondAttemptSimTest() override { release(); }

    // Every report is kept; the thread of the first is held once the manager has taken it.
    void recordAndHoldFirstReport()
    {
        recordReports();
        manager->callbackFinishUpdate = [this, inner = manager->callbackFinishUpdate](FormatedText text, bool error) {
            inner(std::move(text), error);
            std::unique_lock lock(holdMutex);
            if (std::exchange(holdNext, false))
                holdChanged.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
        };
    }
    void release()
    {
        std::lock_guard lock(holdMutex);
        released = true;
        holdChanged.notify_all();
    }

    // The batch from its start: frames until the second attempt was handed over after the first
    // one's report, a few more frames with that report's run still held, then on to the end.
    void runBatchWithTheFirstEndHeld(const std::function<std::shared_ptr<DeviceForUpdate>()>& entry,
                                     const std::function<void()>& tick)
    {
        list().startBatch();
        ASSERT_EQ(list().startingPoint, UpdateList::StartingPoint::Batch);
        ASSERT_TRUE(framesUntil([&] {
            tick();
            const size_t reported = reportsSoFar().size();
            return (reported == 1 && entry()->getState() == updstate::updating) || reported > 1;
        }, std::chrono::seconds(120)));
        // The hand-over, the wizard's steps and the start run in these frames.
        for (int i = 0; i < 20; ++i) {
            tick();
            devices->checkDevices();
            frame();
        }
        EXPECT_EQ(reportsSoFar().size(), 1u);
        release();
        ASSERT_TRUE(framesUntil([&] {
            tick();
            return list().startingPoint != UpdateList::StartingPoint::Batch;
        }, std::chrono::seconds(120)));
        const auto reports = reportsSoFar();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_TRUE(reports[0].error);
        EXPECT_NE(reports[0].text.find("Error, cannot read data"), std::string::npos) << reports[0].text;
        EXPECT_FALSE(reports[1].error) << reports[1].text;
        EXPECT_EQ(entry()->getState(), updstate::done);
    }

    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool holdNext = true;
    bool released = false;
};

TEST_F(SecondAttemptSimTest, aPixelPropsSecondAttemptWaitsForTheFirstRunToLetGo)
{
    constexpr size_t lineCount = 8;
    putInLibrary("zav-poi4-9.99.hex", firmwareImage(lineCount));
    auto& sim = addZpoi();
    // Its boot loader loses its answer to the third line.
    sim.planBootFault(sim::ZpoiSim::Fault::Drop, 3);
    discover();
    recordAndHoldFirstReport();
    runBatchWithTheFirstEndHeld([&] { return std::static_pointer_cast<DeviceForUpdate>(list().getZpois().at(0)); },
                                [&] {
                                    if (!manager->isZpoiRestarting())
                                        appClock.advance(0.1);
                                });
    const auto taken = sim.bootLines();
    ASSERT_GE(taken.size(), lineCount);
    std::string image;
    for (auto it = taken.end() - lineCount; it != taken.end(); ++it)
        image += *it + "\r\n";
    EXPECT_EQ(image, firmwareImage(lineCount));
    EXPECT_EQ(sim.countCommands("R55"), 1);
}

TEST_F(SecondAttemptSimTest, aRemotesSecondAttemptWaitsForTheFirstRunToLetGo)
{
    const auto lines = firmwareLines(8);
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    putInLibrary("ctrl2-app-v99999999.qhex", text);
    auto& sim = addRemote(RemoteType::New);
    sim.setBootLoader(sim::RemoteSim::BootLoader::NewType);
    discover();
    // A simulator on a loaded machine may take longer than a remote to confirm a line.
    remoteOn(sim)->updater->lineReplyLimitMs = 2000;
    recordAndHoldFirstReport();
    // The boot loader's own terminal loses its answer to the third line, once.
    const auto count = std::make_shared<std::atomic<int>>(0);
    sim.watchCommands([&sim, count](const std::string& command) {
        if (command.rfind(":10", 0) == 0 && ++*count == 3)
            sim.bootPeer()->planFault(PtyPeer::Fault::Drop, 1);
    });
    runBatchWithTheFirstEndHeld([&] { return std::static_pointer_cast<DeviceForUpdate>(list().getRemotes().at(0)); },
                                [&] {
                                    appClock.advance(0.1);
                                    clock.advance(0.1);
                                });
    sim.watchCommands({});
    const auto taken = sim.bootLines();
    ASSERT_GE(taken.size(), lines.size());
    EXPECT_EQ(std::vector<std::string>(taken.end() - static_cast<std::ptrdiff_t>(lines.size()), taken.end()), lines);
}

} // namespace
} // namespace ks::test
