// The remote's serial loop against a simulated remote: what goes out, how replies are read and
// handed over, retries, follow-ups and the lock release.
#include "RemoteRig.h"
#include "comm/DeviceList.h"
#include "support/LogCapture.h"
#include "core/StatusMessages.h"
#include "support/PortSandbox.h"

#include <gtest/gtest.h>

using ks::RemoteCmd;
using ks::RemoteCmdList;
using ks::sim::RemoteSim;
using ks::test::RemoteRig;
using ks::test::remoteReply;
using ks::test::waitFor;
using namespace std::chrono_literals;

// The rig's record notes the thread its callback ran on, so the test can compare it with the
// remote's serial thread and with its own.
TEST(RemoteSerialLoop, minfoGoesOutAsOneLineAndItsCallbacksRunOnTheSerialThread)
{
    RemoteRig rig;
    rig.sim.script("minfo", remoteReply({"INF>HW:KSC-2;DT:20210803123456"}));
    rig.queue(rig.recording("minfo"));
    ASSERT_TRUE(rig.waitReplies(1));
    // These are the raw bytes at the simulator, so a carriage return, a second write or a repeated
    // command would fail the check.
    EXPECT_EQ(rig.sim.peer().received(), "minfo\n");
    auto seen = rig.replies()[0];
    EXPECT_TRUE(seen.reply.returned);
    EXPECT_TRUE(seen.reply.ok);
    ASSERT_EQ(seen.reply.lines.size(), 1u);
    EXPECT_EQ(seen.reply.getLine("INF").getValue("HW"), "KSC-2");
    EXPECT_EQ(seen.thread, rig.remote->getSerialThreadId());
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    EXPECT_FALSE(rig.remote->notResponding);
}

TEST(RemoteSerialLoop, silenceIsANoResponseAfterTheReadPasses)
{
    for (const std::string command : {"minfo", "glist"}) {
        SCOPED_TRACE(command);
        // Declared before the rig, so it is destroyed after it: the rig's destructor stops the
        // remote while the log is still being captured.
        ks::test::LogCapture log;
        RemoteRig rig;
        rig.sim.silence(command);
        // Taken before the command is queued, so the measured time covers the whole wait. It is
        // checked against a lower bound alone, because a loaded machine can only make it longer.
        const auto start = std::chrono::steady_clock::now();
        rig.queue(rig.recording(command));
        ASSERT_TRUE(rig.waitReplies(1));
        auto seen = rig.replies()[0];
        // 100 passes of 10 ms.
        EXPECT_GE(seen.at - start, 950ms);
        EXPECT_TRUE(seen.reply.noResponse);
        EXPECT_FALSE(seen.reply.returned || seen.reply.ok);
        EXPECT_TRUE(seen.reply.error.empty() && seen.reply.lines.empty());
        // The callback may run before the log line is written, so this waits for it. The next
        // check can then look at once for the line with the serial thread's prefix in front.
        EXPECT_TRUE(waitFor([&] { return log.contains("COM <<< " + command + " NOT RESPONDING!"); }, 5s));
        EXPECT_TRUE(log.contains(seen.threadPrefix + "COM <<< " + command + " NOT RESPONDING!"));
        // Both commands go unanswered, but silence marks the remote as not responding for "minfo"
        // alone; after "glist" the flag must still be false.
        EXPECT_EQ(rig.remote->notResponding.load(), command == "minfo");
    }
}

TEST(RemoteSerialLoop, echoMustMatchWholeOrAsALongPart)
{
    struct Case {
        std::string command, echo;
        bool accepted;
        std::string replyCommand;
    };
    // An echo that lost its start or its end is accepted if enough of it is left: "bc" passes for
    // "abc", while the single character "a" fails for "ab". "gping 0x1a2c" has the right length
    // but is no part of the command, so it fails too. An accepted reply carries the echo as it
    // arrived, not the command as sent.
    const Case cases[] = {
        {"gping 0x1a2b", "ping 0x1a2b", true, "ping 0x1a2b"},
        {"gping 0x1a2b", "gping", true, "gping"},
        {"abc", "bc", true, "bc"},
        {"ab", "a", false, ""},
        {"gping 0x1a2b", "gping 0x1a2c", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " / " + c.echo);
        RemoteRig rig;
        RemoteSim::Reply reply = remoteReply({"GRP>R:s;DA:1a2b"});
        reply.echo = c.echo;
        rig.sim.script(c.command, reply);
        // The default passes: an accepted reply must come within them on a loaded machine too.
        RemoteCmd record = rig.recording(c.command);
        rig.queue(record);
        ASSERT_TRUE(rig.waitReplies(1));
        const RemoteCmdList got = rig.replies()[0].reply;
        EXPECT_EQ(got.ok, c.accepted);
        // With a wrong echo the data line and "CMD>OK" still arrive, yet the result is a missing
        // response and not an error: without an echo no reply has begun.
        EXPECT_EQ(got.noResponse, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(got.command, c.replyCommand);
            EXPECT_EQ(got.getFirstLine().getValue("DA"), "1a2b");
        }
    }
}

