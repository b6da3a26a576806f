/*
 * Drives the application's serial port class against a simulated device. A test scripts replies,
 * handlers or faults on the peer, opens a port on the peer's path, writes commands and compares
 * the bytes that come back. The peer works on a thread of its own, so a test has to set up a reply
 * or fault before the write it is meant for, and then wait for the peer or collect with a time
 * limit. The long limits only bound a failing run; lower bounds on time appear where a delay or
 * line rate is itself under test.
 */
#include "fw/Serial.h"
#include "sim/PtyPeer.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
namespace serial = ks::fw::serial;
using ks::sim::PtyPeer;
using Clock = std::chrono::steady_clock;

namespace {

// Reads until `count` bytes came or `timeout` passed.
std::string collect(serial::Serial& port, size_t count, std::chrono::milliseconds timeout)
{
    std::string got;
    auto end = Clock::now() + timeout;
    while (got.size() < count && Clock::now() < end) {
        // Asks only for what is still missing, so later bytes stay in the port for the next call.
        // When time runs out the caller gets the part that came, and its comparison shows what is
        // lacking.
        got += port.read(count - got.size());
        std::this_thread::sleep_for(1ms);
    }
    return got;
}

} // namespace

TEST(PtyPeer, scriptedRepliesComeFirstThenTheProgrammedOnes)
{
    PtyPeer peer;
    peer.reply("v", "ZPOI5\r\n");
    // The handler sees the line with its ending, and an empty string means no reply, so "nothing"
    // stays unanswered. The scripted "v" above is matched without its ending.
    peer.onLine([](const std::string& line) { return line == "ping\r\n" ? std::string("pong\n") : std::string(); });
    serial::Serial port(peer.path(), 115200);
    port.write("v\r\nnothing\nping\r\n");
    // Twelve bytes are the seven of "ZPOI5\r\n" and the five of "pong\n".
    EXPECT_EQ(collect(port, 12, 1s), "ZPOI5\r\npong\n");
    EXPECT_EQ(peer.received(), "v\r\nnothing\nping\r\n");
}

TEST(PtyPeer, whatWasWrittenBeforeTheWaitForInputIsHandledWhenItEnds)
{
    // A command the application sends without waiting for a reply: once the wait ends, the peer
    // has counted it, however late its thread runs.
    PtyPeer peer;
    // Atomic because the peer's thread counts while the test reads.
    std::atomic<int> lines{0};
    peer.onLine([&](const std::string&) {
        ++lines;
        return std::string();
    });
    serial::Serial port(peer.path(), 115200);
    // A wait that ended too early would often go unnoticed in a single round; many rounds give it
    // many chances to show.
    for (int i = 1; i <= 200; ++i) {
        port.write("s0\n");
        ASSERT_TRUE(peer.waitForInputHandled(30s));
        ASSERT_EQ(lines, i);
    }
}

TEST(PtyPeer, heldRepliesWaitUntilReleasedInOrder)
{
    PtyPeer peer;
    peer.reply("a", "A\r\n");
    peer.reply("b", "B\r\n");
    serial::Serial port(peer.path(), 115200);
    peer.holdReplies(true);
    port.write("a\n");
    // Without this wait, an empty port could merely mean that the peer had not yet read the line.
    ASSERT_TRUE(peer.waitForInputHandled(30s));
    EXPECT_EQ(port.available(), 0u);
    peer.holdReplies(false);
    port.write("b\n");
    // The reply held for "a" must still come before the one for "b", which was written after the
    // release.
    EXPECT_EQ(collect(port, 6, 30s), "A\r\nB\r\n");
}

TEST(PtyPeer, dropsCorruptsAndDelaysReplies)
{
    PtyPeer peer;
    peer.reply("a", "OK\r\n");
    serial::Serial port(peer.path(), 115200);

    // Only one reply is dropped: of the two lines sent below, the first gets no answer and the
    // second does.
    peer.dropReplies(1);
    port.write("a\na\n");
    // Both lines handled and every reply out: what the port holds is all that comes.
    ASSERT_TRUE(peer.waitForInputHandled(30s));
    ASSERT_TRUE(peer.waitForOutputSent(30s));
    EXPECT_EQ(collect(port, 4, 30s), "OK\r\n");
    EXPECT_EQ(port.read(4), "");

    peer.corruptReplies(1);
    port.write("a\n");
    std::string damaged = collect(port, 4, 30s);
    ASSERT_EQ(damaged.size(), 4u);
    EXPECT_NE(damaged, "OK\r\n");
    // The default damage changes the first byte alone, so the length and the line ending stay
    // intact.
    EXPECT_EQ(damaged.substr(1), "K\r\n");

    // A function given here decides the damage itself and may replace the whole reply.
    peer.corruptReplies(1, [](std::string& r) { r = "E9\r\n"; });
    port.write("a\n");
    EXPECT_EQ(collect(port, 4, 30s), "E9\r\n");

    peer.delayReplies(200ms);
    auto start = Clock::now();
    port.write("a\n");
    EXPECT_EQ(collect(port, 4, 30s), "OK\r\n");
    // Only a minimum is checked, with 10 ms of slack under the 200 ms delay.
    EXPECT_GE(Clock::now() - start, 190ms);
}

