/*
 * Tests the generator that turns timed pictures into the text of a show, one command per line. The
 * tests climb from the parts to the whole: colours and column runs first, then gap and image
 * blocks, and last complete shows with header, end line and progress messages. Show times and
 * status messages are globals, so the fixture clears them before a test starts.
 */
#include "export/ZpoiGenerator.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "formats/ZpoiCompiler.h"
#include "utils/SerialUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

// Differs from radioSegment in the last hardware argument: with 2 the expected gap and image
// blocks open with their own "*X" line, with 0 they have none.
DeviceSegment pixelSegment(int leds)
{
    return DeviceSegment(leds, HardwareParams(1840.0, 1000.0, 96.0f, 2));
}

DeviceSegment radioSegment(int leds)
{
    return DeviceSegment(leds, HardwareParams(1840.0, 1000.0, 96.0f, 0));
}

// A picture whose every pixel has one colour.
Surface plain(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    Surface s(w, h, false);
    s.fill(ColorA8u(r, g, b, 255));
    return s;
}

// Times are in milliseconds and the column length in microseconds: 0, 10 and 1000.0 give ten
// column periods. Both column lengths get the same value, so a result does not show which of the
// two was used.
std::shared_ptr<ElementData> element(int start, int end, double columnMicroS, Surface surface, int spacing = 0)
{
    auto d = std::make_shared<ElementData>();
    d->startTime = start;
    d->endTime = end;
    d->limitedMicroS = columnMicroS;
    d->outMicroS = columnMicroS;
    d->surface = std::move(surface);
    d->spacingColumns = spacing;
    return d;
}

std::vector<std::string> lines(const std::string& text)
{
    return utils::split(text, "\n");
}

// Messages are drained in SetUp because an earlier test may have left some in the shared queue,
// which would upset the counts below.
class ZpoiText : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProjectGlobals();
        takeStatusMessages();
    }
    void TearDown() override { resetProjectGlobals(); }
    ZpoiGenerator gen;
};

TEST_F(ZpoiText, colorToHex)
{
    EXPECT_EQ(ZpoiGenerator::colorToHex(255, 15, 0), "0xFF0F00");
    EXPECT_EQ(ZpoiGenerator::colorToHex(0, 0, 0), "0x000000");
    EXPECT_EQ(ZpoiGenerator::colorToHex(0xAB, 0xCD, 0xEF), "0xABCDEF");
}

// 300 equal LEDs come out as 136 + 136 + 28. With zpoi2 set the limit is 240, which leaves 240 +
// 60.
TEST_F(ZpoiText, longRunsAreCutAtTheMaximumRun)
{
    const Surface s = plain(1, 300, 10, 20, 30);
    DeviceSegment first = pixelSegment(300);
    EXPECT_EQ(gen.getColumnData(s, first, 0, 1, nullptr),
              "*136,0x0A141E\n*136,0x0A141E\n*28,0x0A141E\n");
    DeviceSegment second = first;
    second.zpoi2 = true;
    EXPECT_EQ(gen.getColumnData(s, second, 0, 1, nullptr), "*240,0x0A141E\n*60,0x0A141E\n");
}

// The red value tells a pixel's row in the left column, 1 for the top and 3 for the bottom, so the
// order of the output lines shows the order in which the rows were read.
TEST_F(ZpoiText, columnsRunFromTheBottomRowAndMapsFromTheirEnd)
{
    Surface s(2, 3, false);
    s.setPixel({0, 0}, ColorA8u(1, 0, 0, 255));
    s.setPixel({0, 1}, ColorA8u(2, 0, 0, 255));
    s.setPixel({0, 2}, ColorA8u(3, 0, 0, 255));
    s.setPixel({1, 0}, ColorA8u(9, 0, 0, 255));
    s.setPixel({1, 1}, ColorA8u(9, 0, 0, 255));
    s.setPixel({1, 2}, ColorA8u(9, 0, 0, 255));
    const DeviceSegment seg = radioSegment(3);
    EXPECT_EQ(gen.getColumnData(s, seg, 0, 3, nullptr),
              "*1,0x030000\n*1,0x020000\n*1,0x010000\n*3,0x090000\n*3,0x090000\n"); // column 2 clamps to 1

    DeviceSegment mapped = pixelSegment(3);
    mapped.indexMap = {2, 0, 1};
    // LED k shows row map[2 - k]: rows 1, 0, 2.
    EXPECT_EQ(gen.getColumnData(s, mapped, 0, 1, nullptr), "*1,0x020000\n*1,0x010000\n*1,0x030000\n");

    // A record's own LED list: 4 LEDs over a 3-row picture are offset by 4 mod 3 = 1 (rows 0, 2, 1).
    const std::vector<int32_t> own = {0, 1, 2, 3};
    EXPECT_EQ(gen.getColumnData(s, pixelSegment(3), 0, 1, &own, 0),
              "*1,0x010000\n*1,0x030000\n*1,0x020000\n");
}

