// The TCP receiver on loopback with a real I/O context: packets cut out of each peer's stream
// whatever the segments, connection identifiers, peers that leave, units past the cap, and
// closing and listening again. oscsend is one of the outside peers.
#include "osc/OscReceiverTcp.h"
#include "support/LogCapture.h"
#include "support/OscTools.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <asio/write.hpp>

#include <thread>

namespace ks::osc {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs a TCP receiver and its peers on one I/O context and one thread, so accepts, reads and
// dispatch happen while a test polls. A typical test binds a receiver through listening, calls
// accept, connects a peer, writes bytes and polls until the expected state appears. Dispatched
// messages collect in received as address and sender. Tests about connections watch
// getConnectionCount and the error callbacks instead.
class OscReceiverTcpTest : public ::testing::Test {
protected:
    // Binds but leaves accept to the test, since some pass their own accept callbacks. Port 0 lets
    // the system choose a free port, which getLocalEndpoint then tells. Without a framing object,
    // packets are cut by their 4-byte length prefix.
    std::shared_ptr<ReceiverTcp> listening(std::shared_ptr<PacketFraming> framing = nullptr)
    {
        auto receiver = std::make_shared<ReceiverTcp>(
            asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), io, std::move(framing));
        // The pattern also matches addresses of several parts, such as "/split/in/three".
        receiver->setListener("/*", [this](const Message& m) {
            received.push_back(m.getAddress() + " " + m.getSenderIpAddress().to_string());
        });
        receiver->bind();
        return receiver;
    }
    // Connects synchronously before the receiver has run its accept handler: the system completes
    // the handshake for a listening socket. The caller has to keep the returned pointer, as
    // dropping it closes the connection.
    std::shared_ptr<asio::ip::tcp::socket> connectTo(const ReceiverTcp& receiver)
    {
        auto peer = std::make_shared<asio::ip::tcp::socket>(io);
        peer->connect(receiver.getLocalEndpoint());
        return peer;
    }
    bool pollUntil(const std::function<bool()>& condition)
    {
        return test::waitFor([&] {
            io.poll();
            // A context that has run out of work stops, and later polls would return at once
            // without running anything. The restart makes the next poll effective.
            io.restart();
            return condition();
        });
    }
    // Keeps the length prefix, which the TCP stream needs to tell packets apart.
    static Bytes framed(const std::string& address)
    {
        const ByteBufferRef buffer = Message(address).getPacketBuffer();
        return Bytes(buffer->begin(), buffer->end());
    }

    asio::io_context io;
    std::vector<std::string> received;
};

TEST_F(OscReceiverTcpTest, packetsAreCutOutOfTheStreamWhateverItsSegments)
{
    auto receiver = listening();
    receiver->accept();
    auto peer = connectTo(*receiver);
    Bytes two = framed("/one");
    const Bytes second = framed("/two");
    two.insert(two.end(), second.begin(), second.end());
    // Both packets go out in one write, so a single read may hold more than one packet.
    asio::write(*peer, asio::buffer(two));
    ASSERT_TRUE(pollUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<std::string>{"/one 127.0.0.1", "/two 127.0.0.1"}));

    // Split over three writes, with the receiver reading in between: dispatched once, whole.
    const Bytes split = framed("/split/in/three");
    // The packet is 24 bytes. The first write ends inside the length prefix, the second completes
    // it with eight bytes of the address, and the third brings the last 12.
    asio::write(*peer, asio::buffer(split.data(), 3));
    // The condition holds at once, so this lets the receiver take what has arrived without waiting
    // for a result.
    pollUntil([] { return true; });
    asio::write(*peer, asio::buffer(split.data() + 3, 9));
    pollUntil([] { return true; });
    // Neither fragment may be dispatched or dropped; the count stays at the two packets from
    // before.
    EXPECT_EQ(received.size(), 2u);
    asio::write(*peer, asio::buffer(split.data() + 12, split.size() - 12));
    ASSERT_TRUE(pollUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received.back(), "/split/in/three 127.0.0.1");
}

