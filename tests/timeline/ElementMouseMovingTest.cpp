// Moving the selection with the mouse: arming, the drag threshold, the Shift time lock, the Cmd
// copy, the drop onto the tracks (never losing elements, never cutting the ones that stay) and
// Escape.
#include "timeline/EditFixture.h"

#include "timeline/edit/ElementMouseMoving.h"

#include "core/StatusMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ks {
namespace {

using test::Span;
using Spans = std::vector<Span>;

// Feeds mouse and key events straight to one manager built on the fixture's list and reads back
// the spans in the tracks. A press on an element arms it, a drag enables it and takes the selected
// elements out of their tracks into rows, the release drops them and Escape puts them back. The
// test clock moves when a test advances it, so a drag right after a press counts as quick and
// holds the time. Steps within one test build on what the earlier drops left in the tracks.
class ElementMouseMovingTest : public test::EditFixture {
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        if (HasFatalFailure())
            return;
        moving = std::make_shared<ElementMouseMoving>(list);
        // Track 1: 1000-2000 and 3000-4000; track 2: 1000-2000; track 3: 5000-6000.
        addTracks({{}, {{1000, 2000}, {3000, 4000}}, {{1000, 2000}}, {{5000, 6000}}});
    }

    // Presses on `from`, drags quickly (no time change) to `to` with `mods`.
    void startMove(vec2 from, vec2 to, unsigned mods = 0)
    {
        press(*moving, from, mods);
        drag(*moving, to, mods);
    }

    std::shared_ptr<ElementMouseMoving> moving;
};

TEST_F(ElementMouseMovingTest, aPressAndReleaseWithoutMoveChangesNothing)
{
    select(1, 0, true);
    press(*moving, at(1500, 1));
    EXPECT_TRUE(moving->isArmed());
    release(*moving, at(1500, 1));
    EXPECT_FALSE(moving->isArmed());
    EXPECT_FALSE(moving->isEnabled());
    EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}}));
    // Without a drag the manager is armed but not enabled, and the release asks for no undo step.
    EXPECT_EQ(countAction(action::ShowChanged), 0u);
}

TEST_F(ElementMouseMovingTest, aPressOffElementsDoesNotArm)
{
    // 2500 lies in the gap between the two elements of track 1, and the drag that follows finds
    // nothing armed.
    press(*moving, at(2500, 1));
    EXPECT_FALSE(moving->isArmed());
    drag(*moving, at(2800, 2));
    EXPECT_FALSE(moving->isEnabled());
}

TEST_F(ElementMouseMovingTest, shortQuickDragsKeepTheTimeLaterOrLongerOnesFollowTheMouse)
{
    struct Case {
        float dx;
        double seconds;
        bool follows;
    };
    // Either limit is enough by itself: 5 px follow the mouse once 0.4 s have passed, and 12 px do
    // so after 0.1 s. The time is held only while the drag is both short and recent.
    for (const Case c : {Case{5.0f, 0.1, false}, Case{5.0f, 0.4, true}, Case{12.0f, 0.1, true}}) {
        SCOPED_TRACE(testing::Message() << c.dx << " px after " << c.seconds << " s");
        track(1)->elements.clear();
        track(2)->elements.clear();
        track(2)->addElements({test::solid(1000, 2000)});
        list->deselectAllElements();
        select(2, 0, true);
        // From just inside the top of track 2 to just inside the bottom of track 1.
        const vec2 from(xOf(1500), track(2)->getRect().y1 + 1.0f);
        press(*moving, from);
        drag(*moving, from);
        clock.advance(c.seconds);
        const vec2 to(from.x + c.dx, track(1)->getRect().y2 - 1.0f);
        drag(*moving, to);
        // Taken from the fixture's mouse time, so the expected shift goes through the same
        // conversion from pixels to time as the drag.
        const int shift = c.follows ? mouseTime - 1500 : 0;
        EXPECT_EQ(moving->getTargetTime(), 1500 + shift);
        release(*moving, to);
        // The track changes in every case.
        EXPECT_EQ(spansOf(1), (Spans{{1000 + shift, 2000 + shift}}));
        EXPECT_TRUE(track(2)->elements.empty());
    }
}

