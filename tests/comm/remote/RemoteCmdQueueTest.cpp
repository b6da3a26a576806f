// The command record and the remote's command queue: duplicates, the lock, the exclusive add, live
// settings that keep only their newest value, the stops that end what they make moot, and what
// becomes of a stop while a procedure holds the remote or when the remote is gone.
#include "comm/remote/RemoteCmdQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using ks::RemoteCmd;
using ks::RemoteCmdList;
using ks::RemoteCmdQueue;

namespace {

RemoteCmdQueue makeQueue()
{
    return RemoteCmdQueue(nullptr, nullptr, nullptr);
}

std::vector<std::string> drain(RemoteCmdQueue& queue)
{
    std::vector<std::string> out;
    while (auto record = queue.popFront())
        out.push_back(record->command);
    return out;
}

} // namespace

TEST(RemoteCmd, firstWord)
{
    const std::pair<const char*, const char*> cases[] = {
        {"dcmd 0x1a,sd", "dcmd"}, {"   dcmd  0x1a", "dcmd"}, {"minfo", "minfo"}, {"", ""}, {"   ", ""},
    };
    for (const auto& [command, word] : cases)
        EXPECT_EQ(RemoteCmd(command).getFirstWord(), word) << command;
}

TEST(RemoteCmd, settersChainAndDispatchCallsInOrder)
{
    std::vector<std::string> calls;
    RemoteCmd record = RemoteCmd("ldsoff")
                           .setReplyCallback([&](RemoteCmdList reply) { calls.push_back("reply " + reply.command); })
                           .setProgressCallback([&](int value) { calls.push_back("progress " + std::to_string(value)); },
                                                42)
                           .setDoneCallback([&] { calls.push_back("done"); })
                           .setLegacyEndCallback([&](RemoteCmdList, int bank, std::string name) {
                               calls.push_back("legacy " + std::to_string(bank) + " " + name);
                           },
                                                 2, "show")
                           .setAfterErasingCallback([&](RemoteCmdList, int bank) {
                               calls.push_back("erased " + std::to_string(bank));
                           },
                                                    3)
                           .setProtected(true)
                           .setDedupMode(2);
    EXPECT_TRUE(record.isProtected);
    EXPECT_EQ(record.dedupMode, 2);
    EXPECT_FALSE(record.callbackAlways);
    record.dispatch(RemoteCmdList("ldsoff", "ldsoff\r\nCMD>OK\r\n", false));
    EXPECT_EQ(calls, (std::vector<std::string>{"reply ldsoff", "progress 42", "done", "legacy 3 show", "erased 3"}));

    RemoteCmd always("x");
    always.setReplyCallbackAlways([](RemoteCmdList) {});
    EXPECT_TRUE(always.callbackAlways);
    // Nothing set: nothing to call, and no failure.
    RemoteCmd("y").dispatch(RemoteCmdList());
}

TEST(RemoteCmdQueue, duplicateModes)
{
    struct Case {
        const char* queued;
        const char* added;
        int mode;
        size_t size;
    };
    const Case cases[] = {
        {"dcmd 0x2b,fsi", "dcmd 0x1a,sd", 2, 1},
        {"dcmd 0x2b,fsi", "dcmd 0x1a,sd", 1, 2},
        {"dcmd 0x2b,fsi", "dcmd 0x2b,fsi", 1, 1},
        {"dcmd 0x2b,fsi", "dcmd 0x2b,fsi", 0, 2},
        {"  dcmd 0x2b", "dcmd", 2, 1},
        {"   ", "", 2, 1},
        {"minfo", "minfo ", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.added) + " mode " + std::to_string(c.mode));
        auto queue = makeQueue();
        queue.add(c.queued);
        queue.addUnique(c.added, c.mode);
        EXPECT_EQ(queue.size(), c.size);
    }
}

