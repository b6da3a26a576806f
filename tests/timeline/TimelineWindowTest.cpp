// The timeline window on a real track list, composition and ruler, drawn into a headless GL
// target and driven by synthetic events.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/KeyPriority.h"
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackHandle.h"
#include "model/TrackList.h"
#include "timeline/Composition.h"
#include "timeline/TimelineWindow.h"
#include "timeline/edit/ElementPlacement.h"
#include "timeline/history/History.h"
#include "ui/UiFixture.h"

#include "fw/Events.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ks::test {
namespace {

class TimelineWindowTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // An assertion that fails in the base SetUp does not stop this one, and the window cannot
        // be built without the target.
        if (HasFatalFailure())
            return;
        setTarget(ivec2(1200, 800));
        // One pixel is 10 ms, so the 600000 ms show is 60000 pixels wide and the view shows a
        // small part of it.
        timelineZoom = 0.1f;
        showStartTime = 0;
        showEndTime = 600000;
        musicLength = 0;
        currentTime = 0;
        isPlaying = false;
        KeyPriority::get() = 1;
        pendingActions().clear();
        trackList = std::make_shared<TrackList>();
        history = std::make_shared<History>();
        // The window keeps following the fixture's parent rectangle: tests assign a new size to it
        // and call resize().
        window = std::make_unique<TimelineWindow>(parent, trackList, nullptr, history);
    }

    void TearDown() override
    {
        // The window owns framebuffers, so it has to go while the base fixture's GL context is
        // still there.
        window.reset();
        UiFixture::TearDown();
    }

    // Updates without drawing. Scrolling is spread over several updates, which is why tests that
    // wait for it to settle ask for 60.
    void frames(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            window->update();
    }

    TrackGroupRef addGroup(int tracks = 1)
    {
        Rectf& content = window->contentRect;
        Rectf& view = window->compositionRect;
        auto group = std::make_shared<TrackGroup>(&content, &view, std::make_shared<Track>(&content, &view, -1.0f));
        // Starts at 1 because the group's constructor has already received the first track.
        for (int i = 1; i < tracks; ++i)
            group->addTrack(std::make_shared<Track>(&content, &view, -1.0f));
        group->setDeviceConfig(DeviceConfig(1));
        trackList->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
        // The window has to lay itself out again to take in the new group.
        window->resize();
        return group;
    }

    // Window x of a show time.
    float xOf(int t) const { return window->contentRect.x1 + utils::timeToPixels(t); }

    static fw::MouseEvent at(float x, float y, unsigned mods = 0, float wheel = 0.0f)
    {
        return fw::MouseEvent(ivec2(static_cast<int>(x), static_cast<int>(y)), fw::MouseEvent::None, mods, wheel);
    }

    void scrollTo(float x)
    {
        // The bar holds the offset; the update that follows carries it over to the content
        // rectangle that xOf() reads.
        window->horizontalBar.setOffset(x);
        frames();
    }

    Rectf parent{0.0f, 0.0f, 1000.0f, 500.0f};
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<History> history;
    std::unique_ptr<TimelineWindow> window;
};

TEST_F(TimelineWindowTest, theAreasStackUnderTheRulerAndAShortWindowGivesTheCompositionAll)
{
    const Rectf& view = window->viewRect;
    // The parent is 1000 by 500, and 16 pixels go to the scroll bars on the right and at the
    // bottom.
    EXPECT_EQ(view, Rectf(0.0f, 0.0f, 984.0f, 484.0f));
    EXPECT_FLOAT_EQ(window->rulerRect.getHeight(), 35.0f);
    // The ruler's 35 pixels plus a 1-pixel line.
    EXPECT_FLOAT_EQ(window->compositionRect.y1, view.y1 + 36.0f);
    // Both media areas hidden: down to the view bottom less the 1 px line.
    EXPECT_FLOAT_EQ(window->compositionRect.y2, view.y2 - 1.0f);

    parent = Rectf(0.0f, 0.0f, 1000.0f, 100.0f);
    window->resize();
    EXPECT_FLOAT_EQ(window->compositionRect.y2, window->viewRect.y2);
    // The media areas are moved below the view's bottom edge, so they take no room from the
    // composition.
    EXPECT_GT(window->audioRect.y1, window->viewRect.y2);
    EXPECT_GT(window->videoRect.y1, window->viewRect.y2);
}

