/*
 * Covers the two colour stops of the gradient panel: picking one by a press or an action, swapping
 * their colours, and ending an edit. mStops.edited holds the index of the stop being edited, 0 for
 * the start and 1 for the end, and the bar and the shown editor follow it. Posted actions take
 * effect at the next update(), while a press acts at once.
 */
#include "PanelFixture.h"

#include "core/ActionIds.h"
#include "panels/RqGradientOptions.h"

namespace ks {
namespace {

class GradientOptionsTest : public test::PanelFixture {
protected:
    // Hands the panel a left press directly; the coordinates are cut to whole pixels.
    void press(RqGradientOptions& panel, float x, float y)
    {
        fw::MouseEvent e(ivec2(static_cast<int>(x), static_cast<int>(y)), fw::MouseEvent::Left, fw::mods::LeftDown);
        panel.mouseDown(e);
    }
};

TEST_F(GradientOptionsTest, aPressNearAStopPicksItAndOnlyInsideThePanel)
{
    auto panel = makePanel<RqGradientOptions>();
    // Within sqrt(325), a little over 18, of a centre: also outside the small stop's disc.
    struct Case {
        int editedBefore;
        vec2 at;
        int editedAfter;
    };
    for (const Case& c : {Case{0, {185.0f + 18.0f, 62.0f}, 1}, Case{1, {40.0f, 62.0f + 18.0f}, 0},
                          Case{1, {40.0f - 19.0f, 62.0f}, 1}, Case{0, {185.0f, 62.0f + 19.0f}, 0}}) {
        // Each case begins with the stop that the press is not near, so a pick is seen as a
        // change. 18 pixels off gives 324, under the limit of 325, and picks; 19 gives 361 and
        // leaves the stop as it was.
        panel->selectStop(c.editedBefore);
        press(*panel, c.at.x, c.at.y);
        EXPECT_EQ(panel->mStops.edited, c.editedAfter) << c.at.x << "," << c.at.y;
    }
    // A content cut off just below the stops: a press below its edge is no pick.
    content = Rectf(0.0f, 0.0f, 250.0f, 70.0f);
    // Makes the panel take over the smaller content. The press at y 75 is just 13 from the centre
    // and would pick by distance alone, but the content ends at 70; the one at 65 lies inside.
    panel->resize();
    panel->selectStop(1);
    press(*panel, 40.0f, 75.0f);
    EXPECT_EQ(panel->mStops.edited, 1);
    press(*panel, 40.0f, 65.0f);
    EXPECT_EQ(panel->mStops.edited, 0);
}

TEST_F(GradientOptionsTest, switchingTheStopMovesTheBarAndTheShownEditor)
{
    auto panel = makePanel<RqGradientOptions>();
    EXPECT_EQ(panel->mBar.x1, 55.0f);
    EXPECT_EQ(panel->mShownEdit, panel->mStartEdit);
    postAction(action::SwitchColorEditor);
    panel->update();
    EXPECT_EQ(panel->mStops.edited, 1);
    EXPECT_EQ(panel->mBar.x1, 45.0f);
    EXPECT_EQ(panel->mShownEdit, panel->mEndEdit);
    // The bar's left edge moves from 55 to 45 with the edited stop, but the centres must not move,
    // as presses are measured from them.
    EXPECT_EQ(panel->mStops.centres[0], vec2(40.0f, 62.0f));
    EXPECT_EQ(panel->mStops.centres[1], vec2(185.0f, 62.0f));
    postAction(action::SwitchColorEditor);
    panel->update();
    EXPECT_EQ(panel->mStops.edited, 0);
    EXPECT_EQ(panel->mBar.x1, 55.0f);
}

TEST_F(GradientOptionsTest, aSwapExchangesEachSelectedGradientsOwnColours)
{
    // Four different colours, so a swap that copied the main gradient's colours to the whole
    // selection would be noticed at b.
    auto a = std::make_shared<RqGradientElement>(test::red(), test::green());
    auto b = std::make_shared<RqGradientElement>(test::blue(), Color(1, 1, 1));
    addGroup({{a, b}});
    select({a, b});
    auto panel = makePanel<RqGradientOptions>();
    postAction(action::SwapColors);
    panel->update();
    EXPECT_EQ(a->colorStart, test::green());
    EXPECT_EQ(a->colorEnd, test::red());
    EXPECT_EQ(b->colorStart, Color(1, 1, 1));
    EXPECT_EQ(b->colorEnd, test::blue());
    EXPECT_EQ(panel->mColorStart, test::green());
    EXPECT_TRUE(editingCalls.empty()) << "the swap applies nothing through the controls";
    EXPECT_TRUE(preview->dirty);
}

TEST_F(GradientOptionsTest, aSwapInDefaultModeChangesOnlyThePanelUntilTheNextEdit)
{
    auto d = RqGradientElement::getDefault();
    // The default element comes from a static getter and is not made by this test, so both colours
    // are set here rather than taken as given.
    d->colorStart = test::red();
    d->colorEnd = test::green();
    auto panel = makePanel<RqGradientOptions>();
    postAction(action::SwapColors);
    panel->update();
    EXPECT_EQ(panel->mColorStart, test::green());
    EXPECT_EQ(d->colorStart, test::red());
    EXPECT_TRUE(preview->dirty) << "a swap refreshes also in default mode";
    // Only the control that changed is written. The end becomes blue, while the swapped green
    // start stays in the panel and the default keeps its red.
    panel->mColorEnd = test::blue();
    panel->update();
    EXPECT_EQ(d->colorStart, test::red());
    EXPECT_EQ(d->colorEnd, test::blue());
}

TEST_F(GradientOptionsTest, aReleaseEndsTheEditingGesture)
{
    auto panel = makePanel<RqGradientOptions>();
    panel->mColorStart = test::blue();
    panel->update();
    // No press came before: the gesture began with the changed colour, and a release at (0, 0),
    // far from both stops, still ends it.
    fw::MouseEvent up(ivec2(0, 0), fw::MouseEvent::Left, 0);
    panel->mouseUp(up);
    EXPECT_EQ(editingCalls, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace ks
