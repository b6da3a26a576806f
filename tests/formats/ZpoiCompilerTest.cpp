/*
 * Checks the binary show that ZpoiCompiler makes from lines of star commands, byte by byte for one
 * small example and field by field for the rest. The output under test is an 8-byte id, then
 * column records with a back link after each image, tables of 32-byte image records, and a
 * 128-byte trailer that points to the tables. Tests therefore start at the trailer, read a table
 * offset from it and go on to the image records. Colour conversion and column compression are also
 * called directly, as is the function that makes the id. Success has to be asserted before offsets
 * are read, because a failed compile leaves the output empty.
 */
#include "formats/ZpoiCompiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ks {
namespace {

// Reads four bytes, lowest first: E8 03 00 00 gives 1000. The cast to uint8_t comes before
// widening because char may be signed, and E8 would otherwise spread ones into the upper bytes.
// There is no bounds check, so the caller must know that at + 3 is inside the string.
uint32_t u32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// Same byte order as u32, for two bytes. The result is widened to 32 bits so that it compares with
// unsigned values without a sign mismatch.
uint32_t u16(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8;
}

// Counts set bits over a byte range; the tests use it on the 8-byte id, whose total must be odd.
int oneBits(const std::string& s, size_t from, size_t n)
{
    int bits = 0;
    for (size_t i = from; i < from + n; ++i) {
        // Without the cast a negative char would be sign-extended, and a byte of 0xFF would count
        // as 32 bits instead of 8.
        bits += __builtin_popcount(uint8_t(s[i]));
    }
    return bits;
}

// The trailer sits in the last 128 bytes; its first word is its own offset.
size_t trailerAt(const std::string& show)
{
    // The subtraction is unsigned, so an empty string would wrap to a huge offset. Callers assert
    // that the compile did not fail before they come here.
    return show.size() - 128;
}

TEST(ZpoiCompiler, workedExampleGivesTheHandWrittenBytes)
{
    ZpoiCompiler c("*X3\n*p1000\n*Z10\n*1,0xFF0000\n*1,0xFF0000\n*1,0xFF0000\n*K\n*E\n");
    ASSERT_FALSE(c.failed);
    EXPECT_EQ(c.resultCode, 0);
    const std::string& out = c.output;
    // 8 id bytes + 10 for the column record + 2 for the back link + 32 for the image record + 128
    // for the trailer = 180.
    ASSERT_EQ(out.size(), 180u);

    // 0x29 is 0x20 with kind 9 in the low bits, the same layout that the SequenceUid test checks.
    EXPECT_EQ(uint8_t(out[0]), 0x29);
    EXPECT_EQ(uint8_t(out[1]), 0x0C);
    EXPECT_EQ(oneBits(out, 0, 8) % 2, 1);

    // The id depends on the time of the run, so it is cut off before the exact comparison. Offsets
    // stored in the data still count from the start of the whole output: the table at 20 is at
    // index 12 of this vector.
    const std::vector<uint8_t> body(out.begin() + 8, out.end());
    std::vector<uint8_t> expected = {
        // column record: no previous column, 10 bytes; one group: 0 literals, run of 3 (hue 0, sat 255, val 255)
        0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x03, 0x00, 0xFF, 0xFF,
        // back link to the last column
        0x0A, 0x00,
        // image table at 20: offset 8, height 3, 1 column, period 1000, start 0.0, closed, spacing 0, length 10
        0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xA9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // trailer at 52
        0x34, 0x00, 0x00, 0x00,  // its offset
        0x00, 0x00, 0x00, 0x00,  // 0 ms
        0x0A, 0x00, 0x00, 0x00,  // show length 10
        0x00, 0x8A, 0x8A, 0x42,  // average colour 0x428A8A00
        0x00, 0x00, 0x00, 0x00,  // no *J, no flags
        0x00, 0x0A, 0x00, 0x00,  // fraction 2560
        0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // table 0 at 20, time 0
    };
    // The trailer has eight 12-byte table slots after its first 24 bytes. One is in use, so seven
    // stay zero, and the 8 closing bytes complete 24 + 96 + 8 = 128.
    expected.resize(expected.size() + 7 * 12, 0x00);
    // The third and fourth bytes are the image count, here 1, at trailer offset 122.
    for (uint8_t b : std::initializer_list<uint8_t>{0x08, 0x80, 0x01, 0x00, 's', 'I', 'O', 'P'}) {
        expected.push_back(b);
    }
    EXPECT_EQ(body, expected);
}

// Hue runs in steps of two degrees, so green is 60 and blue 120. For 0xFF0080 the offset from red
// is -128 * 30 / 255 = -15, which wraps to 165. For 0xFF0001 it is a fraction below zero that
// becomes 0, so the hue stays 0 instead of wrapping to 179.
TEST(ZpoiCompiler, rgbToHsvFollowsTheIntegerHexcone)
{
    struct Case {
        uint32_t rgb;
        uint32_t h, s, v;
    };
    const Case cases[] = {
        {0xFF0000, 0, 255, 255},   {0x00FF00, 60, 255, 255},  {0x0000FF, 120, 255, 255},
        {0xFFFF00, 30, 255, 255},  {0x00FFFF, 90, 255, 255},  {0xFF00FF, 150, 255, 255},
        {0xFFFFFF, 0, 0, 255},     {0x000000, 0, 0, 0},       {0x808080, 0, 0, 128},
        {0xFF0080, 165, 255, 255}, {0x0F0F00, 30, 255, 15},   {0xFF0001, 0, 255, 255},
    };
    for (const Case& k : cases) {
        // Hue is in the lowest byte, saturation in the next and value in the third; greys and
        // black give hue 0 and saturation 0.
        const uint32_t p = ZpoiCompiler::rgbToHsv(k.rgb);
        EXPECT_EQ(p & 0xFF, k.h) << std::hex << k.rgb;
        EXPECT_EQ(p >> 8 & 0xFF, k.s) << std::hex << k.rgb;
        EXPECT_EQ(p >> 16 & 0xFF, k.v) << std::hex << k.rgb;
    }
}

// A group is a two-byte literal count, the literal pixels, a run count and, if that is not 0, the
// run's pixel. Pixels are stored lowest byte first, so A appears as 3, 2, 1. A leading pair stays
// literal because a group of its own saves nothing: A, A, B takes 12 bytes either way. At the end
// of a column a run of two does save: A, B, C, C takes 12 bytes instead of 15.
TEST(ZpoiCompiler, columnCompressionGroups)
{
    const uint32_t A = 0x010203, B = 0x040506, C = 0x070809;
    struct Case {
        const char* what;
        std::vector<uint32_t> pixels;
        std::vector<uint8_t> expected;
    };
    // 600 = 255 + 255 + 90, because the run count is a single byte.
    std::vector<uint32_t> long600(600, A);
    std::vector<Case> cases = {
        {"run of 4 then one literal", {A, A, A, A, B},
         {0, 0, 4, 3, 2, 1, /**/ 1, 0, 6, 5, 4, 0}},
        {"ends in two equal", {A, B, C, C},
         {2, 0, 3, 2, 1, 6, 5, 4, 2, 9, 8, 7}},
        {"a pair in the middle stays literal", {A, A, B},
         {3, 0, 3, 2, 1, 3, 2, 1, 6, 5, 4, 0}},
        {"single pixel", {B}, {1, 0, 6, 5, 4, 0}},
        {"run longer than 255 is split", long600,
         {0, 0, 255, 3, 2, 1, /**/ 0, 0, 255, 3, 2, 1, /**/ 0, 0, 90, 3, 2, 1}},
    };
    for (const Case& k : cases) {
        uint8_t out[4096];
        const int n = ZpoiCompiler::compressColumn(k.pixels.data(), int(k.pixels.size()), out, sizeof(out));
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), k.expected) << k.what;
    }
}

