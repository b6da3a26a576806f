/*
 * Hashes bytes by mixing in whole 4-byte blocks, then the 1 to 3 left over, then the length and a
 * final scramble.
 */
#include "utils/MurmurHash3.h"

namespace ks::utils {
namespace {

// r must be 1 to 31, since a shift by 32 is undefined.
constexpr uint32_t rotl(uint32_t x, int r) { return x << r | x >> (32 - r); }

constexpr uint32_t mixBlock(uint32_t k)
{
    k *= 0xcc9e2d51u;
    k = rotl(k, 15);
    return k * 0x1b873593u;
}

} // namespace

uint32_t murmurHash3_x86_32(const void* data, size_t length, uint32_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t blocks = length / 4;
    uint32_t h = seed;

    for (size_t i = 0; i < blocks; ++i) {
        // Blocks are read little-endian whatever the host, so the hash is stable across machines.
        const uint8_t* p = bytes + i * 4;
        uint32_t k = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        h ^= mixBlock(k);
        h = rotl(h, 13);
        h = h * 5 + 0xe6546b64u;
    }

    const uint8_t* tail = bytes + blocks * 4;
    uint32_t k = 0;
    // Seven bytes leave three, gathered from tail[2] down to tail[0]; with none left h stays as it
    // is.
    switch (length & 3) {
    case 3: k ^= uint32_t{tail[2]} << 16; [[fallthrough]];
    case 2: k ^= uint32_t{tail[1]} << 8; [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= mixBlock(k);
    }

    // Zero bytes in the tail mix to 0, so the length is what tells such an input from the same one
    // without them.
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

} // namespace ks::utils
