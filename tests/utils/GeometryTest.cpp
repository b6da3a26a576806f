/*
 * Checks small helpers for rectangles, integers and mouse events, chiefly at their edges: touching
 * or disjoint rectangles, empty lists, ties and overridden positions. The tests share no data, but
 * the ids come from a counter that outlives a single call.
 */
#include "utils/Geometry.h"
#include "utils/MouseEvent.h"
#include "utils/Numbers.h"

#include <gtest/gtest.h>

using ks::fw::Rectf;
using namespace ks::utils;

TEST(Geometry, rectangleHelpers)
{
    Rectf a(0, 0, 10, 10), b(5, 5, 20, 8), far(30, 30, 40, 40);
    EXPECT_EQ(unionRects(a, b), Rectf(0, 0, 20, 10));
    EXPECT_EQ(intersectRects(a, b), Rectf(5, 5, 10, 8));
    Rectf none = intersectRects(a, far);
    // Without overlap the larger starts and smaller ends are kept, so the result is inverted.
    // Callers can tell by x1 > x2.
    EXPECT_EQ(none, Rectf(30, 30, 10, 10));
    EXPECT_GT(none.x1, none.x2);

    EXPECT_TRUE(rectContainsRect(a, Rectf(0, 0, 10, 10)));
    EXPECT_TRUE(rectContainsRect(a, Rectf(2, 2, 3, 3)));
    EXPECT_FALSE(rectContainsRect(a, b));

    EXPECT_EQ(distanceOutsideRect(a, {5, 5}), glm::vec2(0, 0));
    // The distance is per axis, not a length: 0 - (-3) is 3 and 14 - 10 is 4.
    EXPECT_EQ(distanceOutsideRect(a, {-3, 14}), glm::vec2(3, 4));
    EXPECT_EQ(distanceOutsideRect(a, {10, 0}), glm::vec2(0, 0));

    EXPECT_EQ(componentMin({1, 9}, {4, 2}), glm::vec2(1, 2));
    EXPECT_EQ(componentMax({1, 9}, {4, 2}), glm::vec2(4, 9));
}

TEST(Numbers, reduceIntsIsTheCommonDivisor)
{
    struct Case {
        std::vector<int> values;
        int expected;
    };
    // Zeros do not affect the divisor of other values, so 0, 40, 0, 100 gives 20. An empty list
    // gives 1, but zeros alone give 0, which a caller must not divide by.
    for (const Case& c : std::vector<Case>{
             {{}, 1}, {{0, 0}, 0}, {{12, 18, 7}, 1}, {{12, 18}, 6}, {{0, 40, 0, 100}, 20}, {{7}, 7}})
        EXPECT_EQ(reduceInts(c.values), c.expected) << ::testing::PrintToString(c.values);
}

TEST(Numbers, closestValueSkipsTheTargetAndKeepsEarlierTies)
{
    // The third argument is the target, and best is the distance to beat, updated on success. 80
    // and 120 are both 20 away, and the earlier one stays.
    int result = -1, best = 1000;
    EXPECT_TRUE(findClosestValue(result, best, 100, {100, 130, 80, 120}));
    EXPECT_EQ(result, 80);
    EXPECT_EQ(best, 20);

    result = -1;
    // Both candidates are 10 away, not under 5, so result keeps its old value.
    best = 5;
    EXPECT_FALSE(findClosestValue(result, best, 100, {100, 90, 110}));
    EXPECT_EQ(result, -1);

    EXPECT_EQ(filterInRange({5, 1, 10, 11, 0}, 1, 10), (std::vector<int>{5, 1, 10}));
}

TEST(Numbers, uniqueIdsIncrease)
{
    int first = nextUniqueId();
    // Earlier calls may have taken ids, so the first is not assumed to be 1.
    EXPECT_GE(first, 1);
    EXPECT_EQ(nextUniqueId(), first + 1);
}

TEST(MouseEvents, substitutePositionsAreReadThroughGetEventPos)
{
    ks::fw::MouseEvent native({3, 4}, ks::fw::MouseEvent::Left, 0);
    EXPECT_EQ(getEventPos(native), glm::vec2(3, 4));
    EXPECT_TRUE(isNativeMouseEvent(native));

    ExtendedMouseEvent replay({10, 20}, ks::fw::MouseEvent::Left, 0);
    EXPECT_FALSE(isNativeMouseEvent(replay));
    EXPECT_EQ(getEventPos(replay), glm::vec2(10, 20));
    replay.setOverridePos({-5, 900});
    const ks::fw::MouseEvent& asBase = replay;
    EXPECT_EQ(getEventPos(asBase), glm::vec2(-5, 900));
    // The base position ignores the override, so code that must honour replayed positions has to
    // use getEventPos.
    EXPECT_EQ(asBase.getPos(), glm::ivec2(10, 20));

    ExtendedMouseEvent cleared;
    EXPECT_EQ(cleared.getPos(), glm::vec2(0, 0));
    EXPECT_FALSE(cleared.hasOverridePos);
}