TEST(RemoteSerialLoop, linesBeforeTheEchoReachTheListenersButNotTheReply)
{
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "listening to the group" : "not listening");
        RemoteRig rig;
        std::vector<std::string> heard;
        // Runs on the serial thread and fills `heard` without a lock. The test reads it only after
        // waitReplies has seen the reply, which is recorded under the rig's mutex after its last
        // line was heard.
        rig.remote->cmdQueue->callbackListenLines = [&](const std::string& line) { heard.push_back(line); };
        rig.remote->listenGroup = listening;
        RemoteSim::Reply reply = remoteReply({"INF>ST:pair", "GRP>R:s;DA:2c"});
        // "CMD>" of an earlier exchange must not end this read.
        reply.before = {"CMD>", "GRP>R:s;DA:2a", "GRP>DA:2b;R:slave", "GRP>R:m;DA:99", "GRP>R:s;DA:"};
        rig.sim.script("minfo", reply);
        rig.queue(rig.recording("minfo"));
        ASSERT_TRUE(rig.waitReplies(1));
        const RemoteCmdList got = rig.replies()[0].reply;
        EXPECT_TRUE(got.ok);
        ASSERT_EQ(got.lines.size(), 2u);
        EXPECT_EQ(got.lines[0].name, "INF");
        // The reply's text begins at the echo, so none of the five lines sent ahead of it appear
        // here.
        EXPECT_EQ(got.reply, "minfo\r\nINF>ST:pair\r\nGRP>R:s;DA:2c\r\nCMD>OK\r\n");
        // "2a" and "2b" come from lines before the echo, with the fields in either order, and "2c"
        // from the reply itself. The "R:m" line with 99 and the line with an empty DA add nothing.
        // With listenGroup off the list stays empty.
        EXPECT_EQ(rig.remote->getGroupSlaveAddresses(),
                  listening ? (std::vector<std::string>{"2a", "2b", "2c"}) : std::vector<std::string>{});
        // Five lines before the echo, the echo, two reply lines and the final line make nine. The
        // listener hears them whether or not listenGroup is set.
        ASSERT_EQ(heard.size(), 9u);
        EXPECT_EQ(heard[0], "CMD>\r\n");
        EXPECT_EQ(heard[8], "CMD>OK\r\n");
    }
}

TEST(RemoteSerialLoop, bytesAfterTheFinalLineWaitForTheNextCommand)
{
    RemoteRig rig;
    RemoteSim::Reply reply = remoteReply({});
    // Puts one more line behind the final one in the same answer, so its bytes are on their way
    // when the read of "gadd" ends.
    reply.final = "CMD>OK\r\nGRP>R:s;DA:7";
    rig.sim.script("gadd", reply);
    rig.remote->listenGroup = true;
    rig.queue(rig.recording("gadd"));
    ASSERT_TRUE(rig.waitReplies(1));
    EXPECT_TRUE(rig.replies()[0].reply.ok);
    // The read stops at "CMD>OK", so the group line behind it has not been taken in yet, although
    // listenGroup is on.
    EXPECT_TRUE(rig.remote->getGroupSlaveAddresses().empty());
    rig.queue(rig.recording("minfo"));
    ASSERT_TRUE(rig.waitReplies(2));
    EXPECT_TRUE(rig.replies()[1].reply.ok);
    // The read for "minfo" meets the left-over line first, ahead of its own echo, and takes the
    // address from it as from any line heard before an echo.
    EXPECT_EQ(rig.remote->getGroupSlaveAddresses(), std::vector<std::string>{"7"});
    rig.remote->clearGroupSlaveAddresses();
    EXPECT_TRUE(rig.remote->getGroupSlaveAddresses().empty());
}

