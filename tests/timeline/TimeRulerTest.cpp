// The time ruler: ticks by zoom, markers, the play range's ends, and its mouse and keys.
#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "model/TrackList.h"
#include "timeline/TimeRuler.h"

#include "fw/Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

using fw::mods::Alt;
using fw::mods::Cmd;
using fw::mods::Ctrl;
using fw::mods::Shift;

// The codes are the lower-case ASCII letters, so key() can pass one number both as the key code
// and, cast, as the typed character.
constexpr int keyM = 109;
constexpr int keyO = 111;
constexpr int keyI = 105;

// Reads the global marker list in its stored order, so an expectation on the result checks the
// order and the absence of duplicates as well as the times.
std::vector<int> markerTimes()
{
    std::vector<int> times;
    for (const auto& m : timeMarkers)
        times.push_back(m.time);
    return times;
}

// Keeps the stored order too, so the result does not depend on the order in which markers were
// clicked.
std::vector<int> selectedTimes()
{
    std::vector<int> times;
    for (const auto& m : timeMarkers)
        if (m.selected)
            times.push_back(m.time);
    return times;
}

// Zoom 0.01: one pixel is 100 ms; the origin is at x 0, the ruler at the top of a 616-wide clip.
class TimeRulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue is global and would otherwise carry actions over from an earlier test.
        pendingActions().clear();
        timelineZoom = 0.01f;
        ruler = std::make_unique<TimeRuler>(content, clip, trackList);
        ruler->activate();
        // checkForChanges() answers true once per change and then false, so dropping one answer
        // here starts the test with no change outstanding.
        trackList->checkForChanges();
    }

    fw::MouseEvent mouseAt(int x, int y, unsigned mods)
    {
        // The event carries pixels, while the time under the mouse is a global that has to be set
        // before the ruler handles the event. With content.x1 at 0, x 123 gives 12300 ms.
        mouseTime = utils::pixelsToTime(static_cast<float>(x) - content.x1);
        return fw::MouseEvent(glm::ivec2(x, y), fw::MouseEvent::Left, fw::mods::LeftDown | mods);
    }
    void press(int x, int y, unsigned mods = 0)
    {
        auto e = mouseAt(x, y, mods);
        ruler->mouseDown(e);
    }
    void drag(int x, int y, unsigned mods = 0)
    {
        auto e = mouseAt(x, y, mods);
        ruler->mouseDrag(e);
    }
    void release(int x, int y, unsigned mods = 0)
    {
        auto e = mouseAt(x, y, mods);
        ruler->mouseUp(e);
    }
    void click(int x, int y, unsigned mods = 0)
    {
        // No drag comes between the two, so the ruler sees a press and release on the same pixel.
        press(x, y, mods);
        release(x, y, mods);
    }
    // On the marker band at a marker's time.
    void clickMarker(int time, unsigned mods = 0) { click(time / 100, 20, mods); }
    void key(int code, unsigned mods = 0)
    {
        // Sends the down half alone. Calling it twice without keyRelease() stands for a key that
        // is held or repeats.
        fw::KeyEvent down(code, static_cast<char32_t>(code), mods, 0);
        ruler->keyDown(down);
    }
    void keyRelease(int code)
    {
        fw::KeyEvent up(code, static_cast<char32_t>(code), 0, 0);
        ruler->keyUp(up);
    }
    void addMarkers(const std::vector<int>& times)
    {
        // Goes straight to the static method, so neither the cursor nor the action queue is
        // involved.
        for (int t : times)
            TimeRuler::addMarker(t);
    }

    // The ruler follows later changes to these rectangles: tests scroll by moving content.x1 after
    // construction. They are declared before the ruler and so are destroyed after it.
    Rectf content{0.0f, 0.0f, 4000.0f, 400.0f};
    Rectf clip{0.0f, 0.0f, 616.0f, 400.0f};
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::unique_ptr<TimeRuler> ruler;
};

