/*
 * Cuts the byte streams of TCP peers into units and passes the packet in each to the dispatch of
 * the base class. accept needs an open acceptor, so bind comes first unless an open one was given;
 * it queues one asynchronous accept and renews it from the completion. A connection loops the same
 * way: read waits for a whole unit, onRead checks the outcome, onUnit copies and dispatches it,
 * and the next read follows. Completions lock the weak guard before they touch the receiver.
 */
#include "osc/OscReceiverTcp.h"

#include "osc/OscBytes.h"
#include "osc/OscException.h"

#include "fw/Log.h"

#include <asio/read_until.hpp>

#include <algorithm>

namespace ks::osc {
namespace {

// read-until's end test: holds what it uses, never the receiver.
struct EndTest {
    using result_type = PacketEnd;
    // Asio copies the end test, so `scanned` and `refused` live in the connection, where every
    // copy reaches the same values.
    std::shared_ptr<ReceiverTcp::Connection> connection;
    PacketEnd operator()(StreamIterator begin, StreamIterator end) const { return connection->findEnd(begin, end); }
};

// Empty when the socket no longer has a peer; the error code keeps a log line about a lost peer
// from throwing inside a completion.
std::string addressText(const asio::ip::tcp::socket& socket)
{
    asio::error_code error;
    const auto peer = socket.remote_endpoint(error);
    return error ? std::string() : peer.address().to_string();
}

} // namespace

// ---- connection ----

ReceiverTcp::Connection::Connection(TcpSocketRef socket_, std::weak_ptr<ReceiverTcp*> owner_, uint64_t identifier_,
                                    std::shared_ptr<PacketFraming> framing_)
    : socket(std::move(socket_)), owner(std::move(owner_)), identifier(identifier_), framing(std::move(framing_))
{
}

ReceiverTcp::Connection::~Connection() = default;

PacketEnd ReceiverTcp::Connection::findEnd(StreamIterator begin, StreamIterator end)
{
    if (framing)
        return framing->findPacketEnd(begin, end, scanned);
    // Judged as soon as 4 bytes are in, before the body is buffered. 00 00 00 10 is 16, a unit of
    // 20 bytes, and passes; FF FF FF FF reads as -1 and is refused; the largest length taken is
    // 1048576 - 4 = 1048572.
    if (end - begin >= 4) {
        uint8_t prefix[4];
        std::copy(begin, begin + 4, prefix);
        const auto length = static_cast<int32_t>(readBigEndian32(prefix));
        if (length <= 0 || length > static_cast<int64_t>(maxUnitSize) - 4) {
            refused = true;
            refusedLength = length;
            // Reported as a match, which ends the read without an error, so onRead has to test
            // `refused` before it treats these 4 bytes as a unit.
            return {begin + 4, true};
        }
    }
    return findSizePrefixedPacketEnd(begin, end);
}

void ReceiverTcp::Connection::read()
{
    if (!socket->is_open())
        return;
    auto self = shared_from_this();
    // Bytes already buffered are searched first, so a second unit that arrived with the previous
    // one completes without waiting for the peer.
    asio::async_read_until(*socket, buffer, EndTest{self},
                           [self](const asio::error_code& error, size_t length) { self->onRead(error, length); });
}

void ReceiverTcp::Connection::onRead(const asio::error_code& error, size_t length)
{
    const auto guard = owner.lock();
    if (!guard)
        return;
    ReceiverTcp& receiver = **guard;
    if (error) {
        // The buffer is full and holds no end: the peer sends a unit past the cap.
        if (error == asio::error::not_found)
            KS_LOG_E("OSC TCP: a unit from " << addressText(*socket) << " is larger than " << maxUnitSize
                                             << " bytes; closing the connection");
        receiver.onReadError(*this, error);
        return;
    }
    if (refused) {
        KS_LOG_E("OSC TCP: size prefix " << refusedLength << " from " << addressText(*socket) << " is outside 1 to "
                                         << maxUnitSize - 4 << "; closing the connection");
        // The read error function is not called for a refused prefix.
        receiver.closeConnection(identifier);
        return;
    }
    receiver.onUnit(*this, length);
    read();
}

asio::error_code ReceiverTcp::Connection::shutdown()
{
    asio::error_code error;
    // The exchange lets one caller through; a later shutdown returns no error and leaves the
    // socket alone. The socket is shut down but not closed here: it closes with its last
    // reference.
    if (!socket->is_open() || !open.exchange(false))
        return error;
    socket->shutdown(asio::socket_base::shutdown_both, error);
    if (error == asio::error::not_connected)
        error.clear();
    return error;
}

// ---- receiver ----

ReceiverTcp::ReceiverTcp(uint16_t port, const asio::ip::tcp& protocol, asio::io_context& io,
                         std::shared_ptr<PacketFraming> framing_)
    : ReceiverTcp(asio::ip::tcp::endpoint(protocol, port), io, std::move(framing_))
{
}

ReceiverTcp::ReceiverTcp(const asio::ip::tcp::endpoint& localEndpoint_, asio::io_context& io,
                         std::shared_ptr<PacketFraming> framing_)
    : acceptor(std::make_shared<asio::ip::tcp::acceptor>(io)), framing(std::move(framing_)),
      localEndpoint(localEndpoint_)
{
}

ReceiverTcp::ReceiverTcp(AcceptorRef acceptor_, std::shared_ptr<PacketFraming> framing_)
    : acceptor(std::move(acceptor_)), framing(std::move(framing_)), localEndpoint(acceptor->local_endpoint())
{
}

ReceiverTcp::ReceiverTcp(TcpSocketRef socket, std::shared_ptr<PacketFraming> framing_)
    : framing(std::move(framing_)), localEndpoint(socket->local_endpoint()), nextIdentifier(1)
{
    std::lock_guard lock(connectionsMutex);
    connections.push_back(std::make_shared<Connection>(std::move(socket), guard, 0, framing));
    connections.back()->read();
}

ReceiverTcp::~ReceiverTcp()
{
    // Completions still pending find nothing from here on.
    guard.reset();
    try {
        close();
    } catch (const std::exception& e) {
        KS_LOG_E("Closing the OSC TCP receiver: " << e.what());
    }
}

void ReceiverTcp::bind()
{
    if (!acceptor || acceptor->is_open())
        return;
    // Undoes an earlier close; with the flag still set, closeConnection would leave connections in
    // the list.
    closing = false;
    asio::error_code error;
    acceptor->open(localEndpoint.protocol(), error);
    if (error)
        throw Exception(error);
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(localEndpoint, error);
    if (error)
        throw Exception(error);
    acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error)
        throw Exception(error);
}

