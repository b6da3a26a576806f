/*
 * Finds where packets end in a byte stream and converts them to and from their framed form. SLIP
 * framing marks the bounds with END bytes and escapes those inside the data, while the
 * size-prefixed form relies on the length in front. Both searches return the position behind the
 * packet and true, or begin and false while no end is found.
 */
#include "osc/OscFraming.h"

#include "osc/OscBytes.h"

#include <algorithm>
#include <iterator>

namespace ks::osc {

PacketEnd PacketFraming::findPacketEnd(StreamIterator begin, StreamIterator end, size_t&)
{
    return findPacketEnd(begin, end);
}

// The caller provides the room, up to 2 * size + 2 bytes. The data 1, END, 2 becomes END, 1, ESC,
// ESC_END, 2, END.
size_t SLIPPacketFraming::encodeBytes(const uint8_t* data, size_t size, uint8_t* out)
{
    size_t written = 0;
    out[written++] = END;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (byte == END) {
            out[written++] = ESC;
            out[written++] = ESC_END;
        } else if (byte == ESC) {
            out[written++] = ESC;
            out[written++] = ESC_ESC;
        } else {
            out[written++] = byte;
        }
    }
    out[written++] = END;
    return written;
}

size_t SLIPPacketFraming::decodeBytes(const uint8_t* data, size_t size, uint8_t* out)
{
    size_t written = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (byte == END)
            continue;
        if (byte != ESC) {
            out[written++] = byte;
            continue;
        }
        // An ESC as the last byte has no partner to read, so decoding stops there.
        if (++i == size)
            break;
        if (data[i] == ESC_END)
            out[written++] = END;
        else if (data[i] == ESC_ESC)
            out[written++] = ESC;
    }
    return written;
}

ByteBufferRef SLIPPacketFraming::encode(ByteBufferRef packetBuffer)
{
    // The 4-byte length prefix is left out, since the END bytes already mark the bounds.
    const size_t size = packetBuffer->size() > 4 ? packetBuffer->size() - 4 : 0;
    auto out = std::make_shared<ByteBuffer>(2 * size + 2);
    out->resize(encodeBytes(packetBuffer->data() + (packetBuffer->size() - size), size, out->data()));
    return out;
}

ByteBufferRef SLIPPacketFraming::decode(ByteBufferRef unit)
{
    // Decoding never lengthens the data, so the unit's own size is room enough.
    auto out = std::make_shared<ByteBuffer>(unit->size());
    out->resize(decodeBytes(unit->data(), unit->size(), out->data()));
    return out;
}

PacketEnd SLIPPacketFraming::findPacketEnd(StreamIterator begin, StreamIterator end)
{
    size_t scanned = 0;
    return findPacketEnd(begin, end, scanned);
}

PacketEnd SLIPPacketFraming::findPacketEnd(StreamIterator begin, StreamIterator end, size_t& scanned)
{
    const auto available = static_cast<size_t>(end - begin);
    // The first byte never ends the unit: it is the END that opens it.
    const size_t from = std::min(std::max<size_t>(scanned, 1), available);
    // The stream's bytes read as char.
    const auto found = std::find_if(begin + static_cast<std::ptrdiff_t>(from), end,
                                    [](char byte) { return static_cast<uint8_t>(byte) == END; });
    if (found != end)
        return {found + 1, true};
    // Remembers what was searched: after 10 bytes without an END, a call with 14 looks at the last
    // 4 only. The count is relative to begin, so it holds for this unit alone.
    scanned = available;
    return {begin, false};
}

PacketEnd findSizePrefixedPacketEnd(StreamIterator begin, StreamIterator end)
{
    const auto available = end - begin;
    if (available < 4)
        return {begin, false};
    uint8_t prefix[4];
    std::copy(begin, begin + 4, prefix);
    const auto length = static_cast<int32_t>(readBigEndian32(prefix));
    // A length of 8 needs 12 bytes at hand, prefix included.
    if (length > 0 && available >= static_cast<std::ptrdiff_t>(length) + 4)
        return {begin + 4 + length, true};
    return {begin, false};
}

} // namespace ks::osc
