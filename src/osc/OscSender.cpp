/*
 * Sends encoded OSC packets over UDP or TCP through asio. Both send() overloads pass the packet
 * buffer to the transport's sendImpl(): UDP starts one datagram per call, while TCP frames the
 * buffer if asked and queues it in a Stream, whose completion handler starts the next write. A
 * sender built from a port needs bind() first, and over TCP connect() after it. Results of both
 * transports end in completeSend().
 */
#include "osc/OscSender.h"

#include "osc/OscException.h"
#include "utils/SafeGet.h"

#include "fw/Log.h"

#include <asio/write.hpp>

#include <deque>
#include <mutex>
#include <typeinfo>

namespace ks::osc {
namespace {

asio::ip::address parseHost(const std::string& host)
{
    asio::error_code error;
    const auto v6 = asio::ip::make_address_v6(host, error);
    if (!error)
        return v6;
    const auto v4 = asio::ip::make_address_v4(host, error);
    if (!error)
        return v4;
    throw asio::system_error(asio::error::invalid_argument);
}

// Runs at most one callback. An error without onError goes to the log, with transport as its
// prefix; success without onComplete passes silently.
void completeSend(const char* transport, const asio::error_code& error, const OnErrorFn& onError,
                  const OnCompleteFn& onComplete)
{
    if (!error) {
        if (onComplete)
            onComplete();
    } else if (onError) {
        onError(error);
    } else {
        KS_LOG_E(transport << error.message() << " - Code: " << error.value());
    }
}

// If open succeeds and bind fails, the socket stays open, so another attempt needs close() first:
// asio refuses to open an open socket.
template <typename Socket, typename Endpoint>
void openAndBind(Socket& socket, const Endpoint& local)
{
    asio::error_code error;
    socket.open(local.protocol(), error);
    if (error)
        throw Exception(error);
    socket.bind(local, error);
    if (error)
        throw Exception(error);
}

} // namespace

void SenderBase::send(const Message& message, OnErrorFn onError, OnCompleteFn onComplete)
{
    sendImpl(message.getPacketBuffer(), std::move(onError), std::move(onComplete));
}

void SenderBase::send(const Bundle& bundle, OnErrorFn onError, OnCompleteFn onComplete)
{
    sendImpl(bundle.getPacketBuffer(), std::move(onError), std::move(onComplete));
}

// ---- UDP ----

SenderUdp::SenderUdp(uint16_t localPort, const std::string& destinationHost, uint16_t destinationPort,
                     const asio::ip::udp& protocol, asio::io_context& io)
    : SenderUdp(localPort, asio::ip::udp::endpoint(parseHost(destinationHost), destinationPort), protocol, io)
{
}

SenderUdp::SenderUdp(uint16_t localPort, const asio::ip::udp::endpoint& destination, const asio::ip::udp& protocol,
                     asio::io_context& io)
    : socket(std::make_shared<asio::ip::udp::socket>(io)), localEndpoint(protocol, localPort),
      remoteEndpoint(destination)
{
}

// Members initialise in declaration order, so socket is filled before localEndpoint reads it. The
// socket must be open, or local_endpoint() throws asio's system error.
SenderUdp::SenderUdp(UdpSocketRef socket_, const asio::ip::udp::endpoint& destination)
    : socket(std::move(socket_)), localEndpoint(socket->local_endpoint()), remoteEndpoint(destination)
{
}

void SenderUdp::bind()
{
    openAndBind(*socket, localEndpoint);
}

void SenderUdp::close()
{
    if (!socket->is_open())
        return;
    asio::error_code error;
    socket->close(error);
    if (error)
        throw Exception(error);
}

void SenderUdp::sendImpl(const ByteBufferRef& buffer, OnErrorFn onError, OnCompleteFn onComplete)
{
    // A buffer shorter than its 4-byte length prefix holds no packet. Returning here runs neither
    // callback.
    if (!socket->is_open() || !buffer || buffer->size() < 4)
        return;
    // Skips the length prefix, so a 20-byte buffer goes out as 16 bytes. The handler captures the
    // socket and buffer rather than this, so it does not depend on the sender still existing.
    socket->async_send_to(asio::buffer(buffer->data() + 4, buffer->size() - 4), remoteEndpoint,
                          [socket = socket, buffer, onError = std::move(onError),
                           onComplete = std::move(onComplete)](const asio::error_code& error, size_t) {
                              completeSend("Udp Send: ", error, onError, onComplete);
                          });
}

// ---- TCP ----

struct SenderTcp::Stream : std::enable_shared_from_this<SenderTcp::Stream> {
    struct Pending {
        ByteBufferRef bytes;
        OnErrorFn onError;
        OnCompleteFn onComplete;
    };

    explicit Stream(TcpSocketRef socket) : socket(std::move(socket)) {}

