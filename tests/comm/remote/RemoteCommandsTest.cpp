// What the remote sends for the user, the channel change, the firmware-mode exit, the boot
// port and the direct command, against the simulated remote.
#include "RemoteDeviceRig.h"
#include "comm/remote/MasterHandle.h"
#include "comm/remote/SlaveDevice.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

using ks::RemoteDevice;
using ks::sim::RemoteSim;
using ks::test::RemoteDeviceRig;
using ks::test::waitFor;
using namespace std::chrono_literals;

namespace {

RemoteSim::State stateOf(const std::string& date, const std::string& mode, const std::string& mask = "1f")
{
    RemoteSim::State state;
    state.date = date + "120000";
    state.mode = mode;
    state.mask = mask;
    return state;
}

// A remote after its handshake whose loop is held, with an unprotected "pending" record queued
// behind: an exclusive command drops it, a plain one leaves it.
struct HeldRemote {
    explicit HeldRemote(const RemoteSim::State& state) : rig(state)
    {
        ok = rig.handshake();
        rig.sim.clearCommands();
        rig.holdLoop();
        rig.remote->cmdQueue->add("pending");
    }
    std::vector<std::string> sentAfter(const std::function<void(RemoteDevice&)>& act, size_t count)
    {
        act(*rig.remote);
        rig.releaseLoop();
        rig.waitSent(count);
        rig.settle();
        return rig.sent();
    }
    RemoteDeviceRig rig;
    bool ok = false;
};

using Sent = std::vector<std::string>;

} // namespace

