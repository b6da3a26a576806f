// Configuration records of older prop firmware, as the remote relays them in a "CFG" line.
#include "comm/remote/RemoteFactorySettings.h"
#include "utils/Base64.h"

#include <sstream>

namespace ks {
namespace {

constexpr uint16_t userStringType = 17;
constexpr size_t userStringRecords = 8;
constexpr uint16_t voltageType = 11;
constexpr size_t voltageRecords = 3;

// 16.16 fixed point, written as a stream writes a float ("3.3", "3.29999").
std::string voltageText(const std::vector<uint8_t>& data)
{
    // The first byte is the highest. The casts come before the shifts because a byte promoted to a
    // signed int could be shifted into the sign bit. All four bytes are read unchecked, which
    // holds for records cut by parseLegacyRecords.
    const uint32_t word = static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
                          static_cast<uint32_t>(data[2]) << 8 | data[3];
    // Bytes 00 03 4C CC make 216268, which divided by 65536 prints as 3.29999 at the stream's
    // default six digits.
    const float value = static_cast<float>(word) * (1.0f / 65536.0f);
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

std::vector<LegacyConfigRecord> RemoteFactorySettings::parseLegacyRecords(const std::string& text)
{
    const auto bytes = utils::decodeBase64ToUint8(text);
    std::vector<LegacyConfigRecord> records;
    // Two type bytes and four data bytes make a record. A shorter tail is dropped: 20 bytes give
    // three records.
    for (size_t at = 0; at + 6 <= bytes.size(); at += 6) {
        LegacyConfigRecord record;
        record.type = static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
        record.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 6));
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<std::pair<std::string, std::string>> RemoteFactorySettings::legacyParams(
    const std::vector<LegacyConfigRecord>& records)
{
    if (records.empty())
        return {};
    // Only the first record's type is checked; the other seven add their data whatever their type.
    if (records[0].type == userStringType && records.size() == userStringRecords) {
        std::string text;
        for (const auto& record : records)
            for (uint8_t byte : record.data) {
                // A zero as the very first byte still returns "ustr", with an empty text.
                if (byte == 0)
                    return {{"ustr", text}};
                text += static_cast<char>(byte);
            }
        // No end mark in the 32 bytes: not a text.
        return {};
    }
    // The first record only identifies the set; its own data is not used.
    if (records[0].type == voltageType && records.size() == voltageRecords)
        return {{"vmin", voltageText(records[1].data)}, {"vmax", voltageText(records[2].data)}};
    return {};
}

} // namespace ks
