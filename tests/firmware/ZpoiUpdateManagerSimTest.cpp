// The pixel prop's firmware update through the manager against a simulated prop whose boot loader
// drops the answer to a line, or stalls, in the middle of the lines: from the wizard and in a
// batch. Every fault at every line is the lower-level table's
// (ZpoiFirmware.faultsAtEveryStepEndWithOneReportAndNoWorkerLeft); here the third line stands for
// them to follow the manager's side. A prop that failed stays in its boot loader: a batch's second
// attempt sends it the lines at once, which heals a lost answer; otherwise the user plugs it in
// again, and Retry (or the row's update button) runs once more.
#include "UpdateFwRig.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareKinds.h"
#include "firmware/ZpoiForUpdate.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace ks::test {
namespace {

using M = UpdateFwManager;
using sim::PtyPeer;

class ZpoiUpdateFaultRunTest : public UpdateFwRig, public ::testing::WithParamInterface<LinkFaultRun> {
protected:
    ZpoiUpdateFaultRunTest() { putInLibrary("zav-poi4-9.99.hex", firmwareImage(lineCount)); }

    bool batchRunning() { return list().startingPoint == UpdateList::StartingPoint::Batch; }
    // Frames, a tenth of a second each (none while a prop that took its firmware restarts: that
    // takes the simulator real time), until `done`; every status seen is kept.
    bool framesRecording(const std::function<bool()>& done)
    {
        return framesUntil([&] {
            if (!manager->isZpoiRestarting())
                appClock.advance(0.1);
            statuses.push_back(status());
            return done();
        }, std::chrono::seconds(120));
    }
    // The prop's port is free again and no run is under way; the device goes by the port it is
    // on: its application's once it restarted after an update, else its boot loader's once that
    // came up.
    bool idle(sim::ZpoiSim& sim)
    {
        const auto* restarted = sim.restartedPeer();
        const auto* boot = sim.bootPeer();
        auto zpoi = restarted ? devices->getZpoiByPort(restarted->path()) : nullptr;
        if (!zpoi && boot)
            zpoi = devices->getZpoiByPort(boot->path());
        if (!zpoi)
            zpoi = zpoiOn(sim);
        return zpoi && !zpoi->isUpdatingFw() && !zpoi->serial->busy;
    }

    // The first `count` lines of the library's image (its end record last), as the boot loader
    // takes them.
    static std::vector<std::string> imageLines(size_t count)
    {
        std::vector<std::string> lines;
        const std::string text = firmwareImage(lineCount);
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        lines.resize(std::min(count, lines.size()));
        return lines;
    }

    static constexpr size_t lineCount = 8;
    std::vector<int> statuses;
};

} // namespace

