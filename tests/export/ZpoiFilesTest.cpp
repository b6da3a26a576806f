/*
 * Checks the outputs ZpoiGenerator can produce without starting a generation: time fields, column
 * counts, drawn pictures and the block report. Each test passes small literal values or texts to
 * the generator's functions and, where a file results, reads it back from a temporary folder to
 * compare exact pixels or lines. The formatting, counting and drawing functions are static, while
 * the report needs a generator object for its group name and play range.
 */
#include "export/ZpoiGenerator.h"

#include "fw/Image.h"
#include "support/TempDataDir.h"
#include "utils/SerialUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace ks {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ZpoiFiles, reportFieldsAreFixedWidthTimes)
{
    // A value counts 256ths of a microsecond, so 256000 is one millisecond. The digits after the
    // dot are the leftover 256ths, not decimals. The period is padded to nine characters, and
    // 1500000.255 simply grows past them.
    struct Case {
        uint64_t value;
        const char* showTime;
        const char* period;
    };
    const Case cases[] = {
        {0, "00:00:000 000.000", "    0.000"},
        {256, "00:00:000 001.000", "    1.000"},
        {256000ull * 1500 + 255, "00:01:500 000.255", "1500000.255"},
        {15360000000ull * 2 + 256000000ull * 3 + 256000ull * 4 + 256ull * 5 + 6, "02:03:004 005.006",
         "123004005.006"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZpoiGenerator::formatShowTime(c.value), c.showTime) << c.value;
        EXPECT_EQ(ZpoiGenerator::formatPeriod(c.value), c.period) << c.value;
    }
}

TEST(ZpoiFiles, columnsOfAnElementAtLeastOne)
{
    // The span is in milliseconds, the column time in microseconds: 1000 ms at 1000 give 1000
    // columns, while 1 ms at 600 gives 1.67, cut down to 1.
    EXPECT_EQ(ZpoiGenerator::columnCount(0, 1, 10000.0), 1);
    EXPECT_EQ(ZpoiGenerator::columnCount(0, 1000, 1000.0), 1000);
    EXPECT_EQ(ZpoiGenerator::columnCount(0, 1, 600.0), 1) << "one and a bit columns";
    EXPECT_EQ(ZpoiGenerator::columnCount(0, 100, 0.0), 1);
    // Spans and counts beyond 32 bits, column times that are no number or tiny.
    EXPECT_EQ(ZpoiGenerator::columnCount(INT32_MIN, INT32_MAX, 1000.0), INT32_MAX);
    // Results stay within 1 and INT32_MAX. A reversed span is negative and an infinite column time
    // gives zero columns, so both end at 1.
    EXPECT_EQ(ZpoiGenerator::columnCount(INT32_MAX, INT32_MIN, 1000.0), 1);
    EXPECT_EQ(ZpoiGenerator::columnCount(0, 1000, 5e-324), INT32_MAX);
    EXPECT_EQ(ZpoiGenerator::columnCount(0, 1000, std::nan("")), 1);
    EXPECT_EQ(ZpoiGenerator::columnCount(0, 1000, INFINITY), 1);
}

class ZpoiDrawings : public ::testing::Test {
protected:
    test::TempDataDir dir;
};

TEST_F(ZpoiDrawings, aShowTextIsDrawnColumnByColumnWithGreySpacing)
{
    // 500 columns plus the 20 of *S make the 520 of *Z. Even columns are one green run of 80
    // pixels, odd ones 40 red and then 40 blue.
    std::string text = "*L00000000\n*G2250\n*X80\n*p256000\n*Z520\n";
    for (int column = 0; column < 500; ++column)
        text += column % 2 ? "*40,0xFF0000\n*40,0x0000FF\n" : "*80,0x00FF00\n";
    text += "*S20\n*K\n*E\n";
    const fs::path file = dir.root() / "show.png";
    ASSERT_TRUE(ZpoiGenerator::saveZpoiAsImage(text, file));
    const Surface picture = fw::loadImage(file);
    ASSERT_EQ(picture.getWidth(), 520);
    ASSERT_EQ(picture.getHeight(), 80);
    EXPECT_EQ(picture.getPixel({0, 0}), ColorA8u(0, 255, 0, 255));
    // The first pixel of a column is its bottom row.
    EXPECT_EQ(picture.getPixel({1, 79}), ColorA8u(255, 0, 0, 255));
    EXPECT_EQ(picture.getPixel({1, 0}), ColorA8u(0, 0, 255, 255));
    // "*S" comes after the columns in the text, so it is counted in the width; the picture's
    // last 20 columns stay grey.
    EXPECT_EQ(picture.getPixel({510, 40}), ColorA8u(20, 20, 20, 255));

    EXPECT_FALSE(ZpoiGenerator::saveZpoiAsImage("", dir.root() / "empty.png"));
    EXPECT_FALSE(fs::exists(dir.root() / "empty.png"));
}