TEST_F(ElementMouseMovingTest, shiftHoldsTheTimeAtOnceAndTintsTheEdgeLines)
{
    select(2, 0, true);
    const vec2 from = at(1500, 2);
    press(*moving, from);
    clock.advance(1.0);
    drag(*moving, from + vec2(100.0f, 0.0f));
    // 100 px are 1000 ms at this scale, so the target goes from 1500 to 2500.
    EXPECT_EQ(moving->getTargetTime(), 2500);
    key(*moving, 304, fw::mods::Shift);
    EXPECT_EQ(moving->getTargetTime(), 1500);
    EXPECT_EQ(moving->getStartLineColor().target, ElementMouseMoving::lockedColor);
    // The target colour changes at once while the drawn colour approaches it with each update; 40
    // updates are enough for it to arrive.
    for (int i = 0; i < 40; ++i)
        moving->update();
    EXPECT_EQ(moving->getStartLineColor().current, (fw::ColorA{1.0f, 0.7f, 0.1f, 0.6f}));
    EXPECT_EQ(moving->getEndLineColor().current, ElementMouseMoving::lockedColor);
    key(*moving, 304, 0, false);
    // The mouse has not moved since, so letting go of Shift brings back the time it was asking
    // for.
    EXPECT_EQ(moving->getTargetTime(), 2500);
    EXPECT_EQ(moving->getStartLineColor().target, ElementMouseMoving::normalColor);
}

TEST_F(ElementMouseMovingTest, rowsKeepTheirDistanceAndARowWithoutTrackReturnsHome)
{
    select(2, 0, true);
    select(3, 0);
    // Two rows up: the row of track 2 lands on track 0 and the row of track 3 on track 1, each at
    // its old time.
    startMove(at(1500, 2), at(1500, 0));
    release(*moving, at(1500, 0));
    EXPECT_EQ(spansOf(0), (Spans{{1000, 2000}}));
    EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}, {5000, 6000}}));
    EXPECT_TRUE(track(2)->elements.empty());
    EXPECT_TRUE(track(3)->elements.empty());

    // Moved down onto the last track, the row of track 1 would fall below the tracks.
    list->deselectAllElements();
    select(0, 0, true);
    select(1, 2);
    // Three rows down takes track 0 to track 3, but the row of track 1 would need a track 4, so
    // its element goes back to track 1.
    startMove(at(1500, 0), at(1500, 3));
    release(*moving, at(1500, 3));
    EXPECT_EQ(spansOf(3), (Spans{{1000, 2000}}));
    EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}, {5000, 6000}}));
    // One element on track 3 and three on track 1: none was lost with the row that had no track.
    EXPECT_EQ(list->getElementCount(), 4u);
}

TEST_F(ElementMouseMovingTest, aBlockMovedLeftPastZeroStopsWithItsFirstElementAtZero)
{
    // Tracks 1 and 3: the earliest start is 1000, so the block can move 1000 ms to the left.
    select(1, 0, true);
    select(1, 1);
    select(3, 0);
    const vec2 from = at(3500, 1);
    press(*moving, from);
    clock.advance(1.0);
    drag(*moving, vec2(xOf(-500), yOf(1)));
    // The ghosts, the edge lines and the panels see where the block will land.
    EXPECT_EQ(moving->getTargetTime(), 2500);
    EXPECT_EQ(list->getSelectionStart(), 0);
    release(*moving, vec2(xOf(-500), yOf(1)));
    EXPECT_EQ(spansOf(1), (Spans{{0, 1000}, {2000, 3000}}));
    EXPECT_EQ(spansOf(3), (Spans{{4000, 5000}}));
    EXPECT_EQ(spansOf(2), (Spans{{1000, 2000}}));

    // A block already at 0 does not move left at all; a paste stops at 0 the same way.
    list->deselectAllElements();
    select(1, 0, true);
    press(*moving, at(500, 1));
    clock.advance(1.0);
    drag(*moving, vec2(xOf(-3000), yOf(1)));
    release(*moving, vec2(xOf(-3000), yOf(1)));
    EXPECT_EQ(spansOf(1), (Spans{{0, 1000}, {2000, 3000}}));
    moving->copyElements();
    list->deselectAllElements();
    // No press comes before this drag, so nothing is picked up; it brings the mouse to track 2
    // before the paste, and the release then drops the pasted block.
    drag(*moving, vec2(xOf(-3000), yOf(2)));
    moving->pasteElements();
    release(*moving, vec2(xOf(-3000), yOf(2)));
    // The pasted block stops at 0-1000 and just touches the element at 1000, so neither has to
    // give way.
    EXPECT_EQ(spansOf(2), (Spans{{0, 1000}, {1000, 2000}}));
}

