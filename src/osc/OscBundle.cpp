/*
 * Builds a bundle in one shared byte buffer that grows in place, so a buffer handed out earlier
 * changes with later appends.
 */
#include "osc/OscBundle.h"

#include "osc/OscBytes.h"
#include "osc/OscTimeTag.h"

#include <cstring>

namespace ks::osc {

Bundle::Bundle() : buffer(std::make_shared<ByteBuffer>(20, 0))
{
    // Eight bytes include the terminating zero, filling offsets 4 to 11 up to the time tag.
    std::memcpy(buffer->data() + 4, "#bundle", 8);
    writeBigEndian64(buffer->data() + 12, timeTagImmediate);
}

void Bundle::setTimeTag(uint64_t tag)
{
    writeBigEndian64(buffer->data() + 12, tag);
}

void Bundle::appendBytes(const ByteBuffer& element)
{
    buffer->insert(buffer->end(), element.begin(), element.end());
}

void Bundle::append(const Message& message)
{
    appendBytes(*message.getPacketBuffer());
}

void Bundle::append(const Bundle& bundle)
{
    // A copy first: a bundle appended to itself would read what it is growing.
    const ByteBuffer element = *bundle.getPacketBuffer();
    appendBytes(element);
}

ByteBufferRef Bundle::getPacketBuffer() const
{
    // The prefix does not count itself: an empty bundle of 20 bytes announces 16.
    writeBigEndian32(buffer->data(), static_cast<uint32_t>(buffer->size() - 4));
    return buffer;
}

} // namespace ks::osc
