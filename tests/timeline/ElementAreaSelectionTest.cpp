// The rubber band: what it touches, Shift and Cmd changing during the band, Alt over elements,
// scrolling under the band, and its colours read back from the screen.
#include "timeline/SelectionFixture.h"

#include "core/ActionIds.h"
#include "timeline/edit/ElementAreaSelection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks {
namespace {

using fw::mods::Alt;
using fw::mods::Cmd;
using fw::mods::Shift;

class ElementAreaSelectionTest : public test::SelectionFixture {
protected:
    void SetUp() override
    {
        SelectionFixture::SetUp();
        band = manager<ElementAreaSelection>();
        ASSERT_NE(band, nullptr);
        a = solid(track(0), 1000, 2000);
        b = solid(track(0), 3000, 4000);
        c = solid(track(1), 1000, 2000);
        d = solid(track(2), 2500, 3500);
        all = {a, b, c, d};
    }

    std::shared_ptr<ElementAreaSelection> band;
    AbstractElementRef a, b, c, d;
    std::vector<AbstractElementRef> all;
};

TEST_F(ElementAreaSelectionTest, aBandTouchingAnEdgeSelectsAndTheFirstBecomesMain)
{
    // From empty space right of b down to d's end edge on track 2.
    press(at(4500, 0));
    EXPECT_TRUE(band->isEnabled());
    drag(at(3500, 2));
    EXPECT_EQ(selectedOf(all), "0101");
    release(at(3500, 2));
    EXPECT_FALSE(band->isEnabled());
    EXPECT_EQ(mainOf(all), "0100");
    EXPECT_TRUE(groupA->isActive());
    EXPECT_TRUE(groupB->isActive());
    EXPECT_GE(pendingCount(action::ShowChanged), 1u);
}

TEST_F(ElementAreaSelectionTest, shiftDuringTheBandBringsTheEarlierSelectionBackAndDropsItAgain)
{
    a->selected = true;
    press(at(4500, 0));
    EXPECT_EQ(selectedOf(all), "0000");
    drag(at(3700, 0));
    EXPECT_EQ(selectedOf(all), "0100");

    auto down = keyDown(fw::key::LShift, Shift);
    EXPECT_TRUE(down.isHandled());
    EXPECT_EQ(selectedOf(all), "1100");
    keyUp(fw::key::LShift, 0);
    EXPECT_EQ(selectedOf(all), "0100");
}

TEST_F(ElementAreaSelectionTest, cmdTogglesTheBandAgainstTheEarlierSelection)
{
    a->selected = true;
    // Over a and c, which lie one above the other.
    press(at(500, 0), Cmd);
    drag(at(1500, 1), Cmd);
    release(at(1500, 1), Cmd);
    EXPECT_EQ(selectedOf(all), "0010");
    EXPECT_EQ(mainOf(all), "0010");
}

TEST_F(ElementAreaSelectionTest, altStartsABandOnAnElementAndOnlyAltDoes)
{
    press(at(b, 0));
    EXPECT_FALSE(band->isEnabled());
    release(at(b, 0));

    press(at(b, 0), Alt);
    EXPECT_TRUE(band->isEnabled());
    drag(at(d, 2), Alt);
    release(at(d, 2), Alt);
    EXPECT_EQ(selectedOf(all), "0101");

    // Outside the view without Alt: none.
    press(vec2(view.x1 - 10.0f, yOf(0)));
    EXPECT_FALSE(band->isEnabled());
}

TEST_F(ElementAreaSelectionTest, aPressAndReleaseWithoutMoveClearsTheSelection)
{
    trackList->selectAllElements();
    press(at(8000, 1));
    release(at(8000, 1));
    EXPECT_EQ(selectedOf(all), "0000");
    EXPECT_EQ(trackList->getMainElement(), nullptr);
}

TEST_F(ElementAreaSelectionTest, theAnchorStaysOnItsContentWhileTheViewScrolls)
{
    press(at(4500, 0));
    // The window scrolls 100 pixels to the right: content moves left under the mouse.
    content.x1 -= 100.0f;
    content.x2 -= 100.0f;
    const Rectf r = band->getBand();
    EXPECT_FLOAT_EQ(r.x1, xOf(4500));
    EXPECT_FLOAT_EQ(r.x2, xOf(4500) + 100.0f);
    // The band now reaches b's end edge (4000) from the anchor at 4500.
    drag(at(4000, 0));
    EXPECT_EQ(selectedOf(all), "0100");
}

TEST_F(ElementAreaSelectionTest, theBandIsDrawnInItsFillAndOutline)
{
    press(at(8000, 0));
    drag(at(12000, 2));
    area->drawOverlay();
    const Surface pixels = render();
    const Rectf r = band->getBand();
    const ivec2 inside(static_cast<int>(r.getCenter().x), static_cast<int>(r.getCenter().y));
    // Over the black target: the fill's colour times its alpha.
    const ColorA8u fill = pixels.getPixel(inside);
    EXPECT_NEAR(fill.r, 0, 2);
    EXPECT_NEAR(fill.g, std::lround(0.4765 * 0.3 * 255), 2);
    EXPECT_NEAR(fill.b, std::lround(0.7968 * 0.3 * 255), 2);
    // The 1-pixel outline is centred on the edge: one of the two pixels beside it carries it.
    const int x = static_cast<int>(r.x1);
    const ColorA8u left = pixels.getPixel(ivec2(x - 1, inside.y));
    const ColorA8u right = pixels.getPixel(ivec2(x, inside.y));
    const ColorA8u edge = left.g > right.g ? left : right;
    EXPECT_NEAR(edge.r, 0, 2);
    EXPECT_NEAR(edge.g, std::lround(0.4765 * 255), 3);
    EXPECT_NEAR(edge.b, std::lround(0.7968 * 255), 3);
    release(at(12000, 2));
    EXPECT_FALSE(band->isEnabled());
}

} // namespace
} // namespace ks
