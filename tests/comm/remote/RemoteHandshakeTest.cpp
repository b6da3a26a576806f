// The remote's start-up exchange against the simulated remote: what "minfo" tells, what follows
// it, the status the handles show, and the remote misbehaving on the way.
#include "RemoteDeviceRig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

using ks::RemoteDevice;
using ks::RemoteType;
using ks::sim::RemoteSim;
using ks::test::RemoteDeviceRig;
using ks::test::waitFor;
using namespace std::chrono_literals;

namespace {

// Starts from the simulator's default state and lets the caller change only the fields a case is
// about. The edit runs before the rig is built, so the remote's first minfo already reads the
// edited values.
RemoteSim::State stateWith(const std::function<void(RemoteSim::State&)>& edit)
{
    RemoteSim::State state;
    edit(state);
    return state;
}

// Linux lists one directory per thread of the process under /proc/self/task. The count includes
// threads the test did not start, so it means something only when compared with an earlier
// reading.
size_t threadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

} // namespace

TEST(RemoteHandshake, minfoSetsDateKindAndWhatFollows)
{
    struct Case {
        const char* name;
        std::string hardware;
        std::string date;
        std::string state;
        // The first eight digits of a 14-character date count, or the eight after the first
        // underscore of a 16-character one: "ctrl_20180814_ab" gives 20180814. A date of 15
        // characters fits neither form and leaves the initial -1.
        int expectedDate;
        RemoteType expectedKind;
        bool pinfo;
        // Doubles as the expected initialised state, because only the end of the prop list sets
        // that. A pairing remote is asked for no list and so stays uninitialised.
        bool glist;
    };
    const Case cases[] = {
        {"14 characters", "KSM-1", "20210803120000", "idle", 20210803, RemoteType::Classic, false, true},
        {"16 with an underscore", "KSM-1", "ctrl_20180814_ab", "idle", 20180814, RemoteType::Classic, false, true},
        {"15 characters leave the date", "KSM-1", "202108031200000", "idle", -1, RemoteType::Classic, false, true},
        {"new remote", "KSC-3", "20210803120000", "idle", 20210803, RemoteType::New, false, true},
        {"Zuvevu Ziv", "radu-2", "20210803120000", "idle", 20210803, RemoteType::Pro, true, true},
        {"pairing", "KSM-1", "20210803120000", "pair", 20210803, RemoteType::Classic, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteDeviceRig rig(stateWith([&](RemoteSim::State& s) {
            s.hardware = c.hardware;
            s.date = c.date;
            s.state = c.state;
        }));
        // Waits on minfo and not on glist, since the pairing case never sends a glist.
        ASSERT_TRUE(rig.handshake("minfo"));
        // The loop may still be reading a reply when the remote has gone quiet: wait for what
        // each reply leaves. The remote's texts change in one step, the prop list's end sets the
        // remote initialised, and a Zuvevu Ziv reads its own files last.
        ASSERT_TRUE(waitFor([&] { return rig.remote->getHardwareText() == c.hardware; }, 60s));
        if (c.glist) {
            ASSERT_TRUE(waitFor([&] { return rig.remote->isInitialized(); }, 60s));
        }
        if (c.pinfo) {
            // pslist is the last of the five commands a Pro remote gets, so once it has arrived
            // the whole chain has gone out.
            ASSERT_TRUE(waitFor([&] { return rig.sim.countCommands("pslist") > 0; }, 60s));
        }
        // Some counts below must be zero, and a zero read too early would also pass while the
        // command was still on its way.
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.remote->rqFirmware->firmwareDate.load(), c.expectedDate);
        EXPECT_EQ(rig.remote->getRemoteKind(), c.expectedKind);
        EXPECT_EQ(rig.remote->getHardwareText(), c.hardware);
        EXPECT_EQ(rig.sim.countCommands("pinfo"), c.pinfo ? 1 : 0);
        EXPECT_EQ(rig.sim.countCommands("glist"), c.glist ? 1 : 0);
        EXPECT_EQ(rig.remote->listenGroup.load(), c.state == "pair");
        EXPECT_EQ(rig.remote->isInitialized(), c.glist);
        if (c.pinfo) {
            // The first group list also reads the Zuvevu Ziv's own files, once.
            EXPECT_EQ(rig.sim.commands(),
                      (std::vector<std::string>{"minfo", "pinfo", "glist", "pflist", "pslist"}));
            EXPECT_EQ(rig.remote->getDisplayName(2), "Remote control Pro 2");
        }
    }
}

