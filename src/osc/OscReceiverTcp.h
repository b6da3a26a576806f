#pragma once
// OSC over TCP: listens on a port, accepts any number of peers, keeps one Connection per peer,
// cuts each peer's stream into packets (size prefix by default, or a framing object) and hands
// each packet with the peer's address and port to the dispatch of ReceiverBase. A library
// operation: the application itself receives over UDP only.
//
// Completions run on the threads that run the I/O context. A pending accept holds the acceptor
// and the new socket, a pending read its connection (socket and buffer); both reach the
// receiver through a guard that its destruction clears, so a completion after close or
// destruction touches nothing freed. Destroy a receiver on a thread that runs its I/O context,
// or while none does. A unit larger than `maxUnitSize` (a size prefix of 0 or less, or above the
// cap, or a SLIP unit growing past it) closes its connection with a log line, so that no peer
// can make a buffer grow without end.
#include "osc/OscFraming.h"
#include "osc/OscReceiverBase.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/streambuf.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ks::osc {

class ReceiverTcp : public ReceiverBase {
public:
    using TcpSocketRef = std::shared_ptr<asio::ip::tcp::socket>;
    using AcceptorRef = std::shared_ptr<asio::ip::tcp::acceptor>;
    // False drops the accepted peer (its identifier is used up all the same).
    using OnAcceptFn = std::function<bool(TcpSocketRef socket, uint64_t identifier)>;
    // True accepts again, false ends the accept loop.
    using OnAcceptErrorFn = std::function<bool(const asio::error_code&, const asio::ip::tcp::endpoint& peer)>;
    // The connection is removed afterwards.
    using OnReadErrorFn = std::function<void(const asio::error_code&, uint64_t identifier)>;

    // The largest unit on the stream: a packet with its size prefix, or a SLIP unit.
    static constexpr size_t maxUnitSize = 1 << 20;

    // One peer: its socket and the bytes received and not yet cut into a unit.
    class Connection : public std::enable_shared_from_this<Connection> {
    public:
        Connection(TcpSocketRef socket, std::weak_ptr<ReceiverTcp*> owner, uint64_t identifier,
                   std::shared_ptr<PacketFraming> framing);
        ~Connection();

        // One read-until of the next unit; nothing when the socket is closed.
        void read();
        // Both directions, once; the not-connected error counts as none.
        asio::error_code shutdown();

        TcpSocketRef socket;
        std::weak_ptr<ReceiverTcp*> owner;
        asio::streambuf buffer{maxUnitSize};
        std::atomic<bool> open{true};
        uint64_t identifier = 0;
        std::shared_ptr<PacketFraming> framing;
        // Bytes of the unit being received already searched for its end.
        size_t scanned = 0;
        // The end test met a size prefix outside 1 to maxUnitSize - 4.
        bool refused = false;
        int64_t refusedLength = 0;

        // The end test of read-until: the framing's, or the size prefix within the cap.
        PacketEnd findEnd(StreamIterator begin, StreamIterator end);

    private:
        void onRead(const asio::error_code& error, size_t length);
    };

    // The protocol's unspecified address with the port; a null framing means the size prefix.
    ReceiverTcp(uint16_t port, const asio::ip::tcp& protocol, asio::io_context& io,
                std::shared_ptr<PacketFraming> framing = nullptr);
    ReceiverTcp(const asio::ip::tcp::endpoint& localEndpoint, asio::io_context& io,
                std::shared_ptr<PacketFraming> framing = nullptr);
    ReceiverTcp(AcceptorRef acceptor, std::shared_ptr<PacketFraming> framing = nullptr);
    // The connected socket becomes connection 0 and is read at once; bind and accept do nothing.
    ReceiverTcp(TcpSocketRef socket, std::shared_ptr<PacketFraming> framing = nullptr);
    ~ReceiverTcp() override;

    // Opens the acceptor (address reuse on) and listens; nothing when already open or without
    // acceptor. Throws osc::Exception.
    void bind() override;
    // Keeps one accept pending until an accept error whose callback says stop.
    void accept(OnAcceptErrorFn onAcceptError = nullptr, OnAcceptFn onAccept = nullptr);
    void setReadErrorFn(OnReadErrorFn onReadError);
    // Stops accepting and shuts down and drops every connection; throws osc::Exception when the
    // acceptor cannot be closed.
    void close() override;

    size_t getConnectionCount();
    asio::ip::tcp::endpoint getLocalEndpoint() const;
    // The peer of a socket; the empty address and port 0 when it cannot tell.
    static asio::ip::tcp::endpoint peerOf(const asio::ip::tcp::socket& socket);

private:
    friend class Connection;
    void closeAcceptor();
    asio::error_code closeConnection(uint64_t identifier);
    void onUnit(Connection& connection, size_t length);
    void onReadError(Connection& connection, const asio::error_code& error);

    AcceptorRef acceptor;
    std::shared_ptr<PacketFraming> framing;
    asio::ip::tcp::endpoint localEndpoint;
    OnReadErrorFn readErrorFn;
    std::mutex connectionsMutex;
    std::mutex readErrorMutex;
    std::vector<std::shared_ptr<Connection>> connections;
    uint64_t nextIdentifier = 0;
    std::atomic<bool> closing{false};
    // What pending operations reach this receiver through; cleared first on destruction.
    std::shared_ptr<ReceiverTcp*> guard = std::make_shared<ReceiverTcp*>(this);
};

} // namespace ks::osc
