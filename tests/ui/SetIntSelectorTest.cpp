/*
 * Tests a row of caption buttons with step buttons at its end, driven through the selector as a
 * whole. Mouse events go to the selector, which passes them on to its cells; they report through
 * the callback, and the fixture's callback stores the number in the same value the selector is
 * bound to. Cell states follow that value once update() has run. With the six default captions,
 * children 0 to 5 are the captions, 6 steps down and 7 steps up.
 */
#include "UiFixture.h"

#include "ui/SetIntSelector.h"

#include <memory>
#include <vector>

namespace ks {
namespace {

class SetIntSelectorTest : public test::UiFixture {
protected:
    Rectf parent{0, 0, 600, 300};
    Rectf clip{0, 0, 600, 300};
    int value = 0;
    std::vector<int> reported;
    ValueSelector::Format format;

    // A 40-pixel button and a gap of 3 give a pitch of 43, from which the coordinates in the tests
    // below follow.
    SetIntSelectorTest()
    {
        format.buttonSize = vec2(40, 30);
        format.spacing = 3;
        format.labels = {"10", "20", "40", "60", "80", "100"};
    }

    // Uses the fixture's format, clip and value as they stand at the call, so a test must edit
    // format first.
    std::shared_ptr<SetIntSelector> make()
    {
        // The owner stores what the buttons report, as the live control does.
        return std::make_shared<SetIntSelector>(
            parent, clip, [this](int v) { reported.push_back(v); value = v; }, value, vec2(0, 0), format);
    }