TEST(RemoteSerialLoop, aWholeReplyStandsHoweverLongItsReadTook)
{
    RemoteRig rig;
    // As when a loaded machine leaves the serial thread waiting: the pass that reads the final
    // line outlasts the flood limit.
    rig.remote->maxPassMs = 300;
    // The listener is called from within the reading pass, so sleeping 500 ms on the final line
    // pushes that pass past its 300 ms limit. The limit must not discard a reply whose final line
    // is already in.
    rig.remote->cmdQueue->callbackListenLines = [](const std::string& line) {
        if (line.rfind("CMD>", 0) == 0)
            std::this_thread::sleep_for(500ms);
    };
    rig.sim.script("minfo", remoteReply({"INF>HW:KSC-2"}));
    rig.queue(rig.recording("minfo"));
    ASSERT_TRUE(rig.waitReplies(1));
    const RemoteCmdList got = rig.replies()[0].reply;
    EXPECT_TRUE(got.returned);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.getLine("INF").getValue("HW"), "KSC-2");
}

TEST(RemoteSerialLoop, withoutEchoTheFirstLineStartsTheReply)
{
    RemoteRig rig;
    RemoteSim::Reply reply;
    reply.echo = "";
    reply.final = "CMD>OK";
    reply.lines = {"FL>n:show1"};
    rig.sim.script("pflist", reply);
    RemoteCmd record = rig.recording("pflist");
    // Without this flag the read would look for an echo that does not come, and "FL>n:show1" would
    // be taken for a line before it.
    record.noEcho = true;
    rig.queue(record);
    ASSERT_TRUE(rig.waitReplies(1));
    const RemoteCmdList got = rig.replies()[0].reply;
    EXPECT_TRUE(got.ok);
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0].getValue("n"), "show1");
}

TEST(RemoteSerialLoop, noReplyAndZeroAttemptsReadNothing)
{
    ks::test::LogCapture log;
    RemoteRig rig;
    RemoteCmd quiet = rig.recording("r");
    // With noReply set even a callback meant for missing replies is not called, so the wait below
    // expects one record from two commands.
    quiet.noReply = true;
    rig.queue(quiet);
    RemoteCmd unread = rig.recording("minfo");
    // With no read passes the command is still written, and it is reported as unanswered without
    // any wait for the simulator.
    unread.readAttempts = 0;
    rig.queue(unread);
    ASSERT_TRUE(rig.waitReplies(1));
    auto seen = rig.replies();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, "minfo");
    EXPECT_TRUE(seen[0].reply.noResponse);
    EXPECT_TRUE(waitFor([&] { return log.contains("COM <<< minfo NOT RESPONDING!"); }, 5s));
    // "r" was queued ahead of "minfo", so its message would have been logged by the time the one
    // for "minfo" is there.
    EXPECT_FALSE(log.contains("COM <<< r NOT RESPONDING!"));
    // Nothing waits for the remote here, so its receipt may still be on the way.
    EXPECT_TRUE(waitFor([&] { return rig.sim.commands().size() == 2; }, 5s));
    EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"r", "minfo"}));
}

TEST(RemoteSerialLoop, error1IsRetriedFirstUpToTheBound)
{
    struct Case {
        const char* name;
        int errors;
        bool always;
        int writes;
        bool givenUp;
    };
    // `writes` counts the first attempt as well: two errors make three writes, and an endless
    // error makes one write plus maxError1Retries, which the log text below puts at 10.
    const Case cases[] = {
        {"answered after two errors", 2, false, 3, false},
        {"never answered", 0, true, 1 + RemoteCmd::maxError1Retries, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::test::LogCapture log;
        RemoteRig rig;
        if (c.always)
            rig.sim.script("hswr 1,0", remoteReply({}, "CMD>Error 1"));
        // Each of these answers serves one attempt. Once they are used up, the simulator gives its
        // ordinary OK and the retries end.
        for (int i = 0; i < c.errors; ++i)
            rig.sim.scriptOnce("hswr 1,0", remoteReply({"HRQ>O:0"}, "CMD>Error 1"));
        RemoteCmd record = rig.recording("hswr 1,0");
        record.retryOnError1 = true;
        record.followUp = "gstat";
        rig.queue(record);
        // Queued while the first command is still to be settled, to show that retries go ahead of
        // commands already waiting.
        rig.queue(rig.recording("next"));
        // The callback runs for each attempt, not just for the last one, so the count is all the
        // writes plus the one for "next".
        ASSERT_TRUE(rig.waitReplies(size_t(c.writes) + 1));
        std::vector<std::string> expected;
        for (int i = 0; i < c.writes; ++i) {
            expected.push_back("hswr 1,0");
            // The follow-up goes after every attempt; OK at once here.
            expected.push_back("gstat");
        }
        expected.push_back("next");
        EXPECT_EQ(rig.sim.commands(), expected);
        auto seen = rig.replies();
        EXPECT_EQ(seen[0].reply.error, "Error 1");
        // Records are in the order of the attempts, so index writes - 1 is the last one: OK after
        // two errors, still an error when the command was given up.
        EXPECT_EQ(seen[size_t(c.writes) - 1].reply.ok, !c.givenUp);
        EXPECT_EQ(log.contains("COM <<< hswr 1,0 still Error 1 after 10 retries, given up"), c.givenUp);
    }
}

TEST(RemoteSerialLoop, withoutRetryFlagError1ReachesTheCallbackOnly)
{
    RemoteRig rig;
    rig.sim.script("gstop", remoteReply({"INF>a:1"}, "CMD>Error 1"));
    rig.queue(rig.recording("gstop"));
    rig.queue(rig.recording("next"));
    ASSERT_TRUE(rig.waitReplies(2));
    // "gstop" appears once: without retryOnError1 the command is not repeated, and the queue moves
    // on to "next".
    EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"gstop", "next"}));
    const RemoteCmdList got = rig.replies()[0].reply;
    EXPECT_EQ(got.error, "Error 1");
    EXPECT_EQ(got.getLine("INF").getValue("a"), "1");
}

