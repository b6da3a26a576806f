/*
 * Checks the conversions between raw bytes, numbers and text: hex values, number parsing with a
 * default, splitting, printable excerpts, bit masks and Base64. Most tests run a table of inputs
 * through one function, and the number parsers are also compared with the standard library over
 * several bases. The Base64 tests go from bytes to text and back, then on to 32-bit words, where
 * byte order matters. Where a function reports through the log, a LogCapture created before the
 * call collects the text to search.
 */
#include "utils/Base64.h"
#include "utils/HexUint.h"
#include "utils/SerialUtils.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ks::utils;
using Strings = std::vector<std::string>;

TEST(HexUint, parsesHexTextOrStaysInvalid)
{
    struct Case {
        const char* text;
        bool valid;
        uint32_t value;
        const char* printed;
    };
    // Reading stops at the first character that is not a hex digit, so "12zz" is 0x12. A number
    // that fits 64 bits keeps its low 32: 0x123456789 becomes 0x23456789. One wider than 64 bits
    // is invalid, as is text without a leading number.
    for (const Case& c : std::initializer_list<Case>{
             {"1A", true, 26, "0x1a"},
             {"0x1a", true, 26, "0x1a"},
             {" 1a", true, 26, "0x1a"},
             {"12zz", true, 0x12, "0x12"},
             {"0", true, 0, "0x0"},
             {"123456789", true, 0x23456789, "0x23456789"},
             {"zz", false, 0, ""},
             {"", false, 0, ""},
             {"1ffffffffffffffff", false, 0, ""},
         }) {
        HexUint h(c.text);
        EXPECT_EQ(!h.invalid, c.valid) << c.text;
        EXPECT_EQ(h.value, c.value) << c.text;
        EXPECT_EQ(h.toString(), c.printed) << c.text;
        // An invalid object keeps value 0 but get() returns 0xFFFFFFFF, so only the invalid flag
        // tells a failed parse from a real 0 or 0xFFFFFFFF.
        EXPECT_EQ(h.get(), c.valid ? c.value : 0xFFFFFFFFu) << c.text;
    }
    EXPECT_TRUE(HexUint().invalid);
    EXPECT_EQ(HexUint(0xABCu).toString(), "0xabc");
}

TEST(SerialUtils, safeConversionsFallBackToTheDefault)
{
    EXPECT_EQ(safeStoi("42", -1), 42);
    EXPECT_EQ(safeStoi("x", -1), -1);
    // Out of range for int counts as a failure too: the default comes back, not a clamped value.
    EXPECT_EQ(safeStoi("99999999999", -1), -1);
    EXPECT_EQ(safeStoi("ff", -1, nullptr, 16), 255);
    size_t pos = 0;
    // Trailing text is no failure; pos tells how many characters were used, so a caller can spot
    // the rest.
    EXPECT_EQ(safeStoi("12ab", -1, &pos), 12);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(safeStoul("18446744073709551615", 7), 18446744073709551615ull);
    EXPECT_EQ(safeStoul("", 7), 7u);
    EXPECT_FLOAT_EQ(safeStof("2.5v", -1), 2.5f);
    EXPECT_FLOAT_EQ(safeStof("v", -1), -1.0f);
    EXPECT_FLOAT_EQ(safeStof("1e999", -1), -1.0f);
}