TEST(ZpoiCompiler, plainFormWhenCompressionDoesNotPay)
{
    // Every pixel differs: the compressed group equals the plain one; both are 3 x 4 + 3 bytes.
    ZpoiCompiler c("*X4\n*Z1\n*1,0x010000\n*1,0x020000\n*1,0x030000\n*1,0x040000\n*K\n*E\n");
    ASSERT_FALSE(c.failed);
    // The length at offset 10 includes the record's own 4-byte header, hence 4 + 15; the group
    // with its literal count of 4 follows at offset 12.
    EXPECT_EQ(u16(c.output, 10), 4u + 15u);
    EXPECT_EQ(u16(c.output, 12), 4u);
    EXPECT_EQ(uint8_t(c.output[8 + 4 + 14]), 0); // run count 0 closes the plain group
}

TEST(ZpoiCompiler, fourDigitCountReadsAsThreeDigitsOfBlack)
{
    // The height of 123 matches the three digits that are read, so the column fills exactly. A
    // count of 1234 would overflow it and fail the compile.
    ZpoiCompiler c("*X123\n*Z1\n*1234,0xFFFFFF\n*K\n*E\n");
    ASSERT_FALSE(c.failed);
    const std::string& out = c.output;
    EXPECT_EQ(u16(out, 10), 10u);                // one run group
    EXPECT_EQ(uint8_t(out[14]), 123);            // of 123 pixels
    EXPECT_EQ(u16(out, 15), 0u);                 // black: hue 0, saturation 0
    EXPECT_EQ(uint8_t(out[17]), 0);              // value 0
    // The same average as in a show without pixels: a black column adds nothing to it.
    EXPECT_EQ(u32(out, trailerAt(out) + 12), 0x40000000u);
}

