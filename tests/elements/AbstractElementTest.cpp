/*
 * Checks the behaviour that elements share, using PlainElement as a minimal stand-alone element
 * with a chosen column count. The first tests cover edits to the start and end times and what they
 * trigger; the later ones cover the arithmetic from duration, column time and spacing to passes
 * and device columns. Times are in milliseconds and column times in microseconds. Cursor and
 * window checks read global view state, so those tests set the globals themselves.
 */
#include "TestElements.h"

#include "core/ViewState.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::PlainElement;
using test::segmentOf;

TEST(AbstractElement, resizingToTheOtherEndChangesNothing)
{
    PlainElement e;
    e.setTimes(100, 200);
    e.keepOrigSize = true;
    const auto s = segmentOf(10);
    // Moving one end exactly onto the other is ignored, so the element cannot be squeezed to
    // nothing this way, and keep-size is not triggered.
    e.setStartTime(200, s);
    e.setEndTime(100, s);
    EXPECT_EQ(e.startTime, 100);
    EXPECT_EQ(e.endTime, 200);
    EXPECT_EQ(e.keepSizeCalls, 0);
}

TEST(AbstractElement, keepSizePassesTheOldPassCountOnlyForASegmentWithLeds)
{
    PlainElement e(10.0);
    e.setTimes(0, 1000);
    e.keepOrigSize = true;
    // 10 columns of 1000 us: 100 passes over 1000 ms.
    e.setEndTime(2000, segmentOf(10));
    EXPECT_EQ(e.keepSizeCalls, 1);
    // This is the count from before the change. The new duration of 2000 ms would give 200.
    EXPECT_DOUBLE_EQ(e.lastPassCount, 100.0);
    EXPECT_EQ(e.endTime, 2000);

    // A segment without LEDs still lets the time change, but the keep-size step is skipped and the
    // call count stays at 1.
    e.setStartTime(500, segmentOf(0));
    EXPECT_EQ(e.startTime, 500);
    EXPECT_EQ(e.keepSizeCalls, 1);
}

TEST(AbstractElement, setTimesRemembersTheEndAsTheStart)
{
    PlainElement e;
    e.setTimes(10, 20);
    EXPECT_EQ(e.lastStartTime, 20);
    e.setTimes(5, 5);
    // setTimes accepts equal times, unlike the two single setters above.
    EXPECT_EQ(e.getDuration(), 0);
}

TEST(AbstractElement, moveToKeepsTheLengthOfAReversedElement)
{
    PlainElement e;
    e.startTime = 500;
    e.endTime = 200;
    e.moveTo(1000);
    EXPECT_EQ(e.startTime, 1000);
    // The length is the absolute difference, 300, and the move also puts the ends in the right
    // order.
    EXPECT_EQ(e.endTime, 1300);
    e.startTime = 900;
    e.endTime = 100;
    e.normalizeTimes();
    EXPECT_EQ(e.startTime, 100);
    EXPECT_EQ(e.endTime, 900);
}

TEST(AbstractElement, cursorAndWindowTests)
{
    PlainElement e;
    e.setTimes(1000, 2000);
    visibleStartTime = 0;
    visibleEndTime = 60000;

    struct Case {
        int cursor;
        bool contains;
    };
    // The start belongs to the element and the end does not, so at the border of two touching
    // elements the cursor is in the later one only. isInTimeWindow below includes both ends.
    for (Case c : {Case{999, false}, Case{1000, true}, Case{1999, true}, Case{2000, false}}) {
        currentTime = c.cursor;
        EXPECT_EQ(e.containsCursorTime(), c.contains) << c.cursor;
    }
    for (Case c : {Case{999, false}, Case{1000, true}, Case{2000, true}, Case{2001, false}}) {
        mouseTime = c.cursor;
        EXPECT_EQ(e.isInTimeWindow(), c.contains) << c.cursor;
    }
    visibleStartTime = 2001;
    EXPECT_FALSE(e.isInVisibleRange());
    visibleStartTime = 2000;
    EXPECT_TRUE(e.isInVisibleRange());
    visibleStartTime = 0;
    // These globals outlive the test; later tests would otherwise see the last cursor tried here.
    currentTime = 0;
    mouseTime = 0;
}

TEST(AbstractElement, columnCountRoundedTruncates)
{
    const auto s = segmentOf(10);
    for (auto [count, rounded] : {std::pair{2.99, 2}, std::pair{3.0, 3}, std::pair{0.5, 0}}) {
        PlainElement e(count);
        EXPECT_EQ(e.getColumnCountRounded(s), rounded) << count;
    }
}

