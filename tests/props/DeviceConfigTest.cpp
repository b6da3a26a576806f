/*
 * Checks how a DeviceConfig behaves once it is built: sharing a new LED total among strips,
 * turning columns per second into a time limit and back, classifying types, comparing, merging and
 * computing preview ratios. Many tests start from a preset id and then change the config, so their
 * expected numbers rest on the preset table. Setters are checked on each strip, because a getter
 * for the whole config would not reveal a strip that was left out.
 */
#include "props/DeviceConfig.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using ks::DeviceConfig;
using ks::DeviceSegment;
using ks::HardwareParams;

namespace {

std::vector<DeviceSegment> strips(std::vector<int> leds)
{
    std::vector<DeviceSegment> out;
    for (int n : leds)
        out.emplace_back(n, HardwareParams(1840, 1000, 96, 3));
    return out;
}

} // namespace

TEST(DeviceConfig, scaleResolutionsSumsExactlyToTheNewTotal)
{
    struct Case {
        std::vector<int> leds;
        int total;
        std::vector<int32_t> result;
    };
    // Each strip but the last gets its rounded share and the last takes what remains, so rounding
    // cannot change the sum. For {100, 100} and 301 the first share is 150.5, rounded to 151,
    // which leaves 150. For {1, 1, 1} and 10 the shares are 3 and 3, which leaves 4. Without
    // strips the result is empty whatever the total.
    const Case cases[] = {
        {{100, 100}, 301, {151, 150}},
        {{80, 80}, 160, {80, 80}},
        {{162, 270}, 216, {81, 135}},
        {{32, 32, 32, 32}, 100, {25, 25, 25, 25}},
        {{1, 1, 1}, 10, {3, 3, 4}},
        {{}, 50, {}},
        // No LEDs to scale: no division by zero, the last strip takes the total.
        {{0, 0}, 50, {0, 50}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceConfig::scaleResolutions(strips(c.leds), c.total), c.result) << c.total;
        // Must give the same counts as scaleResolutions and leave the hardware of each strip as it
        // was.
        std::vector<DeviceSegment> scaled = DeviceConfig::withTotalResolution(strips(c.leds), c.total);
        ASSERT_EQ(scaled.size(), c.result.size());
        for (size_t i = 0; i < scaled.size(); ++i) {
            EXPECT_EQ(scaled[i].resolution, c.result[i]);
            EXPECT_EQ(scaled[i].hardware, HardwareParams(1840, 1000, 96, 3));
        }
    }
}

TEST(DeviceConfig, maxColumnsPerSecondRoundTripsThroughTheLimit)
{
    struct Case {
        int n;
        double limit;
        int back;
    };
    // The limit is 1000000 / n microseconds. Rates that divide 1000000 evenly come back unchanged,
    // such as 25 through 40000; the others here come back one lower, such as 30 as 29. With no
    // user limit the default of 1000 microseconds applies, which reads as 1000 columns per second.
    const Case cases[] = {
        {100, 10000, 100}, {25, 40000, 25}, {10, 100000, 10}, {30, 1000000.0 / 30, 29}, {60, 1000000.0 / 60, 59},
        {7, 1000000.0 / 7, 6}, {-1, -1, 1000},
        // Zero or less is "no limit", never an endless column.
        {0, -1, 1000}, {-5, -1, 1000},
    };
    for (const Case& c : cases) {
        // Type 20 has two strips of 16 LEDs, so the loop below shows that the limit reaches more
        // than the first strip.
        DeviceConfig hoops(20);
        hoops.setMaxColPerSec(c.n);
        for (const DeviceSegment& s : hoops.segments)
            EXPECT_EQ(s.hardware.limitMicroS, c.limit) << c.n;
        EXPECT_EQ(hoops.getMaxColPerSec(), c.back) << c.n;
    }
    DeviceConfig slow(4);
    slow.setMaxColPerSec(7);
    // The user's floor lies above the cap and wins.
    EXPECT_DOUBLE_EQ(slow.getHardware().clampMicroS(false, 500, 0), 1000000.0 / 7);

    // The capture has to exist before the setter runs, or the line it logs would be missed.
    ks::test::LogCapture log;
    DeviceConfig(4).setMaxColPerSec(7);
    EXPECT_TRUE(log.contains("SET MAX COL PER SEC: 7 (limit 142857ms)")) << log.text();
}

