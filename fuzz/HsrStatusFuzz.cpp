// The radio prop's status text of the quick transfer, as its remote relays it, and the packets
// the image container sends from it: the status reads without fault, and every packet that
// follows holds image bytes only, with a length field that says its true length.
#include "FuzzSupport.h"

#include "comm/remote/HsrFwContainer.h"

#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes pick the image size, the rest is the status text.
    const size_t imageSize = (static_cast<size_t>(data[0]) << 4 | data[1] >> 4);
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const HsrStatus status(text);
    if (status.error)
        check(status.state == 0 && status.code == 0 && status.holes.empty(), "a failed read reads nothing else");
    check(status.state < (uint64_t{1} << 36) && status.code < 256, "state and code are their bits of the first value");

    std::string image(imageSize, '\0');
    for (size_t i = 0; i < imageSize; ++i)
        image[i] = static_cast<char>(i);
    HsrFwContainer hsr;
    hsr.set(image);
    hsr.setPacketSizeByCpuId(data[1] & 1 ? 0x030FC241 : 0, RemoteType::New);
    const std::string head = "ufwhsr 0x1,";
    std::string command = hsr.getFillHolesCommand(status.rangeStart, status.rangeEnd, status.holes, "0x1");
    // Every hole and a few packets in order; a hole may be split, so bound the walk.
    for (int step = 0; step < 64; ++step) {
        check(command.compare(0, head.size(), head) == 0, "a packet command starts with its address");
        const size_t comma = command.find(',', head.size());
        check(comma != std::string::npos, "the offset ends at a comma");
        const std::string packet = command.substr(comma + 1);
        if (!packet.empty()) {
            check(packet.size() >= 5 && static_cast<uint8_t>(packet[0]) == 0x7F, "a packet is framed");
            const size_t n = static_cast<uint8_t>(packet[1]) << 8 | static_cast<uint8_t>(packet[2]);
            check(n == packet.size() - 5 && n > 0, "the length field says the payload's length");
            check(n <= image.size(), "a payload holds image bytes only");
        }
        if (hsr.getHoles().empty() && step > 8)
            break;
        command = hsr.getCommandSendPacket("0x1");
    }
    check(hsr.getProgress() >= 0 && hsr.getProgress() <= 100, "progress is a percentage");
    return 0;
}
