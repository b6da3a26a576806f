// Feeds arbitrary bytes as an OSC byte stream from a TCP peer: cut into units by the SLIP and the
// size-prefix end tests (the bytes arriving in chunks the input's first byte sizes), each unit
// decoded and its packet handed to the decoder. Nothing may crash or read past the stream; a unit
// never reaches past the bytes received; the end test that remembers what it searched gives the
// plain test's answers; and any packet survives SLIP encoding and decoding unchanged.
#include "FuzzSupport.h"

#include "osc/OscFraming.h"
#include "osc/OscReceiverBase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace ks::osc;
using ks::fuzz::check;

namespace {

void decodePacket(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> packet(data, data + size);
    std::vector<Message> messages;
    ReceiverBase::decodeData(packet.data(), packet.size(), messages);
}

// Cuts the stream as a connection does; `slip` picks the framing.
void cut(const uint8_t* data, size_t size, size_t chunk, bool slip)
{
    SLIPPacketFraming framing;
    asio::streambuf buffer;
    size_t scanned = 0;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(chunk, size - at);
        asio::buffer_copy(buffer.prepare(n), asio::buffer(data + at, n));
        buffer.commit(n);
        at += n;
        while (true) {
            const auto bytes = buffer.data();
            const auto begin = StreamIterator::begin(bytes);
            const auto end = StreamIterator::end(bytes);
            PacketEnd found = findSizePrefixedPacketEnd(begin, end);
            if (slip) {
                found = framing.findPacketEnd(begin, end, scanned);
                check(found == framing.findPacketEnd(begin, end), "remembering gives the plain answer");
            }
            if (!found.second)
                break;
            const auto length = static_cast<size_t>(found.first - begin);
            check(length > 0 && length <= buffer.size(), "a unit lies within the bytes received");
            auto unit = std::make_shared<ByteBuffer>(length);
            asio::buffer_copy(asio::buffer(*unit), buffer.data(), length);
            buffer.consume(length);
            scanned = 0;
            if (slip) {
                const ByteBufferRef packet = framing.decode(unit);
                decodePacket(packet->data(), packet->size());
            } else {
                decodePacket(unit->data() + 4, unit->size() - 4);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 16;
    cut(data + 1, size - 1, chunk, true);
    cut(data + 1, size - 1, chunk, false);

    SLIPPacketFraming framing;
    auto packet = std::make_shared<ByteBuffer>(4, 0);
    packet->insert(packet->end(), data + 1, data + size);
    const ByteBufferRef unit = framing.encode(packet);
    const ByteBufferRef back = framing.decode(unit);
    check(std::equal(back->begin(), back->end(), packet->begin() + 4, packet->end()) &&
              back->size() == packet->size() - 4,
          "SLIP gives back the packet it framed");
    return 0;
}