TEST(RemoteSerialLoop, followUpRepeatsUntilOkAtMostTwentyTimes)
{
    struct Case {
        const char* name;
        int refusals;
        int sent;
    };
    // Two refusals mean the third follow-up gets OK. A hundred are more than the bound of 20 can
    // use up, so that case ends at the bound.
    const Case cases[] = {{"OK at the third", 2, 3}, {"never OK", 100, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::test::LogCapture log;
        RemoteRig rig;
        for (int i = 0; i < c.refusals; ++i)
            rig.sim.scriptOnce("gstat", remoteReply({}, "CMD>busy"));
        // The replies do come: a loaded machine may hold the simulator past the usual passes.
        RemoteCmd record = rig.recording("gadd");
        record.followUp = "gstat";
        record.readAttempts = 3000;
        rig.queue(record);
        RemoteCmd next = rig.recording("next");
        next.readAttempts = 3000;
        rig.queue(next);
        ASSERT_TRUE(rig.waitReplies(2));
        EXPECT_EQ(rig.sim.countCommands("gstat"), c.sent);
        EXPECT_EQ(rig.sim.commands().back(), "next");
        // Follow-up replies reach no callback.
        EXPECT_EQ(rig.replies().size(), 2u);
        // The follow-ups are paced: every pause lies between the callback of "gadd", made before
        // the first follow-up goes out, and the arrival of "next", sent after the last. When the
        // simulator read each one says nothing of the gaps on a loaded machine: it may read two
        // at once after waiting for its turn.
        const auto times = rig.sim.commandTimes();
        ASSERT_FALSE(times.empty());
        // Between n follow-ups lie n - 1 pauses: two for three sends, 19 for twenty. Only a lower
        // bound is checked, as load can stretch the time.
        EXPECT_GE(times.back() - rig.replies()[0].at, (c.sent - 1) * ks::RemoteDevice::followUpPauseMs * 1ms);
        EXPECT_EQ(log.contains("COM <<< gstat not confirmed after 20 attempts"), c.sent == 20);
    }
}

TEST(RemoteSerialLoop, lockReleaseClearsBusyAndLockWhateverTheReply)
{
    for (const bool noReply : {false, true}) {
        SCOPED_TRACE(noReply ? "without reply" : "with reply");
        RemoteRig rig;
        rig.serial->busy = true;
        rig.remote->cmdQueue->lock();
        // An ordinary add is refused while the queue is locked; the command must be missing from
        // the simulator's list at the end, not merely delayed.
        rig.queue(RemoteCmd("dropped while locked"));
        RemoteCmd last("ldsoff");
        last.releaseLock = true;
        last.noReply = noReply;
        // addUniqueRaw gets past the lock. The record that releases the lock has to go this way,
        // or nothing could open the queue again.
        rig.remote->cmdQueue->addUniqueRaw(last);
        // Both flags are cleared on the serial thread some time after the record was queued, so
        // the test waits for them before it queues more.
        ASSERT_TRUE(waitFor([&] { return !rig.serial->busy && !rig.remote->cmdQueue->locked; }, 10s));
        // A second release finds the flags clear and changes nothing.
        rig.remote->cmdQueue->addUniqueRaw(last);
        rig.queue(rig.recording("after"));
        ASSERT_TRUE(rig.waitReplies(1));
        EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"ldsoff", "ldsoff", "after"}));
        EXPECT_FALSE(rig.serial->busy);
    }
}

