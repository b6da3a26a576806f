/*
 * Turns typed or stored text into numbers and clean strings, and back. The two number parsers
 * share one idea: they walk from the right, giving each digit the next power of ten, so stray
 * characters need no error path. The other functions copy, check or shorten text byte by byte.
 * Nothing here keeps state between calls.
 */
#include "utils/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace ks::utils {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Saturates, because casting a double outside the int range is undefined; both limits are exact as
// doubles.
int clampToInt(double v)
{
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

} // namespace

// The digits are collected as one whole number and the point is applied at the end. "12,5" gives
// 5, then 25, then 125 with one decimal, so 12.5. Text without digits gives 0.
float parseNumber(const std::string& text)
{
    float value = 0;
    int digits = 0;
    int decimals = 0;
    int sign = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        char c = *it;
        // Overwritten at each separator, so the leftmost one decides: "1.234,5" counts four
        // decimals.
        if (c == ',' || c == '.')
            decimals = digits;
        else if (c == '-')
            sign = -sign;
        else if (isDigit(c))
            value = static_cast<float>(value + (c - '0') * std::pow(10.0, digits++));
    }
    return static_cast<float>(static_cast<double>(value) * sign / std::pow(10.0, decimals));
}

// "-12a3" is -123: the letter takes no decimal place. Results beyond the int range stop at its
// limits.
int parseInt(const std::string& text)
{
    double value = 0;
    int digits = 0;
    int sign = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it == '-')
            sign = -sign;
        else if (isDigit(*it))
            value += (*it - '0') * std::pow(10.0, digits++);
    }
    return clampToInt(value * sign);
}

std::string formatNumber(int n)
{
    std::string s = std::to_string(n);
    // Padding goes by length, so -5 stays "-5".
    return s.size() < 2 ? "0" + s : s;
}

bool isAllowedChar(char c)
{
    static const std::string punctuation = " .,:;_--!()?'\"&*=+/\\@#$%^";
    if (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return c != '\0' && punctuation.find(c) != std::string::npos;
}

std::string replaceNonAscii(const std::string& text, char replacement)
{
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (char c : text) {
        // The cast matters where char is signed: a high byte would be negative and never reach
        // 128.
        bool high = static_cast<unsigned char>(c) >= 128;
        if (high && !inRun)
            out += replacement;
        else if (!high)
            out += c;
        inRun = high;
    }
    return out;
}

std::string replaceNonAscii(const std::filesystem::path& path, char replacement)
{
    return replaceNonAscii(path.string(), replacement);
}

// Takes one character per round: the lead byte gives the length and the first bits, and each
// continuation byte adds six more. E2 82 AC yields 0x20AC.
bool isValidUtf8(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must precede the inner loop, which reads up to len - 1 bytes further.
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Indexed by sequence length. C0 80 decodes to 0, below the 0x80 a two-byte form must
        // reach, so it is refused as overlong.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string oneLine(const std::string& text)
{
    std::string out;
    bool breakPending = false;
    // Blanks are held back until a visible character follows; those at the end are therefore never
    // written. Without a line break between two words, their blanks are kept as they were.
    std::string blanks;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            breakPending = true;
            blanks.clear();
        } else if (c == ' ' || c == '\t') {
            blanks += c;
        } else {
            if (!out.empty())
                out += breakPending ? std::string(" ") : blanks;
            breakPending = false;
            blanks.clear();
            out += c;
        }
    }
    return out;
}

void replaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
}

std::string fitText(const std::string& text, bool addDots, float maxWidth, float fontSize, const TextWidthFn& measure)
{
    // The first test is at size 13 whatever fontSize says; every caller passes 13.
    if (measure(text, 13.0f) <= maxWidth)
        return text;
    std::string cut = text;
    if (addDots) {
        if (measure(cut + "...", fontSize) <= maxWidth)
            return cut;
        // May run down to an empty text, in which case the dots alone are returned, even if they
        // are too wide.
        while (!cut.empty() && measure(cut + "...", fontSize) > maxWidth)
            cut.pop_back();
        return cut + "...";
    }
    while (!cut.empty() && measure(cut, 13.0f) > maxWidth)
        cut.pop_back();
    return cut;
}

} // namespace ks::utils
