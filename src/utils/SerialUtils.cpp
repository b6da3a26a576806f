/*
 * Reads numbers from text, cuts text into pieces, and renders bytes and bit numbers as text. The
 * number readers share one template that runs a C conversion and gives an empty optional on
 * failure, which they replace with the caller's default. The other helpers leave the caller's text
 * untouched.
 */
#include "utils/SerialUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>

namespace ks::utils {

namespace {

// The C conversions the standard ones are made of, with their checks but without the exceptions:
// replies and files are full of text that is no number, and a throw per field is dear.
template <typename T, typename Convert>
std::optional<T> convert(const std::string& text, size_t* pos, Convert convertText)
{
    const int savedErrno = errno;
    // The conversions set errno on overflow but do not clear it, so a stale ERANGE would look like
    // a failure. The caller's value is put back afterwards.
    errno = 0;
    char* end = nullptr;
    const auto value = convertText(text.c_str(), &end);
    const bool outOfRange = errno == ERANGE;
    errno = savedErrno;
    // An unmoved end means no number was found. Text after a number is accepted: "12ab" gives 12
    // and a position of 2.
    if (end == text.c_str() || outOfRange)
        return std::nullopt;
    // strtol returns a long, which may be wider than int: 3000000000 can convert there and must
    // still be refused here.
    if constexpr (std::is_same_v<T, int>) {
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    // Written on success only; when the default is returned, *pos keeps its old value.
    if (pos)
        *pos = static_cast<size_t>(end - text.c_str());
    return static_cast<T>(value);
}

} // namespace

int safeStoi(const std::string& text, int defaultValue, size_t* pos, int base)
{
    return convert<int>(text, pos, [base](const char* s, char** end) { return std::strtol(s, end, base); })
        .value_or(defaultValue);
}

uint64_t safeStoul(const std::string& text, uint64_t defaultValue, size_t* pos, int base)
{
    return convert<uint64_t>(text, pos, [base](const char* s, char** end) { return std::strtoull(s, end, base); })
        .value_or(defaultValue);
}

float safeStof(const std::string& text, float defaultValue, size_t* pos)
{
    return convert<float>(text, pos, [](const char* s, char** end) { return std::strtof(s, end); })
        .value_or(defaultValue);
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        // Each character of `delimiters` separates on its own, and empty pieces are dropped:
        // "a,,b" at "," gives "a" and "b".
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::pair<std::string, std::string> splitOnce(const std::string& text, char c)
{
    size_t at = text.find(c);
    // Only the first c splits: "a=b=c" at '=' gives "a" and "b=c". Without one, the whole text
    // comes first and the second part is empty.
    if (at == std::string::npos)
        return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

std::vector<std::string> splitToChunks(const std::string& text, size_t length)
{
    std::vector<std::string> out;
    // A zero step would keep the loop below from ever advancing.
    if (length == 0)
        return out;
    for (size_t i = 0; i < text.size(); i += length)
        out.push_back(text.substr(i, length));
    return out;
}

bool contains(const std::string& text, const std::string& part)
{
    // An empty part is found in any text.
    return text.find(part) != std::string::npos;
}

bool containsAny(const std::string& text, const std::vector<std::string>& parts)
{
    for (const auto& p : parts)
        if (contains(text, p))
            return true;
    return false;
}

std::string lineSafe(std::string text)
{
    // Removed without a replacement, so "a\r\nb" becomes "ab".
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return text;
}

std::string printableExcerpt(const std::string& text, size_t maxBytes)
{
    std::string out;
    for (size_t i = 0; i < text.size() && i < maxBytes; ++i) {
        // Where char is signed, bytes from 0x80 up would widen to negative ints and not print as
        // two hex digits.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    // The limit counts input bytes, so escapes can make the result longer than maxBytes.
    if (text.size() > maxBytes)
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string markLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n')
            out += "[n]";
        else if (c == '\r')
            out += "[r]";
        // The line end itself is kept after its marker.
        out += c;
    }
    return out;
}

std::string bitMaskText(int bit)
{
    // Printed as signed, so bit 31 gives -2147483648; the mask wraps bit 33 to bit 1, giving 2.
    return std::to_string(static_cast<int32_t>(uint32_t{1} << (bit & 31)));
}

std::string bitsToMaskText(const std::vector<int>& bits)
{
    uint32_t sum = 0;
    // The powers are added, so the bits must be distinct: 1 and 3 give 10. The sum is unsigned, so
    // bit 31 gives 2147483648 here, unlike in bitMaskText.
    for (int b : bits)
        sum += uint32_t{1} << (b & 31);
    return std::to_string(sum);
}

} // namespace ks::utils
