/*
 * Parses a list of addresses and CIDR ranges and tests whether a peer's address falls in one of
 * them. parse() trims each entry, reads network and prefix, and either keeps the range or reports
 * the entry as refused; contains() compares leading bits with the ranges of the same family. Both
 * pass addresses through unmapped(), so mapped and plain IPv4 meet as IPv4.
 */
#include "osc/SenderRanges.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ks {
namespace {

asio::ip::address unmapped(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

template <typename Bytes>
bool samePrefix(const Bytes& a, const Bytes& b, unsigned prefix)
{
    const unsigned whole = prefix / 8;
    if (!std::equal(a.begin(), a.begin() + whole, b.begin()))
        return false;
    const unsigned rest = prefix % 8;
    // Also keeps a full-length prefix from reading past the last byte, since whole then equals the
    // array size.
    if (rest == 0)
        return true;
    const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

std::string trimmed(const std::string& text)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    const auto begin = std::find_if(text.begin(), text.end(), notSpace);
    const auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    // In blank text the two searches cross, begin landing at the end and end at the start, which
    // gives an empty string.
    return begin < end ? std::string(begin, end) : std::string();
}

} // namespace

std::vector<std::string> SenderRanges::defaults()
{
    return {"127.0.0.0/8", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16",
            "::1",         "fc00::/7",   "fe80::/10"};
}

SenderRanges SenderRanges::parse(const std::vector<std::string>& entries, std::vector<std::string>* refused)
{
    SenderRanges result;
    for (const std::string& entry : entries) {
        const std::string text = trimmed(entry);
        const size_t slash = text.find('/');
        asio::error_code error;
        Range range;
        range.network = unmapped(asio::ip::make_address(text.substr(0, slash), error));
        const unsigned bits = range.network.is_v4() ? 32 : 128;
        range.prefix = bits;
        bool valid = !error && !text.empty();
        if (valid && slash != std::string::npos) {
            const std::string digits = text.substr(slash + 1);
            // from_chars stops at the first non-digit, so end must reach the last character: "/8x"
            // and "/" are refused, as is "/33" for IPv4.
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), range.prefix);
            valid = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && range.prefix <= bits;
        }
        if (valid)
            result.ranges.push_back(range);
        else if (refused)
            refused->push_back(entry);
    }
    return result;
}

bool SenderRanges::contains(const asio::ip::address& candidate) const
{
    const asio::ip::address address = unmapped(candidate);
    for (const Range& range : ranges) {
        if (address.is_v4() && range.network.is_v4()) {
            if (samePrefix(address.to_v4().to_bytes(), range.network.to_v4().to_bytes(), range.prefix))
                return true;
        } else if (address.is_v6() && range.network.is_v6()) {
            if (samePrefix(address.to_v6().to_bytes(), range.network.to_v6().to_bytes(), range.prefix))
                return true;
        }
    }
    return false;
}

} // namespace ks