TEST(RemoteHandshake, aPropsNameIsAskedAtEveryPassOnlyWhereItsAnswerTellsThatThePropIsInRange)
{
    struct Case {
        const char* date;
        std::string mode;
        // Total of gname commands over all three passes, so 1 means that the name from the first
        // pass was kept and 3 that each pass asked again.
        int queries;
    };
    const Case cases[] = {
        {"20180101120000", "P", 1},
        // Here the answer to the name query is how the remote learns that the prop is near.
        {"20210416120000", "P", 3},
        {"20210416120000", "G", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.mode);
        RemoteDeviceRig rig(stateWith([&](RemoteSim::State& s) {
            s.date = c.date;
            s.mode = c.mode;
        }));
        RemoteSim::Prop prop;
        // The address form follows the mode. In "G" it is a bit mask, 1 << 1 = 2 for the prop
        // listed with LA:1; in "P" it is the DA value written as hex, 0x2a.
        prop.address = c.mode == "G" ? "2" : "0x2a";
        prop.listLine = "GRP>R:s;DA:2a;LA:1;FL:IG---+";
        prop.name = "Near";
        prop.productId = "K101";
        rig.sim.addProp(prop);
        // Three discovery passes.
        for (int pass = 1; pass <= 3; ++pass)
            ASSERT_TRUE(rig.handshake("glist", pass));
        EXPECT_EQ(rig.sim.countCommands("gname " + prop.address), c.queries);
        EXPECT_EQ(rig.remote->slaveList->getSlaves(false).at(0)->getName(), "Near");
    }
}

TEST(RemoteHandshake, stateWordsDriveStatusAndPairingMode)
{
    RemoteDeviceRig rig;
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "initializing...");
    ASSERT_TRUE(rig.handshake());
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "ready");
    EXPECT_EQ(rig.remote->getDisplayName(1), "Remote control 1");

    // Pairing: no group list while the remote collects new props.
    rig.sim.editState([](RemoteSim::State& s) { s.state = "pair"; });
    // The number given to handshake counts from the last clear: this minfo is the first, the one
    // for "show" the second. Clearing also lets the command list be compared exactly.
    rig.sim.clearCommands();
    ASSERT_TRUE(rig.handshake("minfo"));
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "pairing");
    EXPECT_TRUE(rig.remote->listenGroup);
    EXPECT_EQ(rig.sim.commands(), std::vector<std::string>{"minfo"});

    rig.sim.editState([](RemoteSim::State& s) { s.state = "show"; });
    ASSERT_TRUE(rig.handshake("minfo", 2));
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "playing show");
    EXPECT_FALSE(rig.remote->listenGroup);

    rig.sim.editState([](RemoteSim::State& s) { s.state = "idle"; });
    rig.sim.clearCommands();
    ASSERT_TRUE(rig.handshake());
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "ready");
    EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"minfo", "glist"}));

    // A state this version has no word for is shown as the remote says it, in ASCII.
    rig.sim.editState([](RemoteSim::State& s) { s.state = "b\xc3\xa9ta"; });
    ASSERT_TRUE(rig.handshake("glist", 2));
    // The accented letter is two bytes in UTF-8, C3 A9, yet gives a single underscore: the
    // replacement goes by character, not by byte.
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "b_ta");
}

