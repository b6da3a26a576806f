// A radio prop's firmware update through a remote on a real port: the remote's serial loop writes
// every command of the run and hands each reply to the updater on its own thread.
#include "comm/AbstractSerial.h"
#include "comm/remote/PropLibrary.h"
#include "comm/remote/PropUpdateRig.h"
#include "comm/remote/RemoteDevice.h"
#include "sim/FaultTable.h"
#include "sim/RemoteSim.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using sim::PtyPeer;
using sim::RemoteSim;

// A classic remote with its radio id "10", through its handshake.
struct PortRig {
    // With a data folder of its own.
    PortRig() : own(std::make_unique<PropLibrary>()), library(*own) { start(); }
    // A case of a fault table: the test's library, made on its thread.
    explicit PortRig(PropLibrary& shared) : library(shared) { start(); }
    ~PortRig() { remote->stop(); }

    void start()
    {
        sim.setState({});
        sim.setMasterLine("GRP>R:m;DA:10");
        serial = AbstractSerial::makePort(sim.path());
        remote = std::make_shared<RemoteDevice>(serial, library.firmware, RemoteType::Classic);
        // Asked again while unanswered: on a loaded machine the first question can go unheard.
        ready = waitFor([&] {
                    if (remote->isIdle())
                        remote->initialize();
                    return remote->getHexId() == "10";
                }, 60s) &&
                waitFor([&] { return remote->isIdle(); }, 60s);
    }
    RemoteUpdater::FinishCallback callback()
    {
        return [this](FormatedText text, bool isError) {
            std::string joined;
            for (const auto& run : text.runs)
                joined += run.text + "|";
            std::lock_guard lock(mutex);
            texts.push_back(joined);
            errors.push_back(isError);
            // As the run left them: the remote's next answer counts it back at once.
            silentAtReport.push_back(remote->notResponding);
            commandsAtReport.push_back(sim.commands());
        };
    }
    size_t reports()
    {
        std::lock_guard lock(mutex);
        return texts.size();
    }
    // A report came, or the run's search waits for the user.
    bool settle()
    {
        return waitFor([&] { return reports() > 0 || remote->updater->isWaitingForUser(); }, 120s);
    }
    bool sent(const std::string& command) const
    {
        const auto all = sim.commands();
        return std::find(all.begin(), all.end(), command) != all.end();
    }

    std::unique_ptr<PropLibrary> own;
    PropLibrary& library;
    RemoteSim sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteDevice> remote;
    bool ready = false;
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<bool> errors;
    std::vector<bool> silentAtReport;
    std::vector<std::vector<std::string>> commandsAtReport;
};

RemoteSim::Reply ufwReply(const std::string& rest)
{
    RemoteSim::Reply reply;
    reply.lines = {"UFW>" + rest};
    return reply;
}

// A boot loader that answers a run: found, no packets, an RQ radio prop with a current
// bootloader, its application at 0x8000, and a passed test. Every other command is answered OK.
void scriptBootLoader(RemoteSim& sim)
{
    sim.script("ufwcmd 0,0", ufwReply("0x1a2b"));
    sim.scriptOnce("ufwcmd 6,0x1a2b", ufwReply("0x0"));
    sim.script("ufwcmd 6,0x1a2b", ufwReply("0x90"));
    sim.script("ufwcmd 9,0x1a2b", ufwReply("0x010CC200"));
    sim.script("ufwcmd 4,0x1a2b", ufwReply("0x8000"));
    sim.script("ufwcmd 10,0x1a2b", ufwReply("0x2A24"));
}

} // namespace

TEST(RadioPropUpdatePort, aSilentRemoteEndsTheRunAndIsMarkedNotResponding)
{
    PortRig rig;
    ASSERT_TRUE(rig.ready);
    rig.sim.script("ufwcmd 0,0", ufwReply("0x1a2b"));
    rig.sim.silence("ufwcmd 1,0x1a2b");
    auto& updater = *rig.remote->updater;
    const auto infosIn = [](const std::vector<std::string>& commands) {
        return std::count(commands.begin(), commands.end(), "minfo");
    };
    const auto infosBefore = infosIn(rig.sim.commands());
    updater.prepareUpdateSlaveFw(rig.callback(), 2, false);
    ASSERT_TRUE(waitFor([&] { return updater.getSlaveUidText() == "0x1a2b"; }, 30s));
    // Other parts of the application are kept out meanwhile.
    rig.remote->cmdQueue->add("minfo");
    updater.selectSlaveFirmwareFile(propImage(300), "mine.bin");
    ASSERT_TRUE(waitFor([&] { return rig.reports() == 1; }, 60s));
    EXPECT_TRUE(rig.errors[0]);
    EXPECT_NE(rig.texts[0].find("Error, remote not responding"), std::string::npos);
    EXPECT_TRUE(rig.silentAtReport[0]);
    EXPECT_FALSE(rig.remote->cmdQueue->locked);
    EXPECT_EQ(updater.getFwProgress(), -1);
    EXPECT_TRUE(waitFor([&] { return rig.sent("ufwoff"); }, 30s));
    EXPECT_TRUE(rig.sent("ufwon 10"));
    EXPECT_TRUE(rig.sent("ufwcmd 2,0x1a2b,0"));
    EXPECT_EQ(infosIn(rig.commandsAtReport[0]), infosBefore) << "nothing else was sent during the run";
    EXPECT_EQ(rig.reports(), 1u);
}