TEST(RemoteCmdQueue, whileLockedOnlyTheProceduresOwnRecordsPass)
{
    struct Case {
        const char* name;
        std::function<void(RemoteCmdQueue&)> add;
        bool queued;
    };
    const Case cases[] = {
        {"add", [](RemoteCmdQueue& q) { q.add("x"); }, false},
        {"addUniqueWithCallback", [](RemoteCmdQueue& q) { q.addUniqueWithCallback("x", [](RemoteCmdList) {}, 1); },
         false},
        {"addExclusive", [](RemoteCmdQueue& q) { q.addExclusive("x"); }, false},
        {"addAlwaysDelayed", [](RemoteCmdQueue& q) { q.addAlwaysDelayed("x", 5, [](RemoteCmdList) {}); }, false},
        {"addUniqueRaw", [](RemoteCmdQueue& q) { q.addUniqueRaw(RemoteCmd("x")); }, true},
        {"addAll", [](RemoteCmdQueue& q) { q.addAll({RemoteCmd("x")}); }, true},
        {"pushFront", [](RemoteCmdQueue& q) { q.pushFront(RemoteCmd("x")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = makeQueue();
        queue.addUniqueRaw(RemoteCmd("first"));
        queue.lock();
        c.add(queue);
        EXPECT_EQ(queue.size(), c.queued ? 2u : 1u);
        queue.unlock();
        queue.clear();
        c.add(queue);
        EXPECT_EQ(drain(queue), std::vector<std::string>{"x"});
    }
}

TEST(RemoteCmdQueue, recordsGoOutInOrderAndRetriesFirst)
{
    auto queue = makeQueue();
    queue.add("a");
    queue.addAll({RemoteCmd("b"), RemoteCmd("b")});
    // A twin of a queued record still goes in front.
    queue.pushFront(RemoteCmd("b").setDedupMode(1));
    queue.addDelayed("c", 20);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"b", "a", "b", "b", "c"}));
    EXPECT_TRUE(queue.isEmpty());
    // An empty queue, for instance one another thread just cleared, yields nothing.
    EXPECT_FALSE(queue.popFront().has_value());
    queue.dropFront();
    queue.add("d");
    queue.add("e");
    queue.dropFront();
    EXPECT_EQ(drain(queue), std::vector<std::string>{"e"});
}

TEST(RemoteCmdQueue, convenienceAddsSetTheirFields)
{
    auto queue = makeQueue();
    queue.addNoReply("a");
    queue.addWithFollowUp("b", "gstat");
    queue.addAlwaysWithAttempts("c", [](RemoteCmdList) {}, 7);
    queue.addAlwaysDelayed("d", 30, [](RemoteCmdList) {});
    queue.addAlwaysUnique("e", [](RemoteCmdList) {}, 2);
    queue.addExclusiveDelayed("f", 40);
    // The exclusive add threw out the unprotected a..e.
    auto f = queue.popFront();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->command, "f");
    EXPECT_EQ(f->delayAfterMs, 40);
    EXPECT_TRUE(f->isProtected);

    queue.addNoReply("a");
    queue.addWithFollowUp("b", "gstat");
    queue.addAlwaysWithAttempts("c", [](RemoteCmdList) {}, 7);
    queue.addAlwaysDelayed("d", 30, [](RemoteCmdList) {});
    queue.addAlwaysUnique("e", [](RemoteCmdList) {}, 2);
    auto a = queue.popFront(), b = queue.popFront(), c = queue.popFront(), d = queue.popFront(), e = queue.popFront();
    ASSERT_TRUE(a && b && c && d && e);
    EXPECT_TRUE(a->noReply);
    EXPECT_EQ(b->followUp, "gstat");
    EXPECT_TRUE(c->callbackAlways && c->onReply);
    EXPECT_EQ(c->readAttempts, 7);
    EXPECT_TRUE(d->callbackAlways);
    EXPECT_EQ(d->delayAfterMs, 30);
    EXPECT_TRUE(e->callbackAlways);
    EXPECT_EQ(e->dedupMode, 2);
}

TEST(RemoteCmdQueue, exclusiveAddKeepsOnlyProtectedRecords)
{
    auto queue = makeQueue();
    queue.add("poll 1");
    queue.addUniqueRaw(RemoteCmd("play 1").setProtected(true));
    queue.add("poll 2");
    RemoteCmd stop("lstop 0");
    queue.addExclusiveRecord(stop);
    EXPECT_TRUE(stop.isProtected);
    EXPECT_FALSE(queue.locked);
    auto first = queue.popFront();
    auto second = queue.popFront();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->command, "play 1");
    EXPECT_EQ(second->command, "lstop 0");
    EXPECT_TRUE(second->isProtected);
    EXPECT_TRUE(queue.isEmpty());

    // Refused while locked, the record is marked all the same.
    queue.lock();
    RemoteCmd refused("gmute 0");
    queue.addExclusiveRecord(refused);
    EXPECT_TRUE(refused.isProtected);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(queue.locked);
}