TEST(RemoteHandshake, batteryAndSecondChipDate)
{
    // The level is linear, (V - 3.3) / 0.7: 3.65 gives 0.35 / 0.7 = 0.5. It is not clamped below,
    // so 3.0 gives about -0.43. A reading of 0 is the exception and gives 0, where the formula
    // would give about -4.7.
    const std::pair<const char*, float> batteries[] = {{"4.0", 1.0f}, {"3.65", 0.5f}, {"3.0", -0.3f / 0.7f},
                                                      {"0", 0.0f}};
    for (const auto& [voltage, level] : batteries) {
        SCOPED_TRACE(voltage);
        // The init capture copies the voltage under a new name because a structured binding can't
        // be captured directly before C++20.
        RemoteDeviceRig rig(stateWith([volts = voltage](RemoteSim::State& s) {
            s.hardware = "radu-1";
            s.voltage = volts;
            s.buildDate = "14/08/2018 12:00";
        }));
        ASSERT_TRUE(rig.handshake());
        EXPECT_NEAR(rig.remote->getBatteryLevel(), level, 1e-5);
        // Day, month and year are turned round into one number, 2018 * 10000 + 8 * 100 + 14. A day
        // of 14 can't be taken for a month, so swapped fields would show.
        EXPECT_EQ(rig.remote->rqFirmware->secondChipDate.load(), 20180814);
    }
    // A first word without two slashes leaves the date; an unverified chip is verified.
    RemoteDeviceRig rig(stateWith([](RemoteSim::State& s) {
        s.hardware = "radu-1";
        s.buildDate = "2018-08-14 12:00";
        s.verified = "0";
    }));
    ASSERT_TRUE(rig.handshake());
    EXPECT_EQ(rig.remote->rqFirmware->secondChipDate.load(), -1);
    EXPECT_EQ(rig.sim.countCommands("pvfw"), 1);
}

TEST(RemoteHandshake, radioAddressIsTakenOnceFromTheMasterLine)
{
    RemoteDeviceRig rig;
    rig.sim.setMasterLine("GRP>R:m;DA:10");
    RemoteSim::Prop prop;
    prop.address = "0x2a";
    prop.listLine = "GRP>R:s;DA:2a;LA:1;FL:IG---+";
    prop.name = "Poi";
    rig.sim.addProp(prop);
    ASSERT_TRUE(rig.handshake());
    EXPECT_EQ(rig.remote->getHexId(), "10");
    // The list reply held two lines, but the one marked R:m describes the remote itself and must
    // not become a prop.
    ASSERT_EQ(rig.remote->slaveList->getSlaves(false).size(), 1u);

    rig.sim.setMasterLine("GRP>R:m;DA:11");
    ASSERT_TRUE(rig.handshake("glist", 2));
    // The second list says 11, but the address from the first one stays: later master lines don't
    // overwrite it.
    EXPECT_EQ(rig.remote->getHexId(), "10");
}

TEST(RemoteHandshake, secondInitializeWhileMinfoWaitsAddsNothing)
{
    RemoteDeviceRig rig;
    // With the loop held, the first minfo is sure to be still in the queue when the second
    // initialize looks. Otherwise the loop could take it in between and the outcome would depend
    // on timing.
    rig.holdLoop();
    rig.remote->initialize();
    rig.remote->initialize();
    EXPECT_EQ(rig.remote->cmdQueue->size(), 1u);
    rig.releaseLoop();
    // The two commands are the single minfo and the glist that follows its answer.
    ASSERT_TRUE(rig.waitSent(2));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.sim.countCommands("minfo"), 1);

    // A paused queue or a busy port starts nothing.
    rig.remote->queuePaused = true;
    rig.remote->initialize();
    // Each flag is put back before the next is set, so that either one alone has to stop
    // initialize.
    rig.remote->queuePaused = false;
    rig.serial->busy = true;
    rig.remote->initialize();
    rig.serial->busy = false;
    EXPECT_TRUE(rig.remote->cmdQueue->isEmpty());
}

