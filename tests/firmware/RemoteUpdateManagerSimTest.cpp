// The remote's own firmware update through the manager against a simulated remote: from the
// wizard on a classic remote, whose boot loader takes the lines on the same port, and in a batch
// on a new-type remote, whose boot loader comes up on a port of its own (the list makes no row for
// a classic remote). Faults of the link in the middle of the lines, then the user's Retry once the
// link healed. Every fault at every line is the lower-level table's
// (RemoteUpdater.faultsAtEveryStep...); here one line, the third, stands for them to follow the
// manager's side. A new-type remote unplugged in its boot loader comes back there, on a port the
// list may not know: its row is the one of that port.
#include "UpdateFwRig.h"

#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "firmware/RemoteForUpdate.h"
#include "support/FirmwareLines.h"

#include <atomic>
#include <memory>

namespace ks::test {
namespace {

using M = UpdateFwManager;
using sim::PtyPeer;

class RemoteUpdateFaultRunTest : public UpdateFwRig, public ::testing::WithParamInterface<LinkFaultRun> {
protected:
    RemoteUpdateFaultRunTest()
    {
        std::string text;
        for (const auto& line : image)
            text += line + "\r\n";
        if (GetParam().batch) {
            putInLibrary("ctrl2-app-v99999999.qhex", text);
            addRemote(RemoteType::New).setBootLoader(sim::RemoteSim::BootLoader::NewType);
        } else {
            putInLibrary("ctrl-app-v99999999.qhex", text);
            addRemote(RemoteType::Classic, {}, true).setBootLoader(sim::RemoteSim::BootLoader::Classic);
        }
    }
    ~RemoteUpdateFaultRunTest() override { sim().watchCommands({}); }

    sim::RemoteSim& sim() { return *remotes.at(0); }
    // The remote on its own port, or one found on a boot loader's port (a new-type remote
    // plugged in again while its boot loader runs).
    std::shared_ptr<RemoteDevice> remote()
    {
        if (auto own = remoteOn(sim()))
            return own;
        auto* boot = sim().bootPeer();
        return boot ? devices->getRemoteByPort(boot->path()) : nullptr;
    }
    // A simulator on a machine busy on every core may take longer than a device to confirm a line.
    void allowSlowLines()
    {
        if (auto r = remote())
            r->updater->lineReplyLimitMs = 2000;
    }
    // The boot loader's last lines are the whole image.
    bool holdsImage()
    {
        const auto lines = sim().bootLines();
        return lines.size() >= image.size() && std::equal(image.begin(), image.end(), lines.end() - image.size());
    }
    // The terminal the lines go to: the new-type remote's boot loader has one of its own.
    PtyPeer& linePeer() { return GetParam().batch ? *sim().bootPeer() : sim().peer(); }
    // The row of the remote as it is now: one found on a boot loader's port has a row of its own.
    std::shared_ptr<RemoteForUpdate> entry()
    {
        if (auto r = remote())
            if (auto own = list().findRemote(r->getName()))
                return own;
        return list().getRemotes().at(0);
    }
    bool batchRunning() { return list().startingPoint == UpdateList::StartingPoint::Batch; }
    bool framesWhile(int running)
    {
        return framesUntil([&] {
            tick();
            statuses.push_back(status());
            return status() != running;
        }, std::chrono::seconds(120));
    }

    // A tenth of a second of both clocks: a port probed while the remote restarted waits out its
    // back-off, as it would in real time, before the boot loader under the same name is probed.
    void tick()
    {
        appClock.advance(0.1);
        clock.advance(0.1);
    }

    const std::vector<std::string> image = firmwareLines(8);
    std::vector<int> statuses;