TEST_F(OscReceiverTcpTest, oscsendOverTcpArrives)
{
    auto receiver = listening();
    receiver->accept();
    // The port was chosen by the system, so it is read back from the bound receiver.
    const std::string url = "osc.tcp://127.0.0.1:" + std::to_string(receiver->getLocalEndpoint().port());
    // The client takes its values as text and converts them by the type string "is": an integer
    // and a string.
    ASSERT_EQ(test::oscSendUrl(url, "/from/liblo", "is", {"5", "word"}), 0);
    ASSERT_TRUE(pollUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), "/from/liblo 127.0.0.1");
}

TEST_F(OscReceiverTcpTest, slipUnitsAreDecodedBeforeDispatch)
{
    // The same framing object encodes here and decodes in the receiver.
    auto slip = std::make_shared<SLIPPacketFraming>();
    auto receiver = listening(slip);
    receiver->accept();
    auto peer = connectTo(*receiver);
    Bytes stream = *slip->encode(Message("/s1").getPacketBuffer());
    const Bytes next = *slip->encode(Message("/s2").getPacketBuffer());
    stream.insert(stream.end(), next.begin(), next.end());
    asio::write(*peer, asio::buffer(stream));
    ASSERT_TRUE(pollUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], "/s2 127.0.0.1");
}

