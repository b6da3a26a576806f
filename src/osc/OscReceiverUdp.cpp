/*
 * Receives datagrams in a loop and passes those from accepted senders to the dispatch of the base
 * class. After bind, listen queues one receive, whose completion copies the datagram out of the
 * shared buffer, dispatches it and calls listen again. Closing the socket ends the loop, because
 * listen returns when the socket is not open. A timer, armed after a dispatch, writes the decode
 * errors still being held.
 */
#include "osc/OscReceiverUdp.h"

#include "osc/OscException.h"

#include "fw/Log.h"

#include <vector>

namespace ks::osc {

ReceiverUdp::ReceiverUdp(uint16_t port, const asio::ip::udp& protocol, asio::io_context& io)
    : socket(std::make_shared<asio::ip::udp::socket>(io)), heldErrorsTimer(io), localEndpoint(protocol, port)
{
}

ReceiverUdp::ReceiverUdp(const asio::ip::udp::endpoint& localEndpoint, asio::io_context& io)
    : socket(std::make_shared<asio::ip::udp::socket>(io)), heldErrorsTimer(io), localEndpoint(localEndpoint)
{
}

// The later initializers read the member `socket`, which is declared first and so already holds
// the moved pointer.
ReceiverUdp::ReceiverUdp(UdpSocketRef socket_)
    : socket(std::move(socket_)), heldErrorsTimer(socket->get_executor()), localEndpoint(socket->local_endpoint())
{
}

void ReceiverUdp::bind()
{
    asio::error_code error;
    socket->open(localEndpoint.protocol(), error);
    if (error)
        throw Exception(error);
    socket->bind(localEndpoint, error);
    if (error)
        throw Exception(error);
}

void ReceiverUdp::close()
{
    // The cancelled wait completes with an error, so it does not write the held count.
    heldErrorsTimer.cancel();
    asio::error_code error;
    socket->close(error);
    if (error)
        throw Exception(error);
}

asio::ip::udp::endpoint ReceiverUdp::getLocalEndpoint() const
{
    asio::error_code error;
    if (socket->is_open()) {
        const auto bound = socket->local_endpoint(error);
        if (!error)
            return bound;
    }
    return localEndpoint;
}

void ReceiverUdp::listen(OnSocketErrorFn onError)
{
    if (!socket->is_open())
        return;
    // Throws std::bad_weak_ptr when no shared pointer owns the receiver.
    auto self = std::static_pointer_cast<ReceiverUdp>(shared_from_this());
    auto sender = std::make_shared<asio::ip::udp::endpoint>();
    const uint32_t size = receiveSize;
    socket->async_receive_from(
        buffer.prepare(size), *sender,
        [self, sender, size, onError = std::move(onError)](const asio::error_code& error, size_t received) {
            if (error) {
                if (onError) {
                    if (onError(error, *sender))
                        self->listen(onError);
                    return;
                }
                KS_LOG_E("Udp Message: " << error.message() << " - Code: " << error.value()
                                         << ", Endpoint: " << sender->address().to_string());
                KS_LOG_W("Exiting Listen loop.");
                return;
            }
            // Capped by the size prepared for this receive, since setReceiveSize may have changed
            // the member meanwhile; committing more than was prepared would be invalid.
            received = std::min<size_t>(received, size);
            self->buffer.commit(received);
            // One NUL past the end, so that no scan for a NUL can run off the packet.
            std::vector<uint8_t> packet(received + 1, 0);
            asio::buffer_copy(asio::buffer(packet.data(), received), self->buffer.data());
            self->buffer.consume(received);
            // Closed meanwhile: the owner has switched receiving off.
            if (!self->socket->is_open())
                return;
            if (self->acceptSender(sender->address())) {
                self->dispatchMethods(packet.data(), received, sender->address(), sender->port());
                self->armHeldErrorsTimer();
            }
            self->listen(onError);
        });
}

void ReceiverUdp::armHeldErrorsTimer()
{
    // Setting a new expiry would cancel the wait already pending. With a period of 1 second, an
    // error logged at 10.0 and another held at 10.3 give one wait, due at 11.0.
    if (heldErrorsTimerArmed)
        return;
    const auto due = heldDecodeErrorsDue();
    if (!due)
        return;
    heldErrorsTimerArmed = true;
    heldErrorsTimer.expires_at(*due);
    auto self = std::static_pointer_cast<ReceiverUdp>(shared_from_this());
    heldErrorsTimer.async_wait([self](const asio::error_code& error) {
        // Cleared on cancellation too, so that the timer can be armed again after a close and a
        // new bind.
        self->heldErrorsTimerArmed = false;
        if (!error)
            self->writeHeldDecodeErrors();
    });
}

} // namespace ks::osc
