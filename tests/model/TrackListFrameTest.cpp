/*
 * Checks what a single frame of the track list does with the actions waiting in the queue. The
 * tests post action ids, call list->update() and then read the groups, the elements, the view
 * globals and the queue itself. A handled action is gone from the queue afterwards, while a
 * follow-up posted by the frame is still there to be counted. The queue, KeyPriority and the view
 * mode outlive an update, so a test resets them wherever a leftover would change its next result.
 */
#include "support/ShowFixture.h"
#include "support/ImageFixtures.h"

#include "core/ActionIds.h"
#include "core/KeyPriority.h"
#include "elements/ElementType.h"
#include "elements/ImgElement.h"

namespace ks {
namespace {

class TrackListFrameTest : public test::ShowFixture {
protected:
    // Queues the ids in the given order and runs one update, so all of them meet in the same
    // frame.
    void frameWith(std::initializer_list<int> ids)
    {
        for (int id : ids)
            postAction(id);
        list->update();
    }
};

TEST_F(TrackListFrameTest, trackViewActionsStepThroughTheModes)
{
    struct Case {
        int action;
        int from;
        int to;
    };
    // NextTrackView walks the ring 3, 2, 0 and back to 3. Mode 1 is no stop on that ring, and a
    // step from it leads to 3.
    const Case cases[] = {
        {action::NextTrackView, 3, 2}, {action::NextTrackView, 2, 0}, {action::NextTrackView, 0, 3},
        {action::NextTrackView, 1, 3}, {action::ToggleCollapsedView, 3, 1}, {action::ToggleCollapsedView, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " from " << c.from);
        // The rows share one fixture, so both globals are set again instead of carrying over what
        // the previous row left.
        globTrackView = c.from;
        globTrackViewOption = c.from;
        frameWith({c.action});
        EXPECT_EQ(globTrackView, c.to);
        // Stepping writes the new mode to both globals. The toggle leaves the option on the old
        // mode: from 0 the view becomes 1 and the option stays 0.
        EXPECT_EQ(globTrackViewOption, c.action == action::NextTrackView ? c.to : c.from);
    }
}

TEST_F(TrackListFrameTest, theCollapsedViewRemembersTheModeItReplaced)
{
    addGroups({makeGroup("A", {{}, {}})});
    globTrackView = 3;
    frameWith({action::ToggleCollapsedView});
    EXPECT_EQ(globTrackView, 1);
    EXPECT_EQ(globTrackViewOption, 3);
    EXPECT_FLOAT_EQ(named["A"]->getTracks()[0]->targetHeight, 20.0f) << "the heights head for the new mode";
    // The option still holds 3, and that is the mode the second toggle has to bring back.
    frameWith({action::ToggleCollapsedView});
    EXPECT_EQ(globTrackView, 3);
}

TEST_F(TrackListFrameTest, deletingWithoutSelectionDeletesTheMarkersInstead)
{
    addGroups({makeGroup("A", {{{0, 1000}}})});
    frameWith({action::DeleteElements});
    // With nothing selected the frame posts DeleteMarkers for later instead, and the unselected
    // element stays.
    EXPECT_EQ(countAction(action::DeleteMarkers), 1u);
    EXPECT_EQ(list->getElementCount(), 1u);
}

TEST_F(TrackListFrameTest, theActionsOfOneFrameRunInTheOrderTheyWereAsked)
{
    // Keys pressed within one frame, as a quick hand and a busy machine's long frames give them.
    struct Case {
        const char* name;
        std::vector<int> asked;
        size_t elementsLeft;
        size_t markerDeletes;
    };
    // Each row starts with three elements, one of them selected. Delete before select all removes
    // just that one and leaves 2, while select all first leaves 0. Deselecting first leaves delete
    // nothing to work on, so all 3 stay and the marker deletion is posted.
    const Case cases[] = {
        {"select all, delete", {action::SelectAll, action::DeleteElements}, 0, 0},
        {"delete, select all", {action::DeleteElements, action::SelectAll}, 2, 0},
        {"deselect, delete", {action::DeselectAll, action::DeleteElements}, 3, 1},
        {"delete, deselect", {action::DeleteElements, action::DeselectAll}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A DeleteMarkers posted by the third row must not be counted in the fourth.
        pendingActions().clear();
        KeyPriority::get() = 0;
        addGroups({makeGroup("A", {{{0, 1000}, {1000, 2000}}}), makeGroup("B", {{{0, 500}}})});
        // The first element of A selected.
        element(0, 0)->selected = true;
        named["A"]->setActive(true);

        for (int id : c.asked)
            postAction(id);
        list->update();

        EXPECT_EQ(list->getElementCount(), c.elementsLeft);
        EXPECT_EQ(countAction(action::DeleteMarkers), c.markerDeletes);
        for (int id : c.asked)
            EXPECT_EQ(countAction(id), 0u) << "taken in this frame: " << id;
    }
}

TEST_F(TrackListFrameTest, deletingPurgesThePicturesNeitherTheShowNorAnEditorUses)
{
    // Pictures no element shows yet go with any change of the groups: load them afterwards.
    addGroups({makeGroup("A", {{{0, 1000}}}), makeGroup("B", {{}})});
    test::ImagesFolder folder;
    for (int i = 0; i < 4; ++i)
        list->imageBuffer.loadImg(folder.write("p" + std::to_string(i) + ".png", test::solidPicture(4, 4, 10, 0, 0)));
    auto track = named["B"]->getTracks()[0];
    for (int id : {1, 3}) {
        auto image = std::make_shared<ImgElement>();
        // The id is the picture's place in loading order, so id 1 means p1.png.
        image->imageId = id;
        // Picture 1 lies at 1000 to 1500 and picture 3 at 3000 to 3500, which makes elements[1]
        // below the one showing picture 3.
        image->setTimes(id * 1000, id * 1000 + 500);
        track->addElement(image, false);
    }
    // The dummy value tells a filter that was called with an empty set from one that was never
    // called.
    std::set<int> seen{-5};
    list->addElementSetFilter([&seen](std::set<int> ids) {
        seen = ids;
        ids.insert(2); // an editor still holds an element showing picture 2
        return ids;
    });
    track->deselectAll();
    track->elements[1]->selected = true; // picture 3

    frameWith({action::DeleteElements});

    EXPECT_TRUE(seen.empty()) << "the chain starts from an empty set";
    // Picture 1 is still shown by B and picture 2 is named by the filter, so 0 and 3 go. The
    // survivors keep their ids, although picture 0 before them is gone.
    EXPECT_EQ(list->imageBuffer.size(), 2u);
    EXPECT_EQ(list->imageBuffer.getImagePath(1).filename(), "p1.png");
    EXPECT_EQ(list->imageBuffer.getImagePath(2).filename(), "p2.png");
}

TEST_F(TrackListFrameTest, addingLikeTheLastGroupNeedsAModelFirst)
{
    frameWith({action::NewTrackGroup});
    EXPECT_EQ(countAction(action::NewTrackFromTools), 1u);
    EXPECT_TRUE(list->isEmpty());

    list->newGroupConfig = DeviceConfig(72);
    // The NewTrackFromTools of the first attempt is still queued and would spoil the zero count at
    // the end.
    pendingActions().clear();
    frameWith({action::NewTrackGroup});
    ASSERT_EQ(list->getGroupCount(), 1u);
    EXPECT_EQ(list->getGroups()[0]->getDeviceConfig().getType(), 72);
    EXPECT_EQ(countAction(action::NewTrackFromTools), 0u);
}

TEST_F(TrackListFrameTest, selectAllTogglesTheElementsOnTheTimeline)
{
    addGroups({makeGroup("A", {{{0, 1000}}}), makeGroup("B", {{{0, 500}}})});
    frameWith({action::SelectAll});
    EXPECT_TRUE(list->areAllElementsSelected());
    // checkForChanges also clears the pending flag, so the last expectation sees the change made
    // by the second toggle.
    EXPECT_TRUE(list->checkForChanges());
    frameWith({action::SelectAll});
    EXPECT_FALSE(list->hasSelectedElements());
    EXPECT_TRUE(list->isSelectionChangePending());
}

TEST_F(TrackListFrameTest, selectAllInThePreviewTogglesTheGroups)
{
    addPlainGroups("ABC");
    // At priority 1 select all works on groups instead of elements. One active group out of three
    // counts as not all, so the first press activates the rest and the second clears them.
    KeyPriority::get() = 1;
    named["B"]->setActive(true);
    frameWith({action::SelectAll});
    EXPECT_EQ(activeNames(), "ABC");
    EXPECT_EQ(list->getSelectedGroup(), named["A"]);
    EXPECT_TRUE(list->isSelectionChangePending());

    frameWith({action::SelectAll});
    EXPECT_EQ(activeNames(), "");

    KeyPriority::get() = 2;
    // Clears the flag left by the previous toggle, or the check below could not show that priority
    // 2 changes nothing.
    list->checkForChanges();
    frameWith({action::SelectAll});
    EXPECT_FALSE(list->isSelectionChangePending());
    EXPECT_EQ(countAction(action::SelectAll), 0u) << "taken even when nothing happens";
}

TEST_F(TrackListFrameTest, escapeDeselectsInTheNextFrameAndClosesTheOptions)
{
    std::vector<ElementType> shown;
    onShowOptions.add([&shown](ElementType kind) { shown.push_back(kind); });
    frameWith({action::Escape});
    // The deselection is still waiting after the update, so it takes effect one frame later.
    EXPECT_EQ(countAction(action::DeselectAll), 1u);
    EXPECT_EQ(shown, std::vector<ElementType>{ElementType::Grouped});
}

TEST_F(TrackListFrameTest, theFrameSplitsAtThePlaybackTime)
{
    addGroups({makeGroup("A", {{{0, 2000}}})});
    // 800 lies inside the element's 0 to 2000, so one element becomes two, with no selection
    // needed.
    currentTime = 800;
    frameWith({action::SplitAtCurrentTime});
    EXPECT_EQ(list->getElementCount(), 2u);
}

TEST_F(TrackListFrameTest, animatingGroupsAreLaidOutEachFrame)
{
    addGroups({makeGroup("A", {{}}), makeGroup("B", {{}})});
    globTrackView = 1;
    frameWith({action::TrackViewChanged});
    // Taken after the first frame of the change, as the starting point for the movement. Y grows
    // downwards, so a larger y1 later means B has moved down.
    const float before = named["B"]->getBounds().y1;
    // Enough updates for the height animation to finish, which the next check confirms before the
    // final sizes are compared.
    for (int i = 0; i < 60; ++i)
        list->update();
    EXPECT_FALSE(named["A"]->isAnimating());
    EXPECT_FLOAT_EQ(named["A"]->getHeight(), 40.0f);
    EXPECT_GT(named["B"]->getBounds().y1, before) << "a shorter show sinks to the bottom";
    EXPECT_FLOAT_EQ(named["B"]->getBounds().y2, clip.y2);
}

} // namespace
} // namespace ks
