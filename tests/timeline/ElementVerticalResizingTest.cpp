// Stretching elements across tracks through the whole chain: where a border is found, what a
// press stores, the copies a drag makes (with its staircase and spreading), the double click
// fill, Escape, and when the undo history may store a step.
#include "timeline/ChainFixture.h"

#include "core/Callbacks.h"
#include "elements/ImgElement.h"
#include "timeline/edit/ElementVerticalResizing.h"
#include "timeline/history/History.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

using Spans = std::vector<std::pair<int, int>>;

class ElementVerticalResizingTest : public test::ChainFixture {
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* name : {"A", "B", "C", "D"})
            addTrackGroup(name);
        // The show end grows with the copies; kept out of the snapping so the staircase is exact.
        showEndTime = 500000;
        snapToShowEnd = false;
        resizing = findManager<ElementVerticalResizing>();
        ASSERT_NE(resizing, nullptr);
    }

    // Hovers and presses the bottom border of track t at the time.
    fw::MouseEvent grabBottom(size_t t, int time, unsigned mods = 0)
    {
        const vec2 p(xOf(time), bottom(t) - 2.0f);
        move(p, mods);
        return press(p, mods);
    }

    std::shared_ptr<ElementVerticalResizing> resizing;
};

TEST_F(ElementVerticalResizingTest, aBorderIsFoundFromSevenPixelsOutsideToSixInsideButNotWhereTwoElementsMeet)
{
    auto first = place(track(1), std::make_shared<RqSolidElement>(), 10000, 20000, true);
    place(track(1), std::make_shared<RqSolidElement>(), 20000, 30000, true);
    first->selected = true;
    struct Case {
        float dy; // from the edge, positive into the track
        bool topEdge;
        int time;
        bool found;
    };
    for (const Case c : {Case{-7, true, 15000, true}, Case{-8, true, 15000, false}, Case{5, true, 15000, true},
                         Case{6, true, 15000, false}, Case{-7, false, 25000, true}, Case{-8, false, 25000, false},
                         Case{5, false, 25000, true}, Case{6, false, 25000, false}, Case{2, false, 20000, false}}) {
        SCOPED_TRACE(testing::Message() << "dy " << c.dy << (c.topEdge ? " top" : " bottom") << " at " << c.time);
        const float y = c.topEdge ? top(1) + c.dy : bottom(1) - c.dy;
        const auto e = move(vec2(xOf(c.time), y));
        EXPECT_EQ(resizing->isHovering(), c.found);
        EXPECT_EQ(e.isHandled(), c.found);
        EXPECT_EQ(cursorType, c.found ? ElementVerticalResizing::cursorVerticalResize : -1);
        if (c.found && c.dy > 0) {
            EXPECT_EQ(resizing->getSide(), c.topEdge ? VerticalEdge::Top : VerticalEdge::Bottom);
        }
    }
}

TEST_F(ElementVerticalResizingTest, aTrackGetsItsCopyOnceTheMouseHasPassedItsBottom)
{
    place(track(0), std::make_shared<RqSolidElement>(), 10000, 30000, true);
    ASSERT_TRUE(grabBottom(0, 20000).isHandled());
    ASSERT_TRUE(resizing->isEnabled());
    // Out of its track while the drag runs.
    EXPECT_TRUE(spans(0).empty());

    drag(vec2(xOf(20000), middle(1)));
    EXPECT_TRUE(resizing->getCopies().at(1).second.empty());
    drag(vec2(xOf(20000), middle(3)));
    EXPECT_EQ(resizing->getCopies().at(1).second.size(), 1u);
    EXPECT_EQ(resizing->getCopies().at(2).second.size(), 1u);
    EXPECT_TRUE(resizing->getCopies().at(3).second.empty());
    // The track under the mouse shows only the ghost, down to the mouse, drawn inside the track
    // list's draw.
    const ivec2 probe(static_cast<int>(xOf(20000)), static_cast<int>(middle(3)) - 5);
    area->draw();
    area->drawOverlay();
    const auto ghost = render().getPixel(probe);
    // Back into the stack leaves nothing behind.
    drag(vec2(xOf(20000), middle(0)));
    drag(vec2(xOf(20000), bottom(1) + 3.0f));
    release(vec2(xOf(20000), bottom(1) + 3.0f));
    area->draw();
    EXPECT_NE(render().getPixel(probe), ghost);

    EXPECT_FALSE(resizing->isEnabled());
    EXPECT_EQ(cursorType, -1);
    EXPECT_EQ(spans(0), (Spans{{10000, 30000}}));
    EXPECT_EQ(spans(1), (Spans{{10000, 30000}}));
    EXPECT_TRUE(spans(2).empty());
    EXPECT_TRUE(spans(3).empty());
}

TEST_F(ElementVerticalResizingTest, copiesShiftIntoAStaircaseOnlyBeyondTheSidewaysThreshold)
{
    struct Case {
        float dx;
        unsigned mods;
        int shift; // of the copy nearest the mouse
    };
    for (const Case c : {Case{20, 0, 0}, Case{21, 0, 2100}, Case{-21, 0, -2100}, Case{50, fw::mods::Shift, 0},
                         Case{51, fw::mods::Shift, 5100}}) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " mods " << c.mods);
        clearTracks();
        place(track(0), std::make_shared<RqSolidElement>(), 10000, 30000, true);
        ASSERT_TRUE(grabBottom(0, 20000, c.mods).isHandled());
        const vec2 to(xOf(20000) + c.dx, middle(3));
        drag(to, c.mods);
        EXPECT_EQ(resizing->isTimeMoved(), c.shift != 0);
        release(to, c.mods);
        // Two copies between the stack and the mouse: the first takes half the shift.
        EXPECT_EQ(spans(0), (Spans{{10000, 30000}}));
        EXPECT_EQ(spans(1), (Spans{{10000 + c.shift / 2, 30000 + c.shift / 2}}));
        EXPECT_EQ(spans(2), (Spans{{10000 + c.shift, 30000 + c.shift}}));
        EXPECT_TRUE(spans(3).empty());
    }
}