TEST(RemoteCommands, commandTextsAndHowTheyAreQueued)
{
    struct Case {
        const char* name;
        std::string date;
        std::string mode;
        std::function<void(RemoteDevice&)> act;
        Sent expected;
    };
    ks::currentTime = 1000;
    ks::showStartTime = 2500;
    ks::currentBank = 2;
    ks::brightnessLevel = 4;
    const Case cases[] = {
        {"stop, mode G", "20180814", "G", [](RemoteDevice& r) { r.stopShow(); }, {"sstop 31"}},
        {"stop, other mode", "20180814", "P", [](RemoteDevice& r) { r.stopShow(); }, {"sstop 0"}},
        {"stop, older firmware", "20180813", "P", [](RemoteDevice& r) { r.stopShow(); }, {"pending", "sstop 31"}},
        {"play before the range", "20180814", "P", [](RemoteDevice& r) { r.playShow(); }, {"splay 0,2,o-1500,b4"}},
        {"play, older firmware", "20180813", "P", [](RemoteDevice& r) { r.playShow(); },
         {"pending", "sstart 31,2,0,-1500"}},
        {"live bank", "20210803", "P", [](RemoteDevice& r) { r.sendLivePlay(3, 2); }, {"splay 0,3o0,b2"}},
        {"live beyond the banks", "20210803", "P", [](RemoteDevice& r) { r.sendLivePlay(4, 2); },
         {"lstop 0", "sstop 0"}},
        {"ping, older firmware", "20180813", "P", [](RemoteDevice& r) { r.stopAndPing("0x1a"); },
         {"lstop 0x1a", "gping 0x1a"}},
        {"ping", "20180814", "P", [](RemoteDevice& r) { r.stopAndPing("0x1a"); }, {"gping 0x1a"}},
        {"ping all, mode G", "20180814", "G", [](RemoteDevice& r) { r.pingAll(); }, {"gping 31"}},
        {"standby", "20210803", "G", [](RemoteDevice& r) { r.stopLivePlayer(); }, {"lstop 0", "gmute 0"}},
        {"mute, older firmware", "20180813", "P", [](RemoteDevice& r) { r.muteGroup(); },
         {"pending", "gmute 31,1"}},
        {"random", "20210803", "G", [](RemoteDevice& r) { r.sendRemotePlayerRandom("5"); }, {"lrand 0,5"}},
        {"brightness", "20210803", "P", [](RemoteDevice& r) { r.sendBrightness(3); }, {"pending", "bright 3"}},
        {"reset", "20210803", "P", [](RemoteDevice& r) { r.resetAndTurnOff(); }, {"mset ureset,1", "moff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldRemote held(stateOf(c.date, c.mode));
        ASSERT_TRUE(held.ok);
        EXPECT_EQ(held.sentAfter(c.act, c.expected.size()), c.expected);
    }
}

// Opening a device's settings pauses the remote's queue: what waits is dropped but the stops, and
// a procedure's lock stays its own.
TEST(RemoteCommands, pausingTheQueueKeepsTheStopsAndAProceduresLock)
{
    HeldRemote held(stateOf("20210803", "P"));
    ASSERT_TRUE(held.ok);
    RemoteDevice& remote = *held.rig.remote;
    auto& queue = *remote.cmdQueue;
    remote.stopShow();
    queue.add("ginfo 0");
    ks::MasterHandle::pauseQueueOf(remote);
    EXPECT_TRUE(remote.queuePaused);
    EXPECT_EQ(queue.size(), 1u);

    // An upload takes the remote over; the settings open meanwhile.
    queue.lock();
    remote.muteGroup();
    ks::MasterHandle::pauseQueueOf(remote);
    EXPECT_TRUE(queue.locked);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(queue.heldCount(), 2u);
    queue.unlock();
    EXPECT_EQ(held.sentAfter([](RemoteDevice&) {}, 2), (Sent{"sstop 0", "gmute 1"}));
}

TEST(RemoteCommands, groupAddOpensPairingOnTheChosenChannel)
{
    RemoteSim::State state = stateOf("20210803", "P");
    state.frequency = 2421;
    RemoteDeviceRig rig(state);
    RemoteSim::Prop prop;
    prop.address = "0x2a";
    prop.listLine = "GRP>R:s;DA:2a;LA:1;FL:IG---+";
    rig.sim.addProp(prop);
    ASSERT_TRUE(rig.handshake());
    ASSERT_EQ(rig.remote->slaveList->getSlaves(false).size(), 1u);
    // What the handshake queued is sent first.
    ASSERT_TRUE(rig.settle());
    rig.sim.clearCommands();

    rig.remote->selectedFrequency = -2;
    rig.remote->customFrequency = 2450;
    rig.remote->groupAdd(true);
    EXPECT_TRUE(rig.remote->listenGroup);
    EXPECT_TRUE(rig.remote->slaveList->getSlaves(false).empty());
    EXPECT_EQ(rig.remote->getPreviousFrequency(), 2421);
    ASSERT_TRUE(rig.waitSent(2));
    ASSERT_TRUE(rig.settle());
    // The remote now pairs: no group list follows its state.
    EXPECT_EQ(rig.sent(), (Sent{"gadd b1,f2450", "minfo"}));
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "pairing");

    // Older firmware, "Auto": no flag, no channel, previous channel kept.
    RemoteDeviceRig old(stateOf("20210802", "P"));
    ASSERT_TRUE(old.handshake());
    old.sim.clearCommands();
    old.remote->groupAdd(false);
    ASSERT_TRUE(old.waitSent(1));
    EXPECT_EQ(old.sent().front(), "gadd 0");
    EXPECT_EQ(old.remote->getPreviousFrequency(), 2421);
}

TEST(RemoteCommands, groupOffAllAndFormattingPerProductLine)
{
    // Mode "G": the group list tells which props are in the group.
    RemoteDeviceRig rig(stateOf("20210803", "G"));
    rig.sim.setMasterLine("GRP>R:m;DA:10");
    RemoteSim::Prop second;
    second.address = "2";
    second.listLine = "GRP>R:s;DA:2a;LA:1;FL:IG---+";
    second.productId = "R101";
    rig.sim.addProp(second);
    RemoteSim::Prop away = second;
    away.address = "4";
    away.listLine = "GRP>R:s;DA:2b;LA:2;FL:IG---x";
    rig.sim.addProp(away);
    ASSERT_TRUE(rig.handshake());
    auto props = rig.remote->slaveList->getSlaves(false);
    ASSERT_EQ(props.size(), 2u);
    props[0]->mainVariables->setProductId("R101");
    props[1]->mainVariables->setProductId("R101");
    rig.sim.clearCommands();

    rig.remote->formatSlaveMemory(props[1]);
    rig.remote->formatSlaveMemory(props[0]);
    ASSERT_TRUE(rig.waitSent(4));
    ASSERT_TRUE(rig.settle());
    // The format, then the bank list and the memory figures; nothing for the prop out of range.
    EXPECT_EQ(rig.sent(), (Sent{"dcmd 2,fDe", "dcmd 2,sd", "dcmd 2,fsem", "dcmd 2,fse"}));

    // Everyone leaves the group at once, even when the queue drops the command.
    rig.remote->cmdQueue->lock();
    rig.remote->groupOffAll();
    for (const auto& prop : rig.remote->slaveList->getSlaves(false))
        EXPECT_FALSE(prop->isInGroup());
    rig.remote->cmdQueue->unlock();
}

// The remote page's buttons while an upload or update holds the remote, or between two props of
// one upload (the queue free, a show still waiting for a prop): nothing is sent, and the status
// line says why.
TEST(RemoteCommands, aPageButtonRefusedWhileTheRemoteIsHeldSaysSoOnTheStatusLine)
{
    RemoteDeviceRig rig(stateOf("20210803", "P"));
    RemoteSim::Prop prop;
    prop.address = "0x2a";
    prop.listLine = "GRP>R:s;DA:2a;LA:1;FL:IG---+";
    rig.sim.addProp(prop);
    ASSERT_TRUE(rig.handshake());
    ASSERT_TRUE(rig.settle());
    struct Button {
        const char* name;
        std::function<void(RemoteDevice&)> press;
        std::string sent;
    };
    const Button buttons[] = {
        {"Add to Group", [](RemoteDevice& r) { r.groupAdd(false); }, "gadd"},
        {"Finish Pairing", [](RemoteDevice& r) { r.groupStop(); }, "gstop"},
        {"Turn off Devices", [](RemoteDevice& r) { r.groupOffAll(); }, "goff"},
        {"Reset Remote", [](RemoteDevice& r) { r.resetAndTurnOff(); }, "mset ureset,1"},
        {"Change (channel)",
         [](RemoteDevice& r) {
             r.selectedFrequency = r.getCurrentFrequency() == 2449 ? 2471 : 2449;
             r.changeFrequency();
         },
         "mset rfreq"},
    };
    // Told as an outcome: it stays on the line until the next message.
    const auto told = [] {
        int count = 0;
        for (const auto& message : ks::takeStatusMessages())
            count += message.text == RemoteDevice::busyText && message.result;
        return count;
    };
    const auto sent = [&](const std::string& prefix) {
        const auto commands = rig.sim.commands();
        return std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    auto& queue = *rig.remote->cmdQueue;
    const auto props = rig.remote->slaveList->getSlaves(false);
    ASSERT_EQ(props.size(), 1u);
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.name);
        ks::takeStatusMessages();
        queue.lock();
        button.press(*rig.remote);
        EXPECT_EQ(told(), 1);
        queue.unlock();
        props.back()->uploadPending = true;
        button.press(*rig.remote);
        EXPECT_EQ(told(), 1) << "between two props of an upload";
        props.back()->uploadPending = false;
        // Taken, it goes (once: the refused press left nothing behind) and nothing is said.
        button.press(*rig.remote);
        EXPECT_TRUE(waitFor([&] { return sent(button.sent) == 1; }));
        EXPECT_EQ(told(), 0);
    }
}

