// Laying a handed-over element onto the show: the track range follows the mouse, a press
// commits one copy per track, Escape abandons, and image copies are fitted to their tracks.
#include "support/ShowFixture.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "elements/ImgElement.h"
#include "timeline/edit/ElementPlacement.h"

#include "fw/Events.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ks {
namespace {

using test::Span;
using test::spans;

// Drives an ElementPlacement directly with hand-made mouse and key events and checks both its
// copies and what ends up on the tracks. A test builds groups, lays them out, hands an element
// over, moves the mouse and then presses, sends a key or cancels, in that order. Time travels
// through the shared mouseTime, which moveTo writes, while the event's y picks the track. The
// copies are indexed by track, so copies[i] belongs to track i even when that track lies outside
// the range.
class ElementPlacementTest : public test::ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        placement = std::make_shared<ElementPlacement>(list);
    }

    // Seven one-track groups; track 2 holds 1000-2000 and 3000-4000.
    void addSevenTracks()
    {
        std::vector<TrackGroupRef> add;
        for (int i = 0; i < 7; ++i) {
            std::vector<Span> spanList;
            if (i == 2)
                spanList = {{1000, 2000}, {3000, 4000}};
            // The inner braces give each group a single track, so group number and track number
            // are the same in these tests.
            add.push_back(makeGroup(std::string(1, static_cast<char>('A' + i)), {spanList}));
        }
        addGroups(add);
        // Track rectangles come from the layout, so yOf and moveTo are only meaningful after this
        // call.
        list->layoutGroups();
    }

    TrackRef track(size_t i) { return list->getTracks().at(i); }
    float yOf(size_t i) { return track(i)->getRect().getCenter().y; }

    // The element starts with zero length at the anchor time. The mouse then stretches it either
    // way: with the anchor at 1500, a move to 2500 gives 1500-2500 and a move to 1200 gives
    // 1200-1500.
    void handOver(AbstractElementRef element, std::vector<size_t> targets, bool fitGroups, int32_t at = 1500)
    {
        element->startTime = at;
        element->endTime = at;
        std::vector<TrackRef> tracks;
        for (size_t i : targets)
            tracks.push_back(track(i));
        placement->addElement(std::move(element), tracks, fitGroups);
    }

    // Sets mouseTime before sending the event, because x stays at 10 and says nothing about the
    // time. The event is returned so that a test can check whether the placement took it.
    fw::MouseEvent moveTo(int32_t time, float y, unsigned mods = 0)
    {
        mouseTime = time;
        fw::MouseEvent e(ivec2(10, static_cast<int>(y)), fw::MouseEvent::None, mods);
        placement->mouseMove(e);
        return e;
    }
    // The position is fixed, so a test chooses time and tracks with moveTo before calling this.
    fw::MouseEvent press()
    {
        fw::MouseEvent e(ivec2(10, 10), fw::MouseEvent::Left, 0);
        placement->mouseDown(e);
        return e;
    }
    std::pair<int, int> range() const { return {placement->getFirstTrackIndex(), placement->getLastTrackIndex()}; }

    std::shared_ptr<ElementPlacement> placement;
};

// A hand-over only makes the placement pending. The first move enables it, and until then a press
// passes through unhandled and leaves the tracks alone.
TEST_F(ElementPlacementTest, aClickBeforeAnyMovePlacesNothingAndStaysPending)
{
    addSevenTracks();
    handOver(std::make_shared<RqSolidElement>(), {2}, false);
    EXPECT_TRUE(placement->isPending());
    EXPECT_FALSE(placement->isEnabled());
    // Copies exist for all seven tracks from the start, although only track 2 is a target.
    EXPECT_EQ(placement->getEditedElements().size(), 7u);
    auto click = press();
    EXPECT_FALSE(click.isHandled());
    EXPECT_TRUE(placement->isPending());
    EXPECT_EQ(spans(*track(2)), (std::vector<Span>{{1000, 2000}, {3000, 4000}}));

    auto move = moveTo(2500, yOf(2));
    EXPECT_TRUE(move.isHandled());
    EXPECT_FALSE(placement->isPending());
    EXPECT_TRUE(placement->isEnabled());
}

