#pragma once
// Big-endian reads and writes of the OSC wire format.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace ks::osc {

inline uint32_t readBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

inline uint64_t readBigEndian64(const uint8_t* bytes)
{
    return (uint64_t(readBigEndian32(bytes)) << 32) | readBigEndian32(bytes + 4);
}

inline void writeBigEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

inline void writeBigEndian64(uint8_t* bytes, uint64_t value)
{
    writeBigEndian32(bytes, uint32_t(value >> 32));
    writeBigEndian32(bytes + 4, uint32_t(value));
}

// Host order is little-endian on every machine the application runs on.
inline void swapInPlace(uint8_t* bytes, size_t count)
{
    std::reverse(bytes, bytes + count);
}

} // namespace ks::osc