// "*J0" is stored as 65535, which keeps a stored 0 for shows that have no "*J" line.
TEST(ZpoiCompiler, repeatValueInTrailer)
{
    struct Case {
        const char* line;
        uint32_t stored;
    };
    for (const Case& k : {Case{"", 0}, Case{"*J0\n", 65535}, Case{"*J7\n", 7}}) {
        ZpoiCompiler c(std::string("*X1\n*Z1\n*1,0x00FF00\n*K\n") + k.line + "*E\n");
        ASSERT_FALSE(c.failed) << k.line;
        EXPECT_EQ(u16(c.output, trailerAt(c.output) + 16), k.stored) << k.line;
    }
}

TEST(ZpoiCompiler, flatImageClosedByPeriodChange)
{
    // Two columns outside any "*Z" form a flat image; "*P" closes it before the new period applies.
    ZpoiCompiler c("*X2\n*p512\n*2,0xFF0000\n*2,0x0000FF\n*P3\n*Z4\n*2,0x00FF00\n*K\n*E\n");
    ASSERT_FALSE(c.failed);
    const std::string& out = c.output;
    const size_t t = trailerAt(out);
    // The first table slot starts at trailer offset 24 and begins with the table's offset in the
    // output.
    const size_t table = u32(out, t + 24);
    EXPECT_EQ(u16(out, t + 122), 2u);
    // Flat image: 2 columns, period 512, length = its column count.
    EXPECT_EQ(u16(out, table + 6), 2u);
    // "*p" gives the column period in 1/256 microseconds and "*P" in whole microseconds, so "*P3"
    // below is stored as 3 x 256 = 768.
    EXPECT_EQ(u32(out, table + 8), 512u);
    EXPECT_EQ(u32(out, table + 24), 2u);
    // The "*Z" image opened after "*P3": period 768, starting 1024 / 256000 ms later.
    EXPECT_EQ(u32(out, table + 32 + 8), 768u);
    EXPECT_EQ(u32(out, table + 32 + 24), 4u);
    EXPECT_EQ(u32(out, table + 32 + 12), 0u);
    // Two columns of 512 make 1024 units, with 256000 units to the millisecond. The start is kept
    // as whole milliseconds plus a fraction of 65536, rounded down: 262 here.
    EXPECT_EQ(u16(out, table + 32 + 16), 1024u * 65536u / 256000u);
    EXPECT_EQ(u32(out, t + 8), 6u); // show length
}

TEST(ZpoiCompiler, showTimeFractionCarriesIntoMilliseconds)
{
    // 750 microseconds per image: 0.75 ms, then 1.5 ms in all.
    ZpoiCompiler c("*X1\n*P750\n*Z1\n*1,0xFF0000\n*K\n*Z1\n*1,0xFF0000\n*K\n*E\n");
    ASSERT_FALSE(c.failed);
    const std::string& out = c.output;
    const size_t t = trailerAt(out);
    const size_t table = u32(out, t + 24);
    // 0.75 x 65536 = 49152 is where the second image starts. Adding it once more gives 98304, one
    // whole millisecond and 32768 left over, which are the two totals in the trailer.
    EXPECT_EQ(u16(out, table + 32 + 16), 49152u);
    EXPECT_EQ(u32(out, t + 4), 1u);
    EXPECT_EQ(u16(out, t + 20), 32768u);
}