// The two pixels differ in alpha alone. Alpha does not show in the text, yet it ends a run: two
// lines of one LED come out instead of a single "*2".
TEST_F(ZpoiText, alphaSeparatesRuns)
{
    Surface s(1, 2, true);
    s.setPixel({0, 0}, ColorA8u(5, 5, 5, 255));
    s.setPixel({0, 1}, ColorA8u(5, 5, 5, 0));
    EXPECT_EQ(gen.getColumnData(s, radioSegment(2), 0, 1, nullptr), "*1,0x050505\n*1,0x050505\n");
}

// The end of the gap is the first argument and its start the second. 101 and 100 give one column
// of 1 ms: "*P1000" is its period in microseconds, "*Z1" the number of columns.
TEST_F(ZpoiText, gapBlocks)
{
    EXPECT_EQ(gen.getGapData(100, 100, pixelSegment(10)), "");
    EXPECT_EQ(gen.getGapData(101, 100, pixelSegment(10)), "*X10\n*P1000\n*Z1\n*10,0x000000\n*K\n");
    EXPECT_EQ(gen.getGapData(1100, 100, radioSegment(10)), "*P1000\n*Z1000\n*10,0x000000\n*K\n");
    // After a first run of 136 the other 300 - 136 = 164 LEDs share one line, although that is
    // more than 136, as three digits hold the number.
    EXPECT_EQ(gen.getGapData(2, 0, pixelSegment(300)),
              "*X300\n*P1000\n*Z2\n*136,0x000000\n*164,0x000000\n*K\n");
    // A second run that would need four digits is cut into maximum runs.
    const auto wide = lines(gen.getGapData(2, 0, radioSegment(1500)));
    // 1500 LEDs are 136 plus 1364, and 1364 is cut into ten runs of 136 and one of 4: twelve run
    // lines between the two head lines and "*K".
    ASSERT_EQ(wide.size(), 2u + 12u + 1u);
    EXPECT_EQ(wide[2], "*136,0x000000");
    EXPECT_EQ(wide[12], "*136,0x000000");
    EXPECT_EQ(wide[13], "*4,0x000000");
}

// "*p" gives the column period in 1/256 microsecond: 100 ms cut into two columns is 50000 us each,
// and 50000 * 256 = 12800000. An element shorter than its column gets one column of its own
// length, so 40 ms gives 40000 * 256 = 10240000. Three columns of 100 ms stay whole and take "*P",
// in plain microseconds.
TEST_F(ZpoiText, imageBlockPeriods)
{
    struct Case {
        const char* what;
        int start, end;
        double column;
        std::vector<std::string> head; // the lines after "*X"
    };
    const std::vector<Case> cases = {
        {"100 ms in one 100 ms column is cut in two", 0, 100, 100000.0, {"*p12800000", "*Z2"}},
        {"short element keeps one column", 0, 40, 50000.0, {"*p10240000", "*Z1"}},
        {"1000 us columns", 0, 10, 1000.0, {"*p256000", "*Z10"}},
        {"third of a microsecond", 0, 1, 3000.0, {"*p256000", "*Z1"}},
        {"periods past 62.5 ms in whole microseconds", 0, 300, 100000.0, {"*P100000", "*Z3"}},
    };
    for (const Case& k : cases) {
        // One generator serves all cases, so the counter is zeroed to be compared with the lines
        // of this block alone.
        gen.lineCount = 0;
        const auto text = lines(gen.getImageData(element(k.start, k.end, k.column, plain(1, 4, 0, 0, 255)),
                                                 pixelSegment(4)));
        ASSERT_GE(text.size(), 3u) << k.what;
        EXPECT_EQ(text[0], "*X4") << k.what;
        EXPECT_EQ(text[1], k.head[0]) << k.what;
        EXPECT_EQ(text[2], k.head[1]) << k.what;
        EXPECT_EQ(text.back(), "*K") << k.what;
        EXPECT_EQ(size_t(gen.lineCount), text.size()) << k.what;
    }
}

TEST_F(ZpoiText, spacingAndLedCount)
{
    // 2 columns, spacing 3, 10 column periods: "*S3".
    auto text = gen.getImageData(element(0, 10, 1000.0, plain(2, 4, 0, 255, 0), 3), pixelSegment(8));
    // "*X4" follows the four rows of the picture, not the eight LEDs of the segment.
    EXPECT_EQ(text, "*X4\n*p256000\n*Z10\n*4,0x00FF00\n*4,0x00FF00\n*S3\n*K\n");
    // Only 4 column periods: the spacing is cut to what remains after the columns.
    text = gen.getImageData(element(0, 4, 1000.0, plain(2, 4, 0, 255, 0), 3), radioSegment(4));
    EXPECT_EQ(text, "*p256000\n*Z4\n*4,0x00FF00\n*4,0x00FF00\n*S2\n*K\n");
    // More columns than periods: only the first Z columns, no spacing.
    text = gen.getImageData(element(0, 2, 1000.0, plain(5, 1, 1, 1, 1), 3), radioSegment(1));
    EXPECT_EQ(text, "*p256000\n*Z2\n*1,0x010101\n*1,0x010101\n*K\n");
    // The largest spacing a record holds is still cut, not carried past the int range.
    text = gen.getImageData(element(0, 4, 1000.0, plain(2, 4, 0, 255, 0), INT32_MAX), radioSegment(4));
    // INT32_MAX plus the two columns would overflow a 32-bit int, so the cut to 4 - 2 = 2 has to
    // come out without such a sum.
    EXPECT_EQ(text, "*p256000\n*Z4\n*4,0x00FF00\n*4,0x00FF00\n*S2\n*K\n");
}

