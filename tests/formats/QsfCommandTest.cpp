/*
 * Tests the compiler that turns a QSF script into a list of 12-byte records, and the texts made
 * from that list. The script's first line is the name; the lines after it become records behind
 * two headers, H1 with the command count and end time and H2 with the name, so the first command
 * is at index 2. The constructor does the compiling and reports a bad script through `error` with
 * an empty list instead of throwing. The finished list is then written as hex or cut into base64
 * blocks for a bank.
 */
#include "formats/QsfCommand.h"

#include "utils/Base64.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ks {
namespace {

// Arguments are in field order: time offset, delta time, command. In H1 these hold the magic word,
// the number of commands and the end time.
QsfCommand record(uint32_t t, uint32_t d, uint32_t c)
{
    return QsfCommand{t, d, c};
}

TEST(QsfCommandList, timeTokens)
{
    struct Case {
        const char* token;
        uint32_t ms;
    };
    // A bare number is milliseconds, and 2h is 2 * 3600000 = 7200000. An unknown unit, an empty
    // token or a lone "s" gives 0 without an error.
    for (const Case& k : {Case{"5s", 5000}, Case{"5000ms", 5000}, Case{"5000", 5000}, Case{"1m", 60000},
                          Case{"2h", 7200000}, Case{"5x", 0}, Case{"", 0}, Case{"s", 0}, Case{"5.", 0},
                          Case{"0", 0}, Case{"2147483647ms", 2147483647}}) {
        EXPECT_EQ(QsfCommandList::parseTime(k.token), k.ms) << k.token;
    }
    // A lone "ms" throws, unlike a lone "s", and so does a number too large to hold; callers have
    // to be ready for both exceptions.
    EXPECT_THROW(QsfCommandList::parseTime("ms"), std::invalid_argument);
    EXPECT_THROW(QsfCommandList::parseTime("99999999999"), std::out_of_range);
}

TEST(QsfCommandList, badTimeTokenFailsTheCompileWithoutThrowing)
{
    // The first token is the "ms" that makes parseTime throw. The constructor turns that into an
    // error text and leaves no records, not even the headers.
    QsfCommandList list("Show\nms: setrgb AB 0ms > 0, 0, 0\n5000ms: end\n");
    EXPECT_TRUE(list.commands.empty());
    EXPECT_FALSE(list.error.empty());
}

TEST(QsfCommandList, blackLineScriptRecordsAndChecksum)
{
    QsfCommandList list("Show\n0ms: setrgb AB 0ms > 0, 0, 0\n5000ms: end\n");
    ASSERT_TRUE(list.error.empty());
    // H1 counts the two lines and takes 5000 from the end line; H2 packs the name with its first
    // letter in the lowest byte. The end line's delta time has no fade to hold and carries the
    // checksum.
    const std::vector<QsfCommand> expected = {
        record(0x53435030, 2, 5000),
        record(uint32_t('S') | uint32_t('h') << 8 | uint32_t('o') << 16 | uint32_t('w') << 24, 0, 0),
        record(0, 0, 0xC2000000),
        record(5000, 520, 0xFF000000), // checksum of H1 bytes 4-11, H2 and the black line
    };
    EXPECT_EQ(list.commands, expected);
    EXPECT_EQ(list.name, "Show");
}

TEST(QsfCommandList, outputTextsAndKeywords)
{
    struct Case {
        const char* line;
        bool recorded;
        uint32_t command;
        uint32_t delta;
    };
    // The top byte names the outputs: 0x82 for A, 0x42 for B, 0xC2 for both, in either letter
    // case. Below it lie the colors with red lowest, so 255, 128, 1 becomes 0x0180FF. A value of
    // 300 is capped at 255, not wrapped to 44. A missing color is black and a missing fade is 0.
    const Case cases[] = {
        {"100ms: setrgb Ab 0ms > 0, 0, 0", true, 0xC2000000, 0},
        {"100ms: setrgb aB 0ms > 0, 0, 0", true, 0xC2000000, 0},
        {"100ms: SETRGB a 250ms > 255, 128, 1", true, 0x820180FFu, 250},
        {"100ms: setrgb B 1s > 1, 2, 3", true, 0x42030201u, 1000},
        {"\t100ms: setrgb B 1s > 1, 2, 3", true, 0x42030201u, 1000},
        {"100ms: setrgb AB 1s > 300, 0, 0", true, 0xC20000FFu, 1000},
        {"100ms: setrgb AB 2s", true, 0xC2000000, 2000},
        {"100ms: setrgb AB", true, 0xC2000000, 0},
        {"100ms: setrgb c 0ms > 0, 0, 0", false, 0, 0},
        {"100ms: setch A 5", false, 0, 0},
        {"100ms: blink AB", false, 0, 0},
        {"100ms", false, 0, 0},
    };
    for (const Case& k : cases) {
        QsfCommandList list(std::string("Show\n") + k.line + "\n");
        ASSERT_TRUE(list.error.empty()) << k.line;
        if (!k.recorded) {
            // An unknown output, an unknown keyword or a line with no keyword is skipped without
            // an error, leaving just the two headers.
            EXPECT_EQ(list.commands.size(), 2u) << k.line;
            continue;
        }
        ASSERT_EQ(list.commands.size(), 3u) << k.line;
        EXPECT_EQ(list.commands[2].timeOffset, 100u) << k.line;
        EXPECT_EQ(list.commands[2].command, k.command) << k.line;
        // The headers are not counted, and these scripts have no end line, so the count is 1.
        EXPECT_EQ(list.commands[0].deltaTime, 1u);
    }
}

TEST(QsfCommandList, fadeTimeOfSetrgb)
{
    // The delta time is the line's own fade, not the time to the next line: 1000 and 2000 are kept
    // although the show ends 100 ms later. Two lines at the same time stay two records.
    QsfCommandList list("Show\n100ms: setrgb B 1s > 1, 2, 3\n100ms: setrgb AB 2s\n200ms: end\n");
    ASSERT_EQ(list.commands.size(), 5u);
    EXPECT_EQ(list.commands[2].deltaTime, 1000u);
    EXPECT_EQ(list.commands[3].deltaTime, 2000u);
}

TEST(QsfCommandList, imageFragmentCommentIsDropped)
{
    QsfCommandList list("Show\n\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n1500ms: setrgb AB 0ms > 0,0,0 \n"
                        "2000ms: end\n");
    // Two headers, the setrgb line and the end: neither the empty line nor the one starting with #
    // makes a record.
    ASSERT_EQ(list.commands.size(), 4u);
    EXPECT_EQ(list.commands[2], record(1500, 0, 0xC2000000));
    EXPECT_EQ(list.commands[0].command, 2000u);
}

TEST(QsfCommandList, longNameKeepsTwelveBytesInH2)
{
    // A run of separators in the name becomes one space, so "show:, with" turns into "show with".
    // The name member keeps the full length; H2 has room for twelve bytes.
    QsfCommandList longName("Night/show:, with parts 123\n0ms: end\n");
    EXPECT_EQ(longName.name, "Night show with parts 123");
    const QsfCommand& h2 = longName.commands[1];
    std::string stored;
    for (int i = 0; i < 12; ++i) {
        stored += char(h2.byte(i));
    }
    EXPECT_EQ(stored, "Night show w");

    QsfCommandList shortName("Poi\n0ms: end\n");
    // A name shorter than twelve bytes is filled up with zeros.
    EXPECT_EQ(shortName.commands[1], record(uint32_t('P') | uint32_t('o') << 8 | uint32_t('i') << 16, 0, 0));
}

TEST(QsfCommandList, repeatingOneTrackShow)
{
    const std::string script = "Show\n# repeat sequence\n0ms: loop 2147483647ms\n\n"
                               "0ms: setrgb AB 0ms > 0, 0, 0\n\n1000ms: setrgb AB 0ms > 255, 0, 0\n"
                               "3000ms: setrgb AB 0ms > 0, 0, 0\n5000ms: end\n\n2147483647ms: end\n";
    QsfCommandList list(script);
    // Six lines make records: the loop, three setrgb lines and two end lines. The loop is at index
    // 2 and the end of its sequence at index 6.
    ASSERT_EQ(list.commands.size(), 2u + 6u);
    // The show's length comes from the last end line, not from the 5000 that closes the repeated
    // sequence.
    EXPECT_EQ(list.commands[0].command, 2147483647u);
    EXPECT_EQ(list.commands[0].deltaTime, 6u);
    const QsfCommand& loop = list.commands[2];
    EXPECT_EQ(loop.deltaTime, 2147483647u);
    EXPECT_EQ(loop.command, 0x01000004u); // the sequence's own end line, four lines on
    EXPECT_EQ(list.commands[6].timeOffset, 5000u);
    EXPECT_EQ(list.commands[6].command, 0xFF000000u);
}

TEST(QsfCommandList, forksPointAtTheirLabelledSequences)
{
    const std::string script = "Show\n0: fork A\n0: fork B\n4000ms: end\n\n@A\n"
                               "0ms: setrgb A 0ms > 0, 0, 0\n\n1000ms: setrgb A 0ms > 0, 0, 255\n"
                               "2000ms: setrgb A 0ms > 0, 0, 0\n4000ms: end\n\n@B\n"
                               "0ms: setrgb B 0ms > 0, 0, 0\n4000ms: end\n";
    QsfCommandList list(script);
    // Labels make no record: the main sequence takes indexes 2 to 4, A takes 5 to 8 and B 9 to 10.
    ASSERT_EQ(list.commands.size(), 2u + 3u + 4u + 2u);
    EXPECT_EQ(list.commands[0].command, 4000u);
    // The low part of a fork is its target's position counted from the first record after the
    // headers, not from the fork itself: A is 5 - 2 = 3 and B is 9 - 2 = 7.
    EXPECT_EQ(list.commands[2], record(0, 4000, 0x08000003));
    EXPECT_EQ(list.commands[3], record(0, 4000, 0x08000007));
    EXPECT_EQ(list.commands[5].command, 0x82000000u); // first record of A
    EXPECT_EQ(list.commands[9].command, 0x42000000u); // first record of B

    // Without a matching label the command stays 0, while the delta time is still filled from the
    // end of the main sequence, here 3000.
    QsfCommandList unmatched("Show\n0: fork C\n3000ms: end\n");
    EXPECT_EQ(unmatched.commands[2], record(0, 3000, 0));
}

TEST(QsfCommand, hexAndBase64Forms)
{
    QsfCommandList list("Show\n0ms: end\n");
    const QsfCommand& h1 = list.commands[0];
    // Hex writes a word with its lowest byte first, so the magic word 0x53435030 comes out as
    // 30504353.
    EXPECT_EQ(h1.toHex().substr(0, 8), "30504353");
    EXPECT_EQ(h1.toHex().size(), 24u);
    // Twelve bytes are a multiple of three, so base64 gives exactly 16 characters without padding.
    const std::string b64 = h1.toBase64();
    ASSERT_EQ(b64.size(), 16u);
    const std::vector<uint8_t> decoded = utils::decodeBase64ToUint8(b64);
    ASSERT_EQ(decoded.size(), 12u);
    // Base64 puts the magic word's highest byte first, the reverse of toHex; the two forms cannot
    // be swapped for one another.
    EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.begin() + 4),
              (std::vector<uint8_t>{0x53, 0x43, 0x50, 0x30}));
    EXPECT_EQ(record(0x01020304, 0, 0xA0B0C0D0).toHex(), "0403020100000000d0c0b0a0");
    EXPECT_EQ(list.toHex(), list.commands[0].toHex() + list.commands[1].toHex() + list.commands[2].toHex());
}

