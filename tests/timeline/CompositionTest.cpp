// The composition area: the content's size against the show, the chain's dispatch and the time
// under the mouse.
#include "timeline/CompositionFixture.h"

#include "timeline/edit/ElementAreaSelection.h"
#include "timeline/edit/ElementDragCrossfade.h"
#include "timeline/edit/ElementFromLib.h"
#include "timeline/edit/ElementKeyMoving.h"
#include "timeline/edit/ElementModifCorners.h"
#include "timeline/edit/ElementMouseMoving.h"
#include "timeline/edit/ElementMultiselect.h"
#include "timeline/edit/ElementPlacement.h"
#include "timeline/edit/ElementResizing.h"
#include "timeline/edit/ElementVerticalResizing.h"
#include "timeline/edit/SnappingManager.h"
#include "timeline/edit/TrackHandleEditing.h"
#include "timeline/edit/TrackHandleMoving.h"
#include "timeline/edit/TrackHandleSelection.h"
#include "timeline/edit/TrackRightClicking.h"
#include "ui/SimpleText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks {
namespace {

// Writes what it received, with the time under the mouse it saw and whether the event came
// handled, into a log shared by the chain.
class RecordingManager : public TrackEventManager {
public:
    // The log is held by reference, so recorders built on the same vector interleave their entries
    // there in the order the chain reached them.
    RecordingManager(std::shared_ptr<TrackList> list, std::string name_, std::vector<std::string>& log_,
                     bool takes_ = false)
        : TrackEventManager(std::move(list)), name(std::move(name_)), log(log_), takes(takes_)
    {
    }
    void mouseDown(fw::MouseEvent& e) override { note("down", e); }
    void mouseUp(fw::MouseEvent& e) override { note("up", e); }
    void mouseMove(fw::MouseEvent& e) override { note("move", e); }
    void mouseDrag(fw::MouseEvent& e) override { note("drag", e); }
    void mouseDoubleClick(fw::MouseEvent& e) override { note("double", e); }
    void mouseWheel(fw::MouseEvent& e) override { note("wheel", e); }
    void keyDown(fw::KeyEvent& e) override { note("keyDown", e); }
    void keyUp(fw::KeyEvent& e) override { note("keyUp", e); }
    void update() override { log.push_back(name + " update"); }
    void drawOverlay() override { log.push_back(name + " overlay"); }

    // Gets one entry per mouse or key event; update() and drawOverlay() write to the log but add
    // no time here.
    std::vector<int> timesSeen;

private:
    // The handled mark is read before this recorder sets its own, so the one that takes an event
    // still logs it as unhandled and those after it log "handled". mouseTime is copied at the
    // moment of the call, which shows whether the area set it before dispatching.
    template <typename Event>
    void note(const std::string& op, Event& e)
    {
        log.push_back(name + " " + op + (e.isHandled() ? " handled" : ""));
        timesSeen.push_back(mouseTime);
        if (takes)
            e.setHandled();
    }

    std::string name;
    std::vector<std::string>& log;
    bool takes;
};

class CompositionTest : public test::CompositionFixture {
protected:
    float width() const { return content.getWidth(); }

    // Three recorders after the built chain; the first takes every event.
    void addRecorders()
    {
        // They go behind the managers the area built, so those see each event first. An entry of A
        // without "handled" therefore also shows that none of the built managers took the event.
        for (const char* name : {"A", "B", "C"}) {
            auto m = std::make_shared<RecordingManager>(trackList, name, log, std::string(name) == "A");
            recorders.push_back(m);
            area->getManagers().push_back(m);
        }
    }

