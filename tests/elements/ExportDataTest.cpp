/*
 * Checks the record an element hands to the device export: a surface with one row per LED, its
 * column times, and the spacing counted in columns. Each test puts times, scale or spacing on a
 * PlainElement, asks it for export data and reads the record back. Widths follow from one rule:
 * the total playing time is kept while the column time is held between 1000 and 61500 us.
 */
#include "TestElements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ks {
namespace {

using test::PlainElement;
using test::segmentOf;

TEST(ExportData, columnsAreResampledToWhatTheDeviceCanPlay)
{
    struct Case {
        double columns;
        double scale; // x scaleOne 1000 us
        int width;
        double limited;
        double out;
    };
    const Case cases[] = {
        {100, 0.5, 50, 1000, 500},       // shorter than the floor: half as many columns
        {100, 123.0, 200, 61500, 123000}, // longer than any device plays: twice as many
        {100, 2.0, 100, 2000, 2000},     // playable as it is
        {1, 0.1, 1, 1000, 100},          // never below one column
    };
    // Width is columns x out / limited: 100 x 500 / 1000 = 50 and 100 x 123000 / 61500 = 200. The
    // last case gives 1 x 100 / 1000 = 0.1, which is raised to 1.
    for (const Case& c : cases) {
        PlainElement e(c.columns);
        e.setTimes(0, 1000);
        e.scale = c.scale;
        auto data = e.getExportData(segmentOf(7));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->surface.getWidth(), c.width) << c.scale;
        EXPECT_EQ(data->surface.getHeight(), 7);
        EXPECT_DOUBLE_EQ(data->limitedMicroS, c.limited);
        EXPECT_DOUBLE_EQ(data->outMicroS, c.out);
        EXPECT_DOUBLE_EQ(data->scaleMicroS, c.scale);
        EXPECT_EQ(data->startTime, 0);
        EXPECT_EQ(data->endTime, 1000);
        EXPECT_EQ(data->name, "unnamed");
        EXPECT_TRUE(data->ledIndexes.empty());
        EXPECT_EQ(data->ledIndexBase, 0);
    }
}

TEST(ExportData, spacingColumnsRoundHalfAwayFromZero)
{
    // Spacing s at 1000 us columns gives s spacing columns.
    for (auto [spacing, expected] : {std::pair{0.5, 1}, std::pair{-0.5, -1}, std::pair{2.4, 2}, std::pair{2.5, 3}}) {
        PlainElement e(10);
        e.setTimes(0, 1000);
        e.spacing = spacing;
        // 2.5 to 3 rules out rounding to even, and -0.5 to -1 rules out rounding up.
        EXPECT_EQ(e.getExportData(segmentOf(3))->spacingColumns, expected) << spacing;
    }
}

TEST(ExportData, spacingSaturatesInsteadOfWrapping)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting NaN or a double outside the int range to int is undefined in C++, so the limits
    // have to apply before the cast, and NaN needs a result of its own.
    for (auto [spacing, expected] : {std::pair{1e12, INT32_MAX}, std::pair{-1e12, INT32_MIN}, std::pair{nan, 0}}) {
        PlainElement e(10);
        e.setTimes(0, 1000);
        e.spacing = spacing;
        EXPECT_EQ(e.getExportData(segmentOf(3))->spacingColumns, expected) << spacing;
    }
}

TEST(ExportData, widenedSurfacesStayWithinThePixelBudget)
{
    // Columns of 10^7 s each would need 100 x 10^13 / 61500 columns: far past the int range.
    PlainElement e(100);
    e.setTimes(0, 1000);
    e.scale = 1e10;
    const int leds = 1024;
    auto data = e.getExportData(segmentOf(leds));
    ASSERT_TRUE(data);
    EXPECT_GT(data->outMicroS, 1e12);
    EXPECT_EQ(data->surface.getHeight(), leds);
    // The width is cut to the whole columns that fit the budget at 1024 rows, while outMicroS
    // keeps its 10^13 us.
    EXPECT_EQ(data->surface.getWidth(), kMaxExportPixels / leds);
}

TEST(ExportData, emptySurfaceGivesAnEmptyRecord)
{
    PlainElement e(10);
    e.setTimes(0, 1000);
    auto data = e.getExportData(segmentOf(0));
    EXPECT_EQ(data->surface.getHeight(), 0);
}

} // namespace
} // namespace ks
