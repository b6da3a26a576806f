// The remote's own firmware update through the manager, from the wizard, against a simulated
// classic remote whose boot loader takes the lines on the same port: faults of the link in the
// middle of the lines, then the user's Retry once the link healed. Every fault at every line is
// the lower-level table's (RemoteUpdater.faultsAtEveryStep...); here one line, the third, stands
// for them to follow the manager's side.
#include "UpdateFwRig.h"

#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"

#include <atomic>

namespace ks::test {
namespace {

using M = UpdateFwManager;
using sim::PtyPeer;

enum class LinkFault { Drop, Stall, Unplug };

struct RemoteFaultRun {
    const char* name;
    LinkFault fault;
};

void PrintTo(const RemoteFaultRun& run, std::ostream* out)
{
    *out << run.name;
}

std::vector<std::string> remoteImage(size_t count)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, ":10%04zX00214601360121470136007EFE09D21901%02zX", i * 16, i % 256);
        lines.push_back(line);
    }
    return lines;
}

class RemoteUpdateFaultRunTest : public UpdateFwRig, public ::testing::WithParamInterface<RemoteFaultRun> {
protected:
    RemoteUpdateFaultRunTest()
    {
        std::string text;
        for (const auto& line : image)
            text += line + "\r\n";
        putInLibrary("ctrl-app-v99999999.qhex", text);
        addRemote(RemoteType::Classic, {}, true).setBootLoader(sim::RemoteSim::BootLoader::Classic);
    }
    ~RemoteUpdateFaultRunTest() override { sim().watchCommands({}); }

    sim::RemoteSim& sim() { return *remotes.at(0); }
    std::shared_ptr<RemoteDevice> remote() { return remoteOn(sim()); }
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
    bool seen(int wanted) const { return std::find(statuses.begin(), statuses.end(), wanted) != statuses.end(); }
    bool framesWhile(int running)
    {
        return framesUntil([&] {
            appClock.advance(0.1);
            statuses.push_back(status());
            return status() != running;
        }, std::chrono::seconds(120));
    }

    const std::vector<std::string> image = remoteImage(8);
    std::vector<int> statuses;
};

} // namespace

TEST_P(RemoteUpdateFaultRunTest, endsInErrorAndRetryAfterTheLinkHealedFinishes)
{
    const RemoteFaultRun run = GetParam();
    discover();
    allowSlowLines();
    recordReports();
    std::atomic<int> lines{0};
    sim().watchCommands([&](const std::string& command) {
        if (command.rfind(":10", 0) != 0 || ++lines != 3)
            return;
        if (run.fault == LinkFault::Drop)
            sim().peer().planFault(PtyPeer::Fault::Drop, 1);
        else if (run.fault == LinkFault::Stall)
            sim().peer().stall(true);
        else
            sim().unplug();
    });
    manager->selectRemoteClassic();
    ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
    manager->updateFirmware();
    ASSERT_EQ(status(), M::Updating);
    ASSERT_TRUE(framesWhile(M::Updating));
    // One report, an error with its message; the page shows it.
    ASSERT_EQ(status(), M::FinishedError) << ::testing::PrintToString(statuses);
    const auto first = reportsSoFar();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].error);
    EXPECT_NE(first[0].text.find("Status: FAILED."), std::string::npos) << first[0].text;
    EXPECT_EQ(runsOf(manager->getFinishText()), first[0].text);
    if (run.fault != LinkFault::Unplug) {
        EXPECT_TRUE(waitFor([&] {
            auto r = remote();
            return r && !r->cmdQueue->locked && r->updater->getFwProgress() == -1;
        }));
    }

    // The link heals; Retry waits for the remote, whose Update the user presses again.
    if (run.fault == LinkFault::Stall)
        sim().peer().stall(false);
    if (run.fault == LinkFault::Unplug) {
        sim().plugInAgain();
        discover();
        allowSlowLines();
    }
    manager->retry();
    EXPECT_EQ(status(), M::HardwareInteraction);
    ASSERT_TRUE(framesUntil([&] { return status() == M::FileSelection; }));
    statuses.clear();
    manager->updateFirmware();
    ASSERT_TRUE(framesWhile(M::Updating));
    EXPECT_EQ(status(), M::FinishedOk) << runsOf(manager->getFinishText()) << ::testing::PrintToString(statuses);
    EXPECT_EQ(reportsSoFar().size(), 2u);
    EXPECT_TRUE(holdsImage());
    EXPECT_TRUE(waitFor([&] { return !sim().inBootLoader(); }));
    EXPECT_TRUE(waitFor([&] {
        auto r = remote();
        return r && !r->cmdQueue->locked && r->updater->getFwProgress() == -1;
    }));
    manager->done();
    EXPECT_EQ(status(), M::RemoteMenu);
}

INSTANTIATE_TEST_SUITE_P(LinkFaults, RemoteUpdateFaultRunTest,
                         ::testing::Values(RemoteFaultRun{"drop", LinkFault::Drop},
                                           RemoteFaultRun{"stall", LinkFault::Stall},
                                           RemoteFaultRun{"unplug", LinkFault::Unplug}),
                         [](const ::testing::TestParamInfo<RemoteFaultRun>& info) {
                             return std::string(info.param.name);
                         });

} // namespace ks::test