// Every text gives what the standard conversion gives, or the default where it throws, and the
// same length read.
TEST(SerialUtils, safeConversionsAgreeWithTheStandardOnes)
{
    // The values sit on both sides of the int, 64-bit and float limits. The last text holds a zero
    // byte, which is why its length is given; its literal is split because "\034" would be read as
    // one octal escape.
    const std::vector<std::string> texts{"",          " 42",       "\t-17x",     "+8",        "-",
                                         "0x1F",      "0X",        "ff",          "-0x10",     "2147483647",
                                         "2147483648", "-2147483648", "-2147483649", "99999999999999999999",
                                         "-1",        "18446744073709551616", "1e-40", "1e39", "-1e39",
                                         "nan",       "inf",       ".5",          "3.25e2kg",  "0x1p3",
                                         std::string("12\0" "34", 5)};
    for (const auto& text : texts) {
        // Base 0 takes the base from the prefix, so "0x1F" is 31 there, while base 10 stops after
        // the "0".
        for (int base : {10, 16, 0}) {
            // The standard functions leave the position unwritten when they throw. Starting both
            // at 99 shows that the safe versions leave it alone on failure as well.
            size_t expectedPos = 99, pos = 99;
            int expected = -5;
            try {
                expected = std::stoi(text, &expectedPos, base);
            } catch (const std::exception&) {
            }
            EXPECT_EQ(safeStoi(text, -5, &pos, base), expected) << text << " base " << base;
            EXPECT_EQ(pos, expectedPos) << text << " base " << base;

            expectedPos = pos = 99;
            uint64_t expectedWide = 5;
            try {
                // A minus sign is accepted here and wraps around: "-1" gives 18446744073709551615,
                // and safeStoul has to give the same.
                expectedWide = std::stoull(text, &expectedPos, base);
            } catch (const std::exception&) {
            }
            EXPECT_EQ(safeStoul(text, 5, &pos, base), expectedWide) << text << " base " << base;
            EXPECT_EQ(pos, expectedPos) << text << " base " << base;
        }
        size_t expectedPos = 99, pos = 99;
        float expected = -5.0f;
        try {
            expected = std::stof(text, &expectedPos);
        } catch (const std::exception&) {
        }
        const float got = safeStof(text, -5.0f, &pos);
        // NaN never equals itself, so "nan" needs the second test to count as agreement.
        EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << text;
        EXPECT_EQ(pos, expectedPos) << text;
    }
}

TEST(SerialUtils, splitting)
{
    struct Case {
        std::string text, delimiters;
        Strings expected;
    };
    // Each character of the delimiters separates on its own, and empty pieces are dropped, so
    // "\r\n\r\n" is one gap and a text of delimiters alone gives an empty list.
    for (const Case& c : std::vector<Case>{
             {";;a;;b;", ";", {"a", "b"}},
             {"OK\r\n\r\nX", "\r\n", {"OK", "X"}},
             {"", ";", {}},
             {";;;", ";", {}},
             {"a,b;c", ",;", {"a", "b", "c"}},
         })
        EXPECT_EQ(split(c.text, c.delimiters), c.expected) << ::testing::PrintToString(c.text);

    // Only the first delimiter cuts; the later '>' stays in the second part. Without a delimiter
    // the whole text is the first part.
    EXPECT_EQ(splitOnce("VER>a:1;b:2>x", '>'), std::make_pair(std::string("VER"), std::string("a:1;b:2>x")));
    EXPECT_EQ(splitOnce("plain", '>'), std::make_pair(std::string("plain"), std::string()));

    EXPECT_EQ(splitToChunks("0123456789", 4), (Strings{"0123", "4567", "89"}));
    EXPECT_EQ(splitToChunks("", 4), Strings{});
    EXPECT_EQ(splitToChunks("abcd", 2), (Strings{"ab", "cd"}));
}

TEST(SerialUtils, searchingAndMarking)
{
    EXPECT_TRUE(contains("hello", "ell"));
    EXPECT_TRUE(contains("hello", ""));
    EXPECT_FALSE(contains("hello", "x"));
    EXPECT_TRUE(containsAny("reply ERR", {"OK", "ERR"}));
    // An empty entry is found in every text and makes the answer true, whereas an empty list gives
    // false.
    EXPECT_TRUE(containsAny("x", {"", "y"}));
    EXPECT_FALSE(containsAny("x", {}));
    EXPECT_EQ(markLineEnds("OK\r\n"), "OK[r]\r[n]\n");
    // Carriage return, line feed and zero byte are removed, not replaced. The explicit length 8
    // carries the text past its zero byte.
    EXPECT_EQ(lineSafe(std::string("a\r\nb\0c,d", 8)), "abc,d");
}