    // The fault, the report, the heal and the user's retry.
    void faultThenRetry();
};

} // namespace

void RemoteUpdateFaultRunTest::faultThenRetry()
{
    const LinkFaultRun run = GetParam();
    discover();
    allowSlowLines();
    recordReports();
    // The watch runs on the simulator's thread until the fixture clears it: it holds copies.
    const auto lines = std::make_shared<std::atomic<int>>(0);
    sim().watchCommands([this, run, lines](const std::string& command) {
        if (command.rfind(":10", 0) != 0 || ++*lines != 3)
            return;
        if (run.fault == LinkFault::Drop)
            linePeer().planFault(PtyPeer::Fault::Drop, 1);
        else if (run.fault == LinkFault::Stall)
            linePeer().stall(true);
        else
            sim().unplug();
    });
    const auto record = [&] {
        tick();
        statuses.push_back(status());
    };
    if (run.batch) {
        list().startBatch();
        ASSERT_TRUE(batchRunning());
        // A batch tries a failed entry once more at once: it ends once both attempts are over.
        ASSERT_TRUE(framesUntil([&] {
            record();
            return !reportsSoFar().empty() && !batchRunning();
        }, std::chrono::seconds(120))) << ::testing::PrintToString(statuses);
    } else {
        manager->selectRemoteClassic();
        ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
        manager->updateFirmware();
        ASSERT_EQ(status(), M::Updating);
        ASSERT_TRUE(framesWhile(M::Updating));
    }
    ASSERT_GE(lines->load(), 3);

    // The fault ends the run with a report, an error with its message; only the batch's own
    // second attempt may succeed, over a link that dropped one answer and works again.
    const auto first = reportsSoFar();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first[0].error);
    EXPECT_NE(first[0].text.find("Status: FAILED."), std::string::npos) << first[0].text;
    const bool healedByTheBatch = run.batch && !first.back().error;
    EXPECT_EQ(healedByTheBatch, run.batch && run.fault == LinkFault::Drop) << first.back().text;
    if (!healedByTheBatch) {
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), M::FinishedOk), 0) << ::testing::PrintToString(statuses);
        EXPECT_EQ(status(), M::FinishedError) << ::testing::PrintToString(statuses);
        EXPECT_EQ(runsOf(manager->getFinishText()), first.back().text);
        if (run.batch) {
            EXPECT_EQ(entry()->getState(), updstate::error);
        }
    }
    if (run.fault != LinkFault::Unplug) {
        EXPECT_TRUE(waitFor([&] {
            auto r = remote();
            return r && !r->cmdQueue->locked && r->updater->getFwProgress() == -1;
        }));
    }

    // The link heals. In the wizard Retry waits for the remote, whose Update the user presses
    // again; in a batch that gave up, the row's update button runs it once more.
    if (!healedByTheBatch) {
        if (run.fault == LinkFault::Stall)
            linePeer().stall(false);
        if (run.fault == LinkFault::Unplug) {
            sim().plugInAgain();
            if (run.batch) {
                // Back in its boot loader, which answers no handshake: the list makes it a remote
                // in boot mode.
                ASSERT_TRUE(framesUntil([&] {
                    tick();
                    auto r = remote();
                    return r && r->updater->isInBootMode() && list().findRemote(r->getName());
                }));
            } else {
                discover();
            }
            allowSlowLines();
        }
        const size_t before = reportsSoFar().size();
        if (run.batch) {
            list().updateDevice(entry());
            ASSERT_TRUE(batchRunning());
        } else {
            manager->retry();
            EXPECT_EQ(status(), M::HardwareInteraction);
            ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
            manager->updateFirmware();
        }
        statuses.clear();
        ASSERT_TRUE(framesUntil([&] {
            record();
            return reportsSoFar().size() > before;
        }, std::chrono::seconds(120))) << ::testing::PrintToString(statuses);
        EXPECT_EQ(reportsSoFar().size(), before + 1);
    }
    EXPECT_FALSE(reportsSoFar().back().error) << reportsSoFar().back().text;
    EXPECT_EQ(status(), M::FinishedOk) << ::testing::PrintToString(statuses);
    EXPECT_TRUE(holdsImage());
    EXPECT_TRUE(waitFor([&] { return !sim().inBootLoader(); }));
    EXPECT_TRUE(waitFor([&] {
        auto r = remote();
        return r && !r->cmdQueue->locked && r->updater->getFwProgress() == -1;
    }));
    if (run.batch) {
        EXPECT_TRUE(waitFor([&] { return entry()->getState() == updstate::done; }, std::chrono::seconds(60)));
        EXPECT_TRUE(framesUntil([&] { return !batchRunning(); }));
    } else {
        manager->done();
        EXPECT_EQ(status(), M::RemoteMenu);
    }
}

TEST_P(RemoteUpdateFaultRunTest, endsInErrorAndRetryAfterTheLinkHealedFinishes)
{
    faultThenRetry();
}

INSTANTIATE_TEST_SUITE_P(LinkFaults, RemoteUpdateFaultRunTest,
                         ::testing::ValuesIn(everyLinkFaultRun()), linkFaultRunName);

} // namespace ks::test
