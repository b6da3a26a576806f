// A radio prop's firmware update from end to end: a remote on a pseudo-terminal whose simulator
// relays the update to a radio prop's boot loader, which rebuilds the image it is sent. The remote's
// serial loop carries every command; the prop must hold the image byte for byte.
#include "comm/AbstractSerial.h"
#include "comm/remote/PropLibrary.h"
#include "comm/remote/PropUpdateRig.h"
#include "comm/remote/RemoteDevice.h"
#include "sim/FaultTable.h"
#include "sim/RadioPropBootSim.h"
#include "sim/RemoteSim.h"
#include "support/DeviceWaits.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using sim::PtyPeer;
using sim::RadioPropBootSim;
using sim::RemoteSim;

struct SimRig {
    // A classic remote, or a new-type one with firmware of `date`, with radio id "10", and a data
    // folder of its own.
    explicit SimRig(bool newType = false, int date = 20241004)
        : own(std::make_unique<PropLibrary>()), library(*own)
    {
        start(newType, date);
    }
    // A case of a fault table: the test's library, made on its thread.
    SimRig(PropLibrary& shared, bool newType, int date = 20241004) : library(shared) { start(newType, date); }
    ~SimRig() { remote->stop(); }

    void start(bool newType, int date)
    {
        RemoteSim::State state;
        if (newType)
            RadioPropBootSim::describeRemote(state, RadioPropBootSim::RemoteModel::NewType, date);
        sim.setState(state);
        sim.setMasterLine("GRP>R:m;DA:10");
        if (newType)
            sim.radioProps().setRemote(RadioPropBootSim::RemoteModel::NewType, date);
        serial = AbstractSerial::makePort(sim.path());
        remote = std::make_shared<RemoteDevice>(serial, library.firmware,
                                                newType ? RemoteType::New : RemoteType::Classic);
        // Asked again while unanswered: on a loaded machine the first question can go unheard.
        ready = waitFor([&] {
                    if (remote->isIdle())
                        remote->initialize();
                    return remote->getHexId() == "10";
                }, 60s) &&
                (!newType || waitFor([&] { return remote->rqFirmware->firmwareDate == date; }, 60s)) &&
                waitFor([&] { return remote->isIdle(); }, 60s);
    }

    void addLibraryFile(const std::string& name, const std::string& content) { library.addFile(name, content); }
    RemoteUpdater::FinishCallback callback()
    {
        return [this](FormatedText text, bool isError) {
            std::string joined;
            for (const auto& run : text.runs)
                joined += run.text + "|";
            std::lock_guard lock(mutex);
            texts.push_back(joined);
            errors.push_back(isError);
        };
    }
    size_t reports()
    {
        std::lock_guard lock(mutex);
        return texts.size();
    }
    RemoteUpdater& updater() { return *remote->updater; }
    // Starts a manual run, waits for the prop to be held, then takes the image from the library.
    bool runFromLibrary(int kind)
    {
        updater().prepareUpdateSlaveFw(callback(), kind, false);
        if (!waitFor([&] { return !updater().getSlaveUidText().empty() || reports() > 0; }, 60s))
            return false;
        if (reports() == 0)
            updater().updateAndCheckBootloader({});
        // Ends with a report, or with the search waiting for the user (false then).
        if (!waitFor([&] { return (reports() > 0 && updater().getFwProgress() == -1) || waiting(); }, 120s))
            return false;
        return reports() > 0 && updater().getFwProgress() == -1;
    }
    bool waiting() { return reports() == 0 && updater().isWaitingForUser(); }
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
};

} // namespace

