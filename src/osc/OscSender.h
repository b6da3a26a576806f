#pragma once
// The sending half of the OSC library: one encoded packet (a message or a bundle) per send,
// through UDP (one datagram, the packet without its length prefix, to a fixed endpoint) or TCP
// (a stream to a fixed endpoint, each packet framed: the size prefix by default, or a framing
// object). The application itself only receives; these are library operations.
//
// Sockets work on the I/O context given to the constructor; every callback runs on a thread
// that runs it. A pending send holds the packet buffer, the socket and the callbacks, so the
// caller may drop the message and even the sender right after send(); a message or bundle is
// not changed while a send of it is pending (its buffer is the one being sent). A TCP send
// writes the whole buffer, and the sends of one TCP sender go out one after another, so packets
// never interleave on the stream.
#include "osc/OscBundle.h"
#include "osc/OscFraming.h"
#include "osc/OscMessage.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ks::osc {

using UdpSocketRef = std::shared_ptr<asio::ip::udp::socket>;
using TcpSocketRef = std::shared_ptr<asio::ip::tcp::socket>;
using OnErrorFn = std::function<void(const asio::error_code&)>;
using OnCompleteFn = std::function<void()>;
using OnConnectFn = std::function<void(const asio::error_code&)>;

class SenderBase {
public:
    virtual ~SenderBase() = default;

    // Encodes a stale message first.
    void send(const Message& message, OnErrorFn onError = nullptr, OnCompleteFn onComplete = nullptr);
    // Writes the bundle's length prefix first.
    void send(const Bundle& bundle, OnErrorFn onError = nullptr, OnCompleteFn onComplete = nullptr);

    // Starts sending one packet buffer; nothing at all while the socket is not open.
    virtual void sendImpl(const ByteBufferRef& buffer, OnErrorFn onError, OnCompleteFn onComplete) = 0;
    // Opens the socket for the local endpoint's protocol and binds it; throws osc::Exception
    // (also for a socket already open).
    virtual void bind() = 0;
    // Throws osc::Exception when closing fails; a socket not open is left alone.
    virtual void close() = 0;
};

class SenderUdp : public SenderBase {
public:
    // The destination host is a numeric IPv6 or IPv4 address (names are not resolved); any
    // other text throws asio's system error.
    SenderUdp(uint16_t localPort, const std::string& destinationHost, uint16_t destinationPort,
              const asio::ip::udp& protocol, asio::io_context& io);
    SenderUdp(uint16_t localPort, const asio::ip::udp::endpoint& destination, const asio::ip::udp& protocol,
              asio::io_context& io);
    // This very socket, shared; its local endpoint is read from it.
    SenderUdp(UdpSocketRef socket, const asio::ip::udp::endpoint& destination);
    // Drops this reference to the socket without closing it.
    ~SenderUdp() override = default;

    void sendImpl(const ByteBufferRef& buffer, OnErrorFn onError, OnCompleteFn onComplete) override;
    void bind() override;
    void close() override;

    const UdpSocketRef& getSocket() const { return socket; }
    const asio::ip::udp::endpoint& getRemoteEndpoint() const { return remoteEndpoint; }

private:
    UdpSocketRef socket;
    asio::ip::udp::endpoint localEndpoint;
    asio::ip::udp::endpoint remoteEndpoint;
};

class SenderTcp : public SenderBase {
public:
    // A null framing sends the OSC 1.0 size prefix before each packet.
    SenderTcp(uint16_t localPort, const std::string& destinationHost, uint16_t destinationPort,
              const asio::ip::tcp& protocol, asio::io_context& io, std::shared_ptr<PacketFraming> framing = nullptr);
    SenderTcp(uint16_t localPort, const asio::ip::tcp::endpoint& destination, const asio::ip::tcp& protocol,
              asio::io_context& io, std::shared_ptr<PacketFraming> framing = nullptr);
    SenderTcp(TcpSocketRef socket, const asio::ip::tcp::endpoint& destination,
              std::shared_ptr<PacketFraming> framing = nullptr);
    // Closes the socket, also when others share it; a failure is logged.
    ~SenderTcp() override;

    // Packets queue behind the one being written.
    void sendImpl(const ByteBufferRef& buffer, OnErrorFn onError, OnCompleteFn onComplete) override;
    void bind() override;
    // Shuts down both directions, then closes.
    void close() override;
    // "Socket not open." in the log, and no callback, before bind.
    void connect(OnConnectFn onConnect = nullptr);
    // The not-connected error is ignored; any other throws osc::Exception.
    void shutdown(asio::socket_base::shutdown_type direction);

    const TcpSocketRef& getSocket() const;

private:
    // What pending writes hold: the socket and the packets waiting their turn.
    struct Stream;

    std::shared_ptr<Stream> stream;
    std::shared_ptr<PacketFraming> framing;
    asio::ip::tcp::endpoint localEndpoint;
    asio::ip::tcp::endpoint remoteEndpoint;
};

} // namespace ks::osc
