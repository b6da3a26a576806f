// Selecting track groups by clicks on their handles: plain, Ctrl and Shift clicks, the anchor,
// the options panel and what is no hit target.
#include "timeline/TrackHandleFixture.h"

#include "core/Callbacks.h"
#include "elements/ElementType.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

// Clicks on handles and compares which groups are active, which are selected and where the anchor
// is. Activity covers the whole chosen set, while the selected flag marks the group clicked last.
// The anchor is an index into the track list from which Shift builds its range, with -1 for none.
// Requests for the options panel are collected by a callback, so a test can also show that a click
// asked for nothing.
class TrackHandleSelectionTest : public test::TrackHandleFixture {
protected:
    void SetUp() override
    {
        TrackHandleFixture::SetUp();
        if (HasFatalFailure())
            return;
        addGroups("ABCD");
        // Stored as plain numbers, so that a whole series of requests can be compared with one
        // vector.
        onShowOptions.add([this](ElementType kind) { kinds.push_back(static_cast<int>(kind)); });
    }
    // A point on the group's track, off its handle.
    vec2 onTrack(size_t i)
    {
        const Rectf r = groups.at(i)->getBounds();
        return vec2(r.x1 + 300.0f, r.y2 - 3.0f);
    }

    std::vector<int> kinds;
};

TEST_F(TrackHandleSelectionTest, shiftSelectsFromTheAnchorSetByTheFirstClick)
{
    ASSERT_EQ(selection().getAnchorIndex(), -1);
    click(onHandle(1), fw::mods::Shift);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "B") << "a plain click without an anchor";
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "B");
    EXPECT_EQ(selection().getAnchorIndex(), 1);

    // The range runs from anchor 1 to the clicked index 3, so B, C and D are active, but only D is
    // selected.
    click(onHandle(3), fw::mods::Shift);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "BCD");
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "D");
    EXPECT_EQ(selection().getAnchorIndex(), 1) << "the anchor stays";

    // The range is built anew from anchor 1 down to 0, so C and D from the last click drop out.
    click(onHandle(0), fw::mods::Shift);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "AB");
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "A");

    // A click on a track's empty space moves the anchor there; the element selection, later in
    // the chain, selects that group as it does for every click on empty space.
    click(onTrack(3));
    EXPECT_EQ(selection().getAnchorIndex(), 3);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "D");
    click(onHandle(2), fw::mods::Shift);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "CD");

    // After the list changes the anchor is the first selected group.
    trackList->modifyGroups([](std::vector<TrackGroupRef>& list) { std::swap(list[0], list[2]); });
    // C was selected last, at index 2, and the swap brings it to index 0. The old anchor 3 is
    // given up, because an index may mean another group after a change.
    EXPECT_EQ(selection().getAnchorIndex(), 0);
}

TEST_F(TrackHandleSelectionTest, ctrlTogglesOneGroupInOrOut)
{
    auto element = solid(groups[0]->getFirstTrack(), 1000, 2000);
    click(onHandle(0));
    // Set after the plain click, so that it is the Ctrl click that has to clear it. The same is
    // done again before the second Ctrl click.
    element->selected = true;
    click(onHandle(2), fw::mods::Cmd);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "AC");
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "C") << "an inactive group is added and selected";
    EXPECT_FALSE(element->selected) << "no element stays selected";

    element->selected = true;
    // A is active, so this click takes it out and selects no other group in its place.
    click(onHandle(0), fw::mods::Cmd);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "C");
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "") << "C stays active, unselected";
    EXPECT_FALSE(element->selected);
}

TEST_F(TrackHandleSelectionTest, aPressOnAnActiveHandleSelectsItAloneAtTheRelease)
{
    click(onHandle(0));
    click(onHandle(2), fw::mods::Shift);
    ASSERT_EQ(flagged(&TrackGroup::isActive), "ABC");
    // Press and release are sent apart because the choice falls at the release: until then the
    // press may still become a drag of all three groups.
    down(onHandle(1));
    EXPECT_EQ(flagged(&TrackGroup::isActive), "ABC") << "waits for the release";
    EXPECT_TRUE(moving().isEnabled());
    auto release = up(onHandle(1));
    EXPECT_TRUE(release.isHandled());
    EXPECT_EQ(flagged(&TrackGroup::isActive), "B");
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "B");
}

TEST_F(TrackHandleSelectionTest, everyLeftPressOnAHandleAsksForTheTrackOptionsAndARightClickChangesNothing)
{
    // The casts give the list a single type, which the loop needs to deduce it.
    for (unsigned mods : {0u, unsigned(fw::mods::Shift), unsigned(fw::mods::Cmd), unsigned(fw::mods::Alt)}) {
        auto e = down(onHandle(1), mods);
        EXPECT_TRUE(e.isHandled());
        up(onHandle(1), mods);
    }
    // Four presses give four requests, so the releases add none.
    EXPECT_EQ(kinds, (std::vector<int>{1000, 1000, 1000, 1000}));

    kinds.clear();
    // Leaves D active and the anchor at 3, a state that a right click on A would visibly change if
    // it counted. This click asks for the options itself, hence the second clear.
    click(onHandle(3));
    const int anchor = selection().getAnchorIndex();
    const auto active = flagged(&TrackGroup::isActive);
    kinds.clear();
    fw::MouseEvent right(ivec2(onHandle(0)), fw::MouseEvent::Right, fw::mods::RightDown);
    // Goes straight to this manager, so the result does not depend on the others in the chain.
    selection().mouseDown(right);
    EXPECT_FALSE(right.isHandled());
    EXPECT_EQ(flagged(&TrackGroup::isActive), active);
    EXPECT_EQ(selection().getAnchorIndex(), anchor);
    EXPECT_TRUE(kinds.empty());
    EXPECT_FALSE(moving().isEnabled());
}

TEST_F(TrackHandleSelectionTest, aHandleBeingEditedIsNoHitTarget)
{
    doubleClick(onName(1));
    ASSERT_TRUE(handle(1).isEditing());
    // The field takes the press first, so neither the selection nor the moving manager reacts to
    // it.
    auto e = down(onName(1));
    EXPECT_TRUE(e.isHandled()) << "the name field took it";
    up(onName(1));
    EXPECT_TRUE(handle(1).isEditing());
    EXPECT_EQ(flagged(&TrackGroup::isActive), "");
    EXPECT_TRUE(kinds.empty());
    EXPECT_FALSE(moving().isEnabled());
}

} // namespace
} // namespace ks
