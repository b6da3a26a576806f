/*
 * Turns the prop's raw answers into small structs without touching the port or keeping any state
 * between calls. Replies gathered line by line go through addReplyLine until it returns true, and
 * the finished list can then be given to parseMemoryZpoi2; the other parsers take a single text or
 * line. Damaged input is expected: what cannot be read stays at its default, or the whole result
 * is empty.
 */
#include "comm/zpoi/ZpoiReplies.h"

#include "utils/SerialUtils.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ks {
namespace {

constexpr const char* memoryTag = "MEM[kB]: ";
// Counts the tag's trailing blank; it must change together with the tag, or values are cut at the
// wrong place.
constexpr size_t memoryTagLength = 9;

} // namespace

ZpoiIdentity parseZpoiIdentity(const std::string& text)
{
    ZpoiIdentity id;
    id.fileSystem = text.find("ZPOI5A") != std::string::npos;
    // The length test also protects the read of text[4]. A text that fails here still keeps the
    // fileSystem result found above.
    if (text.size() < 5 || text.compare(0, 4, "ZPOI") != 0)
        return id;
    id.generation = (text[4] >= '0' && text[4] <= '9') ? text[4] - '0' : -1;
    auto pieces = utils::split(text, "_ \r\n");
    // "ZPOI5A_160_v0.52_x" splits into four pieces: 160 becomes the LED count and "v0.52" loses
    // its first letter to give 0.52. With three pieces or fewer, both values keep their defaults.
    if (pieces.size() > 3) {
        id.ledCount = utils::safeStoi(pieces[1], -1);
        // "nan", "inf" or a huge number is no version: unknown, as an unreadable one.
        const float version = utils::safeStof(pieces[2].substr(1), 0.0f);
        id.firmwareVersion = std::isfinite(version) && version >= 0.0f && version < zpoiMaxFirmwareVersion ? version : 0.0f;
    }
    return id;
}

bool addReplyLine(std::vector<std::string>& lines, std::string line)
{
    static constexpr std::array<const char*, 10> closing{"OK", "E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9"};
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    lines.push_back(std::move(line));
    const std::string& added = lines.back();
    // The whole line must match, so a name such as "OK2" does not end the reply.
    return std::any_of(closing.begin(), closing.end(), [&](const char* c) { return added == c; });
}

ZpoiConfirm readConfirmLine(const std::string& line)
{
    // Tested before "E8", so a line holding both confirms.
    if (line.find("OK") != std::string::npos)
        return ZpoiConfirm::Ok;
    if (line.find("E8") != std::string::npos)
        return ZpoiConfirm::Refused;
    return ZpoiConfirm::NotYet;
}

std::optional<ZpoiMemory> parseMemoryZpoi2(const std::vector<std::string>& lines)
{
    for (const auto& line : lines) {
        if (line.find(memoryTag) == std::string::npos)
            continue;
        // "MEM[kB]: 4096,1024" gives total 4096 and free 1024.
        auto pieces = utils::split(line.size() > memoryTagLength ? line.substr(memoryTagLength) : std::string(), ",");
        if (pieces.size() != 2)
            return std::nullopt;
        return ZpoiMemory{utils::safeStoi(pieces[0], -1), utils::safeStoi(pieces[1], -1)};
    }
    return std::nullopt;
}

ZpoiLegacyBanks parseLegacyBanks(const std::string& text)
{
    ZpoiLegacyBanks banks;
    // What follows the last line end is a line still under way.
    const size_t end = text.find_last_of("\r\n");
    // For "1:Intro\r\n2:\r\n3:Fi" the cut leaves two lines: bank 1 is "Intro", bank 2 is told with
    // an empty name, and bank 3 stays untold.
    const std::string whole = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    for (const auto& line : utils::split(whole, "\r\n")) {
        if (line[0] < '1' || line[0] > '4')
            continue;
        const size_t index = static_cast<size_t>(line[0] - '1');
        banks.names[index] = line.size() > 2 ? line.substr(2) : std::string();
        banks.told[index] = true;
    }
    return banks;
}

std::optional<ZpoiLegacyMemory> parseLegacyMemory(const std::string& text)
{
    const size_t at = text.find(memoryTag);
    if (at == std::string::npos)
        return std::nullopt;
    // The reply may follow other bytes still in the buffer; it is read from its own start.
    auto pieces = utils::split(text.substr(at + memoryTagLength), ",\r\n");
    ZpoiLegacyMemory memory;
    memory.total = pieces.empty() ? -1 : utils::safeStoi(pieces[0], -1);
    // Pieces after the fourth bank, such as a closing "OK", are ignored, which also keeps the
    // index inside the four entries.
    for (size_t i = 1; i < pieces.size() && i <= 4; ++i)
        memory.banks[i - 1] = utils::safeStoi(pieces[i], -1);
    return memory;
}

std::optional<std::string> parseDeviceName(const std::string& text)
{
    auto lines = utils::split(text, "\r\n");
    if (lines.empty() || lines.back() == "ERR - Bad cmd")
        return std::nullopt;
    return lines.back();
}

} // namespace ks