TEST(RadioPropUpdatePort, faultsAtEveryStepEndWithOneReportAndAnOpenQueue)
{
    struct Outcome {
        int steps = 0;
        std::vector<std::string> problems;
    };
    // The steps of the run: update mode, two searches, connect, capability, CPU id, address,
    // erase, start, two lines, test, result, then the prop sent back and the update mode left.
    const std::string image = propImage(300);
    // The image the user gives is in the library too: a run whose search lost the prop goes on
    // from there.
    PropLibrary library;
    library.addFile("rq1_slave-app-v1.bin", image);
    const auto outcome = sim::runFaultTable("radio prop update", [&](PtyPeer::Fault fault, int step) {
        Outcome out;
        PortRig rig(library);
        if (!rig.ready) {
            out.problems.push_back("the remote did not answer its handshake");
            return out;
        }
        scriptBootLoader(rig.sim);
        rig.sim.peer().planFault(fault, step);
        auto& updater = *rig.remote->updater;
        updater.prepareUpdateSlaveFw(rig.callback(), 2, false);
        if (!waitFor([&] { return updater.getSlaveUidText() == "0x1a2b" || rig.reports() > 0; }, sim::operationLimit)) {
            out.problems.push_back("the search did not end");
            return out;
        }
        // The user gives the file; when the search lost the prop and waits, the user goes on.
        for (int act = 0; act < 3 && rig.reports() == 0; ++act) {
            if (updater.getSlaveUidText().empty()) {
                out.problems.push_back("the search stopped without a prop");
                return out;
            }
            if (act == 0)
                updater.selectSlaveFirmwareFile(image, "mine.bin");
            else
                updater.updateAndCheckBootloader({});
            if (!rig.settle()) {
                out.problems.push_back("the run did not end");
                return out;
            }
        }
        if (!waitFor([&] { return rig.reports() > 0 && updater.getFwProgress() == -1; }, sim::operationLimit)) {
            out.problems.push_back("the run did not end");
            return out;
        }
        // The run's last exchange, leaving the update mode, follows the report: the clean run
        // counts it once the remote answered it.
        if (fault == PtyPeer::Fault::None &&
            (!waitFor([&] { return !updater.isUpdateModeOn(); }, 60s) || !rig.sim.peer().waitForInputHandled(60s)))
            out.problems.push_back("the update mode was not left");
        out.steps = rig.sim.peer().steps();
        // A success needs every line and the test to have reached the remote; a reply that went
        // wrong on the way may have been repeated or, for a line, taken as written.
        const auto commands = rig.sim.commands();
        const auto got = [&](const std::string& command) {
            return std::find(commands.begin(), commands.end(), command) != commands.end();
        };
        const bool delivered = got("ufwcmd 8,0x1a2b,0x8000," + utils::encodeBase64(image.substr(0, 192), false)) &&
                               got("ufwcmd 8,0x1a2b,0x80c0," + utils::encodeBase64(image.substr(192), false)) &&
                               got("ufwcmd 5,0x1a2b");
        {
            std::lock_guard lock(rig.mutex);
            if (rig.texts.size() != 1)
                out.problems.push_back(std::to_string(rig.texts.size()) + " reports");
            if (!rig.errors[0] && !delivered)
                out.problems.push_back("success without the image: " + rig.texts[0]);
            if (rig.errors[0] && fault == PtyPeer::Fault::None)
                out.problems.push_back("report: " + rig.texts[0]);
        }
        if (rig.remote->cmdQueue->locked)
            out.problems.push_back("the queue stayed locked");
        return out;
    });
    // The run's 15 commands; a question of the handshake asked again may still come first.
    EXPECT_GE(outcome.steps, 15);
    EXPECT_TRUE(outcome.failures.empty()) << ::testing::PrintToString(outcome.failures);
}

} // namespace ks::test
