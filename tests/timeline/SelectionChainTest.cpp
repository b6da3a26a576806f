// Which manager of the whole chain takes a gesture that several of them look at: a drag of a
// selected element is the moving manager's, with the element selection only waiting; a Shift
// click on a group handle is the handle selection's alone.
#include "timeline/SelectionFixture.h"

#include "core/ActionIds.h"
#include "model/TrackHandle.h"
#include "timeline/edit/ElementMouseMoving.h"
#include "timeline/edit/ElementMultiselect.h"
#include "timeline/edit/TrackHandleSelection.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using fw::mods::Cmd;
using fw::mods::Shift;

class SelectionChainTest : public test::SelectionFixture {
protected:
    void SetUp() override
    {
        SelectionFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Track 0: a, b; track 1: c; track 2: d; track 3: e.
        a = solid(track(0), 1000, 2000);
        b = solid(track(0), 3000, 4000);
        c = solid(track(1), 1000, 2000);
        d = solid(track(2), 2500, 3500);
        e = solid(track(3), 5000, 6000);
    }
    vec2 onHandle(const TrackGroupRef& group)
    {
        const Rectf r = group->getTrackHandle()->rect;
        return vec2(r.x1 + 10.0f, r.y1 + 7.0f);
    }
    std::string active()
    {
        std::string s;
        for (const auto& g : trackList->getGroups())
            if (g->isActive())
                s += g->getName();
        return s;
    }

    AbstractElementRef a, b, c, d, e;
};

TEST_F(SelectionChainTest, aDraggedSelectedElementMovesTheSelectionWithItAsMain)
{
    click(at(a, 0));
    click(at(c, 1), Cmd);
    click(at(e, 3), Cmd);
    ASSERT_EQ(mainOf({a, b, c, d, e}), "00001");
    pendingActions().clear();

    press(at(c, 1));
    EXPECT_TRUE(manager<ElementMultiselect>()->isEnabled()) << "waits for the drag or the release";
    // 50 px is a second later.
    drag(at(c, 1) + vec2(50.0f, 0.0f));
    EXPECT_TRUE(manager<ElementMouseMoving>()->isEnabled());
    EXPECT_FALSE(manager<ElementMultiselect>()->isEnabled());
    EXPECT_EQ(trackList->getMainElement()->startTime, 1000) << "the moved main element is c";
    release(at(c, 1) + vec2(50.0f, 0.0f));
    EXPECT_FALSE(manager<ElementMouseMoving>()->isEnabled());

    const auto now = elementsNow();
    ASSERT_EQ(now.size(), 5u);
    // a and c a second later, b and d where they were, e a second later.
    std::vector<int> starts;
    for (const auto& el : now)
        starts.push_back(el->startTime);
    EXPECT_EQ(starts, (std::vector<int>{2000, 3000, 2000, 2500, 6000}));
    EXPECT_EQ(selectedOf(now), "10101");
    EXPECT_EQ(mainOf(now), "00100");
    EXPECT_EQ(pendingCount(action::SelectionChanged), 0u) << "a drag changes no selection";
}

TEST_F(SelectionChainTest, aShiftClickOnAGroupHandleIsNoElementRange)
{
    click(at(d, 2));
    ASSERT_TRUE(origin().valid);
    const int originTrack = origin().trackIndex;
    const int originTime = origin().time;
    pendingActions().clear();

    // Group C is inactive: the handle selection selects the range on the press and leaves the
    // release alone; the element selection must not make a range of it either.
    ASSERT_EQ(active(), "B");
    const vec2 p = onHandle(groupC);
    fw::MouseEvent down(pixel(p), fw::MouseEvent::Left, Shift | fw::MouseEvent::Left);
    area->mouseDown(down);
    EXPECT_TRUE(down.isHandled());
    release(p, Shift);
    EXPECT_FALSE(manager<ElementMultiselect>()->isEnabled());

    EXPECT_EQ(active(), "BC");
    EXPECT_TRUE(groupC->isSelected());
    EXPECT_EQ(selectedOf(elementsNow()), "00000");
    EXPECT_EQ(pendingCount(action::SelectionChanged), 0u);
    EXPECT_EQ(origin().trackIndex, originTrack);
    EXPECT_EQ(origin().time, originTime);
}

} // namespace
} // namespace ks
