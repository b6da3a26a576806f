// The OSC senders on loopback with a real I/O context: what reaches the wire over UDP and TCP,
// with liblo's oscdump as the outside peer, and the senders' failures.
#include "osc/OscException.h"
#include "osc/OscSender.h"
#include "support/LogCapture.h"
#include "support/OscTools.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>

#include <thread>

namespace ks::osc {
namespace {

using Bytes = std::vector<uint8_t>;

class OscSenderTest : public ::testing::Test {
protected:
    // Runs whatever is ready, then tests the condition, so senders' callbacks fire on the test
    // thread and only inside this call.
    bool pollUntil(const std::function<bool()>& condition)
    {
        return test::waitFor([&] {
            io.poll();
            // A poll that finds no work left stops the context, and a stopped context runs
            // nothing. Without the restart, operations begun later would never complete.
            io.restart();
            return condition();
        });
    }
    asio::ip::udp::endpoint loopbackUdp(uint16_t port) { return {asio::ip::make_address("127.0.0.1"), port}; }
    asio::ip::tcp::endpoint loopbackTcp(uint16_t port) { return {asio::ip::make_address("127.0.0.1"), port}; }

    asio::io_context io;
};

TEST_F(OscSenderTest, aDatagramIsThePacketWithoutItsPrefixAndOscdumpReadsIt)
{
    asio::ip::udp::socket peer(io, loopbackUdp(0));
    SenderUdp sender(0, loopbackUdp(peer.local_endpoint().port()), asio::ip::udp::v4(), io);
    sender.bind();
    Message message("/kestrelon/start");
    message.append(2);
    message.append(std::string("text"));
    bool completed = false;
    // The two callbacks are separate: the first is for an error, here left out, and the last is
    // for completion.
    sender.send(message, nullptr, [&] { completed = true; });
    ASSERT_TRUE(pollUntil([&] { return completed; }));
    Bytes datagram(100);
    // A blocking receive, reached only after the send has completed. The packet takes 36 bytes
    // (address 20, tags 4, integer 4, text 8), so 100 bytes of room cut nothing off.
    const size_t received = peer.receive(asio::buffer(datagram));
    const ByteBufferRef buffer = message.getPacketBuffer();
    EXPECT_EQ(Bytes(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(received)),
              Bytes(buffer->begin() + 4, buffer->end()));

    const uint16_t port = test::freeUdpPort();
    test::OscDump dump(port);
    ASSERT_TRUE(dump.listening());
    SenderUdp toDump(0, "127.0.0.1", port, asio::ip::udp::v4(), io);
    toDump.bind();
    Message hello("/hello");
    hello.append(7);
    hello.append(1.5f);
    toDump.send(hello);
    // The condition is true at once, so this is a single pass over the context. The real check is
    // the text oscdump prints.
    pollUntil([] { return true; });
    EXPECT_TRUE(dump.waitFor("/hello if 7 1.5")) << dump.output();
}

TEST_F(OscSenderTest, aSendBeforeBindDoesNothingAndASecondBindThrows)
{
    SenderUdp sender(0, loopbackUdp(9), asio::ip::udp::v4(), io);
    bool called = false;
    sender.send(Message("/a"), [&](const asio::error_code&) { called = true; }, [&] { called = true; });
    // Nothing was queued, so an unbound sender drops the message without calling either callback.
    // Code that waits for one of them would wait forever.
    EXPECT_EQ(io.poll(), 0u);
    EXPECT_FALSE(called);
    sender.bind();
    try {
        sender.bind();
        FAIL() << "already open";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), asio::error::already_open);
    }
    EXPECT_THROW(SenderUdp(0, "not-a-host", 9, asio::ip::udp::v4(), io), asio::system_error);
    EXPECT_NO_THROW(SenderUdp(0, "::1", 9, asio::ip::udp::v6(), io));

    // A sender on a socket others share leaves it open when it goes.
    auto shared = std::make_shared<asio::ip::udp::socket>(io, loopbackUdp(0));
    { SenderUdp onShared(shared, loopbackUdp(9)); }
    EXPECT_TRUE(shared->is_open());
}

TEST_F(OscSenderTest, connectNeedsAnOpenSocket)
{
    test::LogCapture log;
    asio::ip::tcp::acceptor acceptor(io, loopbackTcp(0));
    {
        SenderTcp sender(0, loopbackTcp(acceptor.local_endpoint().port()), asio::ip::tcp::v4(), io);
        bool called = false;
        // The failure is reported in the log during the call itself; the callback is not used for
        // it.
        sender.connect([&](const asio::error_code&) { called = true; });
        EXPECT_TRUE(log.contains("Socket not open."));
        EXPECT_FALSE(called);
    }
    EXPECT_FALSE(log.contains("Closing TCP Sender")) << "a socket never opened closes quietly";

    SenderTcp sender(0, loopbackTcp(acceptor.local_endpoint().port()), asio::ip::tcp::v4(), io);
    sender.bind();
    // Success is a zero error code, so a default value could not be told from a finished connect.
    // would_block stands for "not called yet".
    asio::error_code result = asio::error::would_block;
    sender.connect([&](const asio::error_code& error) { result = error; });
    asio::ip::tcp::socket accepted(io);
    // Blocking here is fine although io is not being polled: the connect has already been started,
    // and the system completes the handshake on its own.
    acceptor.accept(accepted);
    ASSERT_TRUE(pollUntil([&] { return result != asio::error::would_block; }));
    EXPECT_FALSE(result);
}