TEST_F(TimelineWindowTest, aWindowUnder16PxDrawsNothingAndIgnoresUpdatesUntilItGrows)
{
    parent = Rectf(0.0f, 0.0f, 1000.0f, 15.0f);
    window->resize();
    EXPECT_TRUE(window->isTooSmall());
    // The count is a running total, so an unchanged value means that no area was rendered in
    // between.
    const int binds = window->getFboBindCount();
    postAction(action::ZoomIn);
    frames();
    window->draw();
    EXPECT_EQ(window->getFboBindCount(), binds);
    // The update returns before it reads the queue, so the action is still waiting and is not
    // lost.
    EXPECT_EQ(pendingActions(), std::vector<int>{action::ZoomIn});

    parent = Rectf(0.0f, 0.0f, 1000.0f, 16.0f);
    window->resize();
    EXPECT_FALSE(window->isTooSmall());
    // The ruler keeps its full height even though the window is just 16 pixels high.
    EXPECT_FLOAT_EQ(window->rulerRect.y2, 35.0f);
}

TEST_F(TimelineWindowTest, anIdleFrameReRendersNoArea)
{
    addGroup();
    // The new group's handle and heights settle over the first frames.
    for (int i = 0; i < 10; ++i) {
        frames();
        window->draw();
    }
    const int binds = window->getFboBindCount();
    EXPECT_GT(binds, 0);
    frames();
    window->draw();
    EXPECT_EQ(window->getFboBindCount(), binds);
    // A change of the show re-renders the composition only.
    trackList->setDirty();
    frames();
    window->draw();
    // One bind more is one area re-rendered; the ruler and the others are reused.
    EXPECT_EQ(window->getFboBindCount(), binds + 1);
}

TEST_F(TimelineWindowTest, zoomInAndOutInOneFrameBothApplyAroundTheCursor)
{
    postAction(action::ZoomIn);
    postAction(action::ZoomOut);
    frames();
    // Both factors apply in turn: 0.1 * 1.8 = 0.18, then * 0.6 = 0.108. Neither action replaces
    // the other.
    EXPECT_NEAR(timelineZoom, 0.1f * 1.8f * 0.6f, 1e-6f);
    EXPECT_TRUE(pendingActions().empty());

    // A cursor out of view comes to the middle.
    timelineZoom = 0.1f;
    // The zoom was written directly, so the layout has to be brought in line with it before the
    // next action.
    window->resize();
    currentTime = 300000;
    postAction(action::ZoomIn);
    frames();
    // The cursor was at pixel 30000 of a view 984 wide, far out of sight, so it lands at 492.
    EXPECT_NEAR(xOf(currentTime), window->viewRect.getWidth() * 0.5f, 1.0f);

    // One in view moves 40 % of the way to the middle.
    timelineZoom = 0.1f;
    window->resize();
    currentTime = 10000;
    scrollTo(900.0f);
    // Time 10000 is pixel 1000 of the content; scrolled by 900 it stands at 100.
    ASSERT_NEAR(xOf(currentTime), 100.0f, 1.0f);
    postAction(action::ZoomIn);
    frames();
    // 196.8 + 60 = 256.8: from 100, the cursor covers 40 % of the 392 pixels to the middle at 492.
    EXPECT_NEAR(xOf(currentTime), 0.4f * 492.0f + 0.6f * 100.0f, 1.0f);
}