    // Aims at the middle of the cell on screen, so tests name a cell and not a coordinate. Step-up
    // at x 291 to 321, for example, is pressed at (306, 15).
    static fw::MouseEvent pressIn(const SelectorRect& cell)
    {
        const vec2 c = cell.screenRect().getCenter();
        return test::leftPressAt(static_cast<int>(c.x), static_cast<int>(c.y));
    }
};

TEST_F(SetIntSelectorTest, captionsThenSquareStepButtonsInOneRow)
{
    auto selector = make();
    ASSERT_EQ(selector->children.size(), 8u);
    // Captions start at multiples of 43. The step buttons take their width from the row height of
    // 30: the first starts at 6 * 43 = 258, the second at 258 + 30 + 3 = 291, and the row ends at
    // 321. A title moves all cells down by 30 and makes localRect taller by as much, but no wider.
    const float xs[] = {0, 43, 86, 129, 172, 215};
    for (int i = 0; i < 6; ++i) {
        const Rectf& r = selector->children[static_cast<std::size_t>(i)]->rect;
        EXPECT_EQ(r, Rectf(xs[i], 0, xs[i] + 40, 30)) << i;
    }
    EXPECT_EQ(selector->children[6]->rect, Rectf(258, 0, 288, 30));
    EXPECT_EQ(selector->children[7]->rect, Rectf(291, 0, 321, 30));
    EXPECT_EQ(selector->localRect, Rectf(0, 0, 321, 30));

    format.title = "Brightness %:";
    auto titled = make();
    EXPECT_EQ(titled->getTitleOffset(), vec2(0, 30));
    EXPECT_EQ(titled->children[0]->rect, Rectf(0, 30, 40, 60));
    EXPECT_EQ(titled->children[7]->rect, Rectf(291, 30, 321, 60));
    EXPECT_EQ(titled->localRect, Rectf(0, 0, 321, 60));
}

TEST_F(SetIntSelectorTest, stepButtonsAtTheBoundsReportTheBound)
{
    auto selector = make();
    // Six captions make the range 0 to 5, so 5 is the upper bound. A step up there changes nothing
    // but is still reported.
    value = 5;
    fw::MouseEvent up = pressIn(*selector->children[7]);
    selector->mouseDown(up);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(reported, std::vector<int>{5});

    value = 0;
    fw::MouseEvent down = pressIn(*selector->children[6]);
    selector->mouseDown(down);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(reported, (std::vector<int>{5, 0}));

    // The caption reports its index 3, not its text "60", and the event stays unhandled after the
    // selector has acted on it.
    fw::MouseEvent caption = pressIn(*selector->children[3]);
    selector->mouseDown(caption);
    EXPECT_EQ(reported.back(), 3);
    EXPECT_FALSE(caption.isHandled());
}

TEST_F(SetIntSelectorTest, valueOutsideTheCaptionsSelectsNoneUntilAStepBringsItBack)
{
    auto selector = make();
    value = 9;
    selector->update();
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(selector->children[static_cast<std::size_t>(i)]->state, SelectorRect::Selected) << i;
    // The step is clamped: 9 - 1 = 8 is still too high and becomes 5, the last caption.
    fw::MouseEvent down = pressIn(*selector->children[6]);
    selector->mouseDown(down);
    EXPECT_EQ(value, 5);
    selector->update();
    EXPECT_EQ(selector->children[5]->state, SelectorRect::Selected);
}

TEST_F(SetIntSelectorTest, rebindingPointsEveryButtonAtTheNewValue)
{
    auto selector = make();
    int other = 2;
    selector->setValueRef(other);
    selector->update();
    EXPECT_EQ(selector->children[2]->state, SelectorRect::Selected);
    EXPECT_NE(selector->children[0]->state, SelectorRect::Selected);
    fw::MouseEvent up = pressIn(*selector->children[7]);
    selector->mouseDown(up);
    EXPECT_EQ(other, 3);
    EXPECT_EQ(value, 3);  // through the owner's callback only
    // Sets the old variable apart from the new one: stepping down from other gives 3 - 1 = 2,
    // while a button still reading value would have stayed at 0.
    value = 0;
    fw::MouseEvent down = pressIn(*selector->children[6]);
    selector->mouseDown(down);
    EXPECT_EQ(other, 2);
}

TEST_F(SetIntSelectorTest, abModeHasItsOwnCaptions)
{
    // These four labels must have no effect. The selector brings its own three captions and no
    // step buttons, so its width is 3 * 40 + 2 * 3 = 126.
    format.labels = {"x", "y", "z", "w"};
    ABmodeSelector selector(parent, clip, [this](int v) { reported.push_back(v); }, value, vec2(0, 0), format);
    ASSERT_EQ(selector.children.size(), 3u);
    const char* captions[] = {"A+B", "A", "B"};
    for (int i = 0; i < 3; ++i) {
        auto* button = dynamic_cast<SelectorButton*>(selector.children[static_cast<std::size_t>(i)].get());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->label, captions[i]);
        EXPECT_EQ(button->value, i);
    }
    EXPECT_EQ(selector.localRect, Rectf(0, 0, 126, 30));
    fw::MouseEvent b = pressIn(*selector.children[2]);
    selector.mouseDown(b);
    EXPECT_EQ(reported, std::vector<int>{2});
}

TEST_F(SetIntSelectorTest, dragsReachTheCellsOnlyAfterAPressInsideTheSelector)
{
    auto selector = make();
    // Inside the selector's rectangle but on the gap between two buttons: nothing chosen.
    fw::MouseEvent gap = test::leftPressAt(41, 15);
    selector->mouseDown(gap);
    EXPECT_TRUE(selector->pressed);
    EXPECT_TRUE(reported.empty());
    fw::MouseEvent drag(ivec2(100, 15), fw::MouseEvent::None, fw::mods::LeftDown);
    selector->mouseDrag(drag);
    EXPECT_EQ(reported, std::vector<int>{2});
    fw::MouseEvent release = test::releaseAt(100, 15);
    selector->mouseUp(release);
    EXPECT_FALSE(selector->pressed);

    reported.clear();
    fw::MouseEvent outside = test::leftPressAt(400, 15);
    selector->mouseDown(outside);
    EXPECT_FALSE(selector->pressed);
    // x 150 lies on the fourth button and value is now 2, so a drag that got through would have
    // reported 3.
    fw::MouseEvent drag2(ivec2(150, 15), fw::MouseEvent::None, fw::mods::LeftDown);
    selector->mouseDrag(drag2);
    EXPECT_TRUE(reported.empty());
}

TEST_F(SetIntSelectorTest, hiddenOrDisabledSelectorsIgnoreTheMouse)
{
    struct Case {
        const char* name;
        bool hidden;
        bool enabled;
        Rectf clipRect;
    };
    const Case cases[] = {
        {"hidden", true, true, Rectf(0, 0, 600, 300)},
        {"disabled", false, false, Rectf(0, 0, 600, 300)},
        {"clipped away", false, true, Rectf(400, 100, 600, 300)},
    };
    for (const Case& c : cases) {
        // The last clip rectangle starts at (400, 100), while the selector covers 321 by 30 pixels
        // from the origin, so none of it is visible.
        clip = c.clipRect;
        auto selector = make();
        selector->hidden = c.hidden;
        selector->enabled = c.enabled;
        reported.clear();
        // The two presses hit the first caption and the step-up button. update() is left out on
        // purpose of the check below: value 0 belongs to the first caption, so Normal there shows
        // that no mouse event arrived.
        fw::MouseEvent press = test::leftPressAt(20, 15);
        selector->mouseDown(press);
        fw::MouseEvent twice = test::leftPressAt(300, 15);
        selector->mouseDoubleClick(twice);
        fw::MouseEvent move = test::mouseMoveAt(20, 15);
        selector->mouseMove(move);
        EXPECT_TRUE(reported.empty()) << c.name;
        EXPECT_FALSE(selector->pressed) << c.name;
        EXPECT_EQ(selector->children[0]->state, SelectorRect::Normal) << c.name;
    }
}

TEST_F(SetIntSelectorTest, rendersAgainOnlyWhenACellChangedItsLook)
{
    auto selector = make();
    selector->update();
    // Asking for the render state clears it, so a second call without a change in between gives
    // false.
    EXPECT_TRUE(selector->newRender());
    EXPECT_FALSE(selector->newRender());
    fw::MouseEvent move = test::mouseMoveAt(100, 15);
    selector->mouseMove(move);
    EXPECT_TRUE(selector->newRender());
    fw::MouseEvent same = test::mouseMoveAt(101, 15);
    selector->mouseMove(same);
    EXPECT_FALSE(selector->newRender());
}

TEST_F(SetIntSelectorTest, movingTheSelectorMovesItsCells)
{
    format.align = 1;
    SetIntSelector right(parent, clip, [](int) {}, value, vec2(10, 20), format);
    // With align 1 the offset counts from the parent's right edge: 600 - 10 = 590, less the width
    // of 321, gives 269. In a parent 400 wide, resize() arrives at 69 the same way, and the cells
    // follow their owner.
    EXPECT_EQ(right.rect, Rectf(269, 20, 590, 50));
    EXPECT_EQ(right.children[0]->screenRect(), Rectf(269, 20, 309, 50));
    parent = Rectf(0, 0, 400, 300);
    right.resize();
    EXPECT_EQ(right.children[0]->screenRect(), Rectf(69, 20, 109, 50));
}

} // namespace
} // namespace ks