TEST_F(ElementMouseMovingTest, cmdAtTheReleaseCopiesAndLeavesTheOriginalsUnselected)
{
    select(1, 0, true);
    select(2, 0);
    const vec2 from = at(1500, 1);
    press(*moving, from);
    clock.advance(1.0);
    drag(*moving, at(6500, 1));
    // Cmd goes down after the move has begun, which turns the running move into a copy.
    key(*moving, 310, fw::mods::Cmd);
    EXPECT_TRUE(moving->isCopying());
    // The originals stay behind in a copy, so their edges become snap times. Both span 1000-2000,
    // and each edge is listed once.
    EXPECT_EQ(moving->getExtraSnapTimes(), (std::vector<int>{1000, 2000}));
    release(*moving, at(6500, 1), fw::mods::Cmd);
    EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}, {6000, 7000}}));
    EXPECT_EQ(spansOf(2), (Spans{{1000, 2000}, {6000, 7000}}));
    EXPECT_FALSE(element(1, 0)->selected);
    EXPECT_FALSE(element(2, 0)->selected);
    EXPECT_TRUE(element(1, 2)->selected);
    EXPECT_TRUE(element(2, 1)->selected);
    // The role of main element passes to the copy of the element that was main, here the one at
    // 6000 on track 1.
    EXPECT_EQ(list->getMainElement(), element(1, 2));
    EXPECT_TRUE(element(1, 2)->mainSelected);
}

TEST_F(ElementMouseMovingTest, escapeRestoresAPlainMoveAndPutsBackTheOriginalsOfACopy)
{
    select(1, 1, true);
    select(2, 0);
    const vec2 from = at(3500, 1);
    press(*moving, from);
    clock.advance(1.0);
    drag(*moving, at(8000, 3));
    // During a plain move the elements are out of their tracks, so Escape has to bring them back
    // along with their selection.
    EXPECT_TRUE(track(2)->elements.empty());
    key(*moving, fw::key::Escape, 0);
    EXPECT_FALSE(moving->isEnabled());
    EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}}));
    EXPECT_EQ(spansOf(2), (Spans{{1000, 2000}}));
    EXPECT_EQ(spansOf(3), (Spans{{5000, 6000}}));
    EXPECT_TRUE(element(1, 1)->mainSelected);
    EXPECT_TRUE(element(2, 0)->selected);

    // Nothing is selected anew here: the second drag relies on the selection that Escape has just
    // restored.
    press(*moving, at(3500, 1), fw::mods::Cmd);
    clock.advance(1.0);
    drag(*moving, at(8000, 3), fw::mods::Cmd);
    EXPECT_TRUE(moving->isCopying());
    key(*moving, fw::key::Escape, fw::mods::Cmd);
    EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}}));
    EXPECT_EQ(spansOf(2), (Spans{{1000, 2000}}));
    EXPECT_EQ(spansOf(3), (Spans{{5000, 6000}}));
}

TEST_F(ElementMouseMovingTest, modifierChangesMidMoveRequestNoUndoStepBeforeTheDrop)
{
    select(1, 0, true);
    press(*moving, at(1500, 1));
    clock.advance(1.0);
    drag(*moving, at(2500, 2));
    key(*moving, 304, fw::mods::Shift);
    key(*moving, 304, 0, false);
    key(*moving, 310, fw::mods::Cmd);
    key(*moving, 310, 0, false);
    // The move still holds the elements after Shift and Cmd have each gone down and up, and none
    // of these changes counts as an edit.
    EXPECT_TRUE(moving->isHoldingElements());
    EXPECT_EQ(countAction(action::ShowChanged), 0u);
    release(*moving, at(2500, 2));
    // The block lands at 2000-3000, right behind the 1000-2000 of track 2, so the drop succeeds
    // and asks for exactly one step.
    EXPECT_EQ(countAction(action::ShowChanged), 1u);
    EXPECT_FALSE(moving->isHoldingElements());
}

