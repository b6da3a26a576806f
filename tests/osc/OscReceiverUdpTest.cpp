// The UDP receiver on loopback with a real I/O context polled as the frame loop polls it, and
// liblo's oscsend as the outside client.
#include "osc/IoPoll.h"
#include "osc/OscBundle.h"
#include "osc/OscException.h"
#include "osc/OscReceiverUdp.h"
#include "support/LogCapture.h"
#include "support/OscTools.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace ks::osc {
namespace {

// The tests run io only through pollUntil or pollIo, so receive completions and listeners execute
// on the test's own thread, and the captured vectors and flags need no lock. Nothing is delivered
// between two polls, which lets a test send, close or reconfigure at a known point.
class OscReceiverUdpTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so tests read the real one back through
    // getLocalEndpoint(). The receiver lives in a shared_ptr because a pending receive shares its
    // ownership.
    std::shared_ptr<ReceiverUdp> bound()
    {
        auto receiver = std::make_shared<ReceiverUdp>(asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0), io);
        receiver->bind();
        return receiver;
    }
    // Polls before it checks, so the condition sees the effect of completions that were already
    // waiting.
    bool pollUntil(const std::function<bool()>& condition)
    {
        return test::waitFor([&] {
            pollIo(io);
            return condition();
        });
    }

    // As a fixture member it outlives the locals of a test body. Handlers still pending when it is
    // destroyed are destroyed without being called, so they never touch those locals.
    asio::io_context io;
};

TEST_F(OscReceiverUdpTest, messagesFromOscsendReachTheirListener)
{
    auto receiver = bound();
    std::vector<Message> received;
    receiver->setListener("/test", [&](const Message& m) { received.push_back(m); });
    receiver->listen();
    const uint16_t port = receiver->getLocalEndpoint().port();
    // Five type tags but four values: T carries its value in the tag itself. The hex text belongs
    // to m, which is therefore argument 4 of the message though it is value 3 here.
    ASSERT_EQ(test::oscSend(port, "/test", "ifsTm", {"3", "1.5", "hello", "01903c7f"}), 0);
    ASSERT_TRUE(pollUntil([&] { return !received.empty(); }));
    const Message& m = received[0];
    EXPECT_EQ(m.getTypeTags(), "ifsTm");
    EXPECT_EQ(m.getInt32(0), 3);
    EXPECT_EQ(m.getFloat(1), 1.5f);
    EXPECT_EQ(m.getString(2), "hello");
    EXPECT_TRUE(m.getBool(3));
    uint8_t midi[4] = {};
    m.getMidi(4, &midi[0], &midi[1], &midi[2], &midi[3]);
    EXPECT_EQ(std::vector<uint8_t>(midi, midi + 4), (std::vector<uint8_t>{0x01, 0x90, 0x3c, 0x7f}));
    EXPECT_EQ(m.getSenderIpAddress().to_string(), "127.0.0.1");
    EXPECT_NE(m.getSenderPort(), 0);
}

TEST_F(OscReceiverUdpTest, aLongDatagramIsReadAsItsFirstBytes)
{
    auto receiver = bound();
    std::vector<std::string> received;
    receiver->setListener("/*", [&](const Message& m) { received.push_back(m.getAddress()); });
    receiver->listen();
    // 5000 bytes: the second element reaches past 4096.
    Bundle bundle;
    bundle.append(Message("/first"));
    Message big("/second");
    // The blob alone is longer than 4096 bytes, so the size written before the second element
    // exceeds what a cut datagram still holds, while the first element lies whole near the start.
    big.append(ByteBuffer(4900, 7));
    bundle.append(big);
    const ByteBufferRef buffer = bundle.getPacketBuffer();
    // The packet buffer begins with a 4-byte length that only a stream needs; a datagram has its
    // own length, so it is left off.
    std::vector<uint8_t> datagram(buffer->begin() + 4, buffer->end());
    datagram.resize(5000, 0);
    test::LogCapture log;
    test::sendDatagram(receiver->getLocalEndpoint().port(), datagram);
    ASSERT_TRUE(pollUntil([&] { return log.contains("Segment Size is greater than bundle size."); }));
    EXPECT_EQ(received, (std::vector<std::string>{"/first"}));

    // A new size takes effect from the next receive on: the one pending keeps 4096 bytes.
    receiver->setReceiveSize(8192);
    received.clear();
    const std::vector<uint8_t> whole(buffer->begin() + 4, buffer->end());
    test::sendDatagram(receiver->getLocalEndpoint().port(), whole);
    // The first copy meets the pending 4096-byte receive and yields only /first; the second is
    // read with 8192 bytes and yields both, which makes 1 + 2 = 3 entries.
    test::sendDatagram(receiver->getLocalEndpoint().port(), whole);
    ASSERT_TRUE(pollUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<std::string>{"/first", "/first", "/second"}));
}

