#include "osc/OscReceiver.h"

#include "comm/ConfigMessageQueue.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "osc/OscException.h"

#include "fw/Log.h"

#include <asio/error.hpp>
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
    receiver = std::make_shared<osc::ReceiverUdp>(static_cast<uint16_t>(port), asio::ip::udp::v4(), io);
    receiver->setMessageQueue(messageQueue);
    std::shared_ptr<const SenderRanges> ranges = senderRanges;
    receiver->setSenderFilter([ranges](const asio::ip::address& sender) { return ranges->contains(sender); });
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
        pushStatusMessage(taken ? "OSC port " + portText + " is in use" : "OSC could not start", false);
        setOscOff();
        return;
    }
    push("OSC on, port: " + std::to_string(port));
    std::weak_ptr<OscReceiver> weak = weak_from_this();
    std::weak_ptr<osc::ReceiverUdp> source = receiver;
    receiver->listen([weak, source](const asio::error_code& error, const asio::ip::udp::endpoint& sender) {
        if (!error)
            return true;
        if (auto self = weak.lock())
            self->onListenError(error, sender, source);
        return false;
    });
    oscStatus = true;
}

void OscReceiver::onListenError(const asio::error_code& error, const asio::ip::udp::endpoint& sender,
                                const std::weak_ptr<osc::ReceiverUdp>& source)
{
    std::ostringstream endpoint;
    endpoint << sender;
    KS_LOG_E("Error Listening: " << error.message() << " val: " << error.value() << " endpoint: " << endpoint.str());
    // A close or a replacement cancels the receive; any other error leaves a receiver that hears
    // nothing more, so OSC is switched off where everyone can see it.
    if (error == asio::error::operation_aborted || receiver == nullptr || receiver != source.lock())
        return;
    setOscOff();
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
    try {
        receiver->close();
    } catch (const std::exception& e) {
        KS_LOG_E("Error closing OSC receiver: " << e.what());
    } catch (...) {
        KS_LOG_E("Error closing OSC receiver");
    }
    receiver.reset();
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
