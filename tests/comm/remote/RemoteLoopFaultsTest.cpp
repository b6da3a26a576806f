// The remote's serial loop when the remote misbehaves: lost, damaged, unfinished and endless
// replies, a port that goes away, and stopping in the middle of a command.
#include "RemoteRig.h"
#include "sim/EndlessSender.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>

using ks::RemoteCmd;
using ks::RemoteCmdList;
using ks::sim::RemoteSim;
using ks::test::RemoteRig;
using ks::test::remoteReply;
using ks::test::waitFor;
using namespace std::chrono_literals;

TEST(RemoteLoopFaults, lostOrDamagedRepliesAreNeverAFalseOk)
{
    struct Case {
        const char* name;
        std::function<void(ks::sim::PtyPeer&)> fault;
        bool returned;
    };
    const Case cases[] = {
        {"dropped", [](ks::sim::PtyPeer& peer) { peer.dropReplies(1); }, false},
        {"corrupted echo", [](ks::sim::PtyPeer& peer) { peer.corruptReplies(1); }, false},
        {"corrupted final line",
         [](ks::sim::PtyPeer& peer) {
             peer.corruptReplies(1, [](std::string& reply) { reply[reply.find("OK")] = '0'; });
         },
         true},
        // Past the passes however long they take on a loaded machine: sent once they failed.
        {"late past the passes", [](ks::sim::PtyPeer& peer) { peer.holdReplies(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::test::LogCapture log;
        RemoteRig rig;
        rig.sim.script("minfo", remoteReply({"INF>ST:idle"}));
        c.fault(rig.sim.peer());
        RemoteCmd record = rig.recording("minfo");
        // A reply that comes ends the read at its final line, however late a loaded machine makes
        // it; one that never comes is waited for through a few passes only.
        record.readAttempts = c.returned ? 3000 : 30;
        rig.queue(record);
        ASSERT_TRUE(rig.waitReplies(1));
        const RemoteCmdList failed = rig.replies()[0].reply;
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.returned, c.returned);
        EXPECT_EQ(failed.noResponse, !c.returned);
        EXPECT_EQ(rig.remote->notResponding.load(), !c.returned);

        // The remote recovers: a late reply comes first and is skipped as lines before the next
        // command's echo.
        rig.sim.peer().holdReplies(false);
        RemoteCmd next = rig.recording("glist");
        next.readAttempts = 3000;
        rig.queue(next);
        ASSERT_TRUE(rig.waitReplies(2));
        EXPECT_TRUE(rig.replies()[1].reply.ok);
    }
}

TEST(RemoteLoopFaults, anUnusableReplyReachesCallbackAlwaysAsANoResponse)
{
    ks::test::LogCapture log;
    RemoteRig rig;
    // Only blank lines where a reply without echo was due: neither an answer nor silence.
    RemoteSim::Reply blank;
    blank.echo = "";
    blank.lines = {"", ""};
    blank.final = "";
    rig.sim.script("pflist", blank);
    // A reply without a final line is read for all its passes: as many as a command has by
    // default, so that on a loaded machine the blank lines come within them.
    RemoteCmd record = rig.recording("pflist");
    record.noEcho = true;
    rig.queue(record);
    // Without callbackAlways nothing is called.
    RemoteCmd plain("pflist");
    plain.noEcho = true;
    std::atomic<bool> called{false};
    plain.setReplyCallback([&](RemoteCmdList) { called = true; });
    rig.queue(plain);
    rig.queue(rig.recording("next"));
    ASSERT_TRUE(rig.waitReplies(2));
    const RemoteCmdList got = rig.replies()[0].reply;
    EXPECT_TRUE(got.noResponse);
    EXPECT_FALSE(got.returned || got.ok);
    EXPECT_TRUE(got.lines.empty());
    EXPECT_FALSE(called);
    EXPECT_EQ(log.count("COM <<< pflist unusable reply: \\r\\n\\r\\n"), 2);
    EXPECT_EQ(log.count("COM <<< pflist NOT RESPONDING!"), 2);
}

TEST(RemoteLoopFaults, aReplyStalledBeforeItsFinalLineEndsAfterItsPassesNotOk)
{
    RemoteRig rig;
    rig.sim.script("cp 0x1a", remoteReply({"PAR>K:vmin;V:10", "PAR>K:vmax;V:255"}, ""));
    // Passes enough for the lines to come within them on a loaded machine.
    RemoteCmd record = rig.recording("cp 0x1a");
    record.readAttempts = 100;
    const auto start = std::chrono::steady_clock::now();
    rig.queue(record);
    ASSERT_TRUE(rig.waitReplies(1));
    auto seen = rig.replies()[0];
    EXPECT_GE(seen.at - start, 990ms);
    EXPECT_TRUE(seen.reply.returned);
    EXPECT_FALSE(seen.reply.ok || seen.reply.noResponse);
    EXPECT_EQ(seen.reply.error, "PAR>K:vmax;V:255");
}

TEST(RemoteLoopFaults, aLineSplitAcrossReadsIsJoined)
{
    RemoteRig rig;
    rig.sim.silence("minfo");
    rig.queue(rig.recording("minfo"));
    ASSERT_TRUE(rig.sim.peer().waitForReceived("minfo\n", 5s));
    // Longer than one line read waits for its line end.
    rig.sim.peer().send("minfo\r\nINF>HW:KS");
    std::this_thread::sleep_for(200ms);
    rig.sim.peer().send("C-2\r\nCMD>O");
    std::this_thread::sleep_for(200ms);
    rig.sim.peer().send("K\r\n");
    ASSERT_TRUE(rig.waitReplies(1));
    const RemoteCmdList got = rig.replies()[0].reply;
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.getLine("INF").getValue("HW"), "KSC-2");
}

TEST(RemoteLoopFaults, aVanishedPortMakesEveryLaterRecordANoResponse)
{
    RemoteRig rig;
    rig.queue(rig.recording("glist"));
    ASSERT_TRUE(rig.waitReplies(1));
    EXPECT_TRUE(rig.replies()[0].reply.ok);
    rig.sim.peer().vanish();
    const std::vector<std::string> commands = {"minfo", "glist", "gping 0"};
    for (const auto& command : commands) {
        RemoteCmd record = rig.recording(command);
        record.readAttempts = 10;
        rig.queue(record);
    }
    ASSERT_TRUE(rig.waitReplies(4));
    for (size_t i = 1; i < 4; ++i) {
        const RemoteCmdList got = rig.replies()[i].reply;
        EXPECT_TRUE(got.noResponse) << i;
        EXPECT_FALSE(got.ok) << i;
        EXPECT_EQ(got.command, commands[i - 1]);
    }
    EXPECT_TRUE(rig.remote->notResponding);
}

TEST(RemoteLoopFaults, stoppingMidCommandEndsTheReadAndJoins)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        RemoteRig rig;
        rig.sim.silence("minfo");
        RemoteCmd record = rig.recording("minfo");
        // Passes enough for half an hour: only the stop can end this read in a test's time.
        record.readAttempts = 200000;
        rig.queue(record);
        rig.queue(rig.recording("never"));
        ASSERT_TRUE(rig.sim.peer().waitForReceived("minfo\n", 5s));
        if (destroy) {
            std::weak_ptr<ks::RemoteDevice> gone = rig.remote;
            rig.remote.reset();
            EXPECT_TRUE(gone.expired());
        } else {
            rig.remote->stop();
            EXPECT_FALSE(rig.remote->running);
            rig.remote->stop();
        }
        // The record in progress learns that its reply never came; the next never goes out.
        auto seen = rig.replies();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].reply.noResponse);
        EXPECT_EQ(rig.sim.countCommands("never"), 0);
    }
}