TEST_F(ZpoiDrawings, aPictureTextFillsItsWholePicture)
{
    // Three rows times two columns need six pixels, and the runs give 2 + 1 + 3. Column 0 takes
    // the first two runs from the bottom up; the blue run fills column 1.
    const std::string text = "*L8\n*X3\n*Y2\n*2,0xFF0000\n*1,0x00FF00\n*3,0x0000FF\n*E\n";
    const fs::path file = dir.root() / "picture.png";
    ASSERT_TRUE(ZpoiGenerator::saveZpoi2AsImage(text, file));
    const Surface picture = fw::loadImage(file);
    ASSERT_EQ(picture.getWidth(), 2);
    ASSERT_EQ(picture.getHeight(), 3);
    EXPECT_EQ(picture.getPixel({0, 2}), ColorA8u(255, 0, 0, 255));
    EXPECT_EQ(picture.getPixel({0, 1}), ColorA8u(255, 0, 0, 255));
    EXPECT_EQ(picture.getPixel({0, 0}), ColorA8u(0, 255, 0, 255));
    EXPECT_EQ(picture.getPixel({1, 1}), ColorA8u(0, 0, 255, 255));
    EXPECT_FALSE(ZpoiGenerator::saveZpoi2AsImage("*L3\n*X0\n*Y2\n*E\n", dir.root() / "none.png"));
}

TEST_F(ZpoiDrawings, theReportListsEveryBlockWithItsWarnings)
{
    ZpoiGenerator generator;
    generator.groupName = "Club";
    generator.range = PlayRange{1000, 2000, false};
    DeviceSegment segment(2, HardwareParams(1840.0, 1000.0, 96.0f, 2));
    const std::string text = "*L00000012\n*G2250\n*X2\n*P1000\n*Z5\n*2,0x000000\n*K\n"
                             "*X2\n*p2560\n*Z4\n*2,0xFF0000\n*1,0x00FF00\n*1,0x0000FF\n*K\n*E\n";
    const fs::path file = dir.root() / "report.log";
    ASSERT_TRUE(generator.writeZpoiReport(text, segment, file));
    const auto lines = utils::split(readFile(file), "\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("App version: ", 0), 0u);
    EXPECT_EQ(lines[1], "Club");
    EXPECT_EQ(lines[2], "Target device resolution: 2 px   Lower scale limit: 1000 microseconds");
    // Blocks follow each other from the range start at 1000 ms: five columns of *P1000
    // microseconds end at 00:01:005. The next block's *p2560 is in 256ths, thus 10 microseconds a
    // column and below the limit of 1000. NoR is *Z over W: 5 / 1, then 4 / 2.
    EXPECT_EQ(lines[3], "00:01:000 000.000 -> 00:01:005 000.000 | 00:00:005 000.000 || Z:      5 | uS:  1000.000 | "
                        "S:    0 | W:     1 | H:   2 | Px%H:  0 | NoR:         5 | BIG PERIOD *P ");
    EXPECT_EQ(lines[4], "00:01:005 000.000 -> 00:01:005 040.000 | 00:00:000 040.000 || Z:      4 | uS:    10.000 | "
                        "S:    0 | W:     2 | H:   2 | Px%H:  0 | NoR:         2 | Under limit scale! ");
}

} // namespace
} // namespace ks
