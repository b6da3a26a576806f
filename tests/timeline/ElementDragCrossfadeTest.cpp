// Crossfades pulled out of element edges through the whole chain: the mode and its cursor, the
// crossfade a press makes, and the groups of older script props.
#include "timeline/ChainFixture.h"

#include "elements/CrossfadeElement.h"
#include "timeline/edit/ElementDragCrossfade.h"
#include "timeline/edit/ElementPlacement.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

// Events pass through the whole manager chain, so the managers are looked up in it instead of
// being created here. Track 0 is the older script prop, tracks 1 and 2 share group B, and all
// three hold the same 10000-20000 element, so differing results come from the track and not from
// its content.
class ElementDragCrossfadeTest : public test::ChainFixture {
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        if (HasFatalFailure())
            return;
        // An older script prop first, then a group of two tracks.
        addTrackGroup("R", 1, 1);
        addTrackGroup("B", 2);
        ASSERT_EQ(trackList->getTracks().size(), 3u);
        for (size_t t : {0u, 1u, 2u})
            place(track(t), std::make_shared<RqSolidElement>(), 10000, 20000, false);
        crossfade = findManager<ElementDragCrossfade>();
        ASSERT_NE(crossfade, nullptr);
    }

    // Lies 3 px past the end, outside the element but close enough to count as its edge.
    vec2 onEndEdge(size_t t) { return vec2(xOf(20000) + 3.0f, middle(t)); }

    std::shared_ptr<ElementDragCrossfade> crossfade;
};

TEST_F(ElementDragCrossfadeTest, shiftOnAnEdgeShowsTheCursorAndEitherShiftReleaseRestoresTheSavedOne)
{
    for (const int shiftKey : {303, 304}) {
        SCOPED_TRACE(shiftKey);
        // A marker value set before the hover; finding it again after the key release shows that
        // the cursor was saved and not just reset.
        cursorType = 4;
        // Takes the mouse off the edge where the previous round left it, so the mode has to start
        // anew.
        move(vec2(xOf(40000), middle(1)), fw::mods::Shift);
        EXPECT_TRUE(move(onEndEdge(1), fw::mods::Shift).isHandled());
        EXPECT_TRUE(crossfade->isEnabled());
        EXPECT_EQ(cursorType, ElementDragCrossfade::cursorDragCrossfade);
        key(shiftKey, 0, false);
        EXPECT_FALSE(crossfade->isEnabled());
        EXPECT_EQ(cursorType, 4);
    }
}

TEST_F(ElementDragCrossfadeTest, anOlderScriptPropOffersNoEdgeWhileTheGroupsAfterItDo)
{
    move(onEndEdge(0), fw::mods::Shift);
    EXPECT_FALSE(crossfade->isEnabled());
    move(onEndEdge(2), fw::mods::Shift);
    EXPECT_TRUE(crossfade->isEnabled());
    EXPECT_EQ(crossfade->getHoverTrack(), track(2));
    // The edge's own time, not that of the mouse 3 px further right.
    EXPECT_EQ(crossfade->getHoverTime(), 20000);
}

TEST_F(ElementDragCrossfadeTest, pressingShiftWhileRestingOnAnEdgeSwitchesTheModeOn)
{
    move(onEndEdge(2));
    EXPECT_FALSE(crossfade->isEnabled());
    // No mouse move follows, so the mode must rely on the position of the last one.
    key(304, fw::mods::Shift);
    EXPECT_TRUE(crossfade->isEnabled());
    EXPECT_EQ(cursorType, ElementDragCrossfade::cursorDragCrossfade);
}

TEST_F(ElementDragCrossfadeTest, aPressMakesAZeroLengthCrossfadeAtTheEdgeInTheHoveredTrackOnly)
{
    auto placement = findManager<ElementPlacement>();
    move(onEndEdge(1), fw::mods::Shift);
    EXPECT_TRUE(press(onEndEdge(1), fw::mods::Shift).isHandled());
    ASSERT_TRUE(placement->isPending());
    // The anchor sits on the edge as well, which makes the crossfade start at exactly 20000
    // although the press was beside it.
    EXPECT_EQ(placement->getAnchorTime(), 20000);
    const vec2 to(xOf(30000), middle(1));
    drag(to, fw::mods::Shift);
    EXPECT_TRUE(crossfade->isEnabled()) << "the mode stays while the crossfade is stretched";
    release(to, fw::mods::Shift);
    EXPECT_FALSE(crossfade->isEnabled());

    auto isCrossfade = [](const AbstractElementRef& e) { return e->isType(ElementType::Crossfade); };
    const auto& elements = track(1)->getElements();
    ASSERT_EQ(elements.size(), 2u);
    ASSERT_TRUE(isCrossfade(elements[1]));
    EXPECT_EQ(elements[1]->startTime, 20000);
    EXPECT_EQ(elements[1]->endTime, 30000);
    // Track 2 counts too: being in the same group as the hovered track does not give it a
    // crossfade.
    for (size_t t : {0u, 2u})
        EXPECT_EQ(track(t)->getElementCount(), 1u) << t;
}

} // namespace
} // namespace ks