TEST(AbstractElement, templatesHaveNoPassesUnlessTheyAreExportCopies)
{
    PlainElement e(10.0);
    e.setTimes(0, 1000);
    const auto s = segmentOf(10);
    EXPECT_DOUBLE_EQ(e.calcScaleForLength(s), 100.0);
    e.templateElement = true;
    // A template gives 0 whatever duration is passed in. The exportCopy flag set next outweighs
    // the template flag.
    EXPECT_DOUBLE_EQ(e.calcScaleForDuration(s, 123456), 0.0);
    e.exportCopy = true;
    EXPECT_DOUBLE_EQ(e.calcScaleForLength(s), 100.0);
    // Spacing lengthens each pass.
    e.spacing = 10.0;
    // A pass is now 10 columns plus 10 of spacing at 1000 us, or 20 ms, and 1000 ms holds 50 of
    // them.
    EXPECT_DOUBLE_EQ(e.calcScaleForLength(s), 50.0);
}

TEST(AbstractElement, limitedColumnTime)
{
    struct Case {
        double scale;
        double userLimit;
        double expected;
    };
    // scaleOne 1000 us; hardware floor 1000 us.
    const Case cases[] = {
        {0.5, -1, 1000},      // raised to the hardware floor
        {2.0, -1, 2000},      // inside the bounds
        {100.0, -1, 61500},   // capped
        {0.5, 1500, 1500},    // the user's limit
        {100.0, 100000, 100000}, // a floor above the cap wins
    };
    // The time is scale * 1000 us, capped at 61500 and then raised to the floor. A user limit of
    // -1 leaves the hardware floor of 1000 in force. Since the floor is applied last, a user limit
    // of 100000 wins over the cap.
    for (const Case& c : cases) {
        auto s = segmentOf(10);
        s.hardware.limitMicroS = c.userLimit;
        PlainElement e;
        e.scale = c.scale;
        EXPECT_DOUBLE_EQ(e.getLimitedScaleMicroS(s), c.expected) << c.scale << " " << c.userLimit;
        EXPECT_DOUBLE_EQ(e.getScaleMicroSForMerge(s, true), c.expected);
    }
}

TEST(AbstractElement, columnsAndSpacingAtTheLimitedTime)
{
    PlainElement e(10.0);
    e.scale = 0.5; // 500 us columns, played at 1000 us
    e.spacing = 3.0;
    const auto s = segmentOf(10);
    EXPECT_DOUBLE_EQ(e.getDeviceScaleMicroS(s), 500.0);
    // Each column lasts twice as long as asked, so half as many fit: 10 * 500 / 1000 = 5. The
    // spacing shrinks by the same factor, from 3 to 1.5, which keeps the length of a pass.
    EXPECT_DOUBLE_EQ(e.getScaleForColumns(s), 5.0);
    EXPECT_DOUBLE_EQ(e.getSpacingScale(s), 1.5);
}

TEST(AbstractElement, baseDefaults)
{
    PlainElement e;
    e.keepOrigSize = true;
    // The base answers no even with the flag set, and hasSameParams is false even for the element
    // itself, so a subclass that supports either has to override it.
    EXPECT_FALSE(e.isKeepOrigSize());
    EXPECT_EQ(e.getName(), "unnamed");
    EXPECT_FALSE(e.hasSameParams(&e));
    EXPECT_FALSE(e.checkChanged());
    EXPECT_EQ(e.getColorStart(), Color(0, 0, 0));
    EXPECT_TRUE(e.takeOptionsRefresh() == false);
    e.optionsRefresh = true;
    // Taking the flag also clears it, so one request leads to one refresh.
    EXPECT_TRUE(e.takeOptionsRefresh());
    EXPECT_FALSE(e.optionsRefresh);
}

TEST(AbstractElement, exportCopiesAreTemplatesWithoutGlObjects)
{
    PlainElement e;
    e.setTimes(0, 1000);
    auto copy = e.cloneForExport();
    EXPECT_TRUE(copy->templateElement);
    EXPECT_TRUE(copy->exportCopy);
    EXPECT_EQ(copy->fbo, nullptr);
    EXPECT_EQ(copy->startTime, 0);
    EXPECT_EQ(copy->endTime, 1000);
}

} // namespace
} // namespace ks
