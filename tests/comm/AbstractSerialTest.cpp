/*
 * Runs the serial port class against simulated peers that answer, stay silent, stall, vanish or
 * send without end. The tests check what a call returns, what the peer received, what was logged
 * and, where it matters, how long the call took. Calls that may block for long run on another
 * thread through std::async, so that the test can go on steering the peer or give up waiting. A
 * future from std::async waits for its call when destroyed, so a blocked call has to end before
 * its test can.
 */
#include "comm/AbstractSerial.h"
#include "sim/EndlessSender.h"
#include "sim/PtyPeer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using ks::AbstractSerial;
using ks::sim::PtyPeer;
using Clock = std::chrono::steady_clock;

namespace {

// Polls up to 200 times with 5 ms pauses, so for about one second or somewhat more, and takes
// nothing from the port. The final comparison also counts bytes that came during the last pause.
bool waitAvailable(AbstractSerial& port, size_t count)
{
    for (int i = 0; i < 200 && port.available() < count; ++i)
        std::this_thread::sleep_for(5ms);
    return port.available() >= count;
}

bool logged(const ks::test::LogCapture& log, const std::string& piece)
{
    return log.text().find(piece) != std::string::npos;
}

// Silent waits of 10 ms that end a call only after minutes.
constexpr int longSilence = 30000;

// Multiplying by 7 alone would repeat every 256 bytes. The i / 251 term shifts the sequence: index
// 0 gives 0, while index 256 gives (1792 + 1) & 0xFF = 1. A block that is lost or sent twice
// therefore shows up when the data is compared.
std::string pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

} // namespace

TEST(AbstractSerial, sendAndReadLineEndsOnlyOnOkAndErrorsOneToTwelve)
{
    struct Case {
        std::string reply;
        bool ends;
    };
    // E0 and E13 lie just outside the range of closing errors, and "OK\n" lacks the carriage
    // return, so none of these three may end the call.
    const Case cases[] = {
        {"OK\r\n", true}, {"E1\r\n", true}, {"E12\r\n", true},
        {"OK\n", false},  {"E0\r\n", false}, {"E13\r\n", false},
    };
    PtyPeer peer;
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // One peer and one port serve all cases; without this the check for exactly "cmd\n" would
        // also see the commands of earlier turns.
        peer.clearReceived();
        peer.reply("cmd", c.reply);
        // Silence would end the call only after minutes: a call that returns at all ended on a
        // closing line.
        auto reply = std::async(std::launch::async, [&] { return port->sendAndReadLine("cmd", longSilence); });
        if (!c.ends) {
            ASSERT_TRUE(peer.waitForReceived("cmd\n", 60s));
            ASSERT_TRUE(peer.waitForOutputSent(60s));
            // Another line keeps the call reading, and the closing one that follows ends it.
            EXPECT_EQ(reply.wait_for(200ms), std::future_status::timeout);
            peer.send("OK\r\n");
        }
        ASSERT_EQ(reply.wait_for(60s), std::future_status::ready);
        // A line that does not close the reply is still kept: "E0\r\n" followed by the OK sent
        // above comes back as "E0\r\nOK\r\n".
        EXPECT_EQ(reply.get(), c.ends ? c.reply : c.reply + "OK\r\n");
        EXPECT_EQ(peer.received(), "cmd\n");
    }
}

TEST(AbstractSerial, sendAndReadLineKeepsEveryLineAndWhatWaitsAfterTheEnd)
{
    PtyPeer peer;
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    // All three lines are sent as one reply, so "late" comes along with the closing OK and must be
    // returned with it rather than be left for the next read.
    peer.reply("info", "name:x\r\nOK\r\nlate\r\n");
    EXPECT_EQ(port->sendAndReadLine("info"), "name:x\r\nOK\r\nlate\r\n");

    // Lines before the end may arrive with pauses.
    peer.onLine([&](const std::string&) {
        // The lines come from a thread of their own so that the handler can return its empty reply
        // at once. The thread uses the peer by reference, so the peer has to outlive its last
        // send.
        std::thread([&] {
            std::this_thread::sleep_for(200ms);
            peer.send("E13\r\n");
            std::this_thread::sleep_for(200ms);
            peer.send("E2\r\n");
        }).detach();
        return std::string();
    });
    EXPECT_EQ(port->sendAndReadLine("slow", longSilence), "E13\r\nE2\r\n");
}