TEST(RemoteHandshake, silenceTurnsOffAndTheFirstAnswerPausesBeforeTheRest)
{
    ks::test::LogCapture log;
    RemoteDeviceRig rig;
    rig.sim.peer().dropReplies(1);
    // Calls initialize directly because the only reply is dropped, so there is no completed
    // handshake to wait for.
    rig.remote->initialize();
    ASSERT_TRUE(waitFor([&] { return rig.remote->notResponding.load(); }, 30s));
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "turned off");
    EXPECT_EQ(rig.sim.countCommands("glist"), 0);

    // Drops the unanswered minfo from the record, so that times[0] and times[1] below belong to
    // the second minfo and its glist.
    rig.sim.clearCommands();
    ASSERT_TRUE(rig.handshake());
    EXPECT_FALSE(rig.remote->notResponding);
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "ready");
    const auto times = rig.sim.commandTimes();
    // Must be an ASSERT: it also guarantees the two entries that the next line indexes.
    ASSERT_EQ(rig.sim.commands(), (std::vector<std::string>{"minfo", "glist"}));
    // The pause comes from the remote having been marked as not responding: its first answer is
    // followed by at least two seconds of quiet before glist.
    EXPECT_GE(times[1] - times[0], 2000ms);
}

TEST(RemoteHandshake, faultsMidHandshakeLeaveTheRemoteTurnedOffOrUnchanged)
{
    struct Case {
        const char* name;
        std::function<void(RemoteDeviceRig&)> fault;
        bool turnedOff;
    };
    const Case cases[] = {
        {"silent", [](RemoteDeviceRig& rig) { rig.sim.silence("minfo"); }, true},
        {"mangled echo", [](RemoteDeviceRig& rig) { rig.sim.peer().corruptReplies(1); }, true},
        {"vanished", [](RemoteDeviceRig& rig) { rig.sim.peer().vanishAfterReceiving(3); }, true},
        {"stalled before the final line",
         [](RemoteDeviceRig& rig) {
             // The information line arrives whole, but the empty final text means the reply is
             // never closed. ST:show and RF:2449 differ from the starting values "" and -1, so
             // anything taken too early would show in the checks below.
             RemoteSim::Reply stalled;
             stalled.lines = {"INF>HW:radu-1;DT:20210803120000;ST:show;VC:3.9;RF:2449"};
             stalled.final = "";
             rig.sim.script("minfo", stalled);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::test::LogCapture log;
        RemoteDeviceRig rig;
        c.fault(rig);
        rig.remote->initialize();
        // A stalled reply is still some answer and never sets notResponding, so that case can only
        // wait for minfo to reach the simulator.
        if (c.turnedOff)
            ASSERT_TRUE(waitFor([&] { return rig.remote->notResponding.load(); }, 30s));
        else
            ASSERT_TRUE(waitFor([&] { return rig.sim.countCommands("minfo") == 1; }, 30s));
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.remote->getRemoteStatusText(), c.turnedOff ? "turned off" : "initializing...");
        // Nothing of an unfinished reply is taken.
        EXPECT_EQ(rig.remote->getStateText(), "");
        EXPECT_EQ(rig.remote->getRemoteKind(), RemoteType::Classic);
        EXPECT_EQ(rig.remote->getCurrentFrequency(), -1);
        EXPECT_EQ(rig.sim.countCommands("glist"), 0);
    }
}

TEST(RemoteHandshake, remoteDroppedOrDestroyedMidCommandLeavesNoThread)
{
    // Taken before any rig exists, so that threads of the rig and the simulator count as leaks too
    // if they outlive their blocks.
    const size_t before = threadCount();
    {
        RemoteDeviceRig rig;
        rig.holdLoop();
        rig.remote->initialize();
        rig.remote->stop();
        rig.remote.reset();
    }
    {
        RemoteDeviceRig rig;
        RemoteSim::Reply slow;
        slow.final = "";
        rig.sim.script("minfo", slow);
        // Its read would go on for minutes: a drop that returns at all did not wait it out.
        ks::RemoteCmd record("minfo");
        record.readAttempts = 30000;
        rig.remote->cmdQueue->addRecord(record);
        ASSERT_TRUE(waitFor([&] { return rig.sim.countCommands("minfo") > 0; }, 60s));
        // Runs on its own thread so that the wait can be timed. The future is declared after the
        // rig, and its destructor waits for the task, so the reset has ended before the rig it
        // refers to is destroyed.
        auto dropped = std::async(std::launch::async, [&] { rig.remote.reset(); });
        EXPECT_EQ(dropped.wait_for(60s), std::future_status::ready);
    }
    // Polled, because the kernel may list a thread for a moment after it was joined.
    EXPECT_TRUE(waitFor([&] { return threadCount() == before; }, 5s)) << threadCount() << " vs " << before;
}

TEST(RemoteHandshake, frameUpdatePingsAndRenamesOnePropPerFrame)
{
    RemoteSim::State state;
    state.mode = "G";
    RemoteDeviceRig rig(state);
    for (const std::string id : {"1", "2"}) {
        RemoteSim::Prop prop;
        // Group addresses are masks with one bit per prop: LA:1 gives 1 << 1 = 2 and LA:2 gives 1
        // << 2 = 4.
        prop.address = id == "1" ? "2" : "4";
        prop.listLine = "GRP>R:s;DA:2" + id + ";LA:" + id + ";FL:IG---+";
        prop.name = "Prop " + id;
        rig.sim.addProp(prop);
    }
    ASSERT_TRUE(rig.handshake());
    // Taking the flag also clears it. The handshake raised it once, the first update raises it
    // again on noticing the new status, and the second finds nothing changed.
    EXPECT_TRUE(rig.remote->takeUpdateFlag());
    rig.remote->update();
    EXPECT_TRUE(rig.remote->takeUpdateFlag()) << "the status changed to ready";
    rig.remote->update();
    EXPECT_FALSE(rig.remote->takeUpdateFlag());
    rig.sim.clearCommands();

    // Mode "G" with nothing selected pings the empty mask; the request is cleared.
    rig.remote->pingRequested = true;
    rig.remote->update();
    EXPECT_FALSE(rig.remote->pingRequested);
    ASSERT_TRUE(rig.waitSent(1));
    EXPECT_EQ(rig.sent().front(), "gping 0");
    // A port still busy with the ping would hold the first rename back and upset the order checked
    // below.
    ASSERT_TRUE(rig.settle());

    auto props = rig.remote->slaveList->getSlaves(false);
    ASSERT_EQ(props.size(), 2u);
    props[0]->setNewName("North");
    props[1]->setNewName("South");
    // One update sends one rename, in list order, so the second prop stays pending until a later
    // frame finds the port free.
    rig.remote->update();
    EXPECT_FALSE(props[0]->isRenamePending());
    EXPECT_TRUE(props[1]->isRenamePending());
    // A busy port holds the rename back.
    rig.serial->busy = true;
    rig.remote->update();
    EXPECT_TRUE(props[1]->isRenamePending());
    rig.serial->busy = false;
    rig.remote->update();
    EXPECT_FALSE(props[1]->isRenamePending());
}

TEST(RemoteHandshake, firmwareAgeByKindAndSecondChip)
{
    RemoteDeviceRig rig(stateWith([](RemoteSim::State& s) {
        s.hardware = "radu-1";
        s.buildDate = "01/01/2018 10:00";
    }));
    // A reference, not a copy: the versions set below must reach the very library the remote
    // compares against.
    auto& library = *rig.remote->firmwareConfig;
    EXPECT_EQ(rig.remote->getLatestFirmwareVersion(), std::make_pair(-1, -1));
    ASSERT_TRUE(rig.handshake());
    library.remoteProNordicFirmware = {20210803, 20220101};
    EXPECT_EQ(rig.remote->getLatestFirmwareVersion(), std::make_pair(20210803, 20220101));
    EXPECT_FALSE(rig.remote->isMainFirmwareOld());
    // The main chip is current, the second one older than the library's.
    EXPECT_TRUE(rig.remote->isSecondChipFirmwareOld());
    EXPECT_TRUE(rig.remote->isFirmwareOutOfDate());
    const int stable = library.remoteProCypressFirmware.stable;
    EXPECT_EQ(rig.remote->getLatestProChipFirmware(), std::make_pair(stable, stable));
    // With the second chip's date unknown there is nothing to compare, so it no longer counts as
    // old. As the main chip is current, the whole remote is then up to date.
    rig.remote->rqFirmware->secondChipDate = -1;
    EXPECT_FALSE(rig.remote->isFirmwareOutOfDate());
}
