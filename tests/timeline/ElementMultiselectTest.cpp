// Selecting elements by click: plain, Cmd and Shift clicks, the wait for a drag or a release on
// a selected element, clicks on empty space, and the preview loop request (action 50).
#include "timeline/SelectionFixture.h"

#include "core/ActionIds.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using fw::mods::Cmd;
using fw::mods::Shift;

class ElementMultiselectTest : public test::SelectionFixture {
protected:
    void SetUp() override
    {
        SelectionFixture::SetUp();
        // Track 0: a, b; track 1: c; track 2: d; track 3: e.
        a = solid(track(0), 1000, 2000);
        b = solid(track(0), 3000, 4000);
        c = solid(track(1), 1000, 2000);
        d = solid(track(2), 2500, 3500);
        e = solid(track(3), 5000, 6000);
        all = {a, b, c, d, e};
        pendingActions().clear();
    }

    AbstractElementRef a, b, c, d, e;
    std::vector<AbstractElementRef> all;
};

TEST_F(ElementMultiselectTest, aPlainPressSelectsAnUnselectedElementAtOnce)
{
    b->selected = true;
    press(at(a, 0));
    EXPECT_EQ(selectedOf(all), "10000");
    EXPECT_EQ(mainOf(all), "10000");
    EXPECT_EQ(pendingCount(action::SelectionChanged), 1u);
    EXPECT_EQ(trackList->getSelectedTrackIndex(), 0);
    release(at(a, 0));
    EXPECT_EQ(pendingCount(action::SelectionChanged), 1u);
}

TEST_F(ElementMultiselectTest, cmdAddsAndRemovesAndTheLastOneLeavesNoMain)
{
    click(at(a, 0));
    click(at(d, 2), Cmd);
    EXPECT_EQ(selectedOf(all), "10010");
    EXPECT_EQ(mainOf(all), "00010");

    // Out again: the nearest selected element takes the main flag.
    click(at(d, 2), Cmd);
    EXPECT_EQ(selectedOf(all), "10000");
    EXPECT_EQ(mainOf(all), "10000");

    click(at(a, 0), Cmd);
    EXPECT_EQ(selectedOf(all), "00000");
    EXPECT_EQ(mainOf(all), "00000");
    EXPECT_EQ(trackList->getMainElement(), nullptr);
}

TEST_F(ElementMultiselectTest, aSelectedElementWaitsForTheDragOrTheRelease)
{
    click(at(a, 0));
    click(at(c, 1), Cmd);
    click(at(e, 3), Cmd);
    ASSERT_EQ(selectedOf(all), "10101");
    pendingActions().clear();

    // Dragged: the pressed element becomes main at once; the move takes the whole selection
    // (the tracks then hold its copies) and the release changes nothing.
    press(at(c, 1));
    EXPECT_EQ(selectedOf(all), "10101");
    EXPECT_EQ(mainOf(all), "00100");
    drag(at(c, 1) + vec2(3.0f, 0.0f));
    release(at(c, 1) + vec2(3.0f, 0.0f));
    const auto moved = elementsNow();
    ASSERT_EQ(moved.size(), 5u);
    EXPECT_NE(moved[2], c) << "the drag moved the selection";
    EXPECT_EQ(selectedOf(moved), "10101");
    EXPECT_EQ(mainOf(moved), "00100");
    EXPECT_EQ(pendingCount(action::SelectionChanged), 0u);

    // Released without a drag: it becomes the only one.
    click(at(e, 3));
    EXPECT_EQ(selectedOf(elementsNow()), "00001");
    EXPECT_EQ(mainOf(elementsNow()), "00001");
    EXPECT_EQ(pendingCount(action::SelectionChanged), 1u);
}

TEST_F(ElementMultiselectTest, shiftSelectsTheRangeFromAnOriginThatStays)
{
    click(at(a, 0));
    ASSERT_TRUE(origin().valid);
    pendingActions().clear();

    click(at(d, 2), Shift);
    // From a (track 0, 1500) to d's middle (track 2, 3000): a, c and d; b starts at 3000.
    EXPECT_EQ(selectedOf(all), "10110");
    EXPECT_EQ(mainOf(all), "00010");
    EXPECT_EQ(pendingCount(action::SelectionChanged), 1u);
    EXPECT_EQ(origin().trackIndex, 0);

    // A second Shift-click, on empty space, reaches from the same origin past b; no element is
    // under the mouse, so the first selected one becomes main.
    click(at(5500, 2), Shift);
    EXPECT_EQ(selectedOf(all), "11110");
    EXPECT_EQ(mainOf(all), "10000");
    click(at(e, 3), Shift);
    EXPECT_EQ(selectedOf(all), "11111");
    EXPECT_EQ(mainOf(all), "00001");
    EXPECT_EQ(pendingCount(action::SelectionChanged), 3u);
}

TEST_F(ElementMultiselectTest, anEmptyClickClearsEverythingAndSelectsTheGroupThere)
{
    click(at(a, 0));
    click(at(d, 2), Cmd);
    pendingActions().clear();

    click(at(8000, 1));
    EXPECT_EQ(selectedOf(all), "00000");
    EXPECT_TRUE(groupA->isSelected());
    EXPECT_FALSE(groupB->isSelected());
    EXPECT_EQ(pendingCount(action::SelectionChanged), 0u);
}

TEST_F(ElementMultiselectTest, everyPressMovesTheOriginButOnlyALeftPressInTheViewSelects)
{
    // Right button on c.
    press(at(c, 1), 0, fw::MouseEvent::Right);
    EXPECT_EQ(origin().trackIndex, 1);
    EXPECT_EQ(origin().time, 1500);
    EXPECT_EQ(selectedOf(all), "00000");

    // Left of the view, level with track 3.
    const vec2 outside(view.x1 - 20.0f, yOf(3));
    press(outside);
    EXPECT_EQ(origin().trackIndex, 3);
    EXPECT_EQ(origin().time, trackList->positionToTime(outside));
    EXPECT_EQ(selectedOf(all), "00000");

    // A press some manager took.
    move(at(d, 2));
    fw::MouseEvent taken(pixel(at(d, 2)), fw::MouseEvent::Left, fw::mods::LeftDown);
    taken.setHandled();
    area->mouseDown(taken);
    EXPECT_EQ(origin().trackIndex, 2);
    EXPECT_EQ(selectedOf(all), "00000");
    EXPECT_EQ(pendingCount(action::SelectionChanged), 0u);
}

} // namespace
} // namespace ks
