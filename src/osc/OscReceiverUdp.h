#pragma once
// OSC packets as UDP datagrams on a local port, handed to the dispatch of ReceiverBase. Every
// completion runs on the thread that runs the I/O context (the application's receiver runs its
// own on a thread of its own and only decodes there). Exactly one receive is pending while listening; it holds the
// receiver (so the receiver must be held by a shared pointer), so a completion after close or
// after the owner let go touches nothing freed, and a datagram completed after close is dropped.
// A timer on the same context writes the count of held decode errors when their second is over.
#include "osc/OscReceiverBase.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/ip/udp.hpp>
#include <asio/streambuf.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace ks::osc {

using UdpSocketRef = std::shared_ptr<asio::ip::udp::socket>;

class ReceiverUdp : public ReceiverBase {
public:
    // True keeps receiving after the error, false ends the loop.
    using OnSocketErrorFn = std::function<bool(const asio::error_code&, const asio::ip::udp::endpoint&)>;

    // The protocol's unspecified address (every local interface) with the port.
    ReceiverUdp(uint16_t port, const asio::ip::udp& protocol, asio::io_context& io);
    ReceiverUdp(const asio::ip::udp::endpoint& localEndpoint, asio::io_context& io);
    // This very socket, shared; throws asio's system error when its local endpoint cannot be read.
    explicit ReceiverUdp(UdpSocketRef socket);
    // Drops this reference to the socket without closing it.
    ~ReceiverUdp() override = default;

    // Opens the socket for the endpoint's protocol and binds it; throws osc::Exception.
    void bind() override;
    // Starts the receive loop; nothing when the socket is not open. Returns at once.
    void listen(OnSocketErrorFn onError = nullptr);
    // A pending receive then ends with the cancellation error, as does the held-errors timer;
    // throws osc::Exception.
    void close() override;
    // Bytes prepared for each receive (4096 at first); a longer datagram is cut to it.
    void setReceiveSize(uint32_t size) { receiveSize = size; }

    const UdpSocketRef& getSocket() const { return socket; }
    // The endpoint given, or after bind the one the socket is bound to (its port when 0 was asked).
    asio::ip::udp::endpoint getLocalEndpoint() const;

    static constexpr uint32_t defaultReceiveSize = 4096;

private:
    // Arms the timer for the held decode errors, unless it is armed or nothing is held.
    void armHeldErrorsTimer();

    UdpSocketRef socket;
    asio::steady_timer heldErrorsTimer;
    std::atomic<bool> heldErrorsTimerArmed{false};
    asio::ip::udp::endpoint localEndpoint;
    asio::streambuf buffer;
    std::atomic<uint32_t> receiveSize{defaultReceiveSize};
};

} // namespace ks::osc