TEST_P(ZpoiUpdateFaultRunTest, endsInErrorAndRetryAfterThePropWasPluggedInAgainFinishes)
{
    const LinkFaultRun run = GetParam();
    auto& sim = addZpoi();
    discover();
    recordReports();
    if (run.batch) {
        list().startBatch();
        ASSERT_TRUE(batchRunning());
        frame();
    } else {
        manager->selectZpoiChip();
        frame();
        ASSERT_EQ(status(), M::FileSelection);
        manager->updateFirmware();
    }
    ASSERT_EQ(status(), M::Updating);
    // "R55" went out; the boot loader comes up, and no discovery pass has handed it over yet.
    ASSERT_TRUE(waitFor([&] { return sim.bootPeer() != nullptr; }));
    PtyPeer* boot = sim.bootPeer();
    const size_t lineBytes = firmwareText(1).size() - 1; // sent with its CR alone
    std::atomic<bool> struck{false};
    boot->afterReceiving(2 * lineBytes + 1, [&, boot] {
        if (run.fault == LinkFault::Drop)
            boot->planFault(PtyPeer::Fault::Drop, 1);
        else
            boot->stall(true);
        struck = true;
    });
    if (run.batch) {
        // A batch tries a failed entry once more at once: the prop, still in its boot loader,
        // gets the lines again there without a restart, and the batch ends once that is over.
        ASSERT_TRUE(framesRecording([&] { return !batchRunning(); })) << ::testing::PrintToString(statuses);
    } else {
        ASSERT_TRUE(framesRecording([&] { return status() != M::Updating; }));
    }
    EXPECT_TRUE(struck);
    // The third line reached the boot loader; its answer never came back.
    const auto taken = sim.bootLines();
    ASSERT_GE(taken.size(), 3u);
    EXPECT_EQ(taken[2], imageLines(3).back());
    EXPECT_EQ(sim.countCommands("R55"), 1);
    if (run.batch && run.fault == LinkFault::Drop) {
        // The lost answer was one: the second attempt wrote the whole image.
        const auto reports = reportsSoFar();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_TRUE(reports[0].error);
        EXPECT_FALSE(reports[1].error) << reports[1].text;
        EXPECT_EQ(std::vector<std::string>(taken.end() - lineCount, taken.end()), imageLines(lineCount));
        EXPECT_EQ(status(), M::FinishedOk) << ::testing::PrintToString(statuses);
        EXPECT_EQ(list().getZpois().at(0)->getState(), updstate::done);
        return;
    }
    EXPECT_EQ(taken.size(), 3u);

    const auto first = reportsSoFar();
    ASSERT_EQ(first.size(), run.batch ? 2u : 1u);
    for (const auto& report : first) {
        EXPECT_TRUE(report.error);
        EXPECT_NE(report.text.find("Status: FAILED."), std::string::npos) << report.text;
    }
    EXPECT_NE(first[0].text.find("Error, cannot read data"), std::string::npos) << first[0].text;
    if (run.batch) {
        // Sent at once to the boot loader, which still takes nothing.
        EXPECT_NE(first[1].text.find("Error, cannot read data"), std::string::npos) << first[1].text;
    }
    EXPECT_EQ(status(), M::FinishedError) << ::testing::PrintToString(statuses);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), M::FinishedOk), 0);
    EXPECT_EQ(runsOf(manager->getFinishText()), first.back().text);
    if (run.batch) {
        EXPECT_EQ(list().getZpois().at(0)->getState(), updstate::error);
    }
    EXPECT_TRUE(waitFor([&] { return idle(sim); }));

    // The user unplugs the prop and plugs it in again: it comes back out of its boot loader, here
    // as a simulator of the same prop on a port of its own.
    if (run.fault == LinkFault::Stall)
        boot->stall(false);
    sim.unplug();
    ASSERT_TRUE(framesUntil([&] { return devices->getZpoiDevices().empty(); }));
    auto& again = addZpoi();
    discover();
    const size_t before = reportsSoFar().size();
    statuses.clear();
    if (run.batch) {
        // The row of the port it came back on: its old one in error, or a new one.
        const auto row = list().findZpoi(again.path());
        ASSERT_TRUE(row);
        list().updateDevice(row);
        ASSERT_TRUE(batchRunning());
        ASSERT_TRUE(framesRecording([&] { return !batchRunning(); })) << ::testing::PrintToString(statuses);
        EXPECT_EQ(row->getState(), updstate::done);
    } else {
        manager->retry();
        EXPECT_EQ(status(), M::HardwareInteraction);
        ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
        manager->updateFirmware();
        ASSERT_TRUE(framesRecording([&] { return status() != M::Updating; }));
    }
    ASSERT_EQ(reportsSoFar().size(), before + 1);
    EXPECT_FALSE(reportsSoFar().back().error) << reportsSoFar().back().text;
    EXPECT_EQ(status(), M::FinishedOk) << ::testing::PrintToString(statuses);
    EXPECT_EQ(again.confirmedBootLines(), static_cast<int>(lineCount));
    EXPECT_TRUE(waitFor([&] { return idle(again); }));
    if (!run.batch) {
        manager->done();
        EXPECT_EQ(status(), M::ZpoiMenu);
    }
}

INSTANTIATE_TEST_SUITE_P(LinkFaults, ZpoiUpdateFaultRunTest,
                         ::testing::Values(LinkFaultRun{"dropInTheWizard", LinkFault::Drop, false},
                                           LinkFaultRun{"stallInTheWizard", LinkFault::Stall, false},
                                           LinkFaultRun{"dropInABatch", LinkFault::Drop, true},
                                           LinkFaultRun{"stallInABatch", LinkFault::Stall, true}),
                         linkFaultRunName);

} // namespace ks::test