// The range is worked out anew on each move as the targets' span plus the track under the mouse.
// It does not accumulate: with targets 2 and 3, track 6 gives 2-6, and track 0 afterwards gives
// 0-3 rather than 0-6.
TEST_F(ElementPlacementTest, theRangeStretchesFromTheTargetsToTheTrackUnderTheMouse)
{
    addSevenTracks();
    handOver(std::make_shared<RqSolidElement>(), {2, 3}, false);
    // Off every track before a range exists: the targets' span.
    moveTo(1500, track(6)->getRect().y2 + 200.0f);
    EXPECT_EQ(range(), std::make_pair(2, 3));
    moveTo(1500, yOf(6));
    EXPECT_EQ(range(), std::make_pair(2, 6));
    moveTo(1500, yOf(0));
    EXPECT_EQ(range(), std::make_pair(0, 3));
    // Above or below all tracks the extent stays.
    moveTo(1500, track(0)->getRect().y1 - 5.0f);
    EXPECT_EQ(range(), std::make_pair(0, 3));
    moveTo(1500, track(6)->getRect().y2 + 200.0f);
    EXPECT_EQ(range(), std::make_pair(0, 3));

    // Left of the anchor the copies run from the mouse to the anchor.
    moveTo(1200, track(6)->getRect().y2 + 200.0f);
    // This move is below all tracks, so it changes the time but keeps the range 0-3 that the press
    // then commits.
    const auto copies = placement->getEditedElements();
    for (const auto& c : copies)
        EXPECT_EQ(Span(c->startTime, c->endTime), Span(1200, 1500));

    // While placing the show answers from the placement.
    EXPECT_EQ(list->getMainElement(), copies[0]);
    EXPECT_EQ(list->getSelectedTrack(), track(2));
    EXPECT_EQ(list->getSelectionStart(), 1200);
    EXPECT_EQ(list->getMainElementDuration(), 300);

    EXPECT_TRUE(press().isHandled());
    EXPECT_FALSE(placement->isEnabled());
    // A range of -1 to -1 means that no placement is running.
    EXPECT_EQ(range(), std::make_pair(-1, -1));
    EXPECT_TRUE(placement->getEditedElements().empty());
    for (size_t i : {0u, 1u, 3u})
        EXPECT_EQ(spans(*track(i)), (std::vector<Span>{{1200, 1500}})) << i;
    // The new element cuts the one it lands on: 1000-2000 loses 1200-1500 and leaves a piece on
    // each side, while 3000-4000 is not touched.
    EXPECT_EQ(spans(*track(2)), (std::vector<Span>{{1000, 1200}, {1200, 1500}, {1500, 2000}, {3000, 4000}}));
    EXPECT_TRUE(track(4)->getElements().empty());
    // This compares pointers: the copy shown during placing is the very object that now sits on
    // the track.
    EXPECT_EQ(list->getMainElement(), copies[0]);
    // One new element on each of tracks 0 to 3 is selected; the pieces cut from the old element
    // are not.
    EXPECT_EQ(list->getSelectedElements().size(), 4u);
}

// Back on the anchor time the copies have zero length, so the press has nothing to insert, yet
// listeners must still hear that the placement ended.
TEST_F(ElementPlacementTest, aCommitOnTheAnchorInsertsNothingButStillNotifies)
{
    addSevenTracks();
    std::vector<ElementType> kinds;
    std::vector<std::vector<int>> marks;
    onShowOptions.add([&](ElementType t) { kinds.push_back(t); });
    onRulerMarkTimes.add([&](std::vector<int> times) { marks.push_back(times); });
    handOver(std::make_shared<RqSolidElement>(), {1}, false);
    moveTo(2500, yOf(3));
    moveTo(1500, yOf(3));
    // Drops what the hand-over and the moves reported, so that only the press is counted. The
    // marks are not cleared, so the single empty list expected below covers the whole sequence.
    kinds.clear();
    press();
    // These are the two elements track 2 held from the beginning.
    EXPECT_EQ(list->getElementCount(), 2u);
    EXPECT_EQ(kinds, std::vector<ElementType>{RqSolidElement().type});
    EXPECT_EQ(marks, std::vector<std::vector<int>>{{}});
    EXPECT_EQ(countAction(action::SelectionChanged), 1u);
}

TEST_F(ElementPlacementTest, escapeDropsTheCopiesAndLeavesTheKeyToOthers)
{
    addSevenTracks();
    const auto trackFilters = list->trackFilters.size();
    handOver(std::make_shared<RqSolidElement>(), {1}, false);
    handOver(std::make_shared<RqSolidElement>(), {2}, false);
    // A second hand-over replaces the first and must not register another track filter.
    EXPECT_EQ(list->trackFilters.size(), trackFilters + 1);
    moveTo(2500, yOf(4));
    fw::KeyEvent escape(fw::key::Escape, 0, 0, 0);
    placement->keyDown(escape);
    // Escape ends the placement but stays unhandled, so that others can react to the same key.
    EXPECT_FALSE(escape.isHandled());
    EXPECT_FALSE(placement->isEnabled());
    EXPECT_TRUE(placement->getEditedElements().empty());
    EXPECT_EQ(list->getElementCount(), 2u);
    EXPECT_EQ(list->getSelectedTrack(), nullptr);

    // While placing, every other key is taken.
    handOver(std::make_shared<RqSolidElement>(), {2}, false);
    moveTo(2500, yOf(4));
    fw::KeyEvent other('a', U'a', 0, 0);
    placement->keyDown(other);
    EXPECT_TRUE(other.isHandled());
}

