#pragma once
// A radio prop's firmware image as the quick (HSR) transfer sends it through the remote: binary
// packets of 128 or 512 bytes, each framed by 0x7F, its length and a two-byte running checksum,
// with the ranges the prop reported missing sent before the next packet in order. Beside it the
// prop's transfer status as its reply text gives it.
//
// Threads: filled on the main thread before the first command of an update is queued, then used
// by the remote's serial thread alone (the queue hands it over); no lock of its own.
#include "comm/RemoteType.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ks {

// Inclusive image ranges (start, end).
using HsrRange = std::pair<uint64_t, uint64_t>;

class HsrFwContainer {
public:
    // Keeps `data` as it is; position, packet size and holes stay.
    void set(std::string data);
    // Big packets only behind a remote that is not a classic one, for the CPUs that take them.
    void setPacketSizeByCpuId(uint32_t cpuId, RemoteType type);
    // The next packet: the first hole left, else the one at `position`, which then moves on.
    std::string getCommandSendPacket(const std::string& address);
    std::string getFirstPacketCommand(const std::string& address);
    // The prop holds the image up to `rangeEnd`; `rangeStart` is not needed.
    std::string getNextPacketCommand(uint64_t rangeStart, uint64_t rangeEnd, const std::string& address);
    std::string getFillHolesCommand(uint64_t rangeStart, uint64_t rangeEnd, std::vector<HsrRange> newHoles,
                                    const std::string& address);
    std::string getCommandSaveData(const std::string& address) const;
    // Percent of the image passed by the sequential position; 0 without an image.
    int getProgress() const;
    // "0x" and the image size in lower-case hexadecimal.
    std::string getSizeText() const;
    void reset();

    // 0x7F, the length high and low, the bytes, then the checksums S2 and S1.
    static std::string makePacket(const std::string& bytes);
    // Both sums wrap at 256: S1 adds every byte, S2 adds S1 after each.
    static std::pair<uint8_t, uint8_t> checksum(const std::string& bytes);

    const std::string& getData() const { return data; }
    size_t getPosition() const { return position; }
    size_t getPacketSize() const { return packetSize; }
    const std::vector<HsrRange>& getHoles() const { return holes; }

    static constexpr int bigPacketSize = 512;
    static constexpr int smallPacketSize = 128;
    // The most bytes one packet's length field can say.
    static constexpr uint64_t maxPayload = 0xFFFF;

private:
    std::string packetCommand(uint64_t offset, uint64_t length, const std::string& address) const;

    size_t packetSize = smallPacketSize;
    size_t position = 0;
    std::string data;
    std::vector<HsrRange> holes;
};

// The prop's transfer status: hexadecimal values separated by commas; the first packs the state
// (top four bits) and a code (low byte), then the range the prop holds and the holes in pairs.
struct HsrStatus {
    explicit HsrStatus(const std::string& text);

    // The first value did not read; nothing else was read.
    bool error = false;
    // A lone value below the state bits: the prop waits for the first packet.
    bool firstPacket = false;
    uint64_t state = 0;
    uint64_t code = 0;
    uint64_t rangeStart = 0;
    uint64_t rangeEnd = 0;
    std::vector<HsrRange> holes;
};

} // namespace ks