void ReceiverTcp::accept(OnAcceptErrorFn onAcceptError, OnAcceptFn onAccept)
{
    if (!acceptor || !acceptor->is_open())
        return;
    auto socket = std::make_shared<asio::ip::tcp::socket>(acceptor->get_executor());
    std::weak_ptr<ReceiverTcp*> weak = guard;
    acceptor->async_accept(*socket, [acceptor = acceptor, socket, weak, onAcceptError = std::move(onAcceptError),
                                     onAccept = std::move(onAccept)](const asio::error_code& error) {
        const auto owner = weak.lock();
        if (!owner)
            return;
        ReceiverTcp& self = **owner;
        if (error) {
            if (onAcceptError) {
                // After a close this accept returns at once, so a callback that answers true to
                // every error cannot spin on a closed acceptor.
                if (onAcceptError(error, peerOf(*socket)))
                    self.accept(onAcceptError, onAccept);
            } else {
                KS_LOG_E("Tcp Accept: " << error.message() << " - Code: " << error.value());
                KS_LOG_W("Exiting Accept loop.");
            }
            return;
        }
        const uint64_t identifier = self.nextIdentifier++;
        // The sender filter comes first, so onAccept sees only senders it took. onAccept runs
        // before the mutex is locked, so it may call getConnectionCount. If the second of three
        // peers is dropped, the list holds identifiers 0 and 2.
        if (self.acceptSender(peerOf(*socket).address()) && (!onAccept || onAccept(socket, identifier))) {
            std::lock_guard lock(self.connectionsMutex);
            self.connections.push_back(std::make_shared<Connection>(socket, weak, identifier, self.framing));
            self.connections.back()->read();
        }
        self.accept(onAcceptError, onAccept);
    });
}