TEST(RemoteCmdQueue, aBurstOfSettingsLeavesTheNewestOfEachKind)
{
    auto queue = makeQueue();
    queue.add("ginfo 0");
    queue.addExclusive("splay 0,1o0,b5");
    // A fader moved on a desk: thousands of values, with a colour and a brightness among them.
    for (int i = 0; i < 2000; ++i) {
        queue.addExclusive("lprog 0,S" + std::to_string(i % 100));
        if (i == 500)
            queue.addExclusive("leach 0,1,2,3");
        if (i == 1000)
            queue.add("bright 3");
    }
    queue.addExclusive("lprog 0,S42");
    // The two forms of a dynamic mode are two settings; a group of its own is another target.
    queue.addExclusive("lprog 0,B2");
    queue.addExclusive("lprog 0,e24");
    queue.addExclusive("lprog 31,B7");
    queue.addExclusive("lprog 0,B3");
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"splay 0,1o0,b5", "leach 0,1,2,3", "bright 3", "lprog 0,S42",
                                                      "lprog 0,e24", "lprog 31,B7", "lprog 0,B3"}));

    // A setting's retry after "Error 1" is stale once a newer value or a stop that ends it
    // waits, and goes first otherwise.
    const RemoteCmd retry("lprog 0,S5");
    queue.addExclusive("lprog 0,S7");
    queue.pushFront(retry);
    EXPECT_EQ(drain(queue), std::vector<std::string>{"lprog 0,S7"});
    queue.addExclusive("sstop 0");
    queue.pushFront(retry);
    EXPECT_EQ(drain(queue), std::vector<std::string>{"sstop 0"});
    queue.addExclusive("gping 0");
    queue.pushFront(retry);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"lprog 0,S5", "gping 0"}));
    // A play's retry once the show's stop waits would start what was stopped.
    queue.addExclusive("sstop 0");
    queue.pushFront(RemoteCmd("splay 0,1o0,b5"));
    EXPECT_EQ(drain(queue), std::vector<std::string>{"sstop 0"});
}

namespace {

// What the remote's user actions queue, by name.
void act(RemoteCmdQueue& queue, const std::string& name)
{
    if (name == "play")
        queue.addExclusive("splay 0,1o0,b5");
    else if (name == "show change")
        queue.addExclusive("splay 0,2o0,b5");
    else if (name == "older play")
        queue.add("sstart 31,0,0,0");
    else if (name == "poll")
        queue.add("ginfo 0");
    else if (name == "brightness")
        queue.add("bright 3");
    else if (name == "live brightness")
        queue.addExclusive("lprog 0,b3");
    else if (name == "program")
        queue.addExclusive("lprog 0,S1");
    else if (name == "colour")
        queue.addExclusive("leach 0,9,9,9");
    else if (name == "random")
        queue.addExclusive("lrand 0,B0");
    else if (name == "stop")
        queue.addExclusive("sstop 0");
    else if (name == "older stop")
        queue.add("sstop 31");
    else if (name == "blackout")
        queue.addExclusive("gmute 1");
    else if (name == "standby") {
        queue.addExclusive("lstop 0");
        queue.add("gmute 0");
    } else
        FAIL() << "no action " << name;
}

} // namespace

