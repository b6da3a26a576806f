#include "osc/OscReceiver.h"

#include "comm/ConfigMessageQueue.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "osc/OscException.h"
#include "osc/OscInbox.h"

#include "fw/Log.h"

#include <asio/error.hpp>
#include <asio/post.hpp>
#include <sstream>

namespace ks {

OscReceiver::OscReceiver(asio::io_context& io)
    : messageQueue(std::make_shared<ConfigMessageQueue>(maxStatusLines)), io(io)
{
    setAllowedSenders(SenderRanges::defaults());
    // Runs on the serial thread of the remote that answered, possibly after this receiver is
    // gone: it reaches only the queue, which the dialog may still hold.
    std::weak_ptr<ConfigMessageQueue> queue = messageQueue;
    onDirectCommandReply.add([queue](std::vector<std::string> lines) {
        auto target = queue.lock();
        if (!target)
            return;
        if (lines.empty())
            target->push("Not responding ", false, 2);
        for (const auto& line : lines)
            target->push(line, false, 0);
    });
}

OscReceiver::~OscReceiver()
{
    shutdown();
}

void OscReceiver::push(const std::string& text, int kind)
{
    messageQueue->push(text, false, kind);
}

std::vector<std::string> OscReceiver::setAllowedSenders(const std::vector<std::string>& entries)
{
    std::vector<std::string> refused;
    allowedSenders = entries;
    senderRanges = std::make_shared<const SenderRanges>(SenderRanges::parse(entries, &refused));
    for (const auto& entry : refused)
        KS_LOG_W("oscAllowedSenders: \"" << entry << "\" is neither an address nor a range; ignored");
    if (receiver) {
        std::shared_ptr<const SenderRanges> ranges = senderRanges;
        receiver->setSenderFilter([ranges](const asio::ip::address& sender) { return ranges->contains(sender); });
    }
    return refused;
}

void OscReceiver::setOscOn()
{
    // The old socket closes first: its pending receive ends with the cancellation, which is ignored.
    shutdown();
    receiveIo = std::make_shared<asio::io_context>();
    receiver = std::shared_ptr<osc::ReceiverUdp>(
        new osc::ReceiverUdp(static_cast<uint16_t>(port), asio::ip::udp::v4(), *receiveIo),
        [context = receiveIo](osc::ReceiverUdp* gone) { delete gone; });
    receiver->setMessageQueue(messageQueue);
    std::shared_ptr<const SenderRanges> ranges = senderRanges;
    receiver->setSenderFilter([ranges](const asio::ip::address& sender) { return ranges->contains(sender); });
    inbox = std::make_shared<OscInbox>();
    // From the receiving thread: the main thread takes the inbox in its next poll of `io`.
    std::weak_ptr<OscReceiver> weak = weak_from_this();
    auto askMain = [weak, session = inbox, main = &io] {
        asio::post(*main, [weak, session] {
            auto self = weak.lock();
            if (self && self->inbox == session)
                self->handleReceived(false);
        });
    };
    receiver->setDecodedHandler([session = inbox, askMain](std::vector<osc::Message> messages) {
        if (session->put(std::move(messages)))
            askMain();
    });
    createInlineListener();
    createListener();
    try {
        receiver->bind();
    } catch (const osc::Exception& e) {
        KS_LOG_E("Error binding: " << e.what() << " val: " << e.value());
        // The console and the status line say why, not only the log.
        const std::string portText = std::to_string(port);
        const bool taken = e.code() == asio::error::address_in_use;
        push(taken ? "Port " + portText + " is in use: OSC could not start"
                   : "OSC could not start on port " + portText + ": " + e.what(),
             2);
        withdrawFailure();
        shownFailure = taken ? "OSC port " + portText + " is in use" : "OSC could not start";
        pushStatusMessage(shownFailure, false);
        setOscOff();
        return;
    }
    // Listening now: an earlier failure is no longer true, however slowly the status line runs.
    withdrawFailure();
    // Room for a desk's burst while the receiving thread waits for a processor: the system
    // grants what its limit allows, and the default where it refuses.
    asio::error_code ignored;
    receiver->getSocket()->set_option(asio::socket_base::receive_buffer_size(receiveBufferBytes), ignored);
    push("OSC on, port: " + std::to_string(port));
    receiver->listen([session = inbox, askMain](const asio::error_code& error, const asio::ip::udp::endpoint& sender) {
        if (!error)
            return true;
        // A close or a replacement cancels the receive.
        if (error == asio::error::operation_aborted)
            return false;
        std::ostringstream endpoint;
        endpoint << sender;
        KS_LOG_E("Error Listening: " << error.message() << " val: " << error.value() << " endpoint: " << endpoint.str());
        // A receiver that hears nothing more is switched off where everyone can see it.
        if (session->fail(""))
            askMain();
        return false;
    });
    receiveThread = std::thread([context = receiveIo.get(), session = inbox, askMain] {
        try {
            context->run();
        } catch (const std::exception& e) {
            KS_LOG_E("OSC receiving thread failed: " << e.what());
            if (session->fail(e.what()))
                askMain();
        } catch (...) {
            KS_LOG_E("OSC receiving thread failed");
            if (session->fail("unknown error"))
                askMain();
        }
    });
    oscStatus = true;
}

void OscReceiver::withdrawFailure()
{
    if (shownFailure.empty())
        return;
    withdrawStatusMessage(shownFailure);
    shownFailure.clear();
}

void OscReceiver::handleReceived(bool all)
{
    const auto session = inbox;
    const auto source = receiver;
    if (!session || !source)
        return;
    if (!all) {
        if (auto failure = session->takeFailure()) {
            if (!failure->empty())
                push("OSC receiving failed: " + *failure, 2);
            setOscOff();
            return;
        }
    }
    // Where update() runs, what follows a stop waits for it.
    while (all || frames == 0 || !stopHolds) {
        std::vector<osc::Message> messages = session->take();
        if (const size_t dropped = session->takeDropped()) {
            KS_LOG_W(dropped << " OSC messages dropped: " << OscInbox::maxWaiting << " were waiting");
            push(std::to_string(dropped) + " OSC messages dropped: too many were waiting", 2);
        }
        if (messages.empty())
            return;
        const bool endsWithStop = OscInbox::isStop(messages.back());
        source->dispatchMessages(messages);
        stopHolds = stopHolds || endsWithStop;
    }
}

void OscReceiver::update()
{
    ++frames;
    stopHolds = false;
    handleReceived(false);
}

void OscReceiver::setOscOff()
{
    shutdown();
    oscStatus = false;
    push("OSC off");
}

void OscReceiver::toggleOsc()
{
    if (receiver) {
        setOscOff();
        pushStatusMessage("OSC Off", false);
        return;
    }
    setOscOn();
    if (receiver)
        pushStatusMessage("OSC On", false);
}

void OscReceiver::setPort()
{
    KS_LOG_I("Local port: " << port);
    if (!receiver)
        return;
    setOscOff();
    setOscOn();
}

void OscReceiver::shutdown()
{
    if (!receiver)
        return;
    receiveIo->stop();
    if (receiveThread.joinable())
        receiveThread.join();
    // What arrived before the switch is still handled.
    handleReceived(true);
    try {
        receiver->close();
    } catch (const std::exception& e) {
        KS_LOG_E("Error closing OSC receiver: " << e.what());
    } catch (...) {
        KS_LOG_E("Error closing OSC receiver");
    }
    // The cancelled completions run here, on this thread, and let go of the receiver.
    receiveIo->restart();
    receiveIo->poll();
    receiver.reset();
    inbox.reset();
    receiveIo.reset();
}

bool OscReceiver::isArgType(const osc::Message::Argument& argument, const std::vector<osc::ArgType>& types)
{
    KS_LOG_I("is arg type");
    for (auto type : types)
        if (argument.getType() == type)
            return true;
    std::string names;
    for (size_t i = 0; i < types.size(); ++i)
        names += (i ? ", " : "") + std::string(osc::argTypeName(types[i]));
    push(std::string("Error argument type: Using ") + osc::argTypeName(argument.getType()) + " instead of " + names,
         2);
    return false;
}

bool OscReceiver::isArgType(const osc::Message::Argument& argument, osc::ArgType type)
{
    return isArgType(argument, std::vector<osc::ArgType>{type});
}

} // namespace ks