// The element fills the range from 0 to 10, so there is no gap block. "*L" counts the lines of the
// text, itself included: 8 in the first show, 9 in the second.
TEST_F(ZpoiText, wholeShowFillingThePlayRange)
{
    showStartTime = 0;
    showEndTime = 10;
    const std::vector<std::shared_ptr<ElementData>> one = {element(0, 10, 1000.0, plain(1, 2, 255, 0, 0))};
    const std::string text = gen.getZpoiData(one, pixelSegment(2));
    EXPECT_EQ(text, "*L00000008\n*G2250\n*X2\n*p256000\n*Z10\n*2,0xFF0000\n*K\n*E\n");

    // Radio hardware gets its LED count once, ahead of "*G", and the repeat flag adds "*J0" before
    // "*E".
    isRepeat = true;
    const auto repeated = lines(gen.getZpoiData(one, radioSegment(2)));
    ASSERT_EQ(repeated.size(), 9u);
    EXPECT_EQ(repeated[0], "*L00000009");
    EXPECT_EQ(repeated[1], "*X2");
    EXPECT_EQ(repeated[2], "*G2250");
    EXPECT_EQ(repeated[3], "*p256000");
    EXPECT_EQ(repeated[7], "*J0");
    EXPECT_EQ(repeated[8], "*E");
}

// The third element starts 10 ms before the second ends and still keeps its full 500 - 390 = 110
// columns.
TEST_F(ZpoiText, gapsBetweenAroundAndNotOverlapping)
{
    showStartTime = 100;
    showEndTime = 1000;
    const std::vector<std::shared_ptr<ElementData>> elements = {
        element(200, 300, 1000.0, plain(1, 3, 1, 2, 3)),
        element(301, 400, 1000.0, plain(1, 3, 1, 2, 3)),
        element(390, 500, 1000.0, plain(1, 3, 1, 2, 3)),
    };
    const std::string text = gen.getZpoiData(elements, pixelSegment(3));
    const auto all = lines(text);
    EXPECT_EQ(all.front(), "*L" + std::string(8 - std::to_string(all.size()).size(), '0') + std::to_string(all.size()));
    std::vector<std::string> zs;
    for (const auto& l : all) {
        // The picture blocks here write their period as "*p", so a "*P1000" marks the "*Z" after
        // it as that of a gap.
        if (l.rfind("*Z", 0) == 0 || l == "*P1000") {
            zs.push_back(l);
        }
    }
    // Gap 100..200, element, 1 ms gap, element, element (overlapping: no gap), gap 500..1000.
    const std::vector<std::string> expected = {"*P1000", "*Z100", "*Z100", "*P1000", "*Z1", "*Z99", "*Z110",
                                               "*P1000", "*Z500"};
    EXPECT_EQ(zs, expected);
    for (size_t i = 2; i < all.size() - 1; ++i) {
        if (all[i] == "*P1000" || all[i].rfind("*p", 0) == 0) {
            EXPECT_EQ(all[i - 1].substr(0, 2), "*X") << i; // every block of pixel hardware opens with "*X"
        }
    }

    // The text compiles into a complete show.
    ZpoiCompiler compiled(text);
    EXPECT_FALSE(compiled.failed);
    EXPECT_EQ(compiled.resultCode, 0);
}

// Taking the messages empties the queue, so the second count does not include the first call's
// message. With two elements the last progress text stands at one of two, hence 50% and not 100%.
TEST_F(ZpoiText, emptyTrackAndProgressMessages)
{
    EXPECT_EQ(gen.getZpoiData({}, pixelSegment(3)), "");
    auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The track does not contain images");
    EXPECT_FALSE(messages[0].replace);

    showEndTime = 20;
    gen.exportMode = true;
    gen.getZpoiData({element(0, 10, 1000.0, plain(1, 1, 0, 0, 0)), element(10, 20, 1000.0, plain(1, 1, 0, 0, 0))},
                    pixelSegment(1));
    messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u); // each progress text replaces the one before
    EXPECT_EQ(messages[0].text, "Composing... 50%");
    EXPECT_TRUE(messages[0].replace);
    EXPECT_EQ(takeStatusProgressCaption(), "Composing...");
}

} // namespace
} // namespace ks
