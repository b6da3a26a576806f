#include "utils/WrapText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ks::utils::wrapText;

namespace {

// Every byte is one point wide: widths read as lengths.
float byteWidth(const std::string& text, float)
{
    return static_cast<float>(text.size());
}

} // namespace

TEST(WrapText, breaksBetweenWordsAtLineEndsAndInsideWordsTooLongForALine)
{
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"short", 10, {"short"}},
        {"", 10, {""}},
        {"Upload to Bank 1 failed: disconnected", 16, {"Upload to Bank 1", "failed:", "disconnected"}},
        // The text's own line ends stay, an empty line included.
        {"ERROR: Bad\n\nTry again", 10, {"ERROR: Bad", "", "Try again"}},
        // A word wider than the line is cut where it must be, and the line goes on after it.
        {"ab abcdefghij cd", 4, {"ab", "abcd", "efgh", "ij", "cd"}},
        // Spaces stay between the words they separate.
        {"a  b", 10, {"a  b"}},
        // A multi-byte character is never cut: "\xC3\xA9" is one.
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 3, {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapText(c.text, c.width, 13.0f, byteWidth), c.lines) << c.text;
}