    // Only an idle stream starts a write here. While A is being written, B and C just queue, and
    // A's completion starts B.
    void push(Pending pending)
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(pending));
        if (!writing)
            writeFront();
    }

    // The mutex is held.
    void writeFront()
    {
        // Reached when a completion has popped the last packet; clearing writing lets the next
        // push() start a write itself.
        if (queue.empty()) {
            writing = false;
            return;
        }
        writing = true;
        const ByteBufferRef bytes = queue.front().bytes;
        // async_write may need several partial writes, so a second one must not overlap it. asio
        // never runs the handler inside this call, so the held mutex is not locked twice.
        asio::async_write(*socket, asio::buffer(*bytes),
                          [self = shared_from_this(), bytes](const asio::error_code& error, size_t) {
                              // Declared outside the locked block so that the callbacks run after
                              // unlocking; one that calls send() would otherwise lock the same
                              // mutex again.
                              Pending done;
                              {
                                  std::lock_guard lock(self->mutex);
                                  done = std::move(self->queue.front());
                                  self->queue.pop_front();
                                  // Runs whatever error says, so a failure does not empty the
                                  // queue: each later packet is still tried and reports its own
                                  // result.
                                  self->writeFront();
                              }
                              completeSend("Tcp Send: ", error, done.onError, done.onComplete);
                          });
    }

    TcpSocketRef socket;
    std::mutex mutex;
    std::deque<Pending> queue;
    bool writing = false;
};

SenderTcp::SenderTcp(uint16_t localPort, const std::string& destinationHost, uint16_t destinationPort,
                     const asio::ip::tcp& protocol, asio::io_context& io, std::shared_ptr<PacketFraming> framing)
    : SenderTcp(localPort, asio::ip::tcp::endpoint(parseHost(destinationHost), destinationPort), protocol, io,
                std::move(framing))
{
}

SenderTcp::SenderTcp(uint16_t localPort, const asio::ip::tcp::endpoint& destination, const asio::ip::tcp& protocol,
                     asio::io_context& io, std::shared_ptr<PacketFraming> framing_)
    : stream(std::make_shared<Stream>(std::make_shared<asio::ip::tcp::socket>(io))), framing(std::move(framing_)),
      localEndpoint(protocol, localPort), remoteEndpoint(destination)
{
}

// localEndpoint is read through stream because the parameter has been moved from by then; this
// relies on stream being declared first.
SenderTcp::SenderTcp(TcpSocketRef socket, const asio::ip::tcp::endpoint& destination,
                     std::shared_ptr<PacketFraming> framing_)
    : stream(std::make_shared<Stream>(std::move(socket))), framing(std::move(framing_)),
      localEndpoint(stream->socket->local_endpoint()), remoteEndpoint(destination)
{
}

SenderTcp::~SenderTcp()
{
    // An exception leaving a destructor would end the program, so a failed close is only logged.
    // Writes still pending keep the Stream alive through their handlers.
    try {
        close();
    } catch (const Exception& e) {
        KS_LOG_E("Closing TCP Sender" << ", exception type: " << utils::demangle(typeid(e).name())
                                      << ", what: " << e.what());
    }
}

const TcpSocketRef& SenderTcp::getSocket() const
{
    return stream->socket;
}

void SenderTcp::bind()
{
    openAndBind(*stream->socket, localEndpoint);
}

void SenderTcp::sendImpl(const ByteBufferRef& buffer, OnErrorFn onError, OnCompleteFn onComplete)
{
    if (!stream->socket->is_open() || !buffer)
        return;
    // Framing runs on the caller's thread, before queueing. Without a framing object the buffer
    // goes out whole, length prefix included.
    stream->push({framing ? framing->encode(buffer) : buffer, std::move(onError), std::move(onComplete)});
}

void SenderTcp::connect(OnConnectFn onConnect)
{
    if (!stream->socket->is_open()) {
        KS_LOG_E("Socket not open.");
        return;
    }
    // Sends are not held back until this completes, as sendImpl() checks only that the socket is
    // open; callers wait for onConnect.
    stream->socket->async_connect(remoteEndpoint,
                                  [socket = stream->socket, onConnect = std::move(onConnect)](const asio::error_code& error) {
                                      if (onConnect)
                                          onConnect(error);
                                      else if (error)
                                          KS_LOG_E("Asio Error: " << error.message() << " - Code: " << error.value());
                                  });
}

void SenderTcp::shutdown(asio::socket_base::shutdown_type direction)
{
    if (!stream->socket->is_open())
        return;
    asio::error_code error;
    stream->socket->shutdown(direction, error);
    // A socket that was bound but never connected reports not_connected, and close() must still
    // get past this call.
    if (error && error != asio::error::not_connected)
        throw Exception(error);
}

void SenderTcp::close()
{
    if (!stream->socket->is_open())
        return;
    shutdown(asio::socket_base::shutdown_both);
    asio::error_code error;
    stream->socket->close(error);
    if (error)
        throw Exception(error);
}

} // namespace ks::osc
