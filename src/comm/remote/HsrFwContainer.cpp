/*
 * Builds the "ufwhsr" commands that carry a firmware image to a radio prop and reads the prop's
 * replies into HsrStatus. The image and the packet size are set first, then getFirstPacketCommand
 * starts at offset 0. After that, getNextPacketCommand and getFillHolesCommand take the range the
 * prop reported and put `position` behind it. All three end in getCommandSendPacket, which serves
 * waiting holes before the sequential data.
 */
#include "comm/remote/HsrFwContainer.h"

#include "fw/Log.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace ks {
namespace {

std::string hex(uint64_t value)
{
    // Sixteen digits and the terminator are the most a 64-bit value needs, so 24 characters are
    // enough.
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// The CPUs of the props that take big packets.
constexpr uint32_t bigPacketCpuIds[] = {0x010FC241, 0x030FC241, 0x070FC241, 0x080FC241};

} // namespace

void HsrFwContainer::set(std::string newData)
{
    data = std::move(newData);
    KS_LOG_I("Load data, size: " << data.size() << " packet size: " << packetSize);
}

void HsrFwContainer::setPacketSizeByCpuId(uint32_t cpuId, RemoteType type)
{
    if (type == RemoteType::Classic) {
        packetSize = smallPacketSize;
        KS_LOG_I("Remote support only small packet size: " << packetSize);
    } else if (std::find(std::begin(bigPacketCpuIds), std::end(bigPacketCpuIds), cpuId) != std::end(bigPacketCpuIds)) {
        packetSize = bigPacketSize;
        KS_LOG_I("Device is RQ2 or V5, use big packet size: " << packetSize);
    } else {
        packetSize = smallPacketSize;
        KS_LOG_I("Device support only small packet size: " << packetSize);
    }
}

std::string HsrFwContainer::packetCommand(uint64_t offset, uint64_t length, const std::string& address) const
{
    // For address A and offset 512 the text is "ufwhsr A,0x200,", and the binary frame follows
    // directly.
    std::string command = "ufwhsr " + address + ",0x" + hex(offset) + ",";
    // Nothing is read outside the image: an offset past it sends no bytes.
    if (offset >= data.size())
        return command;
    // The last packet is cut to what is left: with 1000 bytes of image, offset 896 and length 128
    // give 104 bytes. The subtraction cannot wrap, because the offset is below the size here.
    const uint64_t n = std::min<uint64_t>(length, data.size() - offset);
    if (n == 0)
        return command;
    return command + makePacket(data.substr(offset, n));
}

std::string HsrFwContainer::getCommandSendPacket(const std::string& address)
{
    if (!holes.empty()) {
        // Both ends belong to the hole, so 0x100 to 0x17f is 128 bytes. The packet size does not
        // limit a hole, only maxPayload does.
        const uint64_t start = holes.front().first;
        const uint64_t end = holes.front().second;
        holes.erase(holes.begin());
        // A reversed range is no range: nothing but the header goes out.
        uint64_t length = end >= start ? end - start + 1 : 0;
        // The header holds 16 bits of length: a longer hole goes out in parts, the rest first
        // in line.
        if (length > maxPayload) {
            // A hole from 0 to 99999 sends 65535 bytes now and leaves 65535 to 99999 for the next
            // call.
            holes.insert(holes.begin(), HsrRange{start + maxPayload, end});
            length = maxPayload;
        }
        KS_LOG_I("Fill hole at: 0x" << hex(start) << "length: " << length);
        return packetCommand(start, length, address);
    }
    // The command is built before the position moves. The move stops at the last byte, so in an
    // image of 1000 bytes position 896 is followed by 999.
    std::string command = packetCommand(position, packetSize, address);
    if (!data.empty())
        position = std::min(position + packetSize, data.size() - 1);
    return command;
}

std::string HsrFwContainer::getFirstPacketCommand(const std::string& address)
{
    // Only the position is rewound: a hole still waiting would go out before offset 0.
    position = 0;
    return getCommandSendPacket(address);
}

std::string HsrFwContainer::getNextPacketCommand(uint64_t /*rangeStart*/, uint64_t rangeEnd, const std::string& address)
{
    // The range end is inclusive: a prop holding up to 0x7f continues at 0x80.
    position = static_cast<size_t>(rangeEnd + 1);
    return getCommandSendPacket(address);
}

std::string HsrFwContainer::getFillHolesCommand(uint64_t /*rangeStart*/, uint64_t rangeEnd,
                                                std::vector<HsrRange> newHoles, const std::string& address)
{
    // The holes go out first, but the position is set now, so that sequential sending resumes here
    // once they are used up.
    position = static_cast<size_t>(rangeEnd + 1);
    // The new list replaces the old one, since the prop's latest report is the one that counts.
    holes = std::move(newHoles);
    return getCommandSendPacket(address);
}

std::string HsrFwContainer::getCommandSaveData(const std::string& address) const
{
    // No frame follows the last comma, and the offset is a plain 0 where a data packet at the
    // start would say 0x0.
    return "ufwhsr " + address + ",0,";
}

int HsrFwContainer::getProgress() const
{
    if (data.empty())
        return 0;
    // A prop may claim more than the image (a position from its status): that is all of it.
    const size_t passed = std::min(position, data.size());
    // The fraction is cut, not rounded: 999 of 1000 bytes gives 99.
    return static_cast<int>(static_cast<double>(passed) / static_cast<double>(data.size()) * 100.0);
}

std::string HsrFwContainer::getSizeText() const
{
    return "0x" + hex(data.size());
}

void HsrFwContainer::reset()
{
    data.clear();
    holes.clear();
    position = 0;
    packetSize = smallPacketSize;
}

std::pair<uint8_t, uint8_t> HsrFwContainer::checksum(const std::string& bytes)
{
    uint8_t s1 = 0;
    uint8_t s2 = 0;
    for (const char c : bytes) {
        // Bytes 1, 2, 3 take S1 through 1, 3, 6 and S2 through 1, 4, 10. S2 depends on the order
        // of the bytes, which S1 alone would not show.
        s1 = static_cast<uint8_t>(s1 + static_cast<uint8_t>(c));
        s2 = static_cast<uint8_t>(s2 + s1);
    }
    return {s1, s2};
}

std::string HsrFwContainer::makePacket(const std::string& bytes)
{
    // The length must fit 16 bits, or its upper part would be lost; getCommandSendPacket keeps to
    // that. Bytes 1, 2, 3 become 7F 00 03 01 02 03 0A 06, five bytes more than the data.
    const size_t n = bytes.size();
    const auto [s1, s2] = checksum(bytes);
    std::string packet;
    packet.reserve(n + 5);
    packet.push_back(static_cast<char>(0x7F));
    packet.push_back(static_cast<char>((n >> 8) & 0xFF));
    packet.push_back(static_cast<char>(n & 0xFF));
    packet += bytes;
    packet.push_back(static_cast<char>(s2));
    packet.push_back(static_cast<char>(s1));
    return packet;
}

HsrStatus::HsrStatus(const std::string& text)
{
    const auto pieces = utils::split(text, ",");
    if (pieces.empty())
        return;
    // The largest 64-bit value serves as the mark for a first piece that could not be read.
    constexpr uint64_t unread = std::numeric_limits<uint64_t>::max();
    const uint64_t value = utils::safeStoul(pieces[0], unread, nullptr, 16);
    if (value == unread) {
        error = true;
        return;
    }
    // "30000005,0,1ff,80,ff" gives state 3, code 5, the range 0 to 0x1ff and one hole from 0x80 to
    // 0xff.
    state = value >> 28;
    code = value & 0xFF;
    if (pieces.size() == 1)
        firstPacket = value <= 0x0FFFFFFF;
    // With only two values the range is incomplete and stays at zero.
    if (pieces.size() >= 3) {
        rangeStart = utils::safeStoul(pieces[1], 0, nullptr, 16);
        rangeEnd = utils::safeStoul(pieces[2], 0, nullptr, 16);
    }
    // Holes are read in pairs; a single value left over at the end is ignored.
    for (size_t i = 3; i + 1 < pieces.size(); i += 2)
        holes.emplace_back(utils::safeStoul(pieces[i], 0, nullptr, 16), utils::safeStoul(pieces[i + 1], 0, nullptr, 16));
}

} // namespace ks