// A page action the remote leaves unanswered is told as an outcome, every step of a channel
// change too; with several remotes connected the words name the one that did not answer.
TEST(RemoteCommands, anUnansweredPageActionIsToldAsAnOutcomeNamingTheRemoteAmongSeveral)
{
    RemoteDeviceRig rig(stateOf("20210803", "P"));
    ASSERT_TRUE(rig.handshake());
    ASSERT_TRUE(rig.settle());
    struct Case {
        const char* name;
        std::function<void(RemoteDevice&)> press;
        // The command whose answer does not come.
        std::string silentAt;
    };
    const auto changeChannel = [](RemoteDevice& r) {
        r.selectedFrequency = r.getCurrentFrequency() == 2449 ? 2471 : 2449;
        r.changeFrequency();
    };
    const Case cases[] = {
        {"Reset Remote", [](RemoteDevice& r) { r.resetAndTurnOff(); }, "mset ureset,1"},
        {"Turn off Devices", [](RemoteDevice& r) { r.groupOffAll(); }, "goff"},
        {"Add to Group", [](RemoteDevice& r) { r.groupAdd(false); }, "gadd"},
        {"Change, the channel", changeChannel, "mset rfreq"},
        {"Change, its check", changeChannel, "minfo"},
        {"Change, the props' call", changeChannel, "gcall"},
        {"Change to the channel it has", [](RemoteDevice& r) {
             r.selectedFrequency = r.getCurrentFrequency();
             r.changeFrequency();
         }, "gcall"},
    };
    for (const Case& c : cases) {
        for (const int remotes : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", remotes: " + std::to_string(remotes));
            rig.remote->remotesConnected = remotes;
            rig.remote->deviceNumber = remotes;
            const std::string expected = remotes == 1 ? RemoteDevice::liveSilenceText : "Remote control 2 did not answer";
            std::atomic<bool> silenced = false;
            rig.sim.watchCommands([&](const std::string& command) {
                if (!silenced && command.rfind(c.silentAt, 0) == 0) {
                    silenced = true;
                    rig.sim.peer().dropReplies(1);
                }
            });
            ks::takeStatusMessages();
            c.press(*rig.remote);
            std::vector<ks::StatusMessage> messages;
            EXPECT_TRUE(waitFor([&] {
                for (auto& message : ks::takeStatusMessages())
                    messages.push_back(std::move(message));
                return std::any_of(messages.begin(), messages.end(),
                                   [&](const auto& m) { return m.text == expected && m.result; });
            })) << "silent at " << c.silentAt;
            rig.sim.watchCommands({});
            ASSERT_TRUE(rig.settle());
            // The remote answers again before the next case.
            ASSERT_TRUE(rig.handshake("minfo", rig.sim.countCommands("minfo") + 1));
        }
    }
}