TEST(QsfCommandList, blocksPerBank)
{
    std::string script = "Show\n";
    // 37 lines and the end are 38 commands, 40 records with the headers. Blocks of 18 split them
    // into 18 + 18 + 4.
    for (int i = 0; i < 37; ++i) {
        script += std::to_string(i * 10) + "ms: setrgb AB 0ms > 1, 2, 3\n";
    }
    script += "370ms: end\n";
    QsfCommandList list(script);
    ASSERT_EQ(list.commands.size(), 40u);
    ASSERT_EQ(list.blockCount(), 3u);

    const std::string block1 = list.blockText(1, 2);
    // A block starts with the bank and the index of its first record, here 1 * 18, followed by 16
    // characters per record.
    EXPECT_EQ(block1.substr(0, 5), "2,18,");
    EXPECT_EQ(block1.size(), 5u + 18u * 16u);
    EXPECT_EQ(block1.substr(5, 16), list.commands[18].toBase64());
    // The last block is short: its prefix "2,36," is again five characters, then come the four
    // records left.
    EXPECT_EQ(list.blockText(2, 2).size(), 5u + 4u * 16u);

    const std::string block0 = list.blockText(0, 2);
    EXPECT_EQ(block0.substr(0, 4), "2,0,");
    const std::vector<uint8_t> h1 = utils::decodeBase64ToUint8(block0.substr(4, 16));
    // The fourth byte of the magic word, a '0' in the list, becomes the bank's digit in the text
    // of block 0. This happens on a copy, so the same list can be written for another bank.
    EXPECT_EQ(h1[3], uint8_t('2'));
    EXPECT_EQ(list.commands[0].timeOffset, QsfCommand::kMagicWord); // the list itself is unchanged
}