TEST_F(TimeRulerTest, tickStepsAndLabelsFollowTheZoom)
{
    auto plan = ruler->tickPlan();
    // At 0.01 pixels per ms a major step of 20000 ms is 200 pixels and a minor one 10. The
    // 616-pixel clip spans 61.6 s, so 01:00 is the last label that fits.
    EXPECT_EQ(plan.major, 20000);
    EXPECT_EQ(plan.minor, 1000);
    EXPECT_EQ(plan.labels, (std::vector<std::string>{"00:00", "00:20", "00:40", "01:00"}));

    timelineZoom = 20.8f;
    plan = ruler->tickPlan();
    // Now 1 ms is 20.8 pixels, so major ticks stand 208 pixels apart and their labels need
    // milliseconds.
    EXPECT_EQ(plan.major, 10);
    EXPECT_EQ(plan.minor, 1);
    ASSERT_GT(plan.labels.size(), 2u);
    EXPECT_EQ(plan.labels[1], "00:00.010");

    timelineZoom = 0.0008f;
    plan = ruler->tickPlan();
    // Zoomed out, 300000 ms is 240 pixels and 60000 ms is 48.
    EXPECT_EQ(plan.major, 300000);
    EXPECT_EQ(plan.minor, 60000);

    // Scrolled: the first tick lies at or before the left edge, before time 0 too.
    timelineZoom = 0.01f;
    for (float origin : {-1234.0f, 55.0f}) {
        // At origin -1234 the left edge is time 123400, so the first tick is 120000. At 55 the
        // edge is time -5500 and the first tick is -20000. The two checks below leave room for no
        // other multiple of the major step.
        content.x1 = origin;
        plan = ruler->tickPlan();
        ASSERT_FALSE(plan.times.empty());
        EXPECT_LE(ruler->xOf(plan.times.front()), clip.x1);
        EXPECT_GT(ruler->xOf(plan.times.front() + plan.major), clip.x1);
    }
}

TEST_F(TimeRulerTest, theVisibleRangeLeavesOutTheScrollBar)
{
    content = Rectf(-300.0f, 0.0f, 4000.0f, 400.0f);
    ruler->update();
    // 300 pixels scrolled off to the left, at 100 ms each, make 30000 ms.
    EXPECT_EQ(visibleStartTime, utils::pixelsToTime(300.0f));
    // The 16 pixels taken off the clip's width are the scroll bar: 616 + 300 - 16 = 900 pixels, or
    // 90000 ms.
    EXPECT_EQ(visibleEndTime, utils::pixelsToTime(616.0f + 300.0f - 16.0f));
    EXPECT_EQ(visibleEndTime, 90000);
}

TEST_F(TimeRulerTest, keysAddMarkersAndSetTheRangeEndsOnlyWithoutCtrlOrAlt)
{
    currentTime = 4000;
    key(keyM);
    // A second M at the same cursor time must not leave a duplicate marker.
    key(keyM);
    EXPECT_EQ(markerTimes(), std::vector<int>{4000});
    keyRelease(keyM);

    // M on a marker adds nothing but clears the selection.
    clickMarker(4000);
    EXPECT_EQ(selectedTimes(), std::vector<int>{4000});
    key(keyM);
    keyRelease(keyM);
    EXPECT_EQ(markerTimes(), std::vector<int>{4000});
    EXPECT_EQ(selectedTimes(), std::vector<int>{});

    showStartTime = 3000;
    showEndTime = 9000;
    currentTime = 1000;
    // The end is clamped so that it never precedes the start: the cursor at 1000 lies before 3000,
    // so the end becomes 3000.
    key(keyO);
    EXPECT_EQ(showEndTime, 3000);
    showEndTime = 9000;
    currentTime = 12000;
    // The mirror case: 12000 lies past the end, so the start stops at 9000.
    key(keyI);
    EXPECT_EQ(showStartTime, 9000);

    // Ctrl+O opens and Ctrl+I imports a project; the show being left keeps its range.
    showStartTime = 3000;
    currentTime = 5000;
    for (unsigned mods : {Ctrl, Cmd, Alt, Cmd | Shift}) {
        SCOPED_TRACE(mods);
        // The cursor at 5000 would be a valid new end, start and marker time, so a key that
        // slipped through would show in one of the three checks.
        key(keyO, mods);
        key(keyI, mods);
        key(keyM, mods);
        keyRelease(keyM);
        EXPECT_EQ(showStartTime, 3000);
        EXPECT_EQ(showEndTime, 9000);
        EXPECT_EQ(markerTimes(), std::vector<int>{4000});
    }
    // Shift on its own does not block the key, unlike Cmd with Shift above.
    key(keyI, Shift);
    EXPECT_EQ(showStartTime, 5000);
}