TEST(RemoteCommands, channelChange)
{
    ks::test::LogCapture log;
    RemoteSim::State state = stateOf("20210803", "P");
    state.frequency = 2421;
    RemoteDeviceRig rig(state);
    ASSERT_TRUE(rig.handshake());
    rig.sim.clearCommands();

    rig.remote->selectedFrequency = -1;
    rig.remote->changeFrequency();
    EXPECT_TRUE(rig.remote->cmdQueue->isEmpty());

    rig.remote->selectedFrequency = 2449;
    rig.remote->changeFrequency();
    ASSERT_TRUE(rig.waitSent(3));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.sent(), (Sent{"mset rfreq,2449", "minfo", "gcall 2421"}));
    EXPECT_EQ(rig.remote->getCurrentFrequency(), 2449);
    EXPECT_EQ(rig.remote->getPreviousFrequency(), 2421);

    // The same channel again only calls the props from the previous one.
    rig.sim.clearCommands();
    rig.remote->selectedFrequency = -2;
    rig.remote->customFrequency = 2449;
    rig.remote->changeFrequency();
    ASSERT_TRUE(rig.waitSent(1));
    EXPECT_EQ(rig.sent(), Sent{"gcall 2421"});

    // A check without "RF" keeps both channels.
    rig.sim.clearCommands();
    rig.sim.scriptOnce("minfo", RemoteSim::Reply{});
    rig.remote->selectedFrequency = 2471;
    rig.remote->changeFrequency();
    ASSERT_TRUE(rig.waitSent(2));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.sent(), (Sent{"mset rfreq,2471", "minfo"}));
    EXPECT_EQ(rig.remote->getCurrentFrequency(), 2449);
    EXPECT_EQ(rig.remote->getPreviousFrequency(), 2421);
    EXPECT_TRUE(log.contains("Check frequency error value -1"));
}

