// A stage light's second chip over the air through the manager, after its main chip was done in a
// batch: the remote drops its answers to the progress polls, or stalls during them. The run ends
// in error with the failure report and never as done. Every fault at every poll is the
// lower-level table's (StageLightOta.faultsWhilePollingEndFailedAndFree); here the second poll
// stands for them to follow the manager's side.
#include "UpdateFwRig.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/RqMainVariables.h"
#include "firmware/SlaveForUpdate.h"

#include <atomic>
#include <memory>

namespace ks::test {
namespace {

using M = UpdateFwManager;

class StageLightOtaFaultRunTest : public UpdateFwRig, public ::testing::WithParamInterface<LinkFaultRun> {
protected:
    ~StageLightOtaFaultRunTest() override
    {
        if (!remotes.empty())
            remotes[0]->watchCommands({});
    }
};

std::string stageLightImage(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 29 + 3) & 0xff);
    return bytes;
}

} // namespace

TEST_P(StageLightOtaFaultRunTest, endsInErrorAndNeverAsDone)
{
    const LinkFaultRun run = GetParam();
    auto& sim = addRemote(RemoteType::New, {{"2c", "K407", "GVKD-2.0.0"}});
    sim.editProp("0x2c", [&](sim::RemoteSim::Prop& p) {
        p.totalMemory = 100000;
        p.freeMemory = 90000;
        p.bankLines = {"1:abcd1234 400 0 [Show]"};
        p.otaGetAnswers = {"0x7010"};
        if (run.fault == LinkFault::Drop)
            p.otaGetFaults.assign(10, sim::RemoteSim::Fault::Drop);
    });
    putInLibrary("rq1light-stm-1.4.2.bin", stageLightImage(2000));
    discover();
    const auto entry = list().findSlave(utils::HexUint(0x2cu));
    ASSERT_TRUE(entry);
    const auto remote = remoteOn(sim);
    ASSERT_TRUE(remote);
    remote->uploader->otaGetLimit = 4;
    for (const auto& slave : remote->slaveList->getSlaves(false))
        slave->mainVariables->totalMemory = 100000;
    // The remote stalls at the second poll, on the simulator's own thread.
    auto polls = std::make_shared<std::atomic<int>>(0);
    if (run.fault == LinkFault::Stall)
        sim.watchCommands([&peer = sim.peer(), polls](const std::string& command) {
            if (command == "otaget 0x2c" && ++*polls == 2)
                peer.stall(true);
        });
    // The second chip's report comes through a callback of its own.
    manager->callbackFinishOtaUpdate = [this, inner = manager->callbackFinishOtaUpdate](FormatedText text,
                                                                                       bool error) {
        {
            std::lock_guard lock(reportMutex);
            reports.push_back({error, runsOf(text)});
        }
        inner(std::move(text), error);
    };

    // The main chip is done in a batch: the manager goes on to the second chip once the main
    // chip's run has left the remote's update mode, and starts it once (the frames go on while
    // the prop installs and is polled).
    entry->setSelected(true);
    entry->setState(updstate::updating);
    list().startingPoint = UpdateList::StartingPoint::Batch;
    manager->selection = fwkind::rq1Light;
    remote->updater->prepareUpdateSlaveFw({}, fwkind::rq1Light, false);
    ASSERT_TRUE(waitFor([&] { return remote->updater->isUpdateModeOn(); }, std::chrono::seconds(60)));
    manager->status = M::Updating;
    manager->finishUpdate(FormatedText{}.addText("done"), false);
    ASSERT_EQ(status(), M::OtaUpdate);
    remote->updater->endOfUpdateSlaveFw(false);
    // The application clock stands: the file's upload watches its idle time on it.
    std::vector<int> statuses;
    ASSERT_TRUE(framesUntil([&] {
        statuses.push_back(status());
        return status() != M::OtaUpdate;
    }, std::chrono::seconds(120)));
    sim.watchCommands({});

    EXPECT_EQ(status(), M::FinishedError) << runsOf(manager->getFinishText());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), M::FinishedOk), 0);
    EXPECT_EQ(entry->getState(), updstate::error);
    const auto ends = reportsSoFar();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].text.find("Status: FAILED."), std::string::npos) << ends[0].text;
    EXPECT_NE(ends[0].text.find("Cmd otaget, any error: "), std::string::npos) << ends[0].text;
    EXPECT_EQ(runsOf(manager->getFinishText()), ends[0].text);
    if (run.fault == LinkFault::Stall)
        sim.peer().stall(false);
    EXPECT_TRUE(waitFor([&] {
        return !remote->uploader->otaUpdating && remote->uploader->getOtaProgress() == -1 &&
               !remote->cmdQueue->locked && !remote->serial->busy;
    }));
}

INSTANTIATE_TEST_SUITE_P(LinkFaults, StageLightOtaFaultRunTest,
                         ::testing::Values(LinkFaultRun{"dropWhilePolling", LinkFault::Drop, true},
                                           LinkFaultRun{"stallWhilePolling", LinkFault::Stall, true}),
                         linkFaultRunName);

} // namespace ks::test