TEST_F(OscReceiverUdpTest, bindFailuresThrowAndLeaveNothingListening)
{
    auto first = bound();
    // Takes the port the first receiver was actually given, not 0, so the two bindings must
    // collide.
    auto second = std::make_shared<ReceiverUdp>(first->getLocalEndpoint(), io);
    try {
        second->bind();
        FAIL() << "the port is taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), asio::error::address_in_use);
        EXPECT_STREQ(e.what(), e.code().message().c_str());
    }
    auto unopened = std::make_shared<ReceiverUdp>(0, asio::ip::udp::v4(), io);
    unopened->listen();
    // The result of pollIo is the number of completions run, so 0 shows that listen() on an
    // unopened socket started no receive.
    EXPECT_EQ(pollIo(io), 0u) << "nothing pending";
}

TEST_F(OscReceiverUdpTest, aPendingReceiveHoldsItsReceiverUntilItEnds)
{
    auto receiver = bound();
    bool listenerCalled = false;
    receiver->setListener("/*", [&](const Message&) { listenerCalled = true; });
    std::vector<asio::error_code> errors;
    receiver->listen([&](const asio::error_code& error, const asio::ip::udp::endpoint&) {
        errors.push_back(error);
        return false;
    });
    // Read before close(), since a closed socket has no local endpoint to ask for.
    const uint16_t port = receiver->getLocalEndpoint().port();
    std::weak_ptr<ReceiverUdp> watch = receiver;
    receiver->close();
    receiver.reset();
    // Closing cancels the receive, but its completion is delivered only by a later poll. Until
    // then the handler is the last owner.
    EXPECT_FALSE(watch.expired()) << "the pending receive keeps it";
    test::sendDatagram(port, {'/', 'a', 0, 0, ',', 0, 0, 0});
    ASSERT_TRUE(pollUntil([&] { return watch.expired(); }));
    // Exactly one call: the cancelled receive reports operation_aborted and no further receive
    // follows it.
    EXPECT_EQ(errors, (std::vector<asio::error_code>{asio::error::operation_aborted}));
    EXPECT_FALSE(listenerCalled);
}

TEST_F(OscReceiverUdpTest, anErrorWithoutCallbackEndsTheLoopWithALogLine)
{
    auto receiver = bound();
    receiver->listen();
    test::LogCapture log;
    receiver->close();
    ASSERT_TRUE(pollUntil([&] { return log.contains("Exiting Listen loop."); }));
    EXPECT_TRUE(log.contains("Udp Message: "));
    EXPECT_EQ(pollIo(io), 0u);
}

// The count of undecodable packets held back is written once their second is over, though no
// packet follows them.
TEST_F(OscReceiverUdpTest, theHeldCountOfUndecodablePacketsIsWrittenWhenItsSecondIsOver)
{
    auto receiver = bound();
    receiver->listen();
    const uint16_t port = receiver->getLocalEndpoint().port();
    test::LogCapture log;
    // Four characters with no terminating null are not a valid OSC string, so each of these
    // packets fails to decode.
    for (int i = 0; i < 5; ++i)
        test::sendDatagram(port, {'/', 'x', 'y', 'z'});
    ASSERT_TRUE(pollUntil([&] { return log.contains("more OSC packets could not be decoded"); })) << log.text();
    // At least one rather than exactly one, because the burst may straddle the end of a second and
    // then more than one failure is written in full.
    EXPECT_GE(log.count("Problem Parsing Message"), 1);
    EXPECT_TRUE(receiver->getSocket()->is_open());
}

TEST_F(OscReceiverUdpTest, aFloodIsDispatchedAFrameAtATime)
{
    auto receiver = bound();
    int received = 0;
    receiver->setListener("/f", [&](const Message&) { ++received; });
    receiver->listen();
    const uint16_t port = receiver->getLocalEndpoint().port();
    Message message("/f");
    const ByteBufferRef buffer = message.getPacketBuffer();
    const std::vector<uint8_t> datagram(buffer->begin() + 4, buffer->end());
    // All 30 are sent before the first poll, so they wait in the socket. At four completions a
    // call, dispatching them takes at least eight calls.
    for (int i = 0; i < 30; ++i)
        test::sendDatagram(port, datagram);
    // Each call runs at most the number of completions it is given.
    ASSERT_TRUE(test::waitFor([&] {
        EXPECT_LE(pollIo(io, 4), 4u);
        return received == 30;
    }));
}

} // namespace
} // namespace ks::osc