TEST(RemoteCmdQueue, aStopEndsTheWaitingStartsAndSettingsItMakesMootAndOnlyAStandbyEndsABrightness)
{
    struct Case {
        std::vector<std::string> actions;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        // Play then Stop with a brightness waiting: nothing plays, the brightness still arrives.
        {{"brightness", "play", "stop"}, {"sstop 0", "bright 3"}},
        {{"program", "play", "show change", "stop"}, {"sstop 0"}},
        {{"older play", "older stop"}, {"sstop 31"}},
        {{"live brightness", "stop"}, {"sstop 0", "lprog 0,b3"}},
        // A standby ends the live player and everything that would change it again, a
        // brightness of either kind too; one chosen after it goes.
        {{"live brightness", "brightness", "standby"}, {"lstop 0", "gmute 0"}},
        {{"random", "brightness", "standby"}, {"lstop 0", "gmute 0"}},
        {{"brightness", "stop", "standby"}, {"sstop 0", "lstop 0", "gmute 0"}},
        {{"brightness", "standby", "brightness", "random"}, {"lstop 0", "gmute 0", "bright 3", "lrand 0,B0"}},
        {{"live brightness", "blackout"}, {"gmute 1", "lprog 0,b3"}},
        // A live program or colour chosen before Standby or Blackout does not relight the props.
        {{"program", "colour", "standby"}, {"lstop 0", "gmute 0"}},
        {{"colour", "random", "blackout"}, {"gmute 1"}},
        // A blackout leaves the show it darkens.
        {{"play", "blackout"}, {"splay 0,1o0,b5", "gmute 1"}},
        {{"play", "program", "brightness", "blackout", "stop"}, {"gmute 1", "sstop 0", "bright 3"}},
        // A setting or a play chosen after the stop goes after it.
        {{"program", "stop", "program", "colour"}, {"sstop 0", "lprog 0,S1", "leach 0,9,9,9"}},
        {{"stop", "play"}, {"sstop 0", "splay 0,1o0,b5"}},
        {{"stop", "standby"}, {"sstop 0", "lstop 0", "gmute 0"}},
        // The same stop with only stops between is one, at the newer place: muted at the end.
        {{"blackout", "standby", "blackout"}, {"lstop 0", "gmute 0", "gmute 1"}},
        {{"stop", "stop", "stop"}, {"sstop 0"}},
        {{"older stop", "poll", "older stop"}, {"sstop 31", "ginfo 0", "sstop 31"}},
        // The plain stop of older firmware leaves the status poll, and outlasts an exclusive add.
        {{"poll", "program", "older stop", "play"}, {"sstop 31", "splay 0,1o0,b5"}},
        {{"poll", "older stop"}, {"ginfo 0", "sstop 31"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.actions));
        auto queue = makeQueue();
        for (const auto& name : c.actions)
            act(queue, name);
        EXPECT_EQ(drain(queue), c.sent);
    }
}

namespace {

// A stop whose status line is counted by what it is told.
struct Told {
    int waits = 0;
    int released = 0;
    int lost = 0;
    RemoteCmd stop(const std::string& command)
    {
        RemoteCmd record(command);
        record.onHold = [this](RemoteCmd::Hold hold) {
            (hold == RemoteCmd::Hold::Waits ? waits : hold == RemoteCmd::Hold::Released ? released : lost)++;
        };
        return record;
    }
};

} // namespace

