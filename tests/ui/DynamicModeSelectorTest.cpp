/*
 * Checks the full and the compact mode selector: their layout, the modes that presses report and
 * the mode each of the five categories remembers. A press reports through the store callback,
 * which writes mode; update() then reads the bound variable back, sets the buttons' states and
 * refreshes lastModes. The children lie in one flat list, so the tests reach them by index
 * arithmetic: categories first, then the cells row by row, then one tall button for mode 45.
 */
#include "UiFixture.h"

#include "ui/DynamicModeSelector.h"

#include <array>
#include <memory>
#include <vector>

namespace ks {
namespace {

// The live control's untitled selectors: 40 x 40 buttons, spacing 3.
class DynamicModeSelectorTest : public test::UiFixture {
protected:
    Rectf parent{0, 0, 600, 400};
    Rectf clip{0, 0, 600, 400};
    // 45 belongs to no category, so a selector starts with every category at its first variant: 0,
    // 8, 16, 24 and 32.
    int mode = 45;
    std::vector<int> reported;
    ValueSelector::Format format;
    std::function<void(int)> store = [this](int v) {
        reported.push_back(v);
        mode = v;
    };

    // Sends only the press, without a release, because the selectors act on mouse down. The centre
    // is taken in screen coordinates, so it also holds for a selector that is not at the origin.
    static void press(ValueSelector& selector, std::size_t child)
    {
        const vec2 c = selector.children[child]->screenRect().getCenter();
        fw::MouseEvent event = test::leftPressAt(static_cast<int>(c.x), static_cast<int>(c.y));
        selector.mouseDown(event);
    }
};

TEST_F(DynamicModeSelectorTest, fullSelectorLayout)
{
    DynamicModeSelector selector(parent, clip, store, mode, vec2(0, 0), format);
    // 5 categories, 5 x 8 variants and the button for mode 45.
    ASSERT_EQ(selector.children.size(), 46u);
    EXPECT_EQ(selector.children[0]->rect, Rectf(0, 0, 70, 40));
    // Rows are 40 high with a gap of 3, so row 4 starts at 4 * 43 = 172.
    EXPECT_EQ(selector.children[4]->rect, Rectf(0, 172, 70, 212));
    EXPECT_EQ(selector.children[5]->rect.x1, 73.0f);
    // Column 7 of the variants starts at 73 + 7 * 43 = 374.
    EXPECT_EQ(selector.children[44]->rect, Rectf(374, 172, 414, 212));
    EXPECT_EQ(selector.children[45]->rect, Rectf(417, 0, 457, 212));
    EXPECT_EQ(selector.localRect, Rectf(0, 0, 457, 212));
    // Variant k of category c stands for 8c + k and is captioned k + 1.
    auto* variant = dynamic_cast<SelectorButtonMode*>(selector.children[5 + 2 * 8 + 6].get());
    ASSERT_NE(variant, nullptr);
    // The index is 5 + 16 + 6 = 27, and the value 8 * 2 + 6 = 22.
    EXPECT_EQ(variant->value, 22);
    EXPECT_EQ(variant->label, "7");
    EXPECT_EQ(variant->remembered, &selector.lastModes[2]);
}

TEST_F(DynamicModeSelectorTest, fullSelectorRemembersTheChoicePerCategory)
{
    DynamicModeSelector selector(parent, clip, store, mode, vec2(0, 0), format);
    press(selector, 4);  // "FLASH"
    EXPECT_EQ(reported, std::vector<int>{44});
    // A category button of the full selector reports 40 plus its row, and that mode itself is
    // remembered, although it lies outside the row's variants 32 to 39.
    EXPECT_EQ(selector.lastModes, (std::array<int, 5>{0, 8, 16, 24, 44}));

    press(selector, 5 + 1 * 8 + 3);  // "STROBE" variant 4
    EXPECT_EQ(reported.back(), 11);
    EXPECT_EQ(selector.lastModes[1], 11);
    selector.update();
    EXPECT_EQ(selector.children[5 + 1 * 8 + 3]->state, SelectorRect::Selected);

    // Another category chosen: the strobe variant shows as that category's remembered choice.
    press(selector, 5 + 3 * 8 + 0);
    selector.update();
    // The point is outside the 457 x 212 selector, so hovering cannot mask the state checked next.
    fw::MouseEvent away = test::mouseMoveAt(590, 390);
    selector.mouseMove(away);
    selector.update();
    EXPECT_EQ(selector.children[5 + 1 * 8 + 3]->state, SelectorRect::Marked);

    press(selector, 45);
    EXPECT_EQ(reported.back(), 45);
}

TEST_F(DynamicModeSelectorTest, rebindingToTheColourModeKeepsEveryRememberedMode)
{
    int first = 11, second = 19;
    DynamicModeSelector full(parent, clip, store, first, vec2(0, 0), format);
    CompactDynamicModeSelector compact(parent, clip, store, second, vec2(0, 250), format);
    // Set by hand to values that differ from the defaults, so that a reset during rebinding would
    // be noticed.
    full.lastModes = {3, 11, 17, 30, 44};
    // Takes the bound 19 into category 2, whose range is 16 to 23, before the copies for
    // comparison are made.
    compact.update();
    const auto fullBefore = full.lastModes;
    const auto compactBefore = compact.lastModes;
    EXPECT_EQ(compactBefore[2], 19);

    int segmentMode = 45;
    full.setValueRef(segmentMode);
    compact.setValueRef(segmentMode);
    fw::MouseEvent away = test::mouseMoveAt(590, 5);
    full.mouseMove(away);
    compact.mouseMove(away);
    full.update();
    compact.update();
    EXPECT_EQ(full.children.back()->state, SelectorRect::Selected);
    EXPECT_EQ(compact.children.back()->state, SelectorRect::Selected);
    // Stops before the last child, the only one that may be selected for mode 45.
    for (std::size_t i = 0; i + 1 < full.children.size(); ++i)
        EXPECT_NE(full.children[i]->state, SelectorRect::Selected) << i;
    EXPECT_EQ(full.lastModes, fullBefore);
    EXPECT_EQ(compact.lastModes, compactBefore);

    // The step buttons now step the new segment's mode.
    press(compact, 5 + 3 * 2 + 1);  // "PULSE" up
    // The step starts from the 19 remembered for the category, not from the current 45. The store
    // callback writes only mode, so this also proves that the selector writes the variable it is
    // bound to.
    EXPECT_EQ(segmentMode, 20);
    EXPECT_EQ(second, 19);
}

TEST_F(DynamicModeSelectorTest, compactSelectorLayout)
{
    CompactDynamicModeSelector selector(parent, clip, store, mode, vec2(0, 0), format);
    // 5 categories, 5 x 3 cells for stepping and display, and the button for mode 45.
    ASSERT_EQ(selector.children.size(), 21u);
    EXPECT_EQ(selector.children[0]->rect, Rectf(0, 0, 70, 40));
    // Row of "FADE": decrement, increment, indicator.
    EXPECT_EQ(selector.children[14]->rect, Rectf(73, 129, 113, 169));
    EXPECT_EQ(selector.children[15]->rect, Rectf(116, 129, 156, 169));
    EXPECT_EQ(selector.children[16]->rect, Rectf(159, 129, 199, 169));
    EXPECT_EQ(selector.children[20]->rect, Rectf(202, 0, 242, 212));
    auto* indicator = dynamic_cast<SelectorModeIndicator*>(selector.children[16].get());
    ASSERT_NE(indicator, nullptr);
    // The indicator shows the remembered mode counted from 1: 24 is the first of 24 to 31.
    EXPECT_EQ(indicator->text(), "1");
}

TEST_F(DynamicModeSelectorTest, compactCategoriesReportTheirLastVariant)
{
    CompactDynamicModeSelector selector(parent, clip, store, mode, vec2(0, 0), format);
    press(selector, 0);  // "DOTS"
    press(selector, 2);  // "PULSE"
    // Unlike in the full selector, a category button here reports the remembered variant and not
    // 40 plus the row.
    EXPECT_EQ(reported, (std::vector<int>{0, 16}));

    // "FADE" steps wrap within 24..31 and become the current mode.
    reported.clear();
    press(selector, 14);
    EXPECT_EQ(reported, std::vector<int>{31});
    EXPECT_EQ(mode, 31);
    EXPECT_EQ(selector.lastModes[3], 31);
    auto* indicator = dynamic_cast<SelectorModeIndicator*>(selector.children[16].get());
    EXPECT_EQ(indicator->text(), "8");
    press(selector, 15);
    EXPECT_EQ(reported.back(), 24);
    EXPECT_EQ(selector.lastModes[3], 24);

    // A mode chosen in the full selector's category buttons lies in no compact range.
    mode = 27;
    selector.update();
    // update() remembers an outside change as well, as long as the mode lies in a category's
    // range.
    EXPECT_EQ(selector.lastModes[3], 27);
    for (int m = 40; m <= 44; ++m) {
        mode = m;
        fw::MouseEvent away = test::mouseMoveAt(590, 390);
        selector.mouseMove(away);
        selector.update();
        for (std::size_t c = 0; c < 5; ++c)
            EXPECT_NE(selector.children[c]->state, SelectorRect::Selected) << m << " " << c;
        // Modes 40 to 44 lie past the last range, 32 to 39, so they leave the remembered modes as
        // they were.
        EXPECT_EQ(selector.lastModes, (std::array<int, 5>{0, 8, 16, 27, 32})) << m;
    }
}

} // namespace
} // namespace ks