// The target is track 1 and the mouse is on track 3, so the range is 1-3. With Shift held the
// picture runs across these tracks instead of repeating in each.
TEST_F(ElementPlacementTest, shiftFitsImageCopiesAsOnePictureOverTheRange)
{
    addSevenTracks();
    auto image = std::make_shared<ImgElement>();
    image->setAspectScale(3.0);
    handOver(image, {1}, false);
    moveTo(2500, yOf(3), fw::mods::Shift);
    EXPECT_TRUE(placement->isSpread());
    const auto copies = placement->getEditedElements();
    // Three tracks of equal length: each shows its third of the picture.
    const float expected[3][2] = {{0.0f, -2.0f}, {-1.0f, -1.0f}, {-2.0f, 0.0f}};
    for (size_t i = 1; i <= 3; ++i) {
        auto* c = dynamic_cast<ImgElement*>(copies[i].get());
        ASSERT_NE(c, nullptr);
        EXPECT_DOUBLE_EQ(c->adjRepeatV, 1.0) << i;
        EXPECT_TRUE(c->isKeepOrigSize()) << i;
        EXPECT_FLOAT_EQ(c->getVerticalStart(), expected[i - 1][0]) << i;
        EXPECT_FLOAT_EQ(c->getVerticalEnd(), expected[i - 1][1]) << i;
    }
    // Outside the range nothing is fitted.
    EXPECT_FALSE(copies[4]->isKeepOrigSize());
    // A copy outside the range keeps the image's own aspect scale of 3.0.
    EXPECT_DOUBLE_EQ(dynamic_cast<ImgElement&>(*copies[4]).adjRepeatV, 3.0);

    // Releasing Shift hands the copies back to the per-track preparation.
    std::vector<size_t> broadcasts;
    // Added only now, so that it records nothing but the broadcast caused by the key release,
    // which carries one pair for each of the seven tracks.
    onElementsPlaced.add([&](std::vector<utils::ElementDevicePair> pairs) { broadcasts.push_back(pairs.size()); });
    fw::KeyEvent release(fw::key::LShift, 0, 0, 0);
    placement->keyUp(release);
    EXPECT_FALSE(placement->isSpread());
    EXPECT_EQ(broadcasts, std::vector<size_t>{7});
}

// Group A takes track 0, so the two halves of the hoop are tracks 1 and 2, matching copies[1] and
// copies[2].
TEST_F(ElementPlacementTest, aLibraryDropOverAnAerialHoopKeepsEachHalfsShareOfThePicture)
{
    auto hoop = makeGroup("H", {{}, {}});
    hoop->setDeviceConfig(DeviceConfig(1085));
    addGroups({makeGroup("A", {{}}), hoop});
    list->layoutGroups();
    ASSERT_EQ(list->getTrackCount(), 3u);

    // The last two fields are the adjRepeatV expected on tracks 1 and 2.
    struct Case {
        std::vector<size_t> targets;
        size_t mouseTrack;
        double aspect;
        double first;
        double second;
    };
    // A half that is alone in the range gets a share: of 4.0 the first half gets 1.5 and the
    // second 2.5. The half outside keeps the full aspect, and so do both when the range covers
    // them. The share is no fixed fraction: 2.0 gives the first half 1.0, and 20.0 gives the
    // second 8.0.
    for (const Case& c : {Case{{1}, 1, 4.0, 1.5, 4.0}, Case{{2}, 2, 4.0, 4.0, 2.5}, Case{{1}, 2, 4.0, 4.0, 4.0},
                          Case{{1}, 1, 2.0, 1.0, 2.0}, Case{{2}, 2, 20.0, 20.0, 8.0}}) {
        auto image = std::make_shared<ImgElement>();
        image->setAspectScale(c.aspect);
        handOver(image, c.targets, true);
        moveTo(2500, yOf(c.mouseTrack));
        const auto copies = placement->getEditedElements();
        EXPECT_DOUBLE_EQ(dynamic_cast<ImgElement&>(*copies[1]).adjRepeatV, c.first) << c.mouseTrack << " " << c.aspect;
        EXPECT_DOUBLE_EQ(dynamic_cast<ImgElement&>(*copies[2]).adjRepeatV, c.second) << c.mouseTrack << " " << c.aspect;
        // Nothing was pressed, so cancelling leaves the tracks empty and the next case starts from
        // a fresh hand-over.
        placement->cancelOperation();
    }
}

} // namespace
} // namespace ks