TEST_F(TimelineWindowTest, wheelZoomKeepsTheTimeUnderTheMouseWithinItsLimits)
{
    scrollTo(2000.0f);
    auto move = at(500.0f, 200.0f);
    // The move stores the time under the mouse, here (2000 + 500) * 10 = 25000 ms, and that time
    // must stay at x 500 through the zoom.
    window->mouseMove(move);
    const int t = mouseTime;
    auto wheel = at(500.0f, 200.0f, fw::mods::Alt, 1.0f);
    window->mouseWheel(wheel);
    // One wheel step with Alt multiplies the zoom by 1.4.
    EXPECT_NEAR(timelineZoom, 0.14f, 1e-5f);
    EXPECT_NEAR(xOf(t), 500.0f, 1.0f);

    auto ctrl = at(500.0f, 200.0f, fw::mods::Ctrl, 1000.0f);
    // A thousand steps would go far beyond the limit, so the zoom stops at its maximum of 20.8.
    window->mouseWheel(ctrl);
    EXPECT_FLOAT_EQ(timelineZoom, 20.8f);

    // Out no further than the whole show fits...
    const float fit = window->getComposition()->getFitZoom();
    timelineZoom = fit * 1.2f;
    auto out = at(500.0f, 200.0f, fw::mods::Alt, -2.0f);
    window->mouseWheel(out);
    // Starting 20 % above the fit, two steps out would pass it, so the zoom stops there.
    EXPECT_FLOAT_EQ(timelineZoom, window->getComposition()->getFitZoom());
    // ...but a zoom already below it stays.
    timelineZoom = fit * 0.9f;
    window->mouseWheel(out);
    // The limit must not pull a smaller zoom up, or turning the wheel outwards would zoom in.
    EXPECT_FLOAT_EQ(timelineZoom, fit * 0.9f);
    // Outside the window the wheel does not zoom.
    timelineZoom = 0.1f;
    // x 1500 lies to the right of the 1000-pixel parent.
    auto outside = at(1500.0f, 200.0f, fw::mods::Alt, 1.0f);
    window->mouseWheel(outside);
    EXPECT_FLOAT_EQ(timelineZoom, 0.1f);
}

TEST_F(TimelineWindowTest, pagingMovesTheViewAndPutsTheCursorInTheNewPage)
{
    const float w = window->viewRect.getWidth();
    postAction(action::PageRight);
    frames(60);
    EXPECT_NEAR(window->horizontalBar.getOffset(), w, 1.0f);
    // The cursor goes to the middle of the new page: 984 * 1.5 = 1476 pixels, or 14760 ms.
    EXPECT_EQ(currentTime, utils::pixelsToTime(w * 1.5f));

    postAction(action::PageLeft);
    frames(60);
    EXPECT_NEAR(window->horizontalBar.getOffset(), 0.0f, 1.0f);
    EXPECT_EQ(currentTime, utils::pixelsToTime(w * 0.5f));

    // Clamped to the play range; left alone while playing.
    postAction(action::PageLeft);
    frames();
    // Half a page before the start would be negative, so the cursor stops at the show's start. It
    // moves in the first frame and needs no wait for the scrolling.
    EXPECT_EQ(currentTime, 0);
    isPlaying = true;
    currentTime = 1234;
    postAction(action::PageRight);
    frames();
    EXPECT_EQ(currentTime, 1234);
}

TEST_F(TimelineWindowTest, goToStartAtTheStartScrollsHomeAndStillReportsTheTime)
{
    std::vector<int> jumps;
    onSetTime.add([&jumps](int t) { jumps.push_back(t); });
    scrollTo(5000.0f);
    currentTime = 0;
    postAction(action::GoToShowStart);
    frames(60);
    EXPECT_NEAR(window->horizontalBar.getOffset(), 0.0f, 1.0f);
    // The cursor was at 0 already, yet listeners are still told about the jump.
    EXPECT_EQ(jumps, std::vector<int>{0});

    // Elsewhere: the cursor jumps to the start, centred as far as the view allows.
    showStartTime = 100000;
    currentTime = 300000;
    postAction(action::GoToShowStart);
    frames(60);
    EXPECT_EQ(currentTime, 100000);
    // 100000 ms is pixel 10000, far enough from both ends of the content for the view to centre
    // it.
    EXPECT_NEAR(xOf(100000), window->viewRect.getWidth() * 0.5f, 1.0f);
    EXPECT_EQ(jumps, (std::vector<int>{0, 100000}));

    // Following the playback cursor leaves it 50 px from the left.
    currentTime = 200000;
    postAction(action::ScrollToCurrentTime);
    frames(60);
    EXPECT_NEAR(xOf(currentTime), 50.0f, 1.0f);
}

TEST_F(TimelineWindowTest, aNameBeingEditedSelectsItsGroupAndClearsTheOthers)
{
    auto a = addGroup();
    auto b = addGroup();
    // Gives the sync something to clear, so that the last check means more than a group that was
    // never selected.
    a->select();
    // The track handle is asked for after a frame has run, and the assertion guards the calls made
    // on it.
    frames();
    ASSERT_TRUE(b->getTrackHandle());
    b->getTrackHandle()->focus();
    ASSERT_TRUE(b->getTrackHandle()->isEditing());
    // The group to select is taken from the handle in edit mode; the action itself carries no
    // group.
    postAction(action::SyncGroupSelection);
    frames();
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(a->isSelected());
}