TEST(RemoteCmdQueue, aStopWhileAProcedureHoldsTheQueueGoesWhenItLetsGo)
{
    struct Case {
        std::vector<std::string> before;
        std::vector<std::string> whileLocked;
        // How the procedure ends: unlock(), or its flag cleared directly.
        bool flagOnly;
        std::vector<std::string> sent;
        int released;
    };
    const Case cases[] = {
        {{}, {"stop"}, false, {"dsend 1", "sstop 0"}, 1},
        {{}, {"stop", "stop", "program", "play"}, false, {"dsend 1", "sstop 0"}, 1},
        {{}, {"standby"}, false, {"dsend 1", "lstop 0", "gmute 0"}, 1},
        {{"live brightness", "brightness"}, {"standby"}, false, {"dsend 1", "lstop 0", "gmute 0"}, 1},
        // The colour left from before the procedure is stale once the held blackout goes; the
        // brightness outlives it.
        {{"colour", "brightness"}, {"blackout"}, false, {"dsend 1", "gmute 1", "bright 3"}, 1},
        {{}, {"blackout", "stop"}, true, {"dsend 1", "gmute 1", "sstop 0"}, 2},
        {{}, {"program", "poll"}, false, {"dsend 1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.whileLocked));
        auto queue = makeQueue();
        for (const auto& name : c.before)
            act(queue, name);
        queue.lock();
        queue.addUniqueRaw(RemoteCmd("dsend 1"));
        Told told;
        for (const auto& name : c.whileLocked) {
            const bool stops = name == "stop" || name == "blackout" || name == "standby";
            if (!stops) {
                act(queue, name);
                continue;
            }
            RemoteCmd record = told.stop(name == "stop" ? "sstop 0" : name == "blackout" ? "gmute 1" : "lstop 0");
            EXPECT_EQ(queue.addExclusiveRecord(record), RemoteCmdQueue::Placement::Held);
            if (name == "standby") {
                EXPECT_EQ(queue.addRecord(RemoteCmd("gmute 0")), RemoteCmdQueue::Placement::Held);
            }
        }
        // The loop sees nothing of them while the procedure runs.
        if (c.before.empty()) {
            auto first = queue.popFront();
            ASSERT_TRUE(first);
            EXPECT_EQ(first->command, "dsend 1");
            EXPECT_TRUE(queue.isEmpty());
            EXPECT_FALSE(queue.waitForRecord(std::chrono::milliseconds(0)));
            queue.pushFront(RemoteCmd("dsend 1"));
        }
        // Only the procedure's own record joined the queue meanwhile.
        EXPECT_EQ(queue.size(), c.before.size() + 1);
        EXPECT_EQ(told.released, 0);
        EXPECT_EQ(told.waits, std::count_if(c.whileLocked.begin(), c.whileLocked.end(), [](const std::string& name) {
                      return name == "stop" || name == "blackout" || name == "standby";
                  }));
        if (c.flagOnly)
            queue.locked = false;
        else
            queue.unlock();
        EXPECT_EQ(drain(queue), c.sent);
        EXPECT_EQ(told.released, c.released);
        EXPECT_EQ(queue.heldCount(), 0u);
    }
    // Not locked: queued at once.
    auto queue = makeQueue();
    RemoteCmd stop("sstop 0");
    EXPECT_EQ(queue.addExclusiveRecord(stop), RemoteCmdQueue::Placement::Queued);
    EXPECT_EQ(queue.addRecord(RemoteCmd("gmute 0")), RemoteCmdQueue::Placement::Queued);
    queue.lock();
    EXPECT_EQ(queue.addRecord(RemoteCmd("ginfo 0")), RemoteCmdQueue::Placement::Dropped);
}

// An older remote's ping stops the prop's live player first: one record, the stop its lead-in, so
// the queue never has one without the other, and no standby.
TEST(RemoteCmdQueue, anOlderRemotesPingGoesWithItsStopOrIsDroppedWithIt)
{
    const auto ping = [](RemoteCmdQueue& queue, const std::string& address) {
        RemoteCmd record("gping " + address);
        record.leadIn = "lstop " + address;
        return queue.addExclusiveRecord(record);
    };
    const auto whole = [](RemoteCmdQueue& queue) {
        std::vector<std::string> out;
        while (auto record = queue.popFront())
            out.push_back(record->leadIn.empty() ? record->command : record->leadIn + " + " + record->command);
        return out;
    };
    auto queue = makeQueue();
    act(queue, "program");
    act(queue, "colour");
    queue.add("lprog 0x1a,S5");
    EXPECT_EQ(ping(queue, "0x1a"), RemoteCmdQueue::Placement::Queued);
    EXPECT_EQ(whole(queue), (std::vector<std::string>{"lprog 0,S1", "leach 0,9,9,9", "lstop 0x1a + gping 0x1a"}));

    // Pinging the whole group ends the group's program; a standby after it leaves it in place.
    act(queue, "program");
    ping(queue, "0");
    act(queue, "standby");
    EXPECT_EQ(whole(queue), (std::vector<std::string>{"lstop 0 + gping 0", "lstop 0", "gmute 0"}));

    // While a procedure holds the remote the ping is dropped whole: nothing held, nothing after.
    queue.lock();
    EXPECT_EQ(ping(queue, "0x1a"), RemoteCmdQueue::Placement::Dropped);
    EXPECT_EQ(queue.heldCount(), 0u);
    queue.unlock();
    EXPECT_TRUE(whole(queue).empty());

    // Taken over while it waits: it goes whole too.
    ping(queue, "0x1a");
    queue.lock();
    queue.clear();
    queue.unlock();
    EXPECT_TRUE(whole(queue).empty());
}

TEST(RemoteCmdQueue, clearKeepsTheStopsAndHoldsThemWhileAProcedureRuns)
{
    // A paused queue: everything but the stops goes, and they stay in their order.
    auto queue = makeQueue();
    queue.add("ginfo 0");
    queue.add("sstop 31");
    queue.add("bright 3");
    queue.addExclusive("gmute 1");
    queue.clear();
    EXPECT_FALSE(queue.locked);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"sstop 31", "gmute 1"}));

    // An upload takes the remote over while a stop waits for the loop: the stop waits for the
    // upload's end, is said to wait, and then goes.
    Told told;
    RemoteCmd stop = told.stop("sstop 0");
    queue.addExclusiveRecord(stop);
    queue.add("ginfo 0");
    queue.lock();
    queue.clear();
    EXPECT_EQ(told.waits, 1);
    EXPECT_EQ(queue.heldCount(), 1u);
    queue.addUniqueRaw(RemoteCmd("dsend 1"));
    EXPECT_EQ(drain(queue), std::vector<std::string>{"dsend 1"});
    queue.unlock();
    EXPECT_EQ(told.released, 1);
    EXPECT_EQ(drain(queue), std::vector<std::string>{"sstop 0"});
}