TEST_F(ElementMouseMovingTest, filtersShowTheMovedBlockWhileItMoves)
{
    select(1, 1, true);
    press(*moving, at(3500, 1));
    clock.advance(1.0);
    drag(*moving, at(4500, 1));
    EXPECT_EQ(list->getSelectionStart(), 4000);
    EXPECT_EQ(list->getMainElementDuration(), 1000);
    // The track no longer holds the element, so the list has to take it from the moved rows. Rows
    // are looked up by the track their elements came from.
    EXPECT_EQ(list->getMainElement(), moving->getRows().at(1).elements.at(0));
    // The offsets run from the grabbed time to the edges of the block: 3000 - 3500 and 4000 -
    // 3500.
    EXPECT_EQ(moving->getStartOffset(), -500);
    EXPECT_EQ(moving->getEndOffset(), 500);
}

TEST_F(ElementMouseMovingTest, farAboveTheViewTheRowsFollowTheMouseFreely)
{
    select(1, 0, true);
    press(*moving, at(1500, 1));
    drag(*moving, vec2(xOf(1500), clip.y1 - 100.0f));
    EXPECT_FALSE(moving->isInsideTracks());
    const auto& row = moving->getRows().at(1);
    EXPECT_EQ(row.placement, DraggedRow::Free);
    // Outside the tracks a row does not snap to one; its y stays 20 px above the mouse.
    EXPECT_EQ(row.y, clip.y1 - 120.0f);
}

TEST_F(ElementMouseMovingTest, overlayDrawsGhostsAndTheTwoEdgeLines)
{
    setTarget(ivec2(900, 800));
    select(1, 1, true);
    press(*moving, at(3500, 1));
    // A drag without any movement is enough to enable the move and leaves the block at its own
    // time.
    drag(*moving, at(3500, 1));
    for (int i = 0; i < 40; ++i)
        moving->update();
    moving->drawOverlay();
    auto image = render();
    auto lit = [&](int x, int y) {
        const auto p = image.getPixel(ivec2(x, y));
        return p.r + p.g + p.b > 0;
    };
    // Lines at 3000 and 4000 ms (x 300 and 400) from the view's top down; the ghost between them.
    EXPECT_TRUE(lit(299, 10) || lit(300, 10));
    EXPECT_TRUE(lit(399, 10) || lit(400, 10));
    EXPECT_FALSE(lit(350, 10));
    EXPECT_TRUE(lit(350, static_cast<int>(yOf(1))));
    // The ghost is on track 1 alone, and the dark pixel at 350 near the top shows that nothing but
    // the edge lines reaches up there.
    EXPECT_FALSE(lit(350, static_cast<int>(yOf(2))));
    // Nothing once the move ends.
    release(*moving, at(3500, 1));
    // The earlier picture is still in the target, so without this clear the old lines would count
    // as lit.
    Draw::clear(Color(0, 0, 0));
    moving->drawOverlay();
    image = render();
    EXPECT_FALSE(lit(299, 10) || lit(300, 10));
}

