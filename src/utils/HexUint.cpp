/*
 * Converts between hexadecimal text and a 32-bit value, keeping failure as a flag.
 */
#include "utils/HexUint.h"

#include <cstdio>
#include <stdexcept>

namespace ks::utils {

HexUint::HexUint(const std::string& text)
{
    try {
        // Parsed as 64 bits, then cut to the low 32: "100000001" gives 1.
        value = static_cast<uint32_t>(std::stoull(text, nullptr, 16));
        invalid = false;
    } catch (const std::exception&) {
        value = 0;
        invalid = true;
    }
}

std::string HexUint::toString() const
{
    if (invalid)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(value));
    return buf;
}

} // namespace ks::utils
