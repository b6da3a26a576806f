#pragma once
// How OSC packets are cut out of a byte stream (TCP): SLIP (RFC 1055), an END byte before and
// after each packet, or, without a framing object, the OSC 1.0 size prefix (a 4-byte big-endian
// length, then the packet). A framing object is stateless and may be shared by any number of
// senders and receivers on any thread.
#include "osc/OscMessage.h"

#include <asio/buffers_iterator.hpp>
#include <asio/streambuf.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace ks::osc {

using StreamIterator = asio::buffers_iterator<asio::streambuf::const_buffers_type>;
// Just past the first complete unit and true; or where the next search starts and false.
using PacketEnd = std::pair<StreamIterator, bool>;

class PacketFraming {
public:
    virtual ~PacketFraming() = default;
    // The bytes to put on the stream for one packet buffer (its 4-byte length prefix included).
    virtual ByteBufferRef encode(ByteBufferRef packetBuffer) = 0;
    // The packet of one unit as it was cut from the stream.
    virtual ByteBufferRef decode(ByteBufferRef unit) = 0;
    // The stream-cutting test over the unconsumed bytes.
    virtual PacketEnd findPacketEnd(StreamIterator begin, StreamIterator end) = 0;
    // The same answer, for a caller that asks again as bytes arrive: `scanned` counts the bytes
    // from `begin` on already known to hold no end (0 for a new unit), and is updated, so that
    // a unit arriving byte by byte is scanned once. The default asks findPacketEnd.
    virtual PacketEnd findPacketEnd(StreamIterator begin, StreamIterator end, size_t& scanned);
};

class SLIPPacketFraming : public PacketFraming {
public:
    static constexpr uint8_t END = 0xC0;
    static constexpr uint8_t ESC = 0xDB;
    static constexpr uint8_t ESC_END = 0xDC;
    static constexpr uint8_t ESC_ESC = 0xDD;

    // END, the packet after its length prefix with C0 and DB escaped, END.
    ByteBufferRef encode(ByteBufferRef packetBuffer) override;
    // END bytes are skipped wherever they stand; an ESC before anything but ESC_END or ESC_ESC
    // is dropped with that byte.
    ByteBufferRef decode(ByteBufferRef unit) override;
    // The first END after the first unconsumed byte ends the unit.
    PacketEnd findPacketEnd(StreamIterator begin, StreamIterator end) override;
    PacketEnd findPacketEnd(StreamIterator begin, StreamIterator end, size_t& scanned) override;

    // Over a raw range into `out` (at least 2 * size + 2 bytes for encoding, size for decoding);
    // the number of bytes written.
    static size_t encodeBytes(const uint8_t* data, size_t size, uint8_t* out);
    static size_t decodeBytes(const uint8_t* data, size_t size, uint8_t* out);
};

// The size-prefix test: found when the first 4 bytes read as a length L above 0 and L + 4 bytes
// are there; a length of 0 or below never completes.
PacketEnd findSizePrefixedPacketEnd(StreamIterator begin, StreamIterator end);

} // namespace ks::osc