TEST(RadioPropUpdateSim, manualRunLeavesTheImageInTheProp)
{
    SimRig rig;
    ASSERT_TRUE(rig.ready);
    const std::string image = propImage(300);
    rig.addLibraryFile("rq1_slave-app-v1.bin", image);
    RadioPropBootSim::BootProp prop;
    prop.appValid = false;
    rig.sim.radioProps().addProp(prop);
    ASSERT_TRUE(rig.runFromLibrary(2));
    ASSERT_EQ(rig.reports(), 1u);
    EXPECT_FALSE(rig.errors[0]) << rig.texts[0];
    EXPECT_NE(rig.texts[0].find("You can now turn off the RQ device."), std::string::npos);
    const auto held = rig.sim.radioProps().prop(0x1a2b);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->image, image);
    EXPECT_TRUE(held->erased);
    EXPECT_TRUE(rig.sent("ufwon 10"));
    EXPECT_TRUE(rig.sent("ufwcmd 7,0x1a2b," + propHex(slaveEraseValue)));
    EXPECT_TRUE(rig.sent("ufwcmd 8,0x1a2b,0x8004000," + utils::encodeBase64(image.substr(0, 192), false)));
    EXPECT_TRUE(rig.sent("ufwcmd 8,0x1a2b,0x80040c0," + utils::encodeBase64(image.substr(192), false)));
    // The prop is sent back to its application after the report, before "ufwoff" goes out.
    EXPECT_TRUE(waitFor([&] { return rig.sent("ufwoff"); }, 30s));
    EXPECT_FALSE(rig.remote->cmdQueue->locked);
    EXPECT_EQ(rig.sim.radioProps().prop(0x1a2b)->mode, RadioPropBootSim::Mode::App);
}

TEST(RadioPropUpdateSim, packetRunFillsTheHoleOfALostPacket)
{
    SimRig rig(true);
    ASSERT_TRUE(rig.ready);
    const std::string image = propImage(2000, 5);
    rig.addLibraryFile("rq2_slave-app-v1.bin", image);
    RadioPropBootSim::BootProp prop;
    prop.cpuId = 0x030FC241;
    prop.capability = 0x200000;
    prop.lostPackets = {0x200};
    prop.appValid = false;
    rig.sim.radioProps().addProp(prop);
    ASSERT_TRUE(rig.runFromLibrary(6));
    ASSERT_EQ(rig.reports(), 1u);
    EXPECT_FALSE(rig.errors[0]) << rig.texts[0];
    const auto held = rig.sim.radioProps().prop(0x1a2b);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->image, image);
    EXPECT_EQ(held->announcedSize, image.size());
    EXPECT_TRUE(rig.sent("ufwcmd 3,0x1a2b,0x7d0"));
    EXPECT_TRUE(rig.sent("ufwhsr 0x1a2b,0,"));
    // The lost packet went out again.
    EXPECT_GE(std::count_if(held->packets.begin(), held->packets.end(),
                            [](const RadioPropBootSim::Packet& p) { return p.offset == 0x200 && p.stored; }),
              1);
    EXPECT_FALSE(rig.remote->cmdQueue->locked);
}

TEST(RadioPropUpdateSim, bootUpdaterThenApplicationAfterTheRestart)
{
    SimRig rig;
    ASSERT_TRUE(rig.ready);
    const std::string app = propImage(300);
    const std::string bootUpdater = propImage(200, 77);
    rig.addLibraryFile("rq1_slave-app-v1.bin", app);
    rig.addLibraryFile("rq1_slave-zizovi-newboot-v1.bin", bootUpdater);
    RadioPropBootSim::BootProp prop;
    prop.bootloader = 0x2A23;
    prop.bootUpdater = bootUpdater;
    prop.updatedBootloader = 0x2A24;
    prop.appValid = false;
    rig.sim.radioProps().addProp(prop);
    auto& updater = rig.updater();
    updater.prepareUpdateSlaveFw(rig.callback(), 2, false);
    ASSERT_TRUE(waitFor([&] { return !updater.getSlaveUidText().empty(); }, 60s));
    std::atomic<int> afterBoot{0};
    updater.updateAndCheckBootloader([&] { ++afterBoot; });
    // The manager polls the checker and goes on as soon as the prop restarted.
    ASSERT_TRUE(waitFor([&] { return updater.readyAfterBootloader(); }, 120s));
    EXPECT_EQ(afterBoot, 1);
    EXPECT_EQ(rig.reports(), 0u);
    updater.updateAfterBootloader();
    ASSERT_TRUE(waitFor([&] { return rig.reports() > 0 && updater.getFwProgress() == -1; }, 120s));
    ASSERT_EQ(rig.reports(), 1u);
    EXPECT_FALSE(rig.errors[0]) << rig.texts[0];
    const auto held = rig.sim.radioProps().prop(0x1a2b);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->image, app);
    EXPECT_EQ(held->bootloader, 0x2A24u);
    EXPECT_EQ(held->restarts, 1);
}