TEST_F(OscReceiverTcpTest, identifiersCountEveryAcceptedPeerAndALeavingPeerIsRemoved)
{
    auto receiver = listening();
    std::vector<uint64_t> accepted;
    receiver->accept(nullptr, [&](ReceiverTcp::TcpSocketRef, uint64_t identifier) {
        // Returning false refuses the connection. Identifier 1 goes to the second peer, which is
        // counted as accepted here but not kept.
        accepted.push_back(identifier);
        return identifier != 1;
    });
    std::vector<std::pair<asio::error_code, uint64_t>> readErrors;
    receiver->setReadErrorFn([&](const asio::error_code& error, uint64_t identifier) {
        readErrors.emplace_back(error, identifier);
    });
    auto first = connectTo(*receiver);
    // Each connection is awaited before the next one starts, which ties identifiers 0, 1 and 2 to
    // known peers.
    ASSERT_TRUE(pollUntil([&] { return accepted.size() == 1; }));
    auto refused = connectTo(*receiver);
    ASSERT_TRUE(pollUntil([&] { return accepted.size() == 2; }));
    auto third = connectTo(*receiver);
    ASSERT_TRUE(pollUntil([&] { return accepted.size() == 3; }));
    EXPECT_EQ(accepted, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(receiver->getConnectionCount(), 2u) << "the refused peer used up identifier 1";

    third->close();
    ASSERT_TRUE(pollUntil([&] { return receiver->getConnectionCount() == 1; }));
    // One error in all: the third peer's. The refused peer was turned away without being reported
    // as a failed read.
    ASSERT_EQ(readErrors.size(), 1u);
    // A peer that closes normally shows up as end of file, with the identifier it got when
    // accepted.
    EXPECT_EQ(readErrors[0].first, asio::error::eof);
    EXPECT_EQ(readErrors[0].second, 2u);
}

TEST_F(OscReceiverTcpTest, aUnitPastTheCapClosesItsConnection)
{
    struct Case {
        const char* name;
        std::shared_ptr<PacketFraming> framing;
        Bytes bytes;
        const char* logged;
    };
    // The bytes after the opening END contain no second END, so the unit grows past maxUnitSize
    // without being completed.
    Bytes slipPastCap(ReceiverTcp::maxUnitSize + 10, 0x41);
    slipPastCap.front() = SLIPPacketFraming::END;
    // The prefix is read as a signed 32-bit number: ff ff ff f0 is -16 and 7f 00 00 00 is
    // 2130706432. Zero is refused as well, so the bytes after it are not taken for a packet.
    const Case cases[] = {
        {"length 0", nullptr, {0, 0, 0, 0, 1, 2, 3, 4}, "size prefix 0 from 127.0.0.1"},
        {"negative length", nullptr, {0xff, 0xff, 0xff, 0xf0}, "size prefix -16 from 127.0.0.1"},
        {"length past the cap", nullptr, {0x7f, 0, 0, 0}, "size prefix 2130706432 from 127.0.0.1"},
        {"SLIP unit past the cap", std::make_shared<SLIPPacketFraming>(), slipPastCap, "is larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        auto receiver = listening(c.framing);
        receiver->accept();
        auto peer = connectTo(*receiver);
        ASSERT_TRUE(pollUntil([&] { return receiver->getConnectionCount() == 1; })) << c.name;
        test::LogCapture log;
        // The receiver stops reading at the cap: the rest may never be taken.
        std::thread writer([&] {
            // The receiver may close while bytes are still being written. The error code takes
            // that failure; an exception leaving the thread would end the test program.
            asio::error_code ignored;
            asio::write(*peer, asio::buffer(c.bytes), ignored);
        });
        // An EXPECT rather than an ASSERT: returning here with the writer still unjoined would
        // terminate the program.
        EXPECT_TRUE(pollUntil([&] { return receiver->getConnectionCount() == 0; })) << c.name;
        writer.join();
        EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.text();
        receiver->close();
    }
}

TEST_F(OscReceiverTcpTest, closeDropsEveryConnectionAndBindListensAgain)
{
    auto receiver = listening();
    std::vector<asio::error_code> acceptErrors;
    // The handler serves both accept calls and returns false each time; accepting resumes after
    // the second bind because accept is called again.
    const auto onAcceptError = [&](const asio::error_code& error, const asio::ip::tcp::endpoint& peer) {
        acceptErrors.push_back(error);
        EXPECT_EQ(peer.port(), 0) << "a failed accept has no peer";
        return false;
    };
    receiver->accept(onAcceptError);
    auto peer = connectTo(*receiver);
    ASSERT_TRUE(pollUntil([&] { return receiver->getConnectionCount() == 1; }));
    receiver->close();
    // The connections are gone as soon as close returns, whereas the cancelled accept reports its
    // error in a later poll.
    EXPECT_EQ(receiver->getConnectionCount(), 0u);
    ASSERT_TRUE(pollUntil([&] { return acceptErrors.size() == 1; }));
    EXPECT_EQ(acceptErrors[0], asio::error::operation_aborted);

    receiver->bind();
    receiver->accept(onAcceptError);
    // connectTo asks for the local endpoint afresh, so it does not matter whether the second bind
    // got another port.
    auto again = connectTo(*receiver);
    asio::write(*again, asio::buffer(framed("/again")));
    ASSERT_TRUE(pollUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.back(), "/again 127.0.0.1");
}

TEST_F(OscReceiverTcpTest, aReceiverOnAConnectedSocketReadsItAtOnce)
{
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    asio::ip::tcp::socket peer(io);
    // The connection waits in the acceptor's queue, so connecting before accepting on the same
    // thread does not block.
    peer.connect(acceptor.local_endpoint());
    auto socket = std::make_shared<asio::ip::tcp::socket>(io);
    acceptor.accept(*socket);
    auto receiver = std::make_shared<ReceiverTcp>(socket);
    receiver->setListener("/c", [&](const Message&) { received.push_back("c"); });
    receiver->bind();
    receiver->accept();
    // Counted without a poll: the socket is already connected, so accept has nothing to wait for.
    EXPECT_EQ(receiver->getConnectionCount(), 1u);
    asio::write(peer, asio::buffer(framed("/c")));
    ASSERT_TRUE(pollUntil([&] { return received.size() == 1; }));
}

TEST_F(OscReceiverTcpTest, completionsAfterTheReceiverIsGoneTouchNothing)
{
    auto receiver = listening();
    receiver->accept();
    auto peer = connectTo(*receiver);
    ASSERT_TRUE(pollUntil([&] { return receiver->getConnectionCount() == 1; }));
    // A packet on its way, a pending read and a pending accept, then the receiver goes.
    asio::write(*peer, asio::buffer(framed("/late")));
    // Drops the test's reference while operations are pending. Their completions still run in the
    // polls below and have to cope with the receiver being gone.
    receiver.reset();
    // Several rounds, because the completions need not all be ready in the first poll.
    for (int i = 0; i < 5; ++i) {
        io.poll();
        io.restart();
    }
    EXPECT_TRUE(received.empty());
}

} // namespace
} // namespace ks::osc
