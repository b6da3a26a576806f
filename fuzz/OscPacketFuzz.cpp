// Feeds arbitrary bytes to the OSC decoder as a received datagram: it must never crash or read
// past the packet, every message it yields must encode and decode back to itself, and its log
// line, the address matching and the inbox (with its live command table) must take whatever the
// message holds.
#include "FuzzSupport.h"

#include "osc/OscInbox.h"
#include "osc/OscMessage.h"
#include "osc/OscReceiverBase.h"

#include <cstdint>
#include <cstring>
#include <vector>

using ks::fuzz::check;
using ks::osc::ByteBufferRef;
using ks::osc::Message;
using ks::osc::ReceiverBase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that the sanitizer sees any read past the datagram.
    std::vector<uint8_t> packet(data, data + size);
    std::vector<Message> messages;
    const bool whole = ReceiverBase::decodeData(packet.data(), packet.size(), messages);
    check(!whole || size > 0, "an empty datagram does not decode");
    for (const Message& message : messages) {
        const ByteBufferRef encoded = message.getPacketBuffer();
        check(encoded->size() >= 12 && encoded->size() % 4 == 0, "an encoding is whole 4-byte words");
        std::vector<Message> again;
        check(ReceiverBase::decodeMessage(encoded->data() + 4, encoded->size() - 4, again) && again.size() == 1,
              "an encoded message decodes");
        check(again[0] == message, "a message decodes back to itself");
        ReceiverBase::describeMessage(message);
        ReceiverBase::matchesPattern(message.getAddress(), "/kestrelon/dyn*");
        ReceiverBase::matchesPattern("/kestrelon/start", message.getAddress());
    }
    // Put twice over: a take ends at its first stop, and nothing comes out that was not put.
    ks::OscInbox inbox;
    inbox.put(messages);
    inbox.put(messages);
    size_t taken = 0;
    while (!inbox.empty()) {
        const std::vector<Message> batch = inbox.take();
        check(!batch.empty(), "a take from an inbox holding messages hands some on");
        for (size_t i = 0; i + 1 < batch.size(); ++i)
            check(!ks::OscInbox::isStop(batch[i]), "a take ends at its first stop");
        taken += batch.size();
    }
    check(taken <= 2 * messages.size(), "the inbox hands on no more than it was given");
    return 0;
}
