/*
 * Fills, prints and orders picture keys. Each set replaces the hash and the ids together, so a
 * reused key keeps nothing of its former value.
 */
#include "images/ImageKey.h"

#include "utils/Image.h"

#include <iomanip>
#include <sstream>

namespace ks {

void ImageKey::set(const Surface& surface, int32_t width, int32_t height)
{
    ids.clear();
    hash = utils::imageHash(surface);
    // A negative size wraps instead of failing: -1 is stored as 18446744073709551615.
    ids.push_back(static_cast<uint64_t>(static_cast<int64_t>(width)));
    ids.push_back(static_cast<uint64_t>(static_cast<int64_t>(height)));
}

void ImageKey::set(uint32_t givenHash, uint64_t value)
{
    ids.clear();
    hash = givenHash;
    ids.push_back(value);
}

std::string ImageKey::toHexString() const
{
    std::ostringstream out;
    // The width holds for the next output only, so it is set right before the hash; 0xBEEF gives
    // "0000beef".
    out << std::hex << std::setw(8) << std::setfill('0') << hash;
    return out.str();
}

std::string ImageKey::idsToString() const
{
    if (ids.empty())
        return "empty ";
    std::string text;
    for (uint64_t id : ids)
        text += std::to_string(id) + " ";
    return text;
}

uint64_t ImageKey::getValue() const
{
    return ids.size() == 1 ? ids.front() : 0;
}

bool ImageKey::operator<(const ImageKey& o) const
{
    if (hash != o.hash)
        return hash < o.hash;
    return ids < o.ids;
}

} // namespace ks