TEST(RemoteCommands, firmwareModeExitQueuesOneRoundWithoutHoldingTheCaller)
{
    ks::test::LogCapture log;
    RemoteSim::State state = stateOf("20210803", "P");
    state.state = "upfw";
    RemoteDeviceRig rig(state);
    rig.sim.setMasterLine("GRP>R:m;DA:10");
    ASSERT_TRUE(rig.handshake());
    rig.sim.clearCommands();

    // The loop is held long past the calls: had they waited for it, their commands would have
    // gone out before they returned.
    rig.holdLoop();
    for (int frame = 0; frame < 5; ++frame)
        rig.remote->checkStatusTurnOfUpfw();
    EXPECT_TRUE(rig.sent().empty());
    rig.releaseLoop();
    ASSERT_TRUE(rig.waitSent(3));
    ASSERT_TRUE(rig.settle());
    const Sent sent = rig.sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(Sent(sent.begin(), sent.begin() + 3), (Sent{"ufwoff", "minfo", "glist"}));
    EXPECT_EQ(rig.sim.countCommands("ufwoff"), 1);
    EXPECT_EQ(rig.remote->getStateText(), "idle");
    EXPECT_TRUE(log.contains("Status: idle Hex Id: 10"));

    // Out of the mode and not in the boot loader: nothing at all.
    rig.sim.clearCommands();
    rig.remote->checkStatusTurnOfUpfw();
    EXPECT_TRUE(rig.remote->cmdQueue->isEmpty());
}

TEST(RemoteCommands, bootPortSwapKeepsTheNameAndMovesTheTraffic)
{
    RemoteDeviceRig rig;
    ASSERT_TRUE(rig.handshake());
    const std::string oldName = rig.remote->getName();
    RemoteSim boot;
    boot.setState({});
    rig.remote->reconnectBootPort(ks::AbstractSerial::makePort(boot.path()));
    EXPECT_EQ(rig.remote->getName(), oldName);
    EXPECT_TRUE(rig.remote->updater->isInBootMode());
    EXPECT_EQ(rig.remote->getRemoteStatusText(), "boot mode");

    rig.sim.clearCommands();
    rig.remote->sendBrightness(2);
    ASSERT_TRUE(waitFor([&] { return boot.countCommands("bright 2") == 1; }, 20s));
    EXPECT_EQ(rig.sim.countCommands("bright 2"), 0);

    // In the boot loader the exit round resets it first.
    boot.clearCommands();
    rig.remote->checkStatusTurnOfUpfw();
    ASSERT_TRUE(waitFor([&] { return boot.countCommands("glist") == 1; }, 20s));
    const auto sent = boot.commands();
    EXPECT_EQ(Sent(sent.begin(), sent.begin() + 4), (Sent{"r", "=r", "minfo", "glist"}));
}

TEST(RemoteCommands, directCommandRepliesReachEveryListenerAndOneLineOnly)
{
    ks::test::LogCapture log;
    RemoteDeviceRig rig;
    std::mutex mutex;
    std::vector<std::vector<std::string>> first, second;
    ks::onDirectCommandReply.add([&](std::vector<std::string> lines) {
        std::lock_guard lock(mutex);
        first.push_back(lines);
    });
    ks::onDirectCommandReply.add([&](std::vector<std::string> lines) {
        std::lock_guard lock(mutex);
        second.push_back(lines);
    });
    const auto calls = [&] {
        std::lock_guard lock(mutex);
        return second.size();
    };

    RemoteSim::Reply two;
    two.lines = {"DAT>A:1", "DAT>B:2"};
    rig.sim.script("xinfo 1", two);
    rig.remote->sendDirectCommand("xinfo 1");
    ASSERT_TRUE(waitFor([&] { return calls() == 1; }, 20s));
    {
        std::lock_guard lock(mutex);
        const std::vector<std::string> expected{"xinfo 1", "DAT>A:1", "DAT>B:2", "CMD>OK"};
        EXPECT_EQ(first.at(0), expected);
        EXPECT_EQ(second.at(0), expected);
    }

    rig.sim.silence("xinfo 2");
    rig.remote->sendDirectCommand("xinfo 2");
    ASSERT_TRUE(waitFor([&] { return calls() == 2; }, 30s));

    const std::vector<std::string> refused{"a\nb", "a\rb", std::string("a\0b", 3), "a\x1b[2J"};
    for (const std::string& text : refused) {
        rig.remote->sendDirectCommand(text);
        EXPECT_TRUE(rig.remote->cmdQueue->isEmpty());
    }
    EXPECT_TRUE(log.contains("Direct command refused"));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.sim.countCommands("a"), 0);
    EXPECT_EQ(rig.sim.countCommands("b"), 0);
}

