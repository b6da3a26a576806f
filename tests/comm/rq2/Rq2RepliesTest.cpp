// What an RQ2 device replies and what is written to it, read and built without a port; the prop
// record's space check and second-chip version; the prop model of a hardware code.
#include "comm/PropModelCodes.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/rq2/Rq2Replies.h"
#include "props/DeviceConfig.h"

#include <gtest/gtest.h>

using namespace ks;

// Checks the functions that read an RQ2 device's replies and build what is written to it, then the
// prop record's memory and version rules and the lookup of a model by hardware code. These are
// plain calls with fixed inputs: no port, simulator or thread takes part, and the tests share no
// state. Where many inputs follow one rule, a table of cases is looped over and the failing input
// is printed.
TEST(Rq2Replies, readsTheVersionReply)
{
    auto full = rq2::parseVersionReply("HW:RQ2;SN:0001;FW:2020052012\r\n");
    EXPECT_EQ(full.hardwareText, "RQ2");
    EXPECT_EQ(full.firmwareText.value_or(""), "20200520");
    EXPECT_EQ(full.firmwareVersion, 20200520);
    auto eight = rq2::parseVersionReply("HW:RQ2;SN:0001;FW:20200520\r\n");
    EXPECT_EQ(eight.firmwareText.value_or(""), "20200520");
    // Ten digits give both the text and the number, cut to the first eight. Eight digits give the
    // text alone, with -1 as the number.
    EXPECT_EQ(eight.firmwareVersion, -1);
    auto letters = rq2::parseVersionReply("HW:RQ2;SN:0001;FW:2020x52012");
    EXPECT_EQ(letters.firmwareVersion, -1);
    auto few = rq2::parseVersionReply("HW:RQ2;SN");
    EXPECT_EQ(few.hardwareText, "");
    EXPECT_FALSE(few.firmwareText);
}

TEST(Rq2Replies, readsBankLines)
{
    // A bank of -1 marks a line that must be refused; the other fields are then not compared.
    struct Case {
        const char* line;
        int bank;
        const char* name;
        const char* uid;
        int size;
    };
    // Only the first digit is the bank, so "12:" reads as bank 1, and digits past 4 are refused.
    // The name ends at a second "[" or at "]", and text after that is ignored. A size that is no
    // number becomes 0, but a missing field, an empty name or a ":" in the name refuses the whole
    // line.
    const Case cases[] = {
        {"1:0a1b 300 3[Intro]", 0, "Intro", "0a1b", 300},
        {"3:ff  12   0[Two words]tail", 2, "Two words", "ff", 12},
        {"12:0a1b 300 3[Twelve]", 0, "Twelve", "0a1b", 300},
        {"2:0a1b 300 3[Cut[here]", 1, "Cut", "0a1b", 300},
        {"4:0a1b x 3[Odd]", 3, "Odd", "0a1b", 0},
        {"1:0a1b 300 3[Sh:ow]", -1, "", "", 0},
        {"1:0a1b 300[Short]", -1, "", "", 0},
        {"5:0a1b 300 3[Five]", -1, "", "", 0},
        {"sd", -1, "", "", 0},
        {"1:0a1b 300 3", -1, "", "", 0},
        {"1:0a1b 300 3[]", -1, "", "", 0},
    };
    for (const auto& c : cases) {
        auto parsed = rq2::parseBankLine(c.line);
        if (c.bank < 0) {
            EXPECT_FALSE(parsed) << c.line;
            continue;
        }
        ASSERT_TRUE(parsed) << c.line;
        EXPECT_EQ(parsed->first, c.bank) << c.line;
        EXPECT_EQ(parsed->second.name, c.name) << c.line;
        EXPECT_EQ(parsed->second.uid, c.uid) << c.line;
        EXPECT_EQ(parsed->second.size, c.size) << c.line;
    }
    EXPECT_EQ(rq2::numberReply({"1000", "OK"}, -1), 1000);
    EXPECT_FALSE(rq2::numberReply({"fsem", "1000", "OK"}, -1)) << "an echo makes three lines";
    EXPECT_FALSE(rq2::numberReply({"1000", "E2"}, -1));
    // The result here holds the fallback -1, unlike the empty result of a reply with the wrong
    // number of lines or without "OK".
    EXPECT_EQ(rq2::numberReply({"1:0a1b 300 0[Keep]", "OK"}, -1), -1) << "a late bank list is no number";
}

TEST(Rq2Replies, buildsBlocksWithCheckBytes)
{
    const auto abc = rq2::binaryBlocks("abc");
    ASSERT_EQ(abc.size(), 1u);
    // The explicit length 6 keeps the zero byte in the string. The check bytes are two sums modulo
    // 256: the plain sum 97 + 98 + 99 = 294 gives 0x26, and the sum of the running sums 97 + 195 +
    // 38 = 330 gives 0x4A, which goes first.
    EXPECT_EQ(abc[0], std::string("fW \x7F\x00\x03", 6) + "abc\x4A\x26\n");
    EXPECT_EQ(rq2::binaryBlocks(std::string(1015, 'x')).size(), 1u);
    const auto two = rq2::binaryBlocks(std::string(1016, 'x'));
    ASSERT_EQ(two.size(), 2u);
    // A block carries up to 1015 bytes, so one is left over here: 6 bytes of header, 1 of data,
    // then two check bytes and the line end.
    EXPECT_EQ(two[1].size(), 6u + 1 + 3);
    // Hex doubles the text: 510 bytes make 1020 digits, the most one block takes.
    EXPECT_EQ(rq2::hexBlocks(rq2::hexText(std::string(510, 'x'))).size(), 1u);
    EXPECT_EQ(rq2::hexBlocks(rq2::hexText(std::string(511, 'x'))).size(), 2u);
    EXPECT_EQ(rq2::hexText("\x0A\xFF"), "0aff");

    // The id is the first four bytes read with the lowest first, so 78 56 34 12 becomes 12345678.
    EXPECT_EQ(rq2::showId("\x78\x56\x34\x12rest"), "12345678");
    EXPECT_EQ(rq2::showId("\x78\x56\x34"), "") << "three bytes carry no id";
    EXPECT_EQ(rq2::binaryHeader("12345678", 4, 9, "Show"), "fW e 12345678 b4 9 Show");
    EXPECT_EQ(rq2::hexHeader("12345678", 18, "Show"), "fw e 12345678 18 Show");
}