TEST_F(TimeRulerTest, rangeHandlesDragWithinTheRange)
{
    // Where both ends coincide the press takes the end, which cannot reach the start.
    showStartTime = showEndTime = 4000;
    // x 40 is time 4000. The height picks the target: 30 reaches the range handles, 20 the marker
    // band and 10 the plain ruler.
    press(40, 30);
    EXPECT_TRUE(isShowEndDragged);
    // Snapping to a handle is switched off while that handle is dragged and comes back on release.
    EXPECT_FALSE(snapToShowEnd);
    EXPECT_TRUE(ruler->isDragging());
    // Time 3000 would put the end before the start, so the end stays where it is.
    drag(30, 30);
    EXPECT_EQ(showEndTime, 4000);
    EXPECT_EQ(showStartTime, 4000);
    drag(70, 30);
    EXPECT_EQ(showEndTime, 7000);
    release(70, 30);
    EXPECT_FALSE(isShowEndDragged);
    EXPECT_TRUE(snapToShowEnd);
    EXPECT_FALSE(ruler->isDragging());

    // The start handle stays within 0 and the end.
    press(40, 30);
    EXPECT_FALSE(snapToShowStart);
    drag(80, 30);
    EXPECT_EQ(showStartTime, 4000);
    // Time -500 is likewise ignored, not turned into 0.
    drag(-5, 30);
    EXPECT_EQ(showStartTime, 4000);
    drag(20, 30);
    EXPECT_EQ(showStartTime, 2000);
    release(20, 30);
    EXPECT_TRUE(snapToShowStart);
}

TEST_F(TimeRulerTest, aPressOnTheRulerMovesTheCursorAndAnnouncesTheJump)
{
    int jumped = -1;
    onSetTime.add([&jumped](int t) { jumped = t; });
    press(123, 10);
    EXPECT_EQ(currentTime, 12300);
    EXPECT_EQ(jumped, 12300);
    EXPECT_FALSE(snapToCursor);
    // Unlike a range handle, the cursor is clamped: -2000 becomes 0, and the callback receives the
    // clamped time.
    drag(-20, 10);
    EXPECT_EQ(currentTime, 0);
    EXPECT_EQ(jumped, 0);
    release(-20, 10);
    EXPECT_TRUE(snapToCursor);
    auto& pending = pendingActions();
    // Nothing drains the queue in this test, so the count is the total over press, drag and
    // release.
    EXPECT_EQ(std::count(pending.begin(), pending.end(), action::RestartPreviewTimer), 2);
}

TEST_F(TimeRulerTest, clicksSelectMarkers)
{
    addMarkers({5000, 10000, 20000, 30000});
    currentTime = 0;
    clickMarker(10000);
    EXPECT_EQ(selectedTimes(), std::vector<int>{10000});
    EXPECT_EQ(currentTime, 10000);

    // Ctrl toggles without moving the cursor.
    clickMarker(20000, Cmd);
    EXPECT_EQ(selectedTimes(), (std::vector<int>{10000, 20000}));
    clickMarker(10000, Cmd);
    EXPECT_EQ(selectedTimes(), std::vector<int>{20000});
    EXPECT_EQ(currentTime, 10000);

    // Shift selects from the anchor.
    clickMarker(5000, Shift);
    EXPECT_EQ(selectedTimes(), (std::vector<int>{5000, 10000, 20000}));

    // A click on one of several selected leaves it alone on release.
    clickMarker(10000);
    EXPECT_EQ(selectedTimes(), std::vector<int>{10000});

    // A press elsewhere clears the selection; a marker hit needs the band and 6 pixels.
    click(300, 100);
    // Time 30000 does hold a marker, but y 100 is off the marker band.
    EXPECT_EQ(selectedTimes(), std::vector<int>{});
    // Exactly 6 pixels from the marker at 100 is already a miss, so the cursor goes to 10600. The
    // next click, 5 pixels away, hits.
    click(106, 20);
    EXPECT_EQ(selectedTimes(), std::vector<int>{});
    EXPECT_EQ(currentTime, 10600);
    click(105, 20);
    EXPECT_EQ(selectedTimes(), std::vector<int>{10000});

    // 18 deletes the selected and drops the anchor: shift then selects from the first marker.
    postAction(action::DeleteMarkers);
    // A posted action has no effect until the ruler's next update takes it.
    ruler->update();
    EXPECT_EQ(markerTimes(), (std::vector<int>{5000, 20000, 30000}));
    clickMarker(20000, Shift);
    EXPECT_EQ(selectedTimes(), (std::vector<int>{5000, 20000}));
}