TEST(QsfCommandList, textsOutsideTheScriptsStaySafe)
{
    // Empty text gives no records and no error either, so an empty list alone does not mean that
    // the compile failed.
    QsfCommandList empty("");
    EXPECT_TRUE(empty.commands.empty());
    EXPECT_TRUE(empty.error.empty());

    // A name line alone: headers only, and H2 keeps the name (no checksum is written into it).
    QsfCommandList nameOnly("Showname\n");
    ASSERT_EQ(nameOnly.commands.size(), 2u);
    // The count is 0 and H2 is the last record. The name's second four bytes sit in its delta
    // time, the field that holds the checksum in an end line, so writing one here would destroy
    // "name".
    EXPECT_EQ(nameOnly.commands[0].deltaTime, 0u);
    EXPECT_EQ(nameOnly.commands[1].deltaTime, uint32_t('n') | uint32_t('a') << 8 | uint32_t('m') << 16 |
                                                   uint32_t('e') << 24);

    // A line of nothing but separators has no tokens and is skipped: two headers and the end
    // remain.
    QsfCommandList separators("Show\n:: ,\n0ms: end\n");
    EXPECT_EQ(separators.commands.size(), 3u);

    // The first line is the name line even when it looks like a label, so the headers are there
    // and the end time is 0.
    QsfCommandList labelName("@A\n0ms: end\n");
    EXPECT_EQ(labelName.commands[0].command, 0u);
}