// Makes a show of equal one-pixel, one-column images. Because each takes the same 12 bytes, the
// tests can work out offsets by multiplication.
std::string images(int count)
{
    std::string text = "*X1\n*p1000\n";
    for (int i = 0; i < count; ++i) {
        text += "*Z1\n*1,0xFF0000\n*K\n";
    }
    return text + "*E\n";
}

// A table holds 128 image records and is written after the images it describes. Image 129 thus
// comes behind the first table, at 1544 + 4096 = 5640, and its own table follows 12 bytes later,
// at 5652.
TEST(ZpoiCompiler, image129FollowsTheFirstTable)
{
    ZpoiCompiler c(images(129));
    ASSERT_FALSE(c.failed);
    const std::string& out = c.output;
    const size_t t = trailerAt(out);
    // Each image: one 10-byte column record and a 2-byte back link.
    const uint32_t table0 = 8 + 128 * 12;
    EXPECT_EQ(u32(out, t + 24), table0);
    const uint32_t image128 = table0 + 128 * 32;
    const uint32_t table1 = image128 + 12;
    EXPECT_EQ(u32(out, t + 36), table1);
    EXPECT_EQ(u32(out, table1), image128);
    EXPECT_EQ(u32(out, t + 36 + 4), 0u);                  // 128 images of 1000/256 us: 0 ms ...
    EXPECT_EQ(u16(out, t + 36 + 8), 128u * 256u);         // ... and 128 x 256 / 65536 ms
    // No extended index is flagged while the trailer's eight slots are enough.
    EXPECT_EQ(u16(out, t + 18), 0u);
    EXPECT_EQ(u16(out, t + 122), 129u);
    EXPECT_EQ(u32(out, t), out.size() - 128);
}

TEST(ZpoiCompiler, ninthTableAddsTheExtendedIndex)
{
    // 1025 images fill the eight tables that the trailer can point to and put one image in a
    // ninth.
    ZpoiCompiler c(images(8 * 128 + 1));
    ASSERT_FALSE(c.failed);
    const std::string& out = c.output;
    const size_t t = trailerAt(out);
    EXPECT_EQ(u16(out, t + 18), 2u);
    // The extended index sits directly before the trailer and takes 1536 bytes, room for 128 slots
    // of 12.
    const size_t ext = t - 1536;
    const uint32_t table8 = u32(out, ext);
    EXPECT_EQ(table8, ext - 32);                          // the last table, of one record
    EXPECT_EQ(uint8_t(out[table8 + 18]), 0xA9);
    EXPECT_EQ(u32(out, ext + 12), 0u);                    // no 10th table
    EXPECT_EQ(u32(out, t), out.size() - 128);
    EXPECT_EQ(u16(out, t + 122), 8u * 128u + 1u);
}

TEST(ZpoiCompiler, showWithoutPixelsHasTheBaseAverageColour)
{
    ZpoiCompiler c("*G2250\n*E\n");
    ASSERT_FALSE(c.failed);
    ASSERT_EQ(c.output.size(), 8u + 128u);
    // With no images and no table, the trailer comes straight after the 8-byte id.
    EXPECT_EQ(u32(c.output, 8), 8u);
    EXPECT_EQ(u32(c.output, 8 + 12), 0x40000000u);
}

