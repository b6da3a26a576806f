/*
 * Exercises single selector cells without a selector around them. The cells get pointers to the
 * fixture's origin, current and remembered values, so a test changes those variables and then
 * calls update() or a mouse handler to see the cell react. The report callback records values and
 * stores nothing else, which separates the two kinds of cell: a change of current after a press
 * was written by the cell itself, as the step buttons do, while choice buttons leave that to their
 * owner.
 */
#include "UiFixture.h"

#include "ui/SelectorRect.h"

#include <memory>
#include <vector>

namespace ks {
namespace {

// An event whose held button is given by the modifiers alone. With leftHeld false it stands for a
// pointer moving with no button down.
fw::MouseEvent dragAt(int x, int y, bool leftHeld = true)
{
    return fw::MouseEvent(ivec2(x, y), fw::MouseEvent::None, leftHeld ? fw::mods::LeftDown : 0u);
}

// Cells of 40 x 30 placed at (10, 0) from an owner whose corner is at (100, 50): on screen they
// span (110, 50)-(150, 80).
class SelectorRectTest : public test::UiFixture {
protected:
    // Cells take the address of origin, so a test moves its cell by assigning here, without
    // building it again.
    vec2 origin{100.0f, 50.0f};
    vec2 size{40.0f, 30.0f};
    vec2 pos{10.0f, 0.0f};
    int current = 0;
    int remembered = 0;
    std::vector<int> reported;
    std::function<void(int)> report = [this](int v) { reported.push_back(v); };
};

TEST_F(SelectorRectTest, hitTestIncludesEveryEdgeAndFollowsTheOwner)
{
    SelectorButton button(size, pos, &origin, 1, "1", report, &current);
    for (ivec2 p : {ivec2(110, 50), ivec2(150, 80), ivec2(130, 65)})
        EXPECT_TRUE(button.contains(test::mouseMoveAt(p.x, p.y))) << p.x << "," << p.y;
    for (ivec2 p : {ivec2(109, 60), ivec2(151, 60), ivec2(130, 49), ivec2(130, 81)})
        EXPECT_FALSE(button.contains(test::mouseMoveAt(p.x, p.y))) << p.x << "," << p.y;
    // The cell now spans (10, 0) to (50, 30), so the old corner (110, 50) must miss.
    origin = vec2(0.0f, 0.0f);
    EXPECT_TRUE(button.contains(test::mouseMoveAt(10, 0)));
    EXPECT_FALSE(button.contains(test::mouseMoveAt(110, 50)));
}

TEST_F(SelectorRectTest, aPressReportsTheCurrentValueAgainButADragDoesNot)
{
    current = 3;
    SelectorButton button(size, pos, &origin, 3, "3", report, &current);
    fw::MouseEvent press = test::leftPressAt(120, 60);
    button.mouseDown(press);
    EXPECT_EQ(reported, std::vector<int>{3});
    EXPECT_EQ(current, 3);

    // The cell's value 3 is already current, so dragging over it must not report a second time,
    // unlike a press.
    fw::MouseEvent drag = dragAt(125, 60);
    button.mouseDrag(drag);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(button.state, SelectorRect::Selected);

    // Another value current: dragging in reports, but the button never writes the value itself.
    current = 1;
    button.mouseDrag(drag);
    EXPECT_EQ(reported, (std::vector<int>{3, 3}));
    EXPECT_EQ(current, 1);

    // Without the left button the drag counts as mere hovering: the state drops from Selected to
    // Hover and nothing is reported.
    fw::MouseEvent hovering = dragAt(125, 60, false);
    button.mouseDrag(hovering);
    EXPECT_EQ(button.state, SelectorRect::Hover);
    fw::MouseEvent right = test::rightPressAt(125, 60);
    button.mouseDown(right);
    EXPECT_EQ(button.state, SelectorRect::Hover);
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(SelectorRectTest, theSecondOfTwoQuickPressesStepsOnlyOnStepButtons)
{
    // The application delivers the second press within 0.3 s as a double click.
    current = 0;
    int lastInRange = 2;
    std::vector<std::shared_ptr<SelectorRect>> cells = {
        std::make_shared<SelectorButton>(size, pos, &origin, 1, "1", report, &current),
        std::make_shared<SelectorButtonMode>(size, pos, &origin, 1, "1", report, &current, &remembered),
        std::make_shared<SelectorButtonCompactMode>(size, pos, &origin, "DOTS", 0, 7, report, &current, &lastInRange),
        std::make_shared<SelectorButtonAdd>(size, pos, &origin, 1, 0, 9, report, &current, false),
        std::make_shared<SelectorButtonModeAdd>(size, pos, &origin, 1, 0, 9, report, &current, false, &remembered),
    };
    // One row per cell above. A choice button reports once, because its double click must not
    // repeat the press; the range button sends lastInRange, which is 2, and not the current 0. The
    // step buttons treat the double click as another press and go 0, 1, 2, so quick clicking loses
    // no step.
    const std::vector<std::vector<int>> expected = {{1}, {1}, {2}, {1, 2}, {1, 2}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        current = 0;
        remembered = 0;
        reported.clear();
        fw::MouseEvent first = test::leftPressAt(120, 60);
        cells[i]->mouseDown(first);
        fw::MouseEvent second = test::leftPressAt(120, 60);
        cells[i]->mouseDoubleClick(second);
        EXPECT_EQ(reported, expected[i]) << "cell " << i;
    }
}

// The sum of value and step is checked against the bounds. Clamping stops at the bound passed: 4 -
// 3 = 1 gives 2. Wrapping jumps to the opposite bound and drops the excess: 8 + 2 = 10 gives 2,
// and 3 - 4 = -1 gives 9. Landing exactly on a bound does not wrap, so 7 + 2 stays 9. A start
// outside the range is not corrected first: 1 + 5 gives 6.
TEST_F(SelectorRectTest, stepsClampOrWrapToTheOppositeBound)
{
    struct Case {
        int step;
        bool wrap;
        int from;
        int expected;
    };
    // Range 2..9.
    const Case cases[] = {
        {1, false, 9, 9},  {-1, false, 2, 2},  {1, false, 4, 5},   {-3, false, 4, 2},
        {1, true, 9, 2},   {2, true, 8, 2},    {-1, true, 2, 9},   {-4, true, 3, 9},
        {2, true, 7, 9},   {-1, true, 9, 8},   {5, false, 1, 6},
    };
    for (const Case& c : cases) {
        current = c.from;
        reported.clear();
        SelectorButtonAdd stepper(size, pos, &origin, c.step, 2, 9, report, &current, c.wrap);
        fw::MouseEvent press = test::leftPressAt(120, 60);
        stepper.mouseDown(press);
        EXPECT_EQ(current, c.expected) << c.step << (c.wrap ? " wrap " : " clamp ") << c.from;
        // Reported also when a bound left the value unchanged.
        EXPECT_EQ(reported, std::vector<int>{c.expected});
    }
    // A press outside or with another button does not step.
    current = 4;
    SelectorButtonAdd stepper(size, pos, &origin, 1, 2, 9, report, &current, false);
    fw::MouseEvent outside = test::leftPressAt(10, 10);
    stepper.mouseDown(outside);
    fw::MouseEvent right = test::rightPressAt(120, 60);
    stepper.mouseDown(right);
    EXPECT_EQ(current, 4);
}

TEST_F(SelectorRectTest, modeStepsMoveTheRememberedModeAndMakeItCurrent)
{
    current = 45;
    remembered = 24;
    // The step starts from remembered, not from current: 24 - 1 = 23 falls below the range and
    // wraps to 31. Stepping from 45 would have given 30 or a bound for another reason.
    SelectorButtonModeAdd down(size, pos, &origin, -1, 24, 31, report, &current, true, &remembered);
    fw::MouseEvent press = test::leftPressAt(120, 60);
    down.mouseDown(press);
    EXPECT_EQ(remembered, 31);
    EXPECT_EQ(current, 31);
    EXPECT_EQ(reported, std::vector<int>{31});
}

TEST_F(SelectorRectTest, rememberedModeIsMarkedUnlessTheMouseIsOverIt)
{
    current = 5;
    remembered = 7;
    SelectorButtonMode button(size, pos, &origin, 7, "8", report, &current, &remembered);
    button.update();
    button.draw();
    EXPECT_EQ(button.state, SelectorRect::Marked);
    EXPECT_EQ(button.color, Color(0.29f, 0.29f, 0.29f));

    button.updateHover(test::mouseMoveAt(120, 60));
    button.update();
    button.draw();
    EXPECT_EQ(button.state, SelectorRect::Hover);
    EXPECT_EQ(button.color, button.colorHover);

    // Choosing it makes it the remembered mode; the owner makes it current.
    remembered = 0;
    fw::MouseEvent press = test::leftPressAt(120, 60);
    button.mouseDown(press);
    EXPECT_EQ(remembered, 7);
    EXPECT_EQ(reported, std::vector<int>{7});
    current = 7;
    // The pointer is still over the cell, but being current outranks hovering once update() runs.
    button.update();
    EXPECT_EQ(button.state, SelectorRect::Selected);
}

TEST_F(SelectorRectTest, rangeButtonSendsTheModeLastUsedInItsRange)
{
    int lastInRange = 16;
    current = 19;
    SelectorButtonCompactMode pulse(size, pos, &origin, "PULSE", 16, 23, report, &current, &lastInRange);
    // update() copies the current mode into lastInRange while it lies in 16 to 23, so 16 becomes
    // 19. A mode outside, such as 40 below, leaves the 19 in place, and that is what the button
    // sends when the user comes back to this range.
    pulse.update();
    EXPECT_EQ(lastInRange, 19);
    EXPECT_EQ(pulse.state, SelectorRect::Selected);
    fw::MouseEvent press = test::leftPressAt(120, 60);
    pulse.mouseDown(press);
    EXPECT_EQ(reported, std::vector<int>{19});

    // Dragging in reports only while the current mode lies elsewhere.
    fw::MouseEvent drag = dragAt(120, 60);
    pulse.mouseDrag(drag);
    EXPECT_EQ(reported.size(), 1u);
    current = 40;
    pulse.update();
    EXPECT_EQ(lastInRange, 19);
    pulse.mouseDrag(drag);
    EXPECT_EQ(reported, (std::vector<int>{19, 19}));
}

TEST_F(SelectorRectTest, indicatorCountsFromItsBaseAndRedrawsOnChange)
{
    int mode = 10;
    SelectorModeIndicator indicator(size, pos, &origin, 8, &mode);
    // The number shown counts from 1: mode 10 with base 8 gives 10 - 8 + 1 = 3, and mode 15 gives
    // 8.
    EXPECT_EQ(indicator.text(), "3");
    EXPECT_TRUE(indicator.needsRedraw());
    indicator.update();
    EXPECT_FALSE(indicator.needsRedraw());
    mode = 15;
    indicator.update();
    EXPECT_TRUE(indicator.needsRedraw());
    EXPECT_FALSE(indicator.needsRedraw());
    EXPECT_EQ(indicator.text(), "8");
}

TEST_F(SelectorRectTest, redrawIsAskedForOncePerChangeOfState)
{
    SelectorButton button(size, pos, &origin, 1, "1", report, &current);
    // Asking also clears the request, so two calls in a row give different answers. A caller that
    // drops the first answer loses that redraw.
    EXPECT_TRUE(button.needsRedraw());  // the first frame
    EXPECT_FALSE(button.needsRedraw());
    button.updateHover(test::mouseMoveAt(120, 60));
    EXPECT_TRUE(button.needsRedraw());
    button.updateHover(test::mouseMoveAt(121, 60));
    EXPECT_FALSE(button.needsRedraw());
    // The selected look stays until a mouse move reaches the cell.
    current = 1;
    button.update();
    current = 2;
    button.update();
    EXPECT_EQ(button.state, SelectorRect::Selected);
    button.updateHover(test::mouseMoveAt(0, 0));
    EXPECT_EQ(button.state, SelectorRect::Normal);
}

} // namespace
} // namespace ks
