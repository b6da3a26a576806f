// The conversion corners through the whole chain: what each corner makes, in which colours,
// with and without Shift, and where no corner is offered.
#include "timeline/ChainFixture.h"

#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "timeline/edit/ElementModifCorners.h"
#include "timeline/edit/ElementMouseMoving.h"
#include "timeline/edit/ElementPlacement.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

// Hovers and presses the top corners of elements and checks which new element comes out. A move
// over a corner enables the corner manager and sets the cursor type, the press starts a new
// element at that edge, the drag sets its far end and the release leaves it in the track. Its
// colours come from the element whose corner was pressed and from what lies next to it, which is
// why three clearly different colours are used.
const Color red(1.0f, 0.0f, 0.0f);
const Color blue(0.0f, 0.0f, 1.0f);
const Color black(0.0f, 0.0f, 0.0f);

class ElementModifCornersTest : public test::ChainFixture {
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        if (HasFatalFailure())
            return;
        addTrackGroup("A");
        addTrackGroup("B");
        corners = findManager<ElementModifCorners>();
        placement = findManager<ElementPlacement>();
        ASSERT_NE(corners, nullptr);
        ASSERT_NE(placement, nullptr);
    }

    // Both points lie 3 px inside the element, so startCorner needs the element's start time and
    // endCorner its end time.
    vec2 startCorner(int time, size_t t) { return vec2(xOf(time) + 3.0f, top(t) + 3.0f); }
    vec2 endCorner(int time, size_t t) { return vec2(xOf(time) - 3.0f, top(t) + 3.0f); }

    // Presses the corner, drags the new element out to `to` and releases; the element of that
    // kind in the track afterwards.
    template <typename T>
    std::shared_ptr<T> convert(vec2 corner, int to, unsigned mods)
    {
        // The hover comes first, because the corner has to be offered before the press can take
        // it.
        move(corner, mods);
        EXPECT_TRUE(corners->isEnabled());
        EXPECT_TRUE(press(corner, mods).isHandled());
        drag(vec2(xOf(to), middle(1)), mods);
        release(vec2(xOf(to), middle(1)), mods);
        // Returns the first element of that kind, so track 1 must hold no other T before the call.
        // Null means that nothing was made, which callers check before they use the result.
        for (const auto& e : track(1)->getElements())
            if (auto found = std::dynamic_pointer_cast<T>(e))
                return found;
        return nullptr;
    }

    std::shared_ptr<ElementModifCorners> corners;
    std::shared_ptr<ElementPlacement> placement;
};

TEST_F(ElementModifCornersTest, aSolidsStartCornerMakesAGradientFromTheColourBeforeIt)
{
    for (const bool gap : {false, true}) {
        SCOPED_TRACE(gap ? "a gap before" : "right after a red solid");
        // A gradient left over from the first pass would be the one convert finds in the second.
        clearTracks();
        place(track(1), std::make_shared<RqSolidElement>(red), 10000, gap ? 15000 : 20000, false);
        place(track(1), std::make_shared<RqSolidElement>(blue), 20000, 30000, false);
        move(startCorner(20000, 1));
        EXPECT_EQ(cursorType, ElementModifCorners::cursorGradient);
        auto gradient = convert<RqGradientElement>(startCorner(20000, 1), 40000, 0);
        ASSERT_NE(gradient, nullptr);
        EXPECT_EQ(gradient->startTime, 20000);
        EXPECT_EQ(gradient->endTime, 40000);
        // The solid before ends at 20000 or at 15000. Only when it touches does it give its red;
        // over a gap the start colour is black. The end colour is that of the solid whose corner
        // was pressed.
        EXPECT_EQ(gradient->getColorStart(), gap ? black : red);
        EXPECT_EQ(gradient->getColorEnd(), blue);
        EXPECT_EQ(cursorType, -1);
    }
}

TEST_F(ElementModifCornersTest, aDotsEndCornerWithShiftMakesAFlashFromItsEndColourToBlack)
{
    place(track(1), std::make_shared<RqDotsElement>(blue, 1.0), 10000, 20000, false);
    move(endCorner(20000, 1), fw::mods::Shift);
    EXPECT_EQ(cursorType, ElementModifCorners::cursorFlash);
    // The same modifiers go with the hover, the press, the drag and the release, so Shift is held
    // throughout. An end corner starts the new element at the old one's end, here 20000.
    auto flash = convert<RqFlashElement>(endCorner(20000, 1), 30000, fw::mods::Shift);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->startTime, 20000);
    EXPECT_EQ(flash->endTime, 30000);
    EXPECT_EQ(flash->colorStart, blue);
    EXPECT_EQ(flash->colorEnd, black);
    EXPECT_EQ(flash->ratio, 50);
    EXPECT_EQ(flash->period, 100);
}

TEST_F(ElementModifCornersTest, aGradientCornerIgnoresShiftAndAPressWithShiftMakesNothingButIsTaken)
{
    place(track(1), std::make_shared<RqGradientElement>(red, blue), 10000, 20000, true);
    move(startCorner(10000, 1), fw::mods::Shift);
    EXPECT_FALSE(corners->isEnabled());

    // Off the element first: the edge resizing took the Shift hover and lets go of it there.
    move(vec2(xOf(40000), middle(1)));
    move(startCorner(10000, 1));
    EXPECT_TRUE(corners->isEnabled());
    EXPECT_EQ(cursorType, ElementModifCorners::cursorSolid);
    // Shift arrives by key event with the mouse at rest, and the offer shown by the cursor is
    // withdrawn at once.
    key(304, fw::mods::Shift);
    EXPECT_EQ(cursorType, -1);
    const auto e = press(startCorner(10000, 1), fw::mods::Shift);
    EXPECT_TRUE(e.isHandled());
    EXPECT_FALSE(placement->isPending());
    // If the corner let this press through, the mouse moving would arm on the element underneath
    // and a drag would move it.
    EXPECT_FALSE(findManager<ElementMouseMoving>()->isArmed());
    release(startCorner(10000, 1));
    ASSERT_EQ(track(1)->getElementCount(), 1u);
}

TEST_F(ElementModifCornersTest, narrowElementsAndCornersUnderATrackHandleOfferNone)
{
    struct Case {
        int start;
        int end;
        bool offered;
    };
    // 20 px are 2000 ms; the handle covers the group's top-left.
    for (const Case c : {Case{10000, 11900, false}, Case{10000, 12000, true}, Case{0, 10000, false}}) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end);
        clearTracks();
        place(track(0), std::make_shared<RqSolidElement>(red), c.start, c.end, false);
        move(vec2(xOf(c.start) + 3.0f, top(0) + 3.0f));
        // 1900 ms are 19 px, too narrow, and 2000 ms are exactly 20 px, which is enough. The third
        // element is 100 px wide, so there it is the handle alone that rules the corner out.
        EXPECT_EQ(corners->isEnabled(), c.offered);
    }
}

} // namespace
} // namespace ks