TEST(RemoteCmdQueue, aRemoteGoneTellsEveryStopItNeverSent)
{
    Told told;
    auto queue = makeQueue();
    RemoteCmd queued = told.stop("gmute 1");
    queue.addExclusiveRecord(queued);
    queue.add("ginfo 0");
    queue.lock();
    RemoteCmd held = told.stop("sstop 0");
    queue.addExclusiveRecord(held);
    queue.close(true);
    EXPECT_EQ(told.lost, 2);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.heldCount(), 0u);
    // One pressed after the remote went is not sent either, and says so.
    RemoteCmd late = told.stop("sstop 0");
    EXPECT_EQ(queue.addExclusiveRecord(late), RemoteCmdQueue::Placement::Dropped);
    queue.addUniqueRaw(RemoteCmd("dsend 1"));
    EXPECT_EQ(told.lost, 3);
    EXPECT_TRUE(queue.isEmpty());
    queue.unlock();
    EXPECT_FALSE(queue.popFront());

    // Closed at the application's end, nothing is said.
    Told quiet;
    auto ending = makeQueue();
    RemoteCmd stop = quiet.stop("sstop 0");
    ending.addExclusiveRecord(stop);
    ending.close(false);
    EXPECT_EQ(quiet.lost, 0);
    EXPECT_TRUE(ending.isEmpty());
}

TEST(RemoteCmdQueue, concurrentExclusiveAddsAreAllQueued)
{
    // The stop of one thread and the settings of another: neither is refused for the other.
    for (int round = 0; round < 200; ++round) {
        auto queue = makeQueue();
        std::thread fader([&] {
            for (int i = 0; i < 200; ++i)
                queue.addExclusive("lprog 0,S" + std::to_string(i));
        });
        queue.addExclusive("sstop 0");
        fader.join();
        // The settings before the stop are dropped; of those after it the newest is left.
        const auto sent = drain(queue);
        ASSERT_FALSE(sent.empty());
        ASSERT_EQ(sent.front(), "sstop 0") << "round " << round;
        ASSERT_LE(sent.size(), 2u) << "round " << round;
        if (sent.size() == 2) {
            ASSERT_EQ(sent.back(), "lprog 0,S199") << "round " << round;
        }
    }
}

TEST(RemoteCmdQueue, aLockTakenDuringExclusiveAddsOutlastsThem)
{
    // Whenever the procedure's lock falls inside an exclusive add, the add must leave it; over
    // many rounds some lock lands there.
    // Every exclusive add queues one more record: on a loaded machine the adding thread may run
    // alone for a long while, so it stops at a bound that keeps each round small.
    constexpr int maxAdds = 2000;
    for (int round = 0; round < 300; ++round) {
        auto queue = makeQueue();
        std::atomic<int> adds{0};
        std::atomic<bool> stop{false};
        std::thread user([&] {
            while (!stop && adds < maxAdds) {
                queue.addExclusive("gping 0");
                ++adds;
            }
        });
        while (adds < 20) {
        }
        queue.lock();
        stop = true;
        user.join();
        ASSERT_TRUE(queue.locked) << "round " << round;
        // A record added now is refused: it would be queued last.
        const size_t queued = queue.size();
        queue.add("dropped");
        EXPECT_EQ(queue.size(), queued) << "round " << round;
    }
}

TEST(RemoteCmdQueue, listenLinesIgnoreByDefaultAndAfterDisable)
{
    auto queue = makeQueue();
    queue.callbackListenLines("INF>x\r\n");
    std::vector<std::string> heard;
    queue.callbackListenLines = [&](const std::string& line) { heard.push_back(line); };
    queue.callbackListenLines("a\r\n");
    queue.disableListenLines();
    queue.callbackListenLines("b\r\n");
    EXPECT_EQ(heard, std::vector<std::string>{"a\r\n"});
}

TEST(RemoteCmdQueue, producersConsumerAndClearAtOnce)
{
    auto queue = makeQueue();
    std::atomic<bool> done{false};
    std::atomic<int> popped{0};
    std::thread consumer([&] {
        while (!done || !queue.isEmpty())
            if (queue.popFront())
                ++popped;
    });
    std::thread clearer([&] {
        while (!done)
            queue.clear();
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < 2000; ++i) {
                queue.add("cmd " + std::to_string(p));
                queue.addUnique("cmd " + std::to_string(i), 2);
                if (i % 100 == 0)
                    queue.addExclusive("x");
            }
        });
    for (auto& t : producers)
        t.join();
    done = true;
    clearer.join();
    consumer.join();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.locked);
}