void ReceiverTcp::setReadErrorFn(OnReadErrorFn onReadError)
{
    std::lock_guard lock(readErrorMutex);
    readErrorFn = std::move(onReadError);
}

void ReceiverTcp::onUnit(Connection& connection, size_t length)
{
    // Only `length` bytes are copied and consumed; what follows them in the buffer belongs to the
    // next unit.
    auto unit = std::make_shared<ByteBuffer>(length);
    asio::buffer_copy(asio::buffer(*unit), connection.buffer.data(), length);
    connection.buffer.consume(length);
    // The count belonged to the unit just removed; kept, it would misplace the framing's search in
    // the next one.
    connection.scanned = 0;
    // Without framing the 4 prefix bytes are cut off: a unit of 20 bytes gives a packet of 16.
    const ByteBufferRef packet =
        framing ? framing->decode(unit) : std::make_shared<ByteBuffer>(unit->begin() + 4, unit->end());
    const auto peer = peerOf(*connection.socket);
    dispatchMethods(packet->data(), packet->size(), peer.address(), peer.port());
}

void ReceiverTcp::onReadError(Connection& connection, const asio::error_code& error)
{
    // Held during the callback, which therefore must not call setReadErrorFn. The connection is
    // still listed and counted at that point.
    std::lock_guard lock(readErrorMutex);
    if (readErrorFn)
        readErrorFn(error, connection.identifier);
    else
        KS_LOG_E(error.message() << ", didn't receive message from " << addressText(*connection.socket));
    closeConnection(connection.identifier);
}

asio::error_code ReceiverTcp::closeConnection(uint64_t identifier)
{
    if (closing)
        return {};
    std::lock_guard lock(connectionsMutex);
    const auto found = std::find_if(connections.begin(), connections.end(),
                                    [identifier](const auto& c) { return c->identifier == identifier; });
    if (found == connections.end())
        return {};
    const asio::error_code error = (*found)->shutdown();
    // The completion that led here still holds the connection, so erasing it does not destroy it
    // under its caller.
    connections.erase(found);
    return error;
}

void ReceiverTcp::closeAcceptor()
{
    if (!acceptor || !acceptor->is_open())
        return;
    asio::error_code error;
    acceptor->close(error);
    if (error)
        throw Exception(error);
}

void ReceiverTcp::close()
{
    // Set before the shutdowns: reads that end because of them still reach the read error
    // function, but their closeConnection then returns without searching the list.
    closing = true;
    closeAcceptor();
    std::lock_guard lock(connectionsMutex);
    for (const auto& connection : connections)
        connection->shutdown();
    connections.clear();
}

size_t ReceiverTcp::getConnectionCount()
{
    std::lock_guard lock(connectionsMutex);
    return connections.size();
}

asio::ip::tcp::endpoint ReceiverTcp::getLocalEndpoint() const
{
    if (acceptor && acceptor->is_open()) {
        asio::error_code error;
        // When port 0 was asked for, the bound acceptor is what knows the port the system chose.
        const auto bound = acceptor->local_endpoint(error);
        if (!error)
            return bound;
    }
    return localEndpoint;
}

asio::ip::tcp::endpoint ReceiverTcp::peerOf(const asio::ip::tcp::socket& socket)
{
    asio::error_code error;
    const auto peer = socket.remote_endpoint(error);
    return error ? asio::ip::tcp::endpoint() : peer;
}

} // namespace ks::osc