TEST(DeviceConfig, typeClassesAndResolutionText)
{
    struct Case {
        int type;
        bool rq1, zpoiPoi, hestoPoi, aerial, fan, nimo;
        const char* resolutionText;
    };
    // Wands are not poi: 199 and 504 share a category with the poi 48 and 503 but fail both poi
    // checks. The text is the total over all strips, 4 * 32 = 128 for type 26 and 180 + 300 = 480
    // for type 1095, except for RQ types, which show no number.
    const Case cases[] = {
        {1, true, false, false, false, false, false, "RQ"},
        {24, true, false, false, false, false, false, "RQ"},
        {4, false, false, false, false, false, false, "147"},
        {26, false, false, false, false, true, false, "128"},
        {1095, false, false, false, true, false, false, "480"},
        {16, false, false, false, false, false, true, "80"},
        {94, false, false, false, false, false, true, "32"},
        {48, false, true, false, false, false, false, "48"},
        {199, false, false, false, false, false, false, "200"},
        {503, false, true, true, false, false, false, "240"},
        {504, false, false, false, false, false, false, "240"},
        {666, false, true, false, false, false, false, "216"},
    };
    for (const Case& c : cases) {
        DeviceConfig m(c.type);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(m.isRq1(), c.rq1);
        EXPECT_EQ(m.isZpoiPoi(), c.zpoiPoi);
        EXPECT_EQ(m.isZpoiHestoPoi(), c.hestoPoi);
        EXPECT_EQ(m.isAerialHoop(), c.aerial);
        EXPECT_EQ(m.isFan(), c.fan);
        EXPECT_EQ(m.isNimo(), c.nimo);
        EXPECT_EQ(m.getResolutionText(), c.resolutionText);
    }
    // A pixel poi split into two strips is no longer one.
    DeviceConfig split(502);
    split.setSegments(strips({80, 80}));
    EXPECT_FALSE(split.isZpoiPoi());
    EXPECT_FALSE(split.isZpoiHestoPoi());
}

TEST(DeviceConfig, equalityOrderAndValidity)
{
    EXPECT_NE(DeviceConfig(2), DeviceConfig(24));
    // Type and the flag on the second strip are all that separates presets 2 and 24, so changing
    // both makes the configs equal.
    DeviceConfig ab(2);
    ab.type = 24;
    ab.segments[1].wauMode = true;
    EXPECT_EQ(ab, DeviceConfig(24));

    // Type 12 has five alternative parts, which the changes to altSegments need. Each copy differs
    // in one place, so a field dropped from the comparison fails here.
    const DeviceConfig base(12);
    DeviceConfig changed[7] = {base, base, base, base, base, base, base};
    changed[0].visualization = 2;
    changed[1].pivotDistance = 6;
    changed[2].segments[0].wauMode = true;
    changed[3].altSegments[4].resolution = 1;
    changed[4].altSegments.pop_back();
    changed[5].indexMap = {0};
    changed[6].indexMapParam = 3;
    for (const DeviceConfig& c : changed)
        EXPECT_NE(base, c);

    EXPECT_TRUE(DeviceConfig(-1) < DeviceConfig(3));
    EXPECT_FALSE(DeviceConfig(3) < DeviceConfig(-1));
    EXPECT_FALSE(base < changed[0]);

    DeviceConfig empty;
    empty.segments.clear();
    EXPECT_NO_THROW(base.checkValid());
    try {
        empty.checkValid();
        // FAIL() returns from the test and throws nothing, so the handler below does not see it.
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "DeviceConfig invalid, no segments defined");
    }
    EXPECT_THROW(empty.getHardware(), DeviceConfig::ExcInvalid);
    // First-strip queries stay defined without strips.
    EXPECT_EQ(empty.mergeSegments().resolution, 0);
    EXPECT_EQ(empty.getMaxColPerSec(), 1000);
}