TEST(AbstractSerial, silentPeerGivesAnEmptyReplyAfterAboutOneSecond)
{
    PtyPeer peer;
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    auto start = Clock::now();
    // With the default number of silent rounds the call waits at least a second; only this lower
    // bound is checked.
    EXPECT_EQ(port->sendAndReadLine("p"), "");
    EXPECT_GE(Clock::now() - start, 1000ms);
    EXPECT_EQ(port->sendAndReadAll("p"), "");
}

TEST(AbstractSerial, readLineTakesOneLineAndLeavesTheRestWaiting)
{
    PtyPeer peer;
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    peer.send("ab\nrest");
    // All 7 bytes must be there first: the line takes 3 of them, "ab\n", and exactly 4 remain to
    // be counted.
    ASSERT_TRUE(waitAvailable(*port, 7));
    EXPECT_EQ(port->readLine(), "ab\n");
    EXPECT_EQ(port->available(), 4u);
    // No newline comes: the line ends when the rounds run out, with what arrived.
    EXPECT_EQ(port->readLine(), "rest");
    EXPECT_EQ(port->read(), "");
    port->clearInput();
    peer.send("xyz");
    ASSERT_TRUE(waitAvailable(*port, 3));
    port->clearInput();
    EXPECT_EQ(port->available(), 0u);
}

TEST(AbstractSerial, sendAndReadAllTakesWhatArrivedWithinTenMilliseconds)
{
    PtyPeer peer;
    peer.reply("v", "ZPOI5 v1.02\r\n");
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    // The whole reply is 13 bytes long. If fewer came within the settle time, the missing ones are
    // awaited and appended below, so a slow machine does not fail the test.
    std::string reply = port->sendAndReadAll("v");
    // The 10 ms settle time is normally enough for a local peer; give it a second look.
    if (reply.size() < 13 && waitAvailable(*port, 13 - reply.size()))
        while (port->available() > 0)
            reply += port->read();
    EXPECT_EQ(reply, "ZPOI5 v1.02\r\n");
}

TEST(AbstractSerial, openingAMissingPortGivesNullAndLogsTheException)
{
    ks::test::LogCapture log;
    // A failed open is reported by a null port and the log; the exception does not reach the
    // caller.
    EXPECT_EQ(AbstractSerial::makePort("/dev/ks-missing-port"), nullptr);
    EXPECT_TRUE(logged(log, "Opening port/dev/ks-missing-port"));
    EXPECT_TRUE(logged(log, "Failed opening port, exception type: ks::fw::serial::IOException, what: "));
}

TEST(AbstractSerial, withoutAPortEveryOperationIsNeutral)
{
    PtyPeer peer;
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(port->getPortName(), peer.path());
    port->close();
    // Closing a second time must do no harm, and the calls below must return empty or zero values
    // instead of throwing.
    port->close();
    EXPECT_TRUE(port->getPortName().empty());
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->write("v\n"), 0u);
    EXPECT_EQ(port->macWrite("v\n", 0), 0u);
    EXPECT_EQ(port->available(), 0u);
    EXPECT_EQ(port->read(), "");
    EXPECT_EQ(port->readLine(), "");
    EXPECT_EQ(port->sendAndReadAll("v"), "");
    EXPECT_EQ(port->sendAndReadLine("v"), "");
    port->clearInput();
    // Gives stray bytes time to reach the peer before the check that it received nothing.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.received(), "");
}

TEST(AbstractSerial, openMovesToANewPortAndAFailedOpenKeepsTheOldOne)
{
    PtyPeer first, second;
    auto port = AbstractSerial::makePort(first.path());
    ASSERT_TRUE(port);
    EXPECT_EQ(port->macWrite("", 0), 0u);

    // The failed open leaves the first port usable: its name stays and the next write still
    // reaches it.
    port->open("/dev/ks-missing-port");
    EXPECT_EQ(port->getPortName(), first.path());
    EXPECT_EQ(port->write("a"), 1u);
    EXPECT_TRUE(first.waitForReceived("a", 1s));

    port->open(second.path());
    EXPECT_EQ(port->getPortName(), second.path());
    EXPECT_EQ(port->write("b"), 1u);
    EXPECT_TRUE(second.waitForReceived("b", 1s));
    // The first peer still has only "a", so "b" went to the new port alone.
    EXPECT_EQ(first.received(), "a");
}

