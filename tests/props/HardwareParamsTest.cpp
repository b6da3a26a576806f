/*
 * Checks the timing rules for a single strip and the equality of the two value types that hold
 * them. A column time is first held below a cap and then raised to a floor, which comes from an
 * override, the user limit or the default limit. Because the floor is applied last, a result can
 * lie above the cap. Bad numbers such as NaN must end at the floor.
 */
#include "props/DeviceSegment.h"
#include "props/HardwareParams.h"

#include <gtest/gtest.h>

#include <cmath>

using ks::DeviceSegment;
using ks::HardwareParams;

namespace {

// The constructor leaves the user limit at -1, so it is set on the field afterwards.
HardwareParams block(double limit)
{
    HardwareParams hw(1840, 1000, 96, 3);
    hw.limitMicroS = limit;
    return hw;
}

} // namespace

TEST(HardwareParams, applicableLimitPrefersOverrideThenUserLimitThenDefault)
{
    struct Case {
        double limit;
        bool overrideOn;
        double overrideValue;
        double floor;
    };
    // An active override replaces the user limit even when its own value is unusable: with limit
    // 5000 and override 0 or -3 the result is the default 1000, not 5000. Without an override, a
    // user limit of zero or less also falls back to 1000.
    const Case cases[] = {
        {-1, false, 0, 1000},    {0, false, 0, 1000},      {5000, false, 0, 5000},
        {5000, true, 0, 1000},   {5000, true, -3, 1000},   {5000, true, 2500, 2500},
        {-1, true, 70000, 70000}, {100000, false, 0, 100000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(block(c.limit).getApplicableLimit(c.overrideOn, c.overrideValue), c.floor)
            << "limit " << c.limit << " override " << c.overrideOn << "/" << c.overrideValue;
}

TEST(HardwareParams, clampCapsFirstAndAppliesTheFloorLast)
{
    struct Case {
        double limit;
        double x;
        double result;
    };
    // The cap is 61500. With limit 142857.14 an input of 70000 is first cut to 61500 and then
    // raised to 142857.14. NaN and negative infinity give the floor, positive infinity the cap.
    const Case cases[] = {
        {-1, 61500, 61500}, {-1, 61500.5, 61500}, {-1, 0, 1000},    {-1, 1e9, 61500},
        {-1, 1500, 1500},   {100000, 10, 100000}, {100000, 1e9, 100000}, {142857.14, 70000, 142857.14},
        {-1, NAN, 1000},    {100000, NAN, 100000}, {-1, -INFINITY, 1000}, {-1, INFINITY, 61500},
    };
    for (const Case& c : cases) {
        // Exact comparison suits the plain clamp; the scaled form multiplies and divides on the
        // way, so it is compared with a small rounding tolerance.
        EXPECT_EQ(block(c.limit).clampMicroS(false, c.x, 0), c.result) << c.limit << " " << c.x;
        // scaleOne 1840 * a / b with a = x, b = 1840 gives x back.
        EXPECT_DOUBLE_EQ(block(c.limit).clampScaledMicroS(false, c.x, 1840, 0), c.result) << c.limit << " " << c.x;
    }
    // 0 / 0 and inf / inf on the way give the floor, never NaN.
    EXPECT_EQ(block(-1).clampScaledMicroS(false, 0, 0, 0), 1000);
    EXPECT_EQ(block(5000).clampScaledMicroS(false, INFINITY, INFINITY, 0), 5000);
    EXPECT_EQ(block(-1).capMicroS(61501), 61500);
    // capMicroS applies no floor, so 12 stays 12 although the default limit is 1000.
    EXPECT_EQ(block(-1).capMicroS(12), 12);
    EXPECT_EQ(block(-1).getMaxMicroS(), 61500);
    // Multiplies before dividing.
    HardwareParams hw(3, 1, 96, 2);
    // 3 * 10 / 3 is exactly 10, while 10 / 3 first would leave a rounded value to multiply. The
    // floor is 1 here, so it does not hide the result. divideByScaleOne works the other way round:
    // 9 * 2 / 3 = 6.
    EXPECT_EQ(hw.clampScaledMicroS(true, 10, 3, 1), 10);
    EXPECT_EQ(hw.multiplyByScaleOne(10, 3), 10);
    EXPECT_EQ(hw.divideByScaleOne(9, 2), 6);
}

TEST(HardwareParams, hardwareTypeClasses)
{
    struct Case {
        int hwType;
        bool hasHwType, isZpoi, isZpoiNot5or6;
    };
    // The values sit on the edges: 2 and 11 are inside the isZpoi range, 1 and 12 outside. Only 0
    // counts as having no type; -1 counts as having one.
    const Case cases[] = {
        {-1, true, false, false}, {0, false, false, false}, {1, true, false, false}, {2, true, true, true},
        {5, true, true, false},   {6, true, true, false},   {7, true, true, true},   {11, true, true, true},
        {12, true, false, false},
    };
    for (const Case& c : cases) {
        HardwareParams hw(1000, 1000, 1, c.hwType);
        EXPECT_EQ(hw.hasHwType(), c.hasHwType) << c.hwType;
        EXPECT_EQ(hw.isZpoi(), c.isZpoi) << c.hwType;
        EXPECT_EQ(hw.isZpoiNot5or6(), c.isZpoiNot5or6) << c.hwType;
    }
}

TEST(HardwareParams, buildsWithoutUserLimitAndComparesEveryField)
{
    const HardwareParams base(420, 210, 375, 1);
    EXPECT_EQ(base.getLimitMicroS(), -1);
    EXPECT_EQ(base.getScaleOne(), 420);
    EXPECT_EQ(base.getLedDensity(), 375.0f);
    EXPECT_EQ(base.getHwType(), 1);

    // One copy for each field, so leaving a field out of the comparison makes its copy equal to
    // base and fails the loop.
    HardwareParams changed[5] = {base, base, base, base, base};
    changed[0].setScaleOne(421);
    changed[1].defaultLimitMicroS = 211;
    changed[2].setLimitMicroS(10000);
    changed[3].setLedDensity(376);
    changed[4].setHwType(2);
    EXPECT_EQ(base, HardwareParams(420, 210, 375, 1));
    for (const HardwareParams& c : changed)
        EXPECT_NE(base, c);
}

TEST(DeviceSegment, equalityCoversEveryField)
{
    const DeviceSegment base(80, HardwareParams(4000, 1000, 144, 5));
    EXPECT_TRUE(base.indexMap.empty());
    EXPECT_EQ(base.indexMapParam, 0);
    EXPECT_FALSE(base.zpoi2);
    EXPECT_FALSE(base.wauMode);

    DeviceSegment changed[6] = {base, base, base, base, base, base};
    changed[0].resolution = 81;
    changed[1].hardware.limitMicroS = 5000;
    changed[2].indexMap = {0};
    changed[3].indexMapParam = 1;
    changed[4].zpoi2 = true;
    changed[5].wauMode = true;
    EXPECT_EQ(base, DeviceSegment(80, HardwareParams(4000, 1000, 144, 5)));
    for (const DeviceSegment& c : changed)
        EXPECT_NE(base, c);

    // Copies are deep.
    DeviceSegment a = base;
    a.indexMap = {1, 2, 3};
    // Writing to the map of b must leave a at 1, so two segments never share index storage after a
    // copy.
    DeviceSegment b = a;
    b.indexMap[0] = 9;
    EXPECT_EQ(a.indexMap[0], 1);
}