TEST_F(OscSenderTest, theStreamCarriesEachPacketWholeAndInTurn)
{
    asio::ip::tcp::acceptor acceptor(io, loopbackTcp(0));
    SenderTcp sender(0, loopbackTcp(acceptor.local_endpoint().port()), asio::ip::tcp::v4(), io);
    sender.bind();
    bool connected = false;
    sender.connect([&](const asio::error_code& error) { connected = !error; });
    asio::ip::tcp::socket peer(io);
    acceptor.accept(peer);
    ASSERT_TRUE(pollUntil([&] { return connected; }));

    // More than the socket buffers hold, all sent before the peer reads: one write cannot take a
    // packet whole.
    std::vector<Message> messages;
    for (int i = 0; i < 8; ++i) {
        messages.emplace_back("/m" + std::to_string(i));
        // Eight packets of 2,000,000 bytes come to about 16 MB. Each is filled with its own index,
        // so mixed or reordered pieces show up in the comparison.
        messages.back().append(ByteBuffer(2000000, static_cast<uint8_t>(i)));
    }
    int completed = 0;
    // The sends are issued without waiting for one another, so keeping the packets whole and in
    // order is left to the sender.
    for (const auto& message : messages)
        sender.send(message, nullptr, [&] { ++completed; });
    Bytes stream;
    // The peer must read while this thread polls, because the writes cannot finish once the
    // buffers are full. Until the join, stream and peer belong to the reader thread.
    std::thread reader([&] {
        size_t expected = 0;
        for (const auto& message : messages)
            expected += message.getPacketSize();
        stream.resize(expected);
        asio::error_code ended;
        // With an error code passed in, an early end does not throw; the result is the number of
        // bytes that arrived, and the vector is cut to it.
        stream.resize(asio::read(peer, asio::buffer(stream), ended));
    });
    // EXPECT, not ASSERT: returning here would destroy a thread that is still joinable, which
    // terminates the program.
    EXPECT_TRUE(pollUntil([&] { return completed == 8; }));
    // The peer's read ends here at the latest.
    sender.close();
    reader.join();
    // Unframed: each packet buffer as it is, its big-endian length first.
    size_t at = 0;
    for (const auto& message : messages) {
        const ByteBufferRef buffer = message.getPacketBuffer();
        // Must stop the test on failure, since std::equal would otherwise read past the end of a
        // short stream.
        ASSERT_GE(stream.size(), at + buffer->size()) << message.getAddress();
        ASSERT_TRUE(std::equal(buffer->begin(), buffer->end(), stream.begin() + static_cast<std::ptrdiff_t>(at)))
            << message.getAddress();
        at += buffer->size();
    }
}

TEST_F(OscSenderTest, oscdumpReadsTheSizePrefixedStream)
{
    const uint16_t port = test::freeTcpPort();
    // The second argument makes oscdump listen on TCP instead of UDP.
    test::OscDump dump(port, true);
    ASSERT_TRUE(dump.listening());
    SenderTcp sender(0, "127.0.0.1", port, asio::ip::tcp::v4(), io);
    sender.bind();
    bool connected = false;
    sender.connect([&](const asio::error_code& error) { connected = !error; });
    ASSERT_TRUE(pollUntil([&] { return connected; }));
    Message message("/over/tcp");
    message.append(std::string("ok"));
    bool sent = false;
    sender.send(message, nullptr, [&] { sent = true; });
    ASSERT_TRUE(pollUntil([&] { return sent; }));
    EXPECT_TRUE(dump.waitFor("/over/tcp s \"ok\"")) << dump.output();
}

TEST_F(OscSenderTest, aFailedSendIsReportedOrLogged)
{
    SenderTcp sender(0, loopbackTcp(9), asio::ip::tcp::v4(), io);
    sender.bind();
    // Open but not connected: the system refuses the write.
    asio::error_code failure;
    sender.send(Message("/x"), [&](const asio::error_code& error) { failure = error; });
    ASSERT_TRUE(pollUntil([&] { return bool(failure); }));
    // Capture starts after the first failure, so the line found belongs to the second send, which
    // has no error callback and is therefore logged.
    test::LogCapture log;
    sender.send(Message("/y"));
    ASSERT_TRUE(pollUntil([&] { return log.contains("Tcp Send: "); }));
    EXPECT_TRUE(log.contains(" - Code: "));
}

} // namespace
} // namespace ks::osc