TEST(RemoteLoopFaults, aRemoteThatNeverStopsTalkingHoldsNeitherTheLoopNorTheExit)
{
    ks::test::LogCapture log;
    ks::sim::EndlessSender sender(ks::sim::EndlessSender::Start::AtOnce);
    std::mutex mutex;
    std::vector<RemoteCmdList> replies;
    auto remote = std::make_shared<ks::RemoteDevice>(ks::AbstractSerial::makePort(sender.path()), nullptr,
                                                     ks::RemoteType::Classic);
    for (const char* command : {"minfo", "glist"})
        remote->cmdQueue->addRecord(RemoteCmd(command).setReplyCallbackAlways([&](RemoteCmdList reply) {
            std::lock_guard lock(mutex);
            replies.push_back(reply);
        }));
    EXPECT_TRUE(sender.endsWithin(30s, [&] {
        waitFor([&] {
            std::lock_guard lock(mutex);
            return replies.size() == 2;
        });
        remote.reset();
    }));
    EXPECT_TRUE(sender.isStreaming());
    ASSERT_EQ(replies.size(), 2u);
    for (const auto& reply : replies) {
        EXPECT_TRUE(reply.noResponse);
        EXPECT_FALSE(reply.ok);
    }
    const std::string text = log.text();
    const std::string tag = "COM <<< minfo the remote keeps sending, reply cut after ";
    const size_t at = text.find(tag);
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_LT(line.size(), 600u) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; })) << line;
    EXPECT_TRUE(log.contains("COM <<< glist the remote keeps sending"));
    EXPECT_TRUE(log.contains("COM <<< minfo NOT RESPONDING!"));

    // Stopping while the flood is being read is prompt as well.
    auto again = std::make_shared<ks::RemoteDevice>(ks::AbstractSerial::makePort(sender.path()), nullptr,
                                                    ks::RemoteType::Classic);
    RemoteCmd endless("minfo");
    endless.readAttempts = 200000;
    again->cmdQueue->addRecord(endless);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(sender.endsWithin(30s, [&] { again.reset(); }));
}
