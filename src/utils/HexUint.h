#pragma once
// An unsigned 32-bit value written and read as hexadecimal text, which may be invalid: radio prop
// ids, firmware ids and addresses in remote commands.
#include <cstdint>
#include <string>

namespace ks::utils {

struct HexUint {
    uint32_t value = 0;
    bool invalid = true;
    uint32_t fallback = 0xFFFFFFFF;

    HexUint() = default;
    HexUint(uint32_t v) : value(v), invalid(false) {}
    // Base 16 as the standard conversion reads it ("1A", "0x1a", " 1a", "12zz" is 0x12); no digit
    // or more than 64 bits leaves it invalid.
    explicit HexUint(const std::string& text);
    explicit HexUint(const char* text) : HexUint(std::string(text ? text : "")) {}

    // "0x1a"; empty when invalid.
    std::string toString() const;
    // The value, or fallback when invalid.
    uint32_t get() const { return invalid ? fallback : value; }
};

} // namespace ks::utils