    std::vector<std::string> log;
    std::vector<std::shared_ptr<RecordingManager>> recorders;
};

TEST_F(CompositionTest, anEmptyShowWithoutMusicIsTheLargerOfItsMarginsOrTheView)
{
    struct Case {
        float zoom;
        float viewWidth;
        float expected;
    };
    // 120000 x zoom, the 400-pixel end margin, or the view, whichever is widest.
    for (const Case& c : {Case{0.01f, 900.0f, 1200.0f}, Case{0.02f, 900.0f, 2400.0f}, Case{0.001f, 900.0f, 900.0f},
                          Case{0.001f, 300.0f, 400.0f}, Case{0.003f, 300.0f, 400.0f}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " view " << c.viewWidth);
        // At zoom 0.001 the 120000 ms come to 120 pixels and at 0.003 to 360. Both stay under 400,
        // so the 300-pixel view gets the margin's width, while the 900-pixel view outdoes all of
        // it.
        timelineZoom = c.zoom;
        view.x2 = view.x1 + c.viewWidth;
        area->updateSize();
        EXPECT_FLOAT_EQ(width(), c.expected);
        EXPECT_FLOAT_EQ(content.x1, view.x1);
        EXPECT_FLOAT_EQ(content.y1, view.y1);
        EXPECT_FLOAT_EQ(content.y2, view.y2);
        const auto& hint = area->getEmptyText();
        EXPECT_EQ(hint->displayText, "Click \"New track\" to add track(s).");
        EXPECT_NEAR(hint->rect.getCenter().x, view.getCenter().x, 1.0f);
        EXPECT_NEAR(hint->rect.getCenter().y, view.getCenter().y, 1.0f);
        EXPECT_TRUE(area->showsHint());
    }
}

TEST_F(CompositionTest, theHintFollowsTheGroupsOfTheCurrentView)
{
    addGroup(136, "A");
    addGroup(136, "B");
    EXPECT_FALSE(area->showsHint());

    // The show still holds A and B here; the hint returns because the active filter has no groups.
    // Clearing the filter brings the groups back into view, and the hint goes without any group
    // being added.
    auto empty = trackList->addFilter(std::make_shared<TrackFilter>("nothing"));
    trackList->setActiveFilter(empty);
    EXPECT_TRUE(area->showsHint());
    trackList->setActiveFilter(nullptr);
    EXPECT_FALSE(area->showsHint());
}

TEST_F(CompositionTest, aGestureIsEngagedWhileAnyManagerHoldsElements)
{
    auto& managers = area->getManagers();
    ASSERT_FALSE(managers.empty());
    EXPECT_FALSE(area->isGestureEngaged());
    // The last manager is the one switched on, so a check that looked at the front of the chain
    // alone would fail here.
    managers.back()->setEnabled(true);
    EXPECT_TRUE(area->isGestureEngaged());
    managers.back()->setEnabled(false);
    EXPECT_FALSE(area->isGestureEngaged());
}

TEST_F(CompositionTest, tenMinutesOfMusicLeaveRoomForTwelve)
{
    musicLength = 10 * 60000;
    area->updateSize();
    // 600000 ms of music and the 120000 ms that an empty show also gets make 720000 ms, or 7200
    // pixels at the fixture's zoom of 0.01. The way back from pixels must give the same time
    // without a rounding loss.
    EXPECT_FLOAT_EQ(width(), utils::timeToPixels(12 * 60000));
    EXPECT_EQ(utils::pixelsToTime(width()), 12 * 60000);
}

TEST_F(CompositionTest, aTallShowKeepsTheScrollAndGrowsDown)
{
    for (int i = 0; i < 12; ++i)
        addGroup(136, "G" + std::to_string(i));
    const float height = trackList->getContentHeight();
    // The view is 600 pixels high. Unless the twelve groups exceed that, the content would not
    // need to be taller than the view and the checks below would prove nothing.
    ASSERT_GT(height, view.getHeight());
    content.y1 = view.y1 - 70.0f;
    area->updateSize();
    EXPECT_FLOAT_EQ(content.y1, view.y1 - 70.0f);
    EXPECT_FLOAT_EQ(content.getHeight(), height);
}

TEST_F(CompositionTest, theDraggedShowEndShrinksTheContentOnlyAfterTheRelease)
{
    showEndTime = 200000;
    area->update();
    // The show end at 200000 ms lies at 2000 pixels, plus the 400-pixel end margin. That beats the
    // 1200 pixels kept for an empty show, so the show end decides the width throughout this test.
    EXPECT_FLOAT_EQ(width(), 2400.0f);

    isShowEndDragged = true;
    showEndTime = 150000;
    area->update();
    EXPECT_FLOAT_EQ(width(), 2400.0f);
    area->updateSize(); // a zoom or a resize in between keeps the dragged width too
    EXPECT_FLOAT_EQ(width(), 2400.0f);

    // Growing does not wait for the release: 2500 + 400 pixels apply at once. The wider value then
    // becomes the one that is kept when the end is dragged back to 150000.
    showEndTime = 250000;
    area->update();
    EXPECT_FLOAT_EQ(width(), 2900.0f);

    showEndTime = 150000;
    area->update();
    EXPECT_FLOAT_EQ(width(), 2900.0f);

    // With the flag down the next update() takes the show end as it is, 1500 + 400 pixels, and
    // stores it as the kept end.
    isShowEndDragged = false;
    area->update();
    EXPECT_FLOAT_EQ(width(), 1900.0f);
    EXPECT_EQ(area->getKeptShowEnd(), 150000);
}

TEST_F(CompositionTest, theFitZoomFitsTheMusicAndTheShowEnd)
{
    for (float v : {900.0f, 300.0f, 400.0f}) {
        view.x2 = view.x1 + v;
        EXPECT_FLOAT_EQ(area->getFitZoom(), std::min(v / 120000.0f, (v - 400.0f) / 1.0f)) << v;
    }
    view.x2 = view.x1 + 900.0f;
    // The music term divides the view by music plus 120000 ms, 900 / 300000 = 0.003. The show end
    // term takes the 400-pixel margin off the view and divides by the show end plus one, 500 /
    // 100000 = 0.005. The smaller zoom wins, so both fit. The added one keeps the divisor above
    // zero when the show end is 0, as in the loop above.
    musicLength = 180000;
    showEndTime = 99999;
    EXPECT_FLOAT_EQ(area->getFitZoom(), std::min(900.0f / 300000.0f, 500.0f / 100000.0f));
}

TEST_F(CompositionTest, everyEventReachesEveryManagerInChainOrderAlsoWhenHandled)
{
    const auto& chain = area->getManagers();
    // Position matters, since an earlier manager can mark an event handled before a later one sees
    // it. A manager added, removed or moved in the chain has to be changed here too; findManager()
    // in the fixture does not depend on the position.
    ASSERT_EQ(chain.size(), 15u);
    EXPECT_NE(std::dynamic_pointer_cast<TrackRightClicking>(chain[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TrackHandleEditing>(chain[1]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TrackHandleMoving>(chain[2]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TrackHandleSelection>(chain[3]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<SnappingManager>(chain[4]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementPlacement>(chain[5]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementModifCorners>(chain[6]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementDragCrossfade>(chain[7]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementFromLib>(chain[8]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementResizing>(chain[9]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementVerticalResizing>(chain[10]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementAreaSelection>(chain[11]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementMouseMoving>(chain[12]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementMultiselect>(chain[13]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ElementKeyMoving>(chain[14]), nullptr);
    addRecorders();

    // Each call makes a new event. A reused one would still carry the handled mark that A set in
    // the call before, and A's next entry would read "handled".
    auto mouse = [&](auto op) {
        auto e = moveEvent(100, 100);
        (area.get()->*op)(e);
    };
    mouse(&Composition::mouseMove);
    mouse(&Composition::mouseDrag);
    mouse(&Composition::mouseDown);
    mouse(&Composition::mouseUp);
    mouse(&Composition::mouseWheel);
    mouse(&Composition::mouseDoubleClick);
    fw::KeyEvent down(fw::key::Escape, 0, 0, 0);
    area->keyDown(down);
    fw::KeyEvent up(fw::key::Escape, 0, 0, 0);
    area->keyUp(up);
    area->update();
    area->drawOverlay();

    std::vector<std::string> expected;
    // The names must stand in the order of the calls above, because the whole log is compared at
    // once: eight events with three entries each, then three updates and three overlays, 30 in
    // all.
    for (const char* op : {"move", "drag", "down", "up", "wheel", "double", "keyDown", "keyUp"}) {
        expected.push_back(std::string("A ") + op);
        expected.push_back(std::string("B ") + op + " handled");
        expected.push_back(std::string("C ") + op + " handled");
    }
    for (const char* op : {"update", "overlay"})
        for (const char* name : {"A", "B", "C"})
            expected.push_back(std::string(name) + " " + op);
    EXPECT_EQ(log, expected);
}

TEST_F(CompositionTest, anInactiveAreaStillDispatchesInputButRunsNoFrameWork)
{
    addRecorders();
    // Neither update() nor drawOverlay() may leave an entry after this, so the log compared below
    // starts with the mouse press.
    area->deactivate();
    area->update();
    area->drawOverlay();
    auto e = moveEvent(100, 100);
    area->mouseDown(e);
    EXPECT_EQ(log, (std::vector<std::string>{"A down", "B down handled", "C down handled"}));
}

TEST_F(CompositionTest, theTimeUnderTheMouseIsSetBeforeAnyManagerSeesAMoveOrDrag)
{
    addRecorders();
    struct Case {
        float zoom;
        float left;
        int x;
    };
    for (const Case& c : {Case{0.01f, -250.0f, 123}, Case{0.03f, 50.0f, 151}, Case{0.007f, -1000.5f, 60}}) {
        timelineZoom = c.zoom;
        content.x1 = c.left;
        // The distance from the content's left edge over the zoom, rounded to the nearest
        // millisecond: in the second case (151 - 50) / 0.03 is 3366.67, which gives 3367. A
        // negative left edge is content scrolled to the left, so the first case gives (123 + 250)
        // / 0.01 = 37300.
        const int expected = static_cast<int>(std::floor((static_cast<float>(c.x) - c.left) / c.zoom + 0.5f));
        for (bool drag : {false, true}) {
            // Reset for both the move and the drag. Both expect the same time, so a value left by
            // the move would otherwise hide a drag that sets none.
            mouseTime = -1;
            for (auto& r : recorders)
                r->timesSeen.clear();
            auto e = moveEvent(static_cast<float>(c.x), 300);
            drag ? area->mouseDrag(e) : area->mouseMove(e);
            for (auto& r : recorders)
                EXPECT_EQ(r->timesSeen, std::vector<int>{expected}) << c.zoom << " drag " << drag;
            EXPECT_FLOAT_EQ(timelineOffsetX, c.left);
        }
    }
}

TEST_F(CompositionTest, aPressInsideTheViewGivesTheKeyboardToTheTimeline)
{
    addRecorders();
    struct Case {
        float x, y;
        int priority;
    };
    // Edges count as inside.
    for (const Case& c : {Case{view.x1 - 1, 100, 1}, Case{500, view.y2 + 1, 1}, Case{view.x2, view.y2, 0},
                          Case{view.x1, view.y1, 0}, Case{500, 300, 0}}) {
        // Put back to 1 for each case, since a press inside leaves 0 behind and a later press
        // outside could not be told from it.
        KeyPriority::get() = 1;
        log.clear();
        auto e = buttonEvent(c.x, c.y, fw::MouseEvent::Left);
        area->mouseDown(e);
        EXPECT_EQ(KeyPriority::get(), c.priority) << c.x << ", " << c.y;
        // The position decides the keyboard alone; presses outside the view still reach all three
        // recorders.
        EXPECT_EQ(log.size(), 3u);
    }
}

TEST_F(CompositionTest, aZoomChangeRecomputesTheTimeFromTheLastDragPosition)
{
    auto drag = moveEvent(300, 200);
    area->mouseDrag(drag);
    auto move = moveEvent(700, 250);
    area->mouseMove(move);
    // The move to 700 sets the time, (700 - 50) / 0.01 = 65000, but leaves the stored drag
    // position as it was. The zoom change below works from that stored position, not from where
    // the mouse was last seen.
    EXPECT_EQ(area->getLastDragPos(), vec2(300, 200));
    EXPECT_EQ(mouseTime, utils::pixelsToTime(700 - content.x1));

    timelineZoom = 0.02f;
    area->onZoomChanged();
    // (300 - 50) / 0.02 = 12500. The content is resized in the same call, so the new width needs
    // no updateSize().
    EXPECT_EQ(mouseTime, utils::pixelsToTime(300 - content.x1));
    EXPECT_FLOAT_EQ(width(), 2400.0f);

    // The window scrolled under a resting mouse.
    content.x1 -= 200.0f;
    // No mouse event comes with a scroll, so the time has to be asked for. The stored 300 is now
    // measured from a left edge at -150, giving 450 / 0.02 = 22500.
    area->updateMouseTime();
    EXPECT_EQ(mouseTime, utils::pixelsToTime(300.0f - (view.x1 - 200.0f)));
}

TEST_F(CompositionTest, theRulerDraggingTheShowEndCountsAsAHorizontalDrag)
{
    EXPECT_FALSE(area->isDragging());
    // Both ends of the play range at 40 s: a press on their handle takes the end.
    showStartTime = showEndTime = 40000;
    ruler->activate();
    const int x = static_cast<int>(xOf(40000));
    // Set by hand because the press goes straight to the ruler; the area, which sets this time on
    // moves and drags, sees no event here.
    mouseTime = 40000;
    auto press = fw::MouseEvent(ivec2(x, static_cast<int>(view.y1) + 30), fw::MouseEvent::Left, fw::mods::LeftDown);
    ruler->mouseDown(press);
    ASSERT_TRUE(isShowEndDragged);
    // The area itself was never dragged, so the answer comes from the ruler's drag of the show
    // end.
    EXPECT_TRUE(area->isDraggingHorizontally());
    EXPECT_FALSE(area->isDraggingVertically());
    EXPECT_TRUE(area->isDragging());
}

TEST_F(CompositionTest, theAreaRedrawsWhenItOrTheTrackListChanged)
{
    EXPECT_TRUE(area->newRender());
    // Clears the list's own flag by hand, so the next answer does not depend on whether the first
    // newRender() got as far as reading it.
    trackList->checkAndClearDirty();
    EXPECT_FALSE(area->newRender());
    trackList->setDirty();
    EXPECT_TRUE(area->newRender());
    // Asking consumes the change: the call above reported the list's flag and cleared it, so a
    // second call in the same frame would miss it.
    EXPECT_FALSE(area->newRender());
    showStartTime = 5000;
    // The new start time is noticed by update(), which marks the area for redrawing.
    area->update();
    EXPECT_TRUE(area->newRender());
}

TEST_F(CompositionTest, aHandedOverElementFollowsTheMouseThroughTheChainAndLandsOnRelease)
{
    for (const char* name : {"A", "B", "C"})
        addGroup(136, name);
    const auto tracks = trackList->getTracks();
    ASSERT_EQ(tracks.size(), 3u);
    auto placement = findManager<ElementPlacement>();
    ASSERT_NE(placement, nullptr);

    auto element = std::make_shared<RqSolidElement>();
    // Starts with no length. The end then follows the mouse: x for 3000 ms is 50 + 30 = 80 pixels.
    element->setTimes(1000, 1000);
    placement->addElement(element, {tracks[0]}, false);
    const float y = tracks[1]->getRect().getCenter().y;
    auto move = moveEvent(xOf(3000), y);
    area->mouseMove(move);
    EXPECT_TRUE(move.isHandled());

    // The copies are drawn inside the track list's draw, over the track they stand on.
    const ivec2 probe(static_cast<int>(xOf(2000)), static_cast<int>(y));
    area->draw();
    const auto placing = render().getPixel(probe);
    placement->cancelOperation();
    area->draw();
    const auto idle = render().getPixel(probe);
    EXPECT_NE(placing, idle);

    // The cancel ended the first placement, so the element is handed over again before the release
    // that is meant to keep it.
    placement->addElement(element, {tracks[0]}, false);
    releaseAt(xOf(3000), y, fw::MouseEvent::Left);
    // Handed over on the first track and released on the second, it lands on both; the third,
    // which the mouse did not reach, stays empty.
    for (size_t i : {0u, 1u}) {
        ASSERT_EQ(tracks[i]->getElementCount(), 1u) << i;
        EXPECT_EQ(tracks[i]->getElement(0)->startTime, 1000);
        EXPECT_EQ(tracks[i]->getElement(0)->endTime, 3000);
    }
    EXPECT_EQ(tracks[2]->getElementCount(), 0u);
    EXPECT_FALSE(placement->isEnabled());
}

} // namespace
} // namespace ks