// The user cancels while a reply handler pauses on the serial thread, and starts again before the
// pause is over, again and again, at the search's wait, before the first line and between lines.
// The old run's handler stops after its pause: it sends nothing of the new run's image and never
// reports for it, and the new run writes the whole image. Under ThreadSanitizer no run field is
// touched by both threads at once.
TEST(RadioPropUpdateSim, aRunCancelledWhileItsHandlerPausesNeverReachesTheNextRun)
{
    SimRig rig;
    ASSERT_TRUE(rig.ready);
    const std::string image = propImage(900);
    rig.addLibraryFile("rq1_slave-app-v1.bin", image);
    RadioPropBootSim::BootProp prop;
    // Without an application it stays in its boot loader after each cancelled run.
    prop.appValid = false;
    rig.sim.radioProps().addProp(prop);
    auto& updater = rig.updater();
    // Six runs and their cancels: the simulator, on the test's own loaded cores, may answer a
    // command later than a remote would; a run must not end as "remote not responding" for that.
    updater.replyPasses = test::remoteReplyPasses;

    // The first pause of the armed length holds the serial thread until the test lets it go. Shared
    // with the serial thread, which may still pause after a failed check ends the test.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int64_t armed = -1;
        bool holding = false;
        bool released = false;

        void pause(int64_t ms)
        {
            std::unique_lock lock(mutex);
            if (ms != armed) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                return;
            }
            armed = -1;
            holding = true;
            changed.notify_all();
            changed.wait_for(lock, 60s, [&] { return released; });
            holding = false;
        }
        void arm(int64_t ms)
        {
            std::lock_guard lock(mutex);
            armed = ms;
            released = false;
        }
        bool waitHolding()
        {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, 60s, [&] { return holding; });
        }
        void release()
        {
            {
                std::lock_guard lock(mutex);
                armed = -1;
                released = true;
            }
            changed.notify_all();
        }
    };
    const auto gate = std::make_shared<Gate>();
    updater.pauseFunction = [gate](int64_t ms) { gate->pause(ms); };
    struct ReleaseAtEnd {
        Gate& gate;
        ~ReleaseAtEnd() { gate.release(); }
    } releaseAtEnd{*gate};

    // The reports of one run.
    struct Run {
        std::mutex mutex;
        std::vector<bool> errors;
        std::vector<std::string> heads;
        size_t reports()
        {
            std::lock_guard lock(mutex);
            return errors.size();
        }
    };
    const auto callback = [](const std::shared_ptr<Run>& run) {
        return [run](FormatedText text, bool isError) {
            std::lock_guard lock(run->mutex);
            run->errors.push_back(isError);
            run->heads.push_back(text.runs.empty() ? std::string() : text.runs[0].text);
        };
    };
    const auto linesSent = [&] {
        const auto all = rig.sim.commands();
        return std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.rfind("ufwcmd 8,", 0) == 0; });
    };

    for (int round = 0; round < 2; ++round) {
        for (const int64_t held : {RemoteUpdater::searchPauseMs, RemoteUpdater::shortPauseMs, RemoteUpdater::linePauseMs}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", pause of " + std::to_string(held) + " ms");
            gate->arm(held);
            const auto first = std::make_shared<Run>();
            updater.prepareUpdateSlaveFw(callback(first), 2, false);
            if (held != RemoteUpdater::searchPauseMs) {
                ASSERT_TRUE(waitFor([&] { return !updater.getSlaveUidText().empty(); }, 60s));
                updater.updateAndCheckBootloader({});
            }
            ASSERT_TRUE(gate->waitHolding());
            const auto linesBefore = linesSent();
            // Cancel, and a new run at once.
            updater.endOfUpdateSlaveFw(false);
            const auto second = std::make_shared<Run>();
            updater.prepareUpdateSlaveFw(callback(second), 2, false);
            gate->release();

            ASSERT_TRUE(waitFor([&] { return !updater.getSlaveUidText().empty() || second->reports() > 0; }, 60s));
            ASSERT_EQ(second->reports(), 0u) << "the new run ended before it found the prop: " << second->heads[0];
            EXPECT_EQ(linesSent(), linesBefore) << "a line went out between the cancel and the new transfer";
            updater.updateAndCheckBootloader({});
            ASSERT_TRUE(waitFor([&] { return second->reports() > 0 && updater.getFwProgress() == -1; }, 120s));
            EXPECT_EQ(first->reports(), 0u) << "the cancelled run reported";
            ASSERT_EQ(second->reports(), 1u);
            EXPECT_FALSE(second->errors[0]) << second->heads[0];
            const auto written = rig.sim.radioProps().prop(0x1a2b);
            ASSERT_TRUE(written);
            EXPECT_EQ(written->image, image);
            ASSERT_TRUE(waitFor([&] { return !rig.remote->cmdQueue->locked && !updater.isUpdateModeOn(); }, 60s));
            // The tested image took the prop to its application: back to its boot loader without
            // one, as at the start.
            ASSERT_TRUE(rig.sim.radioProps().editProp(0x1a2b, [](RadioPropBootSim::BootProp& p) {
                p.mode = RadioPropBootSim::Mode::Boot;
                p.appValid = false;
            }));
        }
    }
}