TEST(DeviceConfig, segmentsAndTimingSetters)
{
    DeviceConfig fan(26);
    EXPECT_EQ(fan.getSegmentCount(), 4);
    EXPECT_EQ(fan.getTotalResolution(), 128);
    EXPECT_TRUE(fan.hasSameResolutions(DeviceConfig(26)));
    // Type 25 has one strip of 32 and type 26 has four, so a different strip count is already a
    // mismatch.
    EXPECT_FALSE(fan.hasSameResolutions(DeviceConfig(25)));
    DeviceConfig other(26);
    other.segments[3].resolution = 31;
    EXPECT_FALSE(fan.hasSameResolutions(other));

    fan.setScaleOne(1234);
    fan.setLedDensity(50);
    for (const DeviceSegment& s : fan.segments) {
        EXPECT_EQ(s.hardware.scaleOne, 1234);
        EXPECT_EQ(s.hardware.ledDensity, 50.0f);
    }
    EXPECT_EQ(fan.getScaleOne(), 1234);
    EXPECT_EQ(fan.getLedDensity(), 50.0f);
    fan.setHardware(HardwareParams(1, 2, 3, 4));
    for (const DeviceSegment& s : fan.segments)
        EXPECT_EQ(s.hardware, HardwareParams(1, 2, 3, 4));
    // The second constructor argument, 2, is the default limit, and it takes effect because the
    // new hardware has no user limit.
    EXPECT_EQ(fan.getEffectiveLimitMicroS(), 2);

    DeviceSegment merged = DeviceConfig(11).mergeSegments();
    EXPECT_EQ(merged.resolution, 160);
    EXPECT_EQ(merged.indexMap.size(), 160u);
}

TEST(DeviceConfig, buildIndexListCountsBothWays)
{
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        std::vector<int32_t> map;
        int32_t param;
    };
    // Both ends of a pair are included, and a pair whose first number is larger counts down: {7,
    // 4} gives 7, 6, 5, 4. In these cases the parameter equals the smallest index in the map, so
    // {7, 4} with {10, 11} gives 4.
    const Case cases[] = {
        {{{0, 3}}, {0, 1, 2, 3}, 0},
        {{{5, 5}}, {5}, 5},
        {{{7, 4}, {10, 11}}, {7, 6, 5, 4, 10, 11}, 4},
        {{{0, 1}, {5, 3}}, {0, 1, 5, 4, 3}, 0},
    };
    for (const Case& c : cases) {
        ks::IndexList list = ks::buildIndexList(c.pairs);
        EXPECT_EQ(list.indexMap, c.map);
        EXPECT_EQ(list.indexMapParam, c.param);
    }
}

TEST(DeviceConfig, previewGeometry)
{
    // Hoops use the fixed ratio whatever their size.
    EXPECT_FLOAT_EQ(DeviceConfig(4).getLedSpanRatio(), 0.44087f);
    EXPECT_FLOAT_EQ(DeviceConfig(9).getLedSpanRatio(), 0.44087f);
    // Poi 136: L = 100 / 375 * 136 = 36.2667 cm, pivot 28.5.
    const DeviceConfig poi(136);
    // 375 is the LED density of the preset and 136 its LED count. With this length the span ratio
    // is 36.27 / 64.77, about 0.56, the angle scale about 0.867 and the half ratio about 0.393.
    const float l = 100.0f / 375.0f * 136.0f;
    EXPECT_FLOAT_EQ(poi.getLedSpanRatio(), l / (28.5f + l));
    EXPECT_FLOAT_EQ(poi.getPivotAngleScale(), 0.25f / (l / 3.14159265f) * 28.5f + 0.25f);
    EXPECT_FLOAT_EQ(poi.getPivotHalfRatio(), 0.5f / l * 28.5f);
}
