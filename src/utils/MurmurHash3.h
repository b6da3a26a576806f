#pragma once
// MurmurHash3, x86 32-bit variant (Austin Appleby's public-domain hash): the key of stored pictures.
#include <cstddef>
#include <cstdint>

namespace ks::utils {

uint32_t murmurHash3_x86_32(const void* data, size_t length, uint32_t seed);

} // namespace ks::utils