TEST(PtyPeer, aLineRateOf115200CarriesAboutElevenThousandBytesASecond)
{
    PtyPeer peer;
    peer.setLineRate(115200);
    serial::Serial port(peer.path(), 115200);
    // A byte takes ten bits on the line with its start and stop bits, so 115200 bits carry 11520
    // bytes and this block is half a second's worth.
    const std::string block(5760, 'z');
    auto start = Clock::now();
    peer.send(block);
    EXPECT_EQ(collect(port, block.size(), 30s), block);
    auto took = std::chrono::duration<double>(Clock::now() - start).count();
    // 5760 bytes at 11520 bytes per second take half a second, never less; a loaded machine may
    // take longer.
    EXPECT_GT(took, 0.4);
}

TEST(PtyPeer, vanishesMidReplyAndLeavesTheListing)
{
    // Ports of the machine running the test would otherwise be counted in the listings checked
    // below. The setting is switched back at the end for the tests that follow.
    serial::testing::hideSystemPorts(true);
    PtyPeer peer;
    peer.listAs(0x1669, 0x1026, "p1");
    peer.reply("get", std::string(100, 'd'));
    peer.vanishAfterSending(40);
    serial::Serial port(peer.path(), 115200);
    ASSERT_EQ(serial::listPorts().size(), 1u);
    port.write("get\n");
    // Declared outside the block that throws, so the bytes received before the port failed can
    // still be compared: 40 of the 100 in the reply.
    std::string got;
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i) {
                got += port.read(100);
                std::this_thread::sleep_for(1ms);
            }
        },
        serial::IOException);
    EXPECT_EQ(got, std::string(40, 'd'));
    EXPECT_EQ(peer.sentCount(), 40u);
    EXPECT_TRUE(peer.hasVanished());
    EXPECT_TRUE(serial::listPorts().empty());
    serial::testing::hideSystemPorts(false);
}

TEST(PtyPeer, aFaultPlanHitsOnlyItsStep)
{
    using Fault = PtyPeer::Fault;
    struct Case {
        Fault fault;
        // What the application gets for "a", "b" and "c" sent at once, fault at "b".
        std::string expected;
        bool vanishes = false;
    };
    // The length is given because the noise contains a NUL, which would otherwise end the string
    // after one byte.
    const std::string noise("\x93\0#~\xff?Z\r\n", 9);
    // Damage puts 0x1b in place of the first byte, Short leaves out the line ending so that "Ab"
    // runs into the next reply, and Garbage adds noise after a whole reply. Cut ends in the middle
    // of the reply and then closes the port.
    const Case cases[] = {
        {Fault::None, "Aa\r\nAb\r\nAc\r\n"},
        {Fault::Drop, "Aa\r\nAc\r\n"},
        {Fault::Damage, "Aa\r\n\x1b" "b\r\nAc\r\n"},
        {Fault::Short, "Aa\r\nAbAc\r\n"},
        {Fault::Garbage, "Aa\r\nAb\r\n" + noise + "Ac\r\n"},
        {Fault::Cut, "Aa\r\nAb", true},
        {Fault::Delay, "Aa\r\nAb\r\nAc\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        PtyPeer peer;
        // A simulator that counts a step per line and answers "A" and the line.
        peer.onBytes([&peer, pending = std::string()](const std::string& bytes) mutable {
            std::string reply;
            // One write may arrive in several pieces, so an unfinished line is kept in pending
            // until its newline comes; several lines in one piece are all handled by the loop.
            pending += bytes;
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // Each call counts a step, so it is made exactly once per line; a second call
                // would move the fault to another line.
                const Fault fault = peer.nextStep();
                if (fault != Fault::Vanish)
                    peer.answer(reply, "A" + line + "\r\n", fault);
            }
            return reply;
        });
        // Steps count from one, so step 2 is the line "b".
        peer.planFault(c.fault, 2);
        serial::Serial port(peer.path(), 115200);
        const auto start = Clock::now();
        port.write("a\nb\nc\n");
        if (c.fault == Fault::Delay) {
            // The first reply has to come out before the delay begins, so it is collected
            // separately from the two that follow it.
            EXPECT_EQ(collect(port, 4, 30s), "Aa\r\n");
            EXPECT_EQ(collect(port, 8, PtyPeer::faultDelay + 30s), "Ab\r\nAc\r\n");
            EXPECT_GE(Clock::now() - start, PtyPeer::faultDelay);
        } else {
            EXPECT_EQ(collect(port, c.expected.size(), 30s), c.expected);
        }
        EXPECT_TRUE(peer.waitForInputHandled(30s));
        // A fault changes the reply and not the count: the line after it is still a step, even
        // when the port was cut.
        EXPECT_EQ(peer.steps(), 3);
        // The expected bytes can be read before the peer has finished closing, so its
        // disappearance is waited for and not checked at once.
        if (c.vanishes)
            EXPECT_TRUE(ks::test::waitFor([&] { return peer.hasVanished(); }, 30s));
        else
            EXPECT_FALSE(peer.hasVanished());
    }

    // Vanish: the port closes at the step, and the steps after it never come.
    PtyPeer gone;
    gone.onBytes([&gone](const std::string&) {
        std::string reply;
        gone.answer(reply, "OK\r\n", gone.nextStep());
        return reply;
    });
    gone.planFault(Fault::Vanish, 1);
    serial::Serial port(gone.path(), 115200);
    port.write("a\n");
    EXPECT_TRUE(ks::test::waitFor([&] { return gone.hasVanished(); }, 30s));
    EXPECT_EQ(gone.steps(), 1);
}