TEST_F(TimeRulerTest, draggedMarkersMoveTogetherVanishBelowZeroAndMerge)
{
    addMarkers({2000, 5000, 9000, 15000});
    clickMarker(2000);
    clickMarker(5000, Cmd);
    // A plain press on a marker that is already selected keeps the others selected, which is what
    // lets the group be dragged.
    press(50, 20);
    // Index 1 is the 5000 marker under the mouse. It stops being a snap target until the release.
    EXPECT_FALSE(timeMarkers[1].snapTarget);
    drag(40, 20);
    drag(20, 20);
    // The mouse went from 50 to 20, which is -3000 ms for both markers. The one at 2000 reaches
    // -1000 and stays in the list until the release drops it.
    EXPECT_EQ(markerTimes(), (std::vector<int>{-1000, 2000, 9000, 15000}));
    EXPECT_TRUE(ruler->isDragging());
    release(20, 20);
    EXPECT_EQ(markerTimes(), (std::vector<int>{2000, 9000, 15000}));
    EXPECT_TRUE(timeMarkers[0].snapTarget);

    // Onto another marker's time: one remains.
    clickMarker(9000);
    press(90, 20);
    // 60 pixels add 6000 ms, taking 9000 onto the marker at 15000.
    drag(150, 20);
    release(150, 20);
    EXPECT_EQ(markerTimes(), (std::vector<int>{2000, 15000}));
}

TEST_F(TimeRulerTest, markerEditsCountAsShowChangesOnce)
{
    EXPECT_FALSE(trackList->checkForChanges());
    currentTime = 3000;
    postAction(action::AddMarker);
    ruler->update();
    // The first call consumes the change and the second proves that it was reported once.
    EXPECT_TRUE(trackList->checkForChanges());
    EXPECT_FALSE(trackList->checkForChanges());

    clickMarker(3000);
    press(30, 20);
    drag(45, 20);
    release(45, 20);
    EXPECT_EQ(markerTimes(), std::vector<int>{4500});
    EXPECT_TRUE(trackList->checkForChanges());
    EXPECT_FALSE(trackList->checkForChanges());

    clickMarker(4500);
    postAction(action::DeleteMarkers);
    ruler->update();
    EXPECT_TRUE(timeMarkers.empty());
    EXPECT_TRUE(trackList->checkForChanges());
    EXPECT_FALSE(trackList->checkForChanges());
}

TEST_F(TimeRulerTest, hiddenMarkersLetClicksOnTheirBandMoveTheCursor)
{
    addMarkers({5000});
    postAction(action::ToggleMarkers);
    ruler->update();
    EXPECT_FALSE(showMarkers);
    click(50, 20);
    EXPECT_EQ(selectedTimes(), std::vector<int>{});
    EXPECT_EQ(currentTime, 5000);
    // One pixel from the marker would count as a hit if markers were shown. The cursor reaching
    // 5100 proves that the hidden marker is passed over.
    click(51, 20);
    EXPECT_EQ(currentTime, 5100);

    // Adding a marker shows them again.
    postAction(action::AddMarker);
    ruler->update();
    EXPECT_TRUE(showMarkers);
    EXPECT_EQ(markerTimes(), (std::vector<int>{5000, 5100}));
}

} // namespace
} // namespace ks