TEST_F(ElementVerticalResizingTest, withShiftAnImageIsSpreadOverTheStripsItCovers)
{
    // A group of two tracks with strips of one length under the four single tracks.
    addTrackGroup("E", 2);
    auto image = place(track(4), std::make_shared<ImgElement>(), 10000, 30000, true);
    ASSERT_FLOAT_EQ(image->getVerticalStart(), 0.0f);
    ASSERT_FLOAT_EQ(image->getVerticalEnd(), 0.0f);
    ASSERT_TRUE(grabBottom(4, 20000, fw::mods::Shift).isHandled());
    const vec2 below(xOf(20000), bottom(5) + 20.0f);
    drag(below, fw::mods::Shift);
    release(below, fw::mods::Shift);

    ASSERT_EQ(track(4)->getElementCount(), 1u);
    ASSERT_EQ(track(5)->getElementCount(), 1u);
    EXPECT_FLOAT_EQ(track(4)->getElement(0)->getVerticalStart(), 0.0f);
    EXPECT_FLOAT_EQ(track(4)->getElement(0)->getVerticalEnd(), -1.0f);
    EXPECT_FLOAT_EQ(track(5)->getElement(0)->getVerticalStart(), -1.0f);
    EXPECT_FLOAT_EQ(track(5)->getElement(0)->getVerticalEnd(), 0.0f);
}

TEST_F(ElementVerticalResizingTest, aDoubleClickFillsTheFreeTracksUpToOneHoldingAnOverlappingElement)
{
    struct Case {
        int blockStart; // of the element in track 2
        bool image;
        Spans track1, track2, track3;
    };
    const Case cases[] = {
        {20000, false, {{10000, 30000}}, {{20000, 40000}}, {}},
        {30000, false, {{10000, 30000}}, {{10000, 30000}, {30000, 40000}}, {{10000, 30000}}},
        // Shift held: the copies keep their own vertical start and end.
        {30000, true, {{10000, 30000}}, {{10000, 30000}, {30000, 40000}}, {{10000, 30000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block at " << c.blockStart << (c.image ? " image" : ""));
        clearTracks();
        AbstractElementRef source = c.image ? AbstractElementRef(std::make_shared<ImgElement>())
                                            : AbstractElementRef(std::make_shared<RqSolidElement>());
        place(track(0), source, 10000, 30000, true);
        if (c.image)
            source->setVerticalStart(track(0)->getDeviceSegment(), 0.25f);
        place(track(2), std::make_shared<RqSolidElement>(), c.blockStart, 40000, false);
        const unsigned mods = c.image ? fw::mods::Shift : 0u;
        const vec2 p(xOf(20000), bottom(0) - 2.0f);
        grabBottom(0, 20000, mods);
        release(p, mods);
        EXPECT_TRUE(doubleClick(p, mods).isHandled());
        EXPECT_FALSE(resizing->isEnabled());
        EXPECT_EQ(spans(0), (Spans{{10000, 30000}}));
        EXPECT_EQ(spans(1), c.track1);
        EXPECT_EQ(spans(2), c.track2);
        EXPECT_EQ(spans(3), c.track3);
        if (c.image) {
            EXPECT_FLOAT_EQ(track(3)->getElement(0)->getVerticalStart(), 0.25f);
        }
    }
}

TEST_F(ElementVerticalResizingTest, escapeLeavesNoCopyAndPutsTheSelectionBack)
{
    place(track(0), std::make_shared<RqSolidElement>(), 10000, 30000, true);
    grabBottom(0, 20000);
    drag(vec2(xOf(30000), middle(3)));
    ASSERT_FALSE(resizing->getCopies().at(2).second.empty());
    EXPECT_TRUE(key(fw::key::Escape, 0).isHandled());
    EXPECT_FALSE(resizing->isEnabled());
    EXPECT_EQ(spans(0), (Spans{{10000, 30000}}));
    for (size_t t : {1u, 2u, 3u})
        EXPECT_TRUE(spans(t).empty()) << t;
    release(vec2(xOf(30000), middle(3)));
    EXPECT_TRUE(spans(1).empty());
}

TEST_F(ElementVerticalResizingTest, aPressStoresItsSelectionAtOnceAndShiftStoresNothingBeforeTheRelease)
{
    History history;
    history.setup(trackList, nullptr);
    history.gestureEngaged = [this] { return area->isGestureEngaged(); };
    // What the application does after a key or button release, then one frame.
    auto afterRelease = [&] {
        history.requestStoreIfChanged();
        history.update();
    };
    auto element = place(track(0), std::make_shared<RqSolidElement>(), 10000, 30000, false);

    grabBottom(0, 20000);
    EXPECT_EQ(history.undoCount, 1);
    EXPECT_TRUE(element->mainSelected);

    drag(vec2(xOf(20000), middle(2)));
    key(304, fw::mods::Shift);
    EXPECT_TRUE(resizing->isSpread());
    afterRelease();
    key(304, 0, false);
    EXPECT_FALSE(resizing->isSpread());
    afterRelease();
    EXPECT_EQ(history.undoCount, 1);

    release(vec2(xOf(20000), middle(2)));
    afterRelease();
    EXPECT_EQ(history.undoCount, 2);
    EXPECT_EQ(spans(1), (Spans{{10000, 30000}}));
}

} // namespace
} // namespace ks