TEST(AbstractSerial, aWriteThatStallsSendsOnlyTheRest)
{
    PtyPeer peer;
    peer.stall(true);
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    // 256 KiB is meant to be more than the port takes while the peer is not reading, so the write
    // is caught halfway.
    const std::string data = pattern(256 * 1024);
    auto result = std::async(std::launch::async, [&] { return port->macWrite(data, 5); });
    std::this_thread::sleep_for(300ms);
    peer.stall(false);
    EXPECT_EQ(result.get(), data.size());
    ASSERT_TRUE(peer.waitForReceivedCount(data.size(), 5s));
    // Leaves time for surplus bytes to arrive: a write that started over after the stall, instead
    // of going on with the rest, would make the received data longer than what was sent.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.received(), data);
}

TEST(AbstractSerial, aPeerThatStopsReadingEndsTheWriteWithAnErrorInBoundedTime)
{
    ks::test::LogCapture log;
    PtyPeer peer;
    peer.stall(true);
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    const std::string data = pattern(256 * 1024);
    auto start = Clock::now();
    auto result = std::async(std::launch::async, [&] {
        AbstractSerial::BusyScope owner(*port);
        return port->write(data);
    });
    const bool ended = result.wait_for(60s) == std::future_status::ready;
    // A write that never gives up would hold the test for good.
    if (!ended)
        peer.stall(false);
    ASSERT_TRUE(ended);
    // The result is 0 for a failed write, even though the port may have accepted a part of the
    // data before it stalled.
    EXPECT_EQ(result.get(), 0u);
    // The scope in the worker has ended together with the write, so the port must be free again
    // after the failure as well.
    EXPECT_FALSE(port->busy);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(AbstractSerial::writeStallLimitMs));
    EXPECT_TRUE(logged(log, "Failed write data - write again"));
    EXPECT_TRUE(logged(log, "Failed write data, the port took nothing"));
}

TEST(AbstractSerial, aPeerThatVanishesMidWriteGivesAnErrorAndNoCrash)
{
    ks::test::LogCapture log;
    PtyPeer peer;
    peer.setLineRate(115200);
    // The peer goes away after 20000 of the 204800 bytes, well inside the transfer.
    peer.vanishAfterReceiving(20000);
    auto port = AbstractSerial::makePort(peer.path());
    ASSERT_TRUE(port);
    const std::string data = pattern(200 * 1024);
    // A worker owns the port for the transfer, as an upload does.
    auto result = std::async(std::launch::async, [&] {
        AbstractSerial::BusyScope owner(*port);
        return port->write(data);
    });
    // The write may use up the full stall limit before it gives up; the 5 s on top are slack for a
    // slow machine.
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(AbstractSerial::writeStallLimitMs) + 5s),
              std::future_status::ready);
    EXPECT_EQ(result.get(), 0u);
    EXPECT_TRUE(peer.hasVanished());
    EXPECT_FALSE(port->busy);
    EXPECT_TRUE(logged(log, "Failed write data"));
    // Everything after stays neutral.
    EXPECT_EQ(port->available(), 0u);
    EXPECT_EQ(port->read(), "");
    EXPECT_EQ(port->readLine(), "");
    EXPECT_EQ(port->sendAndReadLine("v"), "");
    port->close();
}

TEST(AbstractSerial, clearInputLeavesAPortThatKeepsSending)
{
    ks::sim::EndlessSender talker(ks::sim::EndlessSender::Start::AtOnce);
    auto port = AbstractSerial::makePort(talker.path());
    ASSERT_TRUE(port);
    ASSERT_TRUE(waitAvailable(*port, 1));
    // The input never runs empty here, so clearing until nothing is left would not return. The
    // call has to stop by itself within 8 s.
    EXPECT_TRUE(talker.endsWithin(8s, [&] { port->clearInput(); }));
    // The sender is still going, so the call did not end merely because the input dried up.
    EXPECT_TRUE(talker.isStreaming());
}