// Faults of the link at every step of a packet run: one report, a success only with the image in
// the prop and tested, and an open queue.
TEST(RadioPropUpdateSim, faultsAtEveryStepOfAPacketRun)
{
    struct Outcome {
        int steps = 0;
        std::vector<std::string> problems;
    };
    const std::string image = propImage(700, 9);
    PropLibrary library;
    library.addFile("rq2_slave-app-v1.bin", image);
    const auto outcome = sim::runFaultTable("radio prop packet run", [&](PtyPeer::Fault fault, int step) {
        Outcome out;
        SimRig rig(library, true);
        if (!rig.ready) {
            out.problems.push_back("the remote did not answer its handshake");
            return out;
        }
        RadioPropBootSim::BootProp prop;
        prop.cpuId = 0x030FC241;
        prop.capability = 0x200000;
        prop.appValid = false;
        rig.sim.radioProps().addProp(prop);
        rig.sim.peer().planFault(fault, step);
        if (!rig.runFromLibrary(6)) {
            // The search lost the prop and waits for the user: abort, as the wizard would.
            if (rig.reports() == 0 && !rig.updater().getSlaveUidText().empty()) {
                rig.updater().endOfUpdateSlaveFw(false);
                out.steps = rig.sim.peer().steps();
            } else {
                out.problems.push_back("the run did not end");
            }
            if (rig.remote->cmdQueue->locked)
                out.problems.push_back("the queue stayed locked");
            return out;
        }
        out.steps = rig.sim.peer().steps();
        const auto held = rig.sim.radioProps().prop(0x1a2b);
        std::lock_guard lock(rig.mutex);
        if (rig.texts.size() != 1)
            out.problems.push_back(std::to_string(rig.texts.size()) + " reports");
        if (!rig.errors[0] && (!held || held->image != image || held->testWord != "0x90"))
            out.problems.push_back("success without the image: " + rig.texts[0]);
        if (rig.errors[0] && fault == PtyPeer::Fault::None)
            out.problems.push_back("report: " + rig.texts[0]);
        if (rig.remote->cmdQueue->locked)
            out.problems.push_back("the queue stayed locked");
        return out;
    });
    EXPECT_GT(outcome.steps, 10);
    EXPECT_TRUE(outcome.failures.empty()) << ::testing::PrintToString(outcome.failures);
}

} // namespace ks::test
