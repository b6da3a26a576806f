#pragma once
// Firmware files for the update tests: Intel HEX data records of 16 bytes at rising addresses,
// each line told apart by its address and sound to a reader that checks records, about 45 bytes
// a line as real firmware files hold them. An image ends with the end record.
#include <cstdio>
#include <string>
#include <vector>

namespace ks::test {

// One record of `type` at `address` holding `data` (hexadecimal digits), with its checksum.
inline std::string hexRecord(unsigned address, unsigned type, const std::string& data)
{
    char head[32];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", unsigned(data.size() / 2) & 0xFFu, address & 0xFFFFu,
                  type & 0xFFu);
    unsigned sum = unsigned(data.size() / 2) + ((address >> 8) & 0xFFu) + (address & 0xFFu) + type;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        sum += unsigned(std::stoul(data.substr(i, 2), nullptr, 16));
    char tail[4];
    std::snprintf(tail, sizeof tail, "%02X", (0x100u - (sum & 0xFFu)) & 0xFFu);
    return head + data + tail;
}

// `text`'s bytes as hexadecimal digits, for data that carries a device's identity text.
inline std::string hexOf(const std::string& text)
{
    std::string out;
    char digits[4];
    for (const unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        out += digits;
    }
    return out;
}

inline std::vector<std::string> firmwareLines(size_t count, const char* data = "214601360121470136007EFE09D21901")
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i)
        lines.push_back(hexRecord(unsigned(i * 16), 0, data));
    return lines;
}

inline constexpr const char* hexEndRecord = ":00000001FF";

} // namespace ks::test