// The flag decides, not the code: a text that lacks "*E" fails with resultCode 0. The "*Z" after a
// flat image fails here, while in flatImageClosedByPeriodChange it is accepted because a "*P" line
// has closed the flat image first.
TEST(ZpoiCompiler, failuresLeaveNoTruncatedShow)
{
    struct Case {
        const char* what;
        std::string text;
        int code;
    };
    const std::vector<Case> cases = {
        {"no *E", "*X1\n*Z1\n*1,0xFF0000\n*K\n", 0},
        {"reserved *B", "*B\n*E\n", -3},
        {"line without star", "*X1\nX\n*E\n", -3},
        {"image inside image", "*Z1\n*Z1\n*E\n", -4},
        {"image inside flat image", "*X1\n*1,0x000000\n*Z1\n*E\n", -4},
        {"*K outside an image", "*K\n*E\n", -3},
        {"*K in a flat image", "*X2\n*1,0x000000\n*K\n*E\n", -3},
        {"*S outside an image", "*S3\n*E\n", -3},
        {"column overflow", "*X2\n*Z1\n*3,0x000000\n*K\n*E\n", -4},
        {"column taller than 1024", "*X1025\n*Z1\n*100,0x000000\n*K\n*E\n", -4},
        {"end inside an open image", "*X1\n*Z1\n*1,0x000000\n*E\n", -4},
        {"empty line", "*X1\n\n*E\n", -3},
    };
    for (const Case& k : cases) {
        ZpoiCompiler c(k.text);
        EXPECT_TRUE(c.failed) << k.what;
        EXPECT_TRUE(c.output.empty()) << k.what;
        EXPECT_EQ(c.resultCode, k.code) << k.what;
    }
}

TEST(ZpoiCompiler, quietCases)
{
    // Nothing to compile is the normal empty show, not a failure; unknown commands are skipped;
    // a last line without its line feed is not read.
    ZpoiCompiler empty("");
    // Empty output is therefore no sign of failure by itself; callers have to look at failed.
    EXPECT_FALSE(empty.failed);
    EXPECT_TRUE(empty.output.empty());

    ZpoiCompiler skipped("*Q12\n*G2250\n*E\n");
    EXPECT_FALSE(skipped.failed);
    // 8 id bytes and the 128-byte trailer, the same size as a show without pixels.
    EXPECT_EQ(skipped.output.size(), 136u);

    ZpoiCompiler unterminated("*G2250\n*E");
    EXPECT_TRUE(unterminated.failed);

    // A second "*S" overwrites the first.
    ZpoiCompiler spacing("*X1\n*Z0\n*S2\n*S0x10\n*1,0xFF0000\n*K\n*E\n");
    ASSERT_FALSE(spacing.failed);
    const size_t table = u32(spacing.output, trailerAt(spacing.output) + 24);
    EXPECT_EQ(u32(spacing.output, table + 20), 16u);
    EXPECT_EQ(u32(spacing.output, table + 24), 17u); // no "*Z" length: columns + spacing
}

// Byte 0 is 0x20 combined with the kind, and kinds 0 and 15 are the two ends of its four bits.
// Milliseconds take 10 bits, and the last four bytes hold the seconds since 1970.
TEST(SequenceUid, layoutAndText)
{
    for (int kind : {9, 10, 0, 15}) {
        const std::string uid = makeSequenceUid(kind);
        ASSERT_EQ(uid.size(), 8u);
        EXPECT_EQ(uint8_t(uid[0]), 0x20 | kind);
        EXPECT_EQ(uint8_t(uid[1]), 0x0C);
        EXPECT_EQ(oneBits(uid, 0, 8) % 2, 1);
        // Only the two lowest bits of byte 3 belong to the milliseconds, so the others are masked
        // off before the range check.
        const uint32_t ms = uint8_t(uid[2]) | (uint8_t(uid[3]) & 3u) << 8;
        EXPECT_LT(ms, 1000u);
        const int64_t now = int64_t(std::time(nullptr));
        // The clock is read again after the id was made, so a difference of up to two seconds is
        // accepted.
        EXPECT_LE(std::llabs(int64_t(u32(uid, 4)) - (now & 0xFFFFFFFF)), 2);
    }
    std::string out = "ab";
    // This overload appends to the string and returns 0, so the two bytes already there make 10.
    EXPECT_EQ(makeSequenceUid(out, 9), 0);
    EXPECT_EQ(out.size(), 10u);

    const std::string text = makeSequenceUidText(10);
    ASSERT_EQ(text.size(), 8u);
    // Byte 1 is printed before byte 0: 0c, then 2a for 0x20 | 10.
    EXPECT_EQ(text.substr(4), "0c2a");
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
}

} // namespace
} // namespace ks