// The form of the discovery log and the remote's reply log: the first bytes, line ends and
// other unprintable bytes spelled out, and the full size when the text was cut.
TEST(SerialUtils, printableExcerptsOfReplies)
{
    const std::string sixtyFour(64, 'v');
    // The limit counts bytes of the source, not characters shown: with 2 bytes allowed, "\r\nabc"
    // shows both line ends spelled out. A text of exactly the limit gets no size note; 64 bytes
    // pass whole and 65 are cut.
    const struct {
        std::string text;
        size_t maxBytes;
        std::string shown;
    } cases[] = {
        {"OK\r\n", 64, "OK\\r\\n"},
        {std::string("\0\x1f\x7f\xff~ ", 6), 64, "\\x00\\x1F\\x7F\\xFF~ "},
        {sixtyFour, 64, sixtyFour},
        {sixtyFour + "w", 64, sixtyFour + "... (65 bytes)"},
        {"\r\nabc", 2, "\\r\\n... (5 bytes)"},
        {"", 64, ""},
        {"abc", 0, "... (3 bytes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printableExcerpt(c.text, c.maxBytes), c.shown) << c.shown;
}

TEST(SerialUtils, bitMasksAsDecimalText)
{
    EXPECT_EQ(bitMaskText(3), "8");
    EXPECT_EQ(bitMaskText(0), "1");
    // Bit 31 comes out as a signed 32-bit number here, while bitsToMaskText below gives the same
    // bit as positive 2147483648.
    EXPECT_EQ(bitMaskText(31), "-2147483648");
    EXPECT_EQ(bitsToMaskText({0, 1, 3}), "11");
    // Bits are added, not merged: 1 given twice is 2 + 2 = 4. Callers that mean a set must pass
    // each bit once.
    EXPECT_EQ(bitsToMaskText({1, 1}), "4");
    EXPECT_EQ(bitsToMaskText({31}), "2147483648");
    EXPECT_EQ(bitsToMaskText({}), "0");
}

TEST(Base64, encodesWithAndWithoutFill)
{
    struct Case {
        std::string bytes;
        const char* unpadded;
        const char* padded;
    };
    for (const Case& c : std::vector<Case>{
             {"", "", ""},
             {"f", "Zg", "Zg=="},
             {"fo", "Zm8", "Zm8="},
             {"foo", "Zm9v", "Zm9v"},
             {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
             {std::string("\xff\xfe\x00", 3), "//4A", "//4A"},
         }) {
        EXPECT_EQ(encodeBase64(c.bytes, false), c.unpadded);
        EXPECT_EQ(encodeBase64(c.bytes, true), c.padded);
    }
}

TEST(Base64, roundTripsEveryByteValue)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // These lengths leave 1, 0 and 2 bytes after the last full group of three, which covers each
    // form the end of the encoded text can take.
    for (size_t len : {size_t{256}, size_t{255}, size_t{254}}) {
        std::string bytes = all.substr(0, len);
        for (bool pad : {false, true}) {
            std::vector<uint8_t> back = decodeBase64ToUint8(encodeBase64(bytes, pad));
            EXPECT_EQ(std::string(back.begin(), back.end()), bytes) << len << " " << pad;
        }
    }
}

TEST(Base64, decodingStopsAtTheFirstForeignCharacter)
{
    EXPECT_EQ(decodeBase64ToUint8("Zm8="), (std::vector<uint8_t>{'f', 'o'}));
    EXPECT_EQ(decodeBase64ToUint8("Zm9v\nYmFy"), (std::vector<uint8_t>{'f', 'o', 'o'}));
    // The lone "Y" carries only 6 bits, less than a byte, so it adds nothing to the result.
    EXPECT_EQ(decodeBase64ToUint8("Zm9vY"), (std::vector<uint8_t>{'f', 'o', 'o'}));
    EXPECT_TRUE(decodeBase64ToUint8("").empty());
}

TEST(Base64, wordsAreMostSignificantByteFirst)
{
    ks::test::LogCapture log;
    // Only full groups of four bytes become words; 5, 6 and 7 are left out.
    EXPECT_EQ(joinUint8toUint32({1, 2, 3, 4, 5, 6, 7}), std::vector<uint32_t>{0x01020304});
    EXPECT_NE(log.text().find("|01020304|"), std::string::npos);

    std::string bytes("\x12\x34\x56\x78\xAB\xCD\xEF\x01", 8);
    EXPECT_EQ(decodeBase64ToUint32(encodeBase64(bytes, true)), (std::vector<uint32_t>{0x12345678, 0xABCDEF01}));
}

TEST(Base64, showNameOfAnH2Record)
{
    // The record holds the name's bytes in memory order; its Base64 form sends each word most
    // significant byte first, so every four name bytes travel reversed.
    std::string name("Stars\0\0\0\0\0\0\0", 12);
    // The first word "Star" goes out as "ratS", and the second, "s" with three zero bytes, as the
    // three zeros followed by "s".
    std::string wire;
    for (size_t w = 0; w < 12; w += 4)
        for (int i = 3; i >= 0; --i)
            wire += name[w + i];
    ks::test::LogCapture log;
    printDecryptedShowName(encodeBase64(wire, false));
    // Zero bytes are logged as '*': five letters and seven fill bytes make up the twelve.
    EXPECT_NE(log.text().find("Decrypt show name: Stars*******"), std::string::npos) << log.text();
}