TEST(RemoteSerialLoop, callbacksMayQueueTheNextCommand)
{
    RemoteRig rig;
    // The callback queues from the serial thread itself. Only "gping 0" gets a recording callback,
    // so the one reply waited for is the second command's.
    rig.queue(RemoteCmd("glist").setReplyCallback([&](RemoteCmdList) { rig.queue(rig.recording("gping 0")); }));
    ASSERT_TRUE(rig.waitReplies(1));
    EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"glist", "gping 0"}));
}

TEST(RemoteDiscovery, aRemotePortBecomesARemoteThatTalksAndIsStoppedWhenItGoes)
{
    ks::test::PortSandbox ports;
    RemoteSim sim;
    sim.plugIn();
    ks::DeviceList::Options options;
    // Without polling, discovery passes run only when the test calls checkDevices, so the
    // appearance and the loss of the port each fall into a known pass.
    options.startPolling = false;
    double appTime = 10.0;
    // Each reading moves the time on by 10 ms from 10.0, independent of real time. `appTime` is
    // captured by reference and declared before the list, so it outlives it.
    options.clock = [&] { return appTime += 0.01; };
    ks::DeviceList list(std::move(options));
    list.checkDevices();
    auto devices = list.getDevices();
    ASSERT_EQ(devices.size(), 1u);
    auto remote = std::dynamic_pointer_cast<ks::RemoteDevice>(devices[0]);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->getName(), sim.path());
    EXPECT_EQ(remote->kind, ks::SerialDeviceKind::Remote);
    EXPECT_EQ(remote->rqFirmware->remoteKind.load(), ks::RemoteType::Classic);
    EXPECT_EQ(remote->rqFirmware->firmwareDate.load(), -1);
    EXPECT_EQ(remote->rqFirmware->getMode(), "");
    // Compares the pointers: the queue and the remote share one firmware object, so what is set
    // through one is seen through the other.
    EXPECT_EQ(remote->cmdQueue->rqFirmware, remote->rqFirmware);

    // Atomic because the callback sets it on the serial thread while the test polls it.
    std::atomic<bool> answered{false};
    remote->cmdQueue->addWithCallback("minfo", [&](RemoteCmdList reply) { answered = reply.ok; });
    EXPECT_TRUE(waitFor([&] { return answered.load(); }, 10s));

    sim.peer().vanish();
    // The port is gone now, but the remote is dropped and stopped by this pass, not by the loss
    // itself.
    list.checkDevices();
    EXPECT_TRUE(list.getDevices().empty());
    // Stopped by the drop, its queue closed: what is added now is not even kept.
    EXPECT_FALSE(remote->running);
    remote->cmdQueue->add("late");
    EXPECT_EQ(remote->cmdQueue->size(), 0u);
    EXPECT_TRUE(remote->cmdQueue->isEmpty());
}

// The performer's commands are the live command table's: one the remote leaves unanswered is told
// on the status line, a ping too; other traffic is not. An older remote's ping goes out with its
// stop right before it.
TEST(RemoteSerialLoop, aPerformersCommandLeftUnansweredIsToldOnTheStatusLine)
{
    struct Case {
        std::string command;
        std::string leadIn;
        bool told;
    };
    const Case cases[] = {
        {"gping 0x1a", "lstop 0x1a", true}, {"gping 0", "", true},   {"lprog 0,b3", "", true},
        {"sstart 31,0,0,0", "", true},      {"gmute 1", "", true},   {"ginfo 0", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Takes away what earlier cases or tests left on the status line, which would otherwise be
        // counted for this command.
        ks::takeStatusMessages();
        RemoteRig rig;
        // Only the command itself is silenced; the simulator still answers the lead-in, so the
        // silence reported is the command's.
        rig.sim.silence(c.command);
        // Its callback runs once the silence was handled, status line included.
        RemoteCmd record = rig.recording(c.command);
        record.leadIn = c.leadIn;
        rig.queue(record);
        ASSERT_TRUE(rig.waitReplies(1));
        EXPECT_TRUE(rig.replies()[0].reply.noResponse);
        bool told = false;
        for (const auto& message : ks::takeStatusMessages())
            told = told || message.text == ks::RemoteDevice::liveSilenceText;
        EXPECT_EQ(told, c.told);
        const std::string sent = c.leadIn.empty() ? c.command + "\n" : c.leadIn + "\n" + c.command + "\n";
        // Only the front is compared, so later traffic does not matter. For the first case it must
        // be "lstop 0x1a\ngping 0x1a\n", with nothing before or between the two lines.
        EXPECT_EQ(rig.sim.peer().received().substr(0, sent.size()), sent);
    }
}
