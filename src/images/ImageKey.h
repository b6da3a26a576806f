#pragma once
// What identifies a picture by its content: a hash of its pixel bytes and a few numbers that tell
// apart pictures whose bytes hash alike ([width, height], or a file's byte size).
#include "fw/Surface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ks {

struct ImageKey {
    // Content key: hash of the surface's pixels, then the given width and height.
    void set(const Surface& surface, int32_t width, int32_t height);
    // File key: the given hash and one number.
    void set(uint32_t givenHash, uint64_t value);

    // Eight lower-case hexadecimal digits.
    std::string toHexString() const;
    // Each id in decimal followed by one blank; "empty " without ids.
    std::string idsToString() const;
    // The single id of a file key; 0 otherwise.
    uint64_t getValue() const;

    bool operator==(const ImageKey& o) const = default;
    // Hash first, then the ids element by element (a prefix comes first).
    bool operator<(const ImageKey& o) const;

    uint32_t hash = 0;
    std::vector<uint64_t> ids;
};

} // namespace ks
