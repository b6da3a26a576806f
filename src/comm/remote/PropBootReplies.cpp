/*
 * Converts between the text of boot loader replies and the numbers and messages an update works
 * with, keeping no state between calls.
 */
#include "comm/remote/PropBootReplies.h"

#include "utils/SerialUtils.h"

#include <array>
#include <cstdio>
#include <utility>

namespace ks::propboot {

uint64_t readWord(const std::string& rest)
{
    // Unreadable text and a real zero both give 0, so the result alone cannot tell them apart.
    return utils::safeStoul(rest, 0, nullptr, 16);
}

bool isUsableUid(const utils::HexUint& uid)
{
    const uint32_t value = uid.get();
    // The limit is inclusive: 0xFFFFFEFF passes, 0xFFFFFF00 does not.
    return value != 0 && value <= 0xFFFFFEFF;
}

std::string errorText(const std::string& rest)
{
    // In this order: a rest naming several codes shows the first listed here.
    static const std::array<std::pair<const char*, const char*>, 6> codes{{
        {"0x91", " - IRQ checksum failed"},
        {"0x92", " - bad CPU ID"},
        {"0x94", " - bad app size"},
        {"0x95", " - bad app checksum"},
        {"0x98", " - bad PROD ID"},
        {"0x99", " - bad app address"},
    }};
    for (const auto& [code, text] : codes)
        if (rest.find(code) != std::string::npos)
            return text;
    return {};
}

std::string exitText(const std::string& rest)
{
    return "\nUpload exited with code:\n" + rest + errorText(rest);
}

std::string hexText(uint64_t value)
{
    // A 64-bit value needs at most 16 digits and the end mark, so it fits.
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace ks::propboot