// A remote dated 20180813 stops a prop's live player before it pings it. That stop is part of the
// ping: the live program and colours the performer chose for the group still reach it, only what
// waited for the pinged prop alone is dropped, and the stop goes right before its ping.
TEST(RemoteCommands, anOlderRemotesPingEndsOnlyWhatWaitsForThePropItPings)
{
    RemoteDeviceRig rig(stateOf("20180813", "P"));
    ASSERT_TRUE(rig.handshake());
    rig.sim.clearCommands();
    rig.remote->sendRemotePlayerProgram("mM*B!0*A!0c0x0000ffeCOb5");
    ASSERT_TRUE(rig.waitSent(1));
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.sim.livePlayerRunning());

    struct Case {
        const char* name;
        std::function<void(RemoteDevice&)> ping;
        Sent sent;
        // The live player afterwards, for the group and for the pinged prop.
        bool groupRunning;
        bool propRunning;
    };
    const Case cases[] = {
        {"one prop", [](RemoteDevice& r) { r.stopAndPing("0x1a"); },
         {"lprog 0,S5", "leach 0,1,2,3", "lstop 0x1a", "gping 0x1a"}, true, false},
        // Pinging the whole group stops it all: what was chosen for the group before is moot; the
        // setting for one prop goes before the stop, which ends it too.
        {"whole group", [](RemoteDevice& r) { r.pingAll(); }, {"lprog 0x1a,S7", "lstop 0", "gping 0"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.sim.clearCommands();
        rig.holdLoop();
        rig.remote->sendRemotePlayerProgram("S5");
        rig.remote->sendRemotePlayerColor("1,2,3");
        // A setting for the prop alone, as a direct command sends it.
        rig.remote->cmdQueue->add("lprog 0x1a,S7");
        c.ping(*rig.remote);
        rig.releaseLoop();
        ASSERT_TRUE(rig.waitSent(c.sent.size()));
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.sent(), c.sent);
        EXPECT_EQ(rig.sim.livePlayerRunning(), c.groupRunning);
        EXPECT_EQ(rig.sim.livePlayerRunning("0x1a"), c.propRunning);
        rig.remote->sendRemotePlayerProgram("mM*B!0*A!0c0x0000ffeCOb5");
        ASSERT_TRUE(waitFor([&] { return rig.sim.livePlayerRunning("0x1a"); }, 20s));
        ASSERT_TRUE(rig.settle());
    }
}

// The live control's brightness is a line of the live player, and a real remote's player runs on
// it. Dragged just before Standby, it must not go after the stop: the props stay stopped. A
// blackout or a show stop leaves the player running, so the brightness still follows them.
TEST(RemoteCommands, aBrightnessChosenJustBeforeStandbyLeavesTheLivePlayerStopped)
{
    RemoteDeviceRig rig(stateOf("20210803", "P"));
    ASSERT_TRUE(rig.handshake());
    struct Case {
        const char* name;
        std::function<void(RemoteDevice&)> act;
        Sent sent;
        bool running;
    };
    const Case cases[] = {
        {"standby", [](RemoteDevice& r) { r.stopLivePlayer(); }, {"lstop 0", "gmute 0"}, false},
        {"blackout", [](RemoteDevice& r) { r.muteGroup(); }, {"gmute 1", "lprog 0,b2"}, true},
        {"show stop", [](RemoteDevice& r) { r.stopShow(); }, {"sstop 0", "lprog 0,b2"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.remote->sendRemotePlayerProgram("mM*B!0*A!0c0x0000ffeCOb5");
        ASSERT_TRUE(waitFor([&] { return rig.sim.livePlayerRunning(); }, 20s));
        ASSERT_TRUE(rig.settle());
        rig.sim.clearCommands();
        rig.holdLoop();
        rig.remote->sendLiveProgram(2);
        c.act(*rig.remote);
        rig.releaseLoop();
        ASSERT_TRUE(waitFor([&] { return rig.sim.countCommands(c.sent.back()) == 1; }, 20s));
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.sent(), c.sent);
        EXPECT_EQ(rig.sim.livePlayerRunning(), c.running);
    }
}
