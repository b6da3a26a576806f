#pragma once
// An OSC bundle being built: one packet buffer holding the 4-byte length prefix, "#bundle", the
// time tag and the appended elements, each element the packet buffer of a message or a bundle
// with its own length prefix. The prefix is written whenever the buffer is handed out.
#include "osc/OscMessage.h"

#include <cstdint>

namespace ks::osc {

class Bundle {
public:
    // The 20-byte header with time tag 1 (immediately).
    Bundle();

    void setTimeTag(uint64_t tag);
    // The element's packet buffer, length prefix included, behind what is there.
    void append(const Message& message);
    void append(const Bundle& bundle);

    // Writes the length prefix and returns the shared buffer.
    ByteBufferRef getPacketBuffer() const;
    size_t getPacketSize() const { return buffer->size(); }

private:
    void appendBytes(const ByteBuffer& element);

    ByteBufferRef buffer;
};

} // namespace ks::osc
