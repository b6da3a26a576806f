/*
 * Breaks each paragraph greedily: words join the current line while the measured result fits,
 * otherwise the line is stored and the word starts a new one. With a width of five equal
 * characters, "ab cdefgh" becomes "ab", "cdefg" and "h".
 */
#include "utils/WrapText.h"

namespace ks::utils {
namespace {

// Bytes of the character starting at `i`: a continuation byte never starts one.
size_t charLength(const std::string& text, size_t i)
{
    // At least 1 even on a stray continuation byte, so the callers' loops advance.
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// Appends `word` to the lines, cut into pieces where it alone is too wide.
void addLongWord(std::string word, std::string& line, std::vector<std::string>& lines, float maxWidth,
                 float fontSize, const TextWidthFn& measure)
{
    while (!word.empty()) {
        // The first character is taken unmeasured; otherwise a width too small for it would loop
        // forever.
        size_t take = charLength(word, 0);
        while (take < word.size()) {
            const size_t next = take + charLength(word, take);
            if (measure(word.substr(0, next), fontSize) > maxWidth)
                break;
            take = next;
        }
        line = word.substr(0, take);
        word.erase(0, take);
        // The last piece stays in `line` unstored, so that the next word can still join it.
        if (!word.empty())
            lines.push_back(line);
    }
}

} // namespace

std::vector<std::string> wrapText(const std::string& text, float maxWidth, float fontSize, const TextWidthFn& measure)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        bool first = true;
        size_t at = 0;
        while (at <= paragraph.size()) {
            const size_t space = paragraph.find(' ', at);
            const std::string word = paragraph.substr(at, space == std::string::npos ? std::string::npos : space - at);
            // One past the end stops the loop, while a trailing blank leaves `at` equal to the
            // size and yields a last empty word, which keeps that blank.
            at = space == std::string::npos ? paragraph.size() + 1 : space + 1;
            // Tests `first` rather than an empty line, so leading blanks survive too.
            const std::string joined = first ? word : line + " " + word;
            if (measure(joined, fontSize) <= maxWidth) {
                line = joined;
            } else {
                if (!first)
                    lines.push_back(line);
                line.clear();
                addLongWord(word, line, lines, maxWidth, fontSize, measure);
            }
            first = false;
        }
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace ks::utils
