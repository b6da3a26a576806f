/*
 * Checks the helpers that clean, parse, format and shorten text. The two number parsers never
 * reject input: they skip what they cannot use and give 0 when no digit is left. The fitting test
 * passes in its own width function, so its results depend on no font.
 */
#include "utils/Text.h"

#include <gtest/gtest.h>

using namespace ks::utils;

TEST(Text, parseNumberReadsFieldTextLeniently)
{
    struct Case {
        const char* text;
        float expected;
    };
    // Comma and point both start the fraction, and a second point is skipped: "1.2.3" is 1.23.
    // Each minus flips the sign wherever it stands, so "3-" is -3 and "--3" is 3.
    for (const Case& c : std::initializer_list<Case>{
             {"12,5", 12.5f}, {"12.5", 12.5f}, {"-3", -3.0f}, {"3-", -3.0f}, {"--3", 3.0f},
             {"1.2.3", 1.23f}, {"abc", 0.0f}, {"", 0.0f}, {"1a0", 10.0f}, {".5", 0.5f}, {"7.", 7.0f}})
        EXPECT_FLOAT_EQ(parseNumber(c.text), c.expected) << c.text;
}

TEST(Text, parseIntSkipsSeparatorsAndFlipsSignPerMinus)
{
    struct Case {
        const char* text;
        int expected;
    };
    // The point is skipped like any other character, so "1.5" becomes 15, not 1. A number too
    // large for int stops at 2147483647.
    for (const Case& c : std::initializer_list<Case>{
             {"1500", 1500}, {"-1500", -1500}, {"1.5", 15}, {"--7", 7}, {"x", 0}, {"", 0}, {"99999999999", 2147483647}})
        EXPECT_EQ(parseInt(c.text), c.expected) << c.text;
}

TEST(Text, replaceNonAsciiCollapsesEachRun)
{
    EXPECT_EQ(replaceNonAscii("caf\xC3\xA9 ok", '?'), "caf? ok");
    // Two characters of two bytes each leave a single '?', so the length changes and different
    // texts can end up equal.
    EXPECT_EQ(replaceNonAscii("a\xC3\xA9\xC3\xA8z", '?'), "a?z");
    EXPECT_EQ(replaceNonAscii(std::filesystem::path("/tmp/\xC3\xBC.ksp"), '_'), "/tmp/_.ksp");
    EXPECT_EQ(replaceNonAscii("plain", '?'), "plain");
}

TEST(Text, replaceFirstTouchesOnlyTheFirstOccurrence)
{
    std::string s = "{X} and {X}";
    replaceFirst(s, "{X}", "code");
    EXPECT_EQ(s, "code and {X}");
    replaceFirst(s, "absent", "y");
    EXPECT_EQ(s, "code and {X}");
    // An empty search text matches at position 0, so the replacement goes in front.
    replaceFirst(s, "", ">");
    EXPECT_EQ(s, ">code and {X}");
}

TEST(Text, oneLineJoinsTheLinesWithSingleBlanks)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Are you sure?\n\nIt may take a minute.", "Are you sure? It may take a minute."},
             {"\nAre you sure you want to erase all\nshows?", "Are you sure you want to erase all shows?"},
             {"a  \r\n  b", "a b"},
             {"keeps  inner  blanks", "keeps  inner  blanks"},
             {"  ends \n", "ends"},
             {"\n\n", ""},
             {"", ""}})
        EXPECT_EQ(oneLine(c.text), c.expected) << c.text;
}

TEST(Text, allowedCharsAreTheFieldWhitelist)
{
    int allowed = 0;
    for (int c = 0; c < 256; ++c)
        allowed += isAllowedChar(static_cast<char>(c));
    // 26 + 26 letters, 10 digits and the 24 other characters listed below make 86, so the total
    // leaves room for no further one.
    EXPECT_EQ(allowed, 86);
    for (char c : std::string(" 09azAZ.,:;_-!()?'\"&*=+/\\@#$%^"))
        EXPECT_TRUE(isAllowedChar(c)) << c;
    for (char c : std::string("<>[]{}|~`\t\n\xC3"))
        EXPECT_FALSE(isAllowedChar(c)) << int(c);
}

TEST(Text, formatNumberAndToString)
{
    EXPECT_EQ(formatNumber(7), "07");
    EXPECT_EQ(formatNumber(0), "00");
    EXPECT_EQ(formatNumber(123), "123");
    EXPECT_EQ(toString(50), "50");
    EXPECT_EQ(toString(-1), "-1");
    EXPECT_EQ(toString(33.5f), "33.5");
    EXPECT_EQ(toString(12.0f), "12");
    // Very small values switch to exponent form, so the result is not always plain decimal digits.
    EXPECT_EQ(toString(0.00001f), "1e-05");
}

TEST(Text, fitTextCutsByteByByteUntilTheTextFits)
{
    // Every byte is 10 points wide.
    TextWidthFn measure = [](const std::string& s, float) { return 10.0f * static_cast<float>(s.size()); };
    struct Case {
        const char* text;
        bool dots;
        float width;
        const char* expected;
    };
    // The dots count towards the width: of 60 points they take 30, which leaves room for "abc". At
    // width 20 they stay although they are wider than the space.
    for (const Case& c : std::initializer_list<Case>{
             {"abcdef", true, 60, "abcdef"},
             {"abcdefgh", true, 60, "abc..."},
             {"abcdefgh", true, 20, "..."},
             {"abcdefgh", false, 60, "abcdef"},
             {"abcdefgh", false, 5, ""},
         })
        EXPECT_EQ(fitText(c.text, c.dots, c.width, 13, measure), c.expected) << c.text << " " << c.width;

    // When the text with dots fits at the caller's size (but not the bare text at size 13) it stays whole.
    TextWidthFn bySize = [](const std::string& s, float size) { return size * static_cast<float>(s.size()); };
    // At size 13 the bare text needs 4 * 13 = 52 of 50 points, but with dots at size 7 it needs 7
    // * 7 = 49.
    EXPECT_EQ(fitText("abcd", true, 50, 7, bySize), "abcd");
}