TEST_F(TimelineWindowTest, anUndoBringsTheMainElementIntoView)
{
    auto group = addGroup();
    auto track = group->getTracks().front();
    auto element = std::make_shared<RqSolidElement>();
    // 400000 ms is pixel 40000, well beyond the 984 visible ones.
    element->setTimes(400000, 401000);
    track->addElement(element, true);
    element->selected = element->mainSelected = true;
    frames();
    history->setup(trackList, nullptr);
    // Without this the checks at the end could pass without any scrolling.
    ASSERT_LT(visibleEndTime, 400000);
    ASSERT_TRUE(trackList->getMainElement());

    // Calls the hook that follows a restore directly, so no edit has to be recorded and undone
    // first.
    history->callbackRestored();
    frames(60);
    // The element is 100 pixels wide at this zoom, so it fits in the view and both its ends must
    // be visible.
    EXPECT_LE(visibleStartTime, 400000);
    EXPECT_GE(visibleEndTime, 401000);
}

TEST_F(TimelineWindowTest, draggingAnEditPastTheRightEdgeScrollsAndTheReplayedEventKeepsItGoing)
{
    auto group = addGroup();
    // The composition exposes its editors as a plain list of managers, so the placement is found
    // by its type.
    std::shared_ptr<ElementPlacement> placement;
    for (const auto& manager : window->getComposition()->getManagers())
        if (auto p = std::dynamic_pointer_cast<ElementPlacement>(manager))
            placement = p;
    ASSERT_TRUE(placement);
    placement->addElement(std::make_shared<RqSolidElement>(), {group->getTracks().front()}, false);
    const float y = group->getTracks().front()->getRect().getCenter().y;
    auto inside = at(500.0f, y);
    // The first move inside the composition gets the placement dragging before the mouse leaves.
    window->mouseMove(inside);
    ASSERT_TRUE(window->getComposition()->isDragging());

    // Scrolling starts at a line set in from the composition's right edge, not at the edge itself.
    const float right = window->compositionRect.x2 - TimelineWindow::autoScrollInset;
    auto out = at(right + 30.0f, y);
    window->mouseMove(out);
    EXPECT_TRUE(window->autoScrollRight);
    // The speed is the distance past that line, 30 pixels here, so moving further out scrolls
    // faster.
    EXPECT_EQ(window->autoScrollSpeed, vec2(30.0f, 0.0f));

    const auto edited = placement->getEditedElements();
    ASSERT_FALSE(edited.empty());
    const int end = edited.front()->endTime;
    float offset = window->horizontalBar.getOffset();
    for (int i = 0; i < 3; ++i) {
        // No mouse event is sent in this loop. The offset has to grow from the updates alone, as
        // it does when the mouse is held still.
        frames();
        EXPECT_GT(window->horizontalBar.getOffset(), offset);
        offset = window->horizontalBar.getOffset();
    }
    // The window replays the last mouse event as the content moves, so the placed element keeps up
    // with the scrolling; without the replay its end would stay put.
    EXPECT_GT(placement->getEditedElements().front()->endTime, end);

    auto up = at(right + 30.0f, y);
    window->mouseUp(up);
    // The release has to end the scrolling, or the view would run on with nothing being dragged.
    EXPECT_FALSE(window->autoScrollRight);
}

} // namespace
} // namespace ks::test

namespace ks::test {
namespace {

TEST_F(TimelineWindowTest, theShowOutlivesAClosedWindowAndItsEditorsHooks)
{
    auto group = addGroup();
    auto element = std::make_shared<RqSolidElement>();
    element->setTimes(1000, 3000);
    group->getTracks().front()->addElement(element, false);
    element->selected = element->mainSelected = true;
    // The fixture still holds the track list, so the show lives on. The reset in TearDown then
    // finds an empty pointer and does nothing.
    window.reset();
    // The hooks of the editors that went with the window pass the show's answers through.
    EXPECT_EQ(trackList->getSelectionStart(), 1000);
    // 3000 - 1000, read from the element itself with no editor left to answer.
    EXPECT_EQ(trackList->getMainElementDuration(), 2000);
    EXPECT_EQ(trackList->getMainElement(), element);
}

} // namespace
} // namespace ks::test
