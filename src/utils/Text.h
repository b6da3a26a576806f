#pragma once
// Text and number helpers shared by the text fields, labels, window title and file names.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

namespace ks::utils {

// Lenient number of a text field: digits are read from the right, "," or "." marks the decimals
// (the leftmost one wins), every "-" flips the sign, anything else is skipped. "12,5" is 12.5.
float parseNumber(const std::string& text);
// As parseNumber for whole numbers; separators are skipped like any other character.
int parseInt(const std::string& text);

// n in decimal, at least two characters ("07").
std::string formatNumber(int n);

// The text fields' whitelist of typeable characters; every non-ASCII byte is refused.
bool isAllowedChar(char c);

// Each maximal run of bytes >= 128 becomes one `replacement`.
std::string replaceNonAscii(const std::string& text, char replacement);
std::string replaceNonAscii(const std::filesystem::path& path, char replacement);
inline std::string replaceNonAscii(const char* text, char replacement)
{
    return replaceNonAscii(std::string(text), replacement);
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points
// above U+10FFFF.
bool isValidUtf8(const std::string& text);

// The text on one line, for a log entry: each run of line breaks, with the blanks around it,
// becomes one blank; the ends lose their line breaks and blanks.
std::string oneLine(const std::string& text);

// Replaces the first occurrence of `from`; an empty `from` inserts `to` at the start.
void replaceFirst(std::string& text, const std::string& from, const std::string& to);

// `text` cut byte by byte until it fits `maxWidth` points, with "..." appended when addDots
// (draw/FitText.h measures with the interface font). Width of `text` in points at `fontSize`.
using TextWidthFn = std::function<float(const std::string& text, float fontSize)>;
std::string fitText(const std::string& text, bool addDots, float maxWidth, float fontSize, const TextWidthFn& measure);

// Decimal text through a string stream with its default format ("50", "33.5", "-1").
template <typename T>
std::string toString(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace ks::utils