TEST(Rq2Replies, keepsNamesTheDeviceCanStore)
{
    EXPECT_EQ(rq2::deviceName(std::string(40, 'a')), std::string(32, 'a'));
    EXPECT_EQ(rq2::deviceName(std::string(32, 'b')), std::string(32, 'b'));
    // The literal is split because "\x01d" would be read as one longer escape.
    EXPECT_EQ(rq2::deviceName("a\nb\rc\x01" "d\x7F"), "abcd");
    // "ö" is two bytes; the one that would end at byte 33 goes whole.
    const std::string umlauts = std::string(31, 'x') + "\xC3\xB6" + "y";
    // 31 + 2 bytes would pass the limit of 32. The "y" is not moved up into the free byte, since
    // the name is cut at that point.
    EXPECT_EQ(rq2::deviceName(umlauts), std::string(31, 'x'));
    const std::string fits = std::string(30, 'x') + "\xC3\xB6" + "y";
    EXPECT_EQ(rq2::deviceName(fits), std::string(30, 'x') + "\xC3\xB6");
}

TEST(RqMainVariables, checksSpaceCountingTheReplacedShow)
{
    RqMainVariables vars;
    EXPECT_TRUE(vars.isSpaceAvailable(1 << 30, 0)) << "unknown memory never refuses";
    vars.totalMemory = 10000;
    vars.freeMemory = 1000;
    vars.setBank(1, {"Show", "0a", 500, 0});
    vars.setBank(2, {"", "0b", 800, 0});
    // The show in bank index 1 gives its 500 bytes back: 1000 + 500 = 1500.
    EXPECT_TRUE(vars.isSpaceAvailable(1500, 1));
    EXPECT_FALSE(vars.isSpaceAvailable(1500, -1));
    EXPECT_TRUE(vars.isSpaceAvailable(1000, -1)) << "exactly the free space fits";
    EXPECT_FALSE(vars.isSpaceAvailable(1001, 2)) << "an empty bank's stale size counts for nothing";
    EXPECT_FALSE(vars.isSpaceAvailable(1001, 7)) << "no bank outside the list is read";
    vars.storeFreeMemory(1000);
    // The 800 of the nameless bank is not taken off here, though getBankSizes() still lists it.
    // The fifth size is this other use, 8500.
    EXPECT_EQ(vars.otherUsedMemory, 10000 - 1000 - 500);
    EXPECT_EQ(vars.getBankSizes(), (std::vector<int>{-1, 500, 800, -1, 8500}));

    DeviceMessage message;
    // Set beforehand to show that a new text clears the mark.
    message.taken = true;
    message.setSequenceTooLarge(0);
    EXPECT_EQ(message.text, "Sequence is too large for upload to Bank 1");
    EXPECT_FALSE(message.taken);
}

TEST(RqMainVariables, readsTheSecondChipVersion)
{
    RqMainVariables vars;
    vars.loadOtaFirmware("1.2.3");
    EXPECT_EQ(vars.getStmFirmwareVersion(), (std::vector<int>{1, 2, 3}));
    // Without three parts the whole number is unknown, while a single bad part spoils only its own
    // place. An empty version changes nothing, so the last check still finds the text loaded
    // before it.
    vars.loadOtaFirmware("1.2");
    EXPECT_EQ(vars.getStmFirmwareText(), "1.2");
    EXPECT_EQ(vars.getStmFirmwareVersion(), (std::vector<int>{-1, -1, -1}));
    vars.loadOtaFirmware("1.x.3");
    EXPECT_EQ(vars.getStmFirmwareVersion(), (std::vector<int>{1, -1, 3}));
    vars.loadOtaFirmware("");
    EXPECT_EQ(vars.getStmFirmwareText(), "1.x.3");
}

TEST(PropModelCodes, findsTheModelOfAHardwareCode)
{
    struct Case {
        const char* code;
        int bufferSize;
        int model;
    };
    // The K and D codes give model 1 even with a size of 0 or -5. R999 becomes the custom model 3
    // with 120 LEDs, but gets -1, no model, with 0.
    const Case cases[] = {
        {"", 120, -1},        {"K001", 0, 1},     {"D999", -5, 1},  {"R101", 120, 4},  {"R107", 120, 31},
        {"R114", 120, 1100},  {"R122", 120, 13},  {"R144", 120, 93}, {"R151", 120, 32}, {"R152", 120, 11},
        {"R153", 120, 26},    {"R999", 120, 3},   {"R999", 0, -1},  {"X101", 120, -1},   {"A001", 120, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelIdOfHardwareCode(c.code, c.bufferSize), c.model) << c.code << " " << c.bufferSize;
    EXPECT_EQ(segmentOfHardwareCode("R999", 120).resolution, 120) << "the custom model takes the LED count";
    EXPECT_EQ(segmentOfHardwareCode("R101", 120), DeviceConfig::getMergedSegment(4));
}