TEST(QsfCommandList, moreCommandsThanTheHeaderCountsAreRefused)
{
    auto scriptOf = [](size_t commands) {
        std::string script = "Long\n";
        // Writes one line fewer than asked because the end line counts as a command too. The test
        // i + 1 < commands also holds up for 0, where commands - 1 would wrap around.
        for (size_t i = 0; i + 1 < commands; ++i)
            script += std::to_string(i) + "ms: setrgb AB 0ms > 1, 2, 3\n";
        return script + std::to_string(commands) + "ms: end\n";
    };
    const QsfCommandList fits(scriptOf(65535));
    ASSERT_TRUE(fits.error.empty()) << fits.error;
    ASSERT_EQ(fits.commands.size(), 65537u);
    // 65535 is 0xFFFF and fills the lower 16 bits; one more would be 0x10000 and spill into the
    // AddSz half.
    EXPECT_EQ(fits.commands[0].deltaTime, 65535u) << "nCmd full, AddSz 0";

    const QsfCommandList tooLong(scriptOf(65536));
    // A script that is too long is refused as a whole, not cut off at the limit.
    EXPECT_TRUE(tooLong.commands.empty());
    EXPECT_EQ(tooLong.error, "QSF script not compiled: 65536 commands, at most 65535 fit");
}

TEST(QsfCommandList, copiesAreIndependent)
{
    QsfCommandList a("Show\n0ms: end\n");
    QsfCommandList b(a);
    // Removes the end record from the copy; the original must keep its two headers and the end.
    b.commands.pop_back();
    EXPECT_EQ(a.commands.size(), 3u);
    EXPECT_EQ(b.name, "Show");
}

} // namespace
} // namespace ks