// The elements that stay are never cut: the block lands beside them, on the side nearer where
// the mouse asks (nearer its own place on a tie), or, held at its time, the drop is refused.
TEST_F(ElementMouseMovingTest, aDropNeverCutsTheElementsThatStay)
{
    struct Case {
        std::string name;
        // Pairs of track and element index; the first pair becomes the main element.
        std::vector<std::pair<size_t, size_t>> selection;
        std::function<void()> move;
        std::vector<Spans> expected;
        bool refused;
    };
    // Followed by the mouse: a press, a second later a drag to `to`, the release there.
    auto follow = [this](vec2 from, vec2 to, unsigned mods = 0) {
        // Captures the points by value, because the returned function runs later in the case loop,
        // when the parameters of follow are gone.
        return [this, from, to, mods] {
            press(*moving, from, mods);
            clock.advance(1.0);
            drag(*moving, to, mods);
            release(*moving, to, mods);
        };
    };
    // Held at its time: a drag of a few pixels at once, into the row whose edge it crosses.
    auto held = [this](vec2 from, vec2 to, unsigned mods = 0) {
        return [this, from, to, mods] {
            press(*moving, from, mods);
            drag(*moving, to, mods);
            release(*moving, to, mods);
        };
    };
    const vec2 topOf2(xOf(1500), track(2)->getRect().y1 + 1.0f);
    // 5 px to the right of the other point, too short a way to change the time when dragged at
    // once.
    const vec2 bottomOf1(xOf(1500) + 5.0f, track(1)->getRect().y2 - 1.0f);
    // The first case asks for 2700-3700 over 3000-4000: ending at 3000 is 700 ms away, starting at
    // 4000 is 1300, so it lands at 2000-3000. The second asks for 3300-4300, where 4000 is the
    // nearer side. With two rows the mouse asks for 4500-5500; on track 3 that meets 5000-6000, so
    // both rows move back to 4000-5000 and stay aligned, although track 2 is free there.
    const std::vector<Case> cases = {
        {"stops before the next element", {{1, 0}}, follow(at(1500, 1), at(3200, 1)),
         {{}, {{2000, 3000}, {3000, 4000}}, {{1000, 2000}}, {{5000, 6000}}}, false},
        {"jumps past it once nearer its far side", {{1, 0}}, follow(at(1500, 1), at(3800, 1)),
         {{}, {{3000, 4000}, {4000, 5000}}, {{1000, 2000}}, {{5000, 6000}}}, false},
        {"onto another track's element, both sides as near", {{2, 0}}, held(topOf2, bottomOf1),
         {{}, {{1000, 2000}, {2000, 3000}, {3000, 4000}}, {}, {{5000, 6000}}}, false},
        {"two rows, the one that meets an element decides", {{1, 0}, {2, 0}}, follow(at(1500, 1), at(5000, 2)),
         {{}, {{3000, 4000}}, {{4000, 5000}}, {{4000, 5000}, {5000, 6000}}}, false},
        {"a copy held in place lands beside its original", {{3, 0}},
         held(at(5500, 3), at(5500, 3) + vec2(3.0f, 0.0f), fw::mods::Cmd),
         {{}, {{1000, 2000}, {3000, 4000}}, {{1000, 2000}}, {{5000, 6000}, {6000, 7000}}}, false},
        {"held at its time over an element, refused", {{2, 0}}, held(topOf2, bottomOf1, fw::mods::Shift),
         {{}, {{1000, 2000}, {3000, 4000}}, {{1000, 2000}}, {{5000, 6000}}}, true},
        {"a refused copy adds nothing", {{2, 0}}, held(topOf2, bottomOf1, fw::mods::Shift | fw::mods::Cmd),
         {{}, {{1000, 2000}, {3000, 4000}}, {{1000, 2000}}, {{5000, 6000}}}, true},
    };
    const std::vector<Spans> start = {{}, {{1000, 2000}, {3000, 4000}}, {{1000, 2000}}, {{5000, 6000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case drops for real, so the tracks are rebuilt from the same start before the next
        // one.
        for (size_t t = 0; t < start.size(); ++t) {
            track(t)->elements.clear();
            for (auto [s, e] : start[t])
                track(t)->addElement(test::solid(s, e), false);
        }
        list->deselectAll();
        for (size_t i = 0; i < c.selection.size(); ++i)
            select(c.selection[i].first, c.selection[i].second, i == 0);
        // Drains the messages of earlier cases, so that what is read after the move comes from
        // this case.
        takeStatusMessages();
        c.move();
        for (size_t t = 0; t < c.expected.size(); ++t)
            EXPECT_EQ(spansOf(t), c.expected[t]) << "track " << t;
        const auto messages = takeStatusMessages();
        // Works both ways: a refused drop must end with this message, and a drop that lands must
        // not.
        EXPECT_EQ(!messages.empty() && messages.back().text == "Not moved: other elements are in the way.", c.refused);
    }
}

} // namespace
} // namespace ks
