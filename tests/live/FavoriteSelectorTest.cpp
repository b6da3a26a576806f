// The favourite grids of the live control panel on the headless context: keeping and applying
// favourites with the mouse, their menus, the grid's layout and the cells' drawing.
#include "ui/MenuFixture.h"

#include "live/FavoriteSelector.h"
#include "live/LiveControlVariables.h"
#include "ui/FavoriteColors.h"
#include "ui/Menu.h"

#include "fw/Surface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

// Tests the grids in which a user keeps programs or colours and applies them again. The fixture
// supplies fresh live variables, an emptied colour list and two builders whose callbacks merely
// record what was applied. A test builds a grid over those stores, feeds it mouse events at cell
// centres, then reads the recorded calls and the slots themselves. Because a recording callback
// leaves the live program alone, a test that needs an applied favourite to become current must
// write it back itself. Menus are reached through the one open menu, so it has to be closed
// between tests.
ValueSelector::Format gridFormat(int rows = 2, int columns = 10)
{
    ValueSelector::Format f;
    f.title = "Favorite modes: ";
    f.buttonSize = vec2(40, 40);
    f.spacing = 3;
    f.rows = rows;
    f.columns = columns;
    return f;
}

class FavoriteSelectorTest : public test::MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failure inside the base
        // set-up has to be asked for here before anything is built on it.
        if (HasFatalFailure())
            return;
        // The same 500 by 200 as the parent and clip rectangles below, which leaves room for the
        // default grid of 427 by 113.
        setTarget(ivec2(500, 200));
        variables = std::make_shared<LiveControlVariables>();
        // An empty main list: no default favourite colours in the way.
        for (FavoriteColor& slot : FavoriteColors::get()->getColors())
            slot = FavoriteColor{};
    }

    void TearDown() override
    {
        // The open menu is reached through static functions and not owned by the fixture, so a
        // test may end with one still showing, as the menu test does. It is closed while the base
        // fixture is still set up.
        Menu::closeOpenMenu();
        MenuFixture::TearDown();
    }

    // Grids built here share the slots in `variables`, so what one grid keeps is visible to
    // another. The callback records the list without applying it to the model.
    std::shared_ptr<FavoriteModeSelector> modes(const ValueSelector::Format& format = gridFormat())
    {
        return std::make_shared<FavoriteModeSelector>(
            parent, clip, [this](LiveControlSegmentList l) { appliedModes.push_back(l); }, variables->segments,
            vec2(0), variables, format);
    }

    // The grid follows `current` after construction: a test assigns a new colour to that member
    // and the next "+" keeps the new one.
    std::shared_ptr<FavoriteColorSelector> colors()
    {
        auto f = gridFormat();
        f.title = "Favorite colors: ";
        return std::make_shared<FavoriteColorSelector>(
            parent, clip, [this](Color c) { appliedColors.push_back(c); }, current, vec2(0), f);
    }

    static ivec2 centre(const SelectorRect& cell) { return centreOf(cell.screenRect()); }

    // The press alone keeps or applies a favourite. The release at the same point completes the
    // click, so that no button is left held for the next step.
    static void press(ValueSelector& selector, const SelectorRect& cell)
    {
        const ivec2 at = centre(cell);
        fw::MouseEvent down = test::leftPressAt(at.x, at.y);
        selector.mouseDown(down);
        fw::MouseEvent up = test::releaseAt(at.x, at.y);
        selector.mouseUp(up);
    }

    // Right release on the cell, then the named row of the menu it opened.
    void menuRow(ValueSelector& selector, const SelectorRect& cell, const std::string& row)
    {
        const ivec2 at = centre(cell);
        fw::MouseEvent down = test::rightPressAt(at.x, at.y);
        selector.mouseDown(down);
        fw::MouseEvent up(at, fw::MouseEvent::Right, 0);
        selector.mouseUp(up);
        EXPECT_TRUE(up.isHandled());
        auto menu = Menu::getOpenMenu();
        ASSERT_TRUE(menu);
        for (const auto& item : menu->items)
            if (item->label.text == row) {
                hover(*menu, centreOf(item->rect));
                click(*menu, centreOf(item->rect));
                // Leaves the loop at once, since the click closes the menu whose rows are being
                // walked. A name that matches no row falls through to the failure below.
                return;
            }
        FAIL() << "no row " << row;
    }

    // Gives an empty list when no menu is open, which is how a test checks that a menu has closed.
    std::vector<std::string> menuRows() const
    {
        std::vector<std::string> rows;
        if (auto menu = Menu::getOpenMenu())
            for (const auto& item : menu->items)
                rows.push_back(item->label.text);
        return rows;
    }

    Rectf parent{0, 0, 500, 200};
    Rectf clip{0, 0, 500, 200};
    std::shared_ptr<LiveControlVariables> variables;
    Color current{0.2f, 0.4f, 0.6f};
    std::vector<LiveControlSegmentList> appliedModes;
    std::vector<Color> appliedColors;
};

TEST_F(FavoriteSelectorTest, modeTextsAndTheirColours)
{
    // Below 40 the modes come in groups of eight: 9 is group 1, place 1, hence "ST2", and 31 is
    // group 3, place 7, hence "FA8". From 40 to 44 each group has its "0" form, and 45 is "CO".
    // Out of range, 99 reads like 46 and -3 like 0.
    const std::pair<int, const char*> texts[] = {{0, "DO1"},  {7, "DO8"},  {9, "ST2"},  {31, "FA8"},
                                                 {39, "FL8"}, {40, "DO0"}, {44, "FL0"}, {45, "CO"},
                                                 {46, "CO0"}, {99, "CO0"}, {-3, "DO1"}};
    for (const auto& [mode, text] : texts)
        EXPECT_EQ(SelectorButtonFavoriteMode::modeText(mode), text) << mode;

    // The choice goes by the sum of the components: white gives 3 and gets grey text, red gives 1
    // and gets white. The orange below adds up to exactly 1.5, which floats hold without rounding,
    // so it tests the limit itself.
    const Color grey = SelectorButtonFavoriteMode::textColorOn(Color(1, 1, 1));
    EXPECT_NEAR(grey.r, 0.8f, 1e-6f);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_EQ(SelectorButtonFavoriteMode::textColorOn(Color(1, 0, 0)), Color(1, 1, 1));
    EXPECT_EQ(SelectorButtonFavoriteMode::textColorOn(Color(1, 0.5f, 0)), Color(1, 1, 1)) << "1.5 is not more";
}

TEST_F(FavoriteSelectorTest, gridHasOneCellPerSlotAtMost)
{
    auto grid = modes();
    ASSERT_EQ(grid->children.size(), 20u);
    EXPECT_EQ(grid->children[0]->rect, Rectf(0, 30, 40, 70));
    // Cells advance by size plus spacing, 40 + 3, so column 9 starts at 9 * 43 = 387. The second
    // row starts at 30 + 43 = 73, below the 30 units left free above the first.
    EXPECT_EQ(grid->children[9]->rect, Rectf(387, 30, 427, 70));
    EXPECT_EQ(grid->children[10]->rect, Rectf(0, 73, 40, 113));
    EXPECT_EQ(grid->localRect, Rectf(0, 0, 427, 113));

    // More cells than the store has slots: the grid stops at the last slot.
    for (auto [rows, columns] : {std::pair{3, 10}, std::pair{5, 5}, std::pair{1, 40}}) {
        auto big = modes(gridFormat(rows, columns));
        EXPECT_EQ(big->children.size(), 20u) << rows << " x " << columns;
        auto* last = dynamic_cast<SelectorButtonFavoriteMode*>(big->children.back().get());
        ASSERT_TRUE(last);
        // Compares addresses, not values: a cell points at the flag inside the slot. The slots
        // must therefore stay where they are in memory for as long as a grid uses them.
        EXPECT_EQ(last->used, &variables->favoriteModes[19].used);
    }
    // None at all: an empty selector that takes no event amiss.
    auto empty = modes(gridFormat(0, 10));
    EXPECT_TRUE(empty->children.empty());
    fw::MouseEvent press = test::leftPressAt(5, 40);
    empty->mouseDown(press);
    empty->update();
    empty->draw();

    // The colour grid is bound to the main list of the favourite colours.
    auto colourGrid = colors();
    ASSERT_EQ(colourGrid->children.size(), 20u);
    auto* cell = dynamic_cast<SelectorButtonFavoriteColor*>(colourGrid->children[4].get());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->stored, &FavoriteColors::get()->getColors()[4].color);
}

TEST_F(FavoriteSelectorTest, plusKeepsTheCurrentValueAndAppliesItOnce)
{
    auto grid = modes();
    // Gives the live program two segments, so the slot must take both and not just the one being
    // edited.
    variables->setABmode(1);
    press(*grid, *grid->children[2]);
    const FavoriteModeSlot& slot = variables->favoriteModes[2];
    ASSERT_TRUE(slot.used);
    ASSERT_EQ(slot.segments.size(), 2u);
    EXPECT_EQ(*slot.segments[0], *variables->segmentA);
    EXPECT_NE(slot.segments[0], variables->segmentA) << "a favourite keeps copies";
    ASSERT_EQ(appliedModes.size(), 1u);
    // The lists hold shared pointers, so this equality means the very same segments. A receiver
    // that writes through them would change the favourite.
    EXPECT_EQ(appliedModes[0], slot.segments) << "the slot's own segments, handed on";
    EXPECT_EQ(grid->children[2]->state, SelectorRect::Selected);

    // A later edit of the live segment leaves the kept favourite as it was.
    variables->segmentA->mode = 3;
    EXPECT_EQ(slot.segments[0]->mode, 45);

    // "+" while another slot holds the program: nothing kept, nothing applied.
    variables->segmentA->mode = 45;
    press(*grid, *grid->children[5]);
    EXPECT_FALSE(variables->favoriteModes[5].used);
    EXPECT_EQ(appliedModes.size(), 1u);

    // A used slot applies again, also when it is current; dragging over it does not.
    press(*grid, *grid->children[2]);
    EXPECT_EQ(appliedModes.size(), 2u);
    const ivec2 at = centre(*grid->children[2]);
    // A drag event carries no button of its own; the held left button shows only in the modifiers.
    fw::MouseEvent drag(at, fw::MouseEvent::None, fw::mods::LeftDown);
    fw::MouseEvent down = test::leftPressAt(at.x, at.y);
    grid->mouseDown(down);
    ASSERT_EQ(appliedModes.size(), 3u);
    grid->mouseDrag(drag);
    EXPECT_EQ(appliedModes.size(), 3u);
}

TEST_F(FavoriteSelectorTest, dragAppliesEachFavouriteEnteredOnce)
{
    auto grid = modes();
    variables->favoriteModes[0] = {{std::make_shared<LiveControlSegment>(Color(1, 0, 0), 1, 1)}, true};
    variables->favoriteModes[1] = {{std::make_shared<LiveControlSegment>(Color(0, 1, 0), 2, 2)}, true};
    // The owner puts an applied favourite into the model, as the panel does.
    auto owner = std::make_shared<FavoriteModeSelector>(
        parent, clip,
        [this](LiveControlSegmentList l) {
            appliedModes.push_back(l);
            // Makes slot 0 the live program as soon as the press has applied it, which is the
            // state the drag then starts from.
            variables->applyFavoriteMode(l);
        },
        variables->segments, vec2(0), variables, gridFormat());
    const ivec2 a = centre(*owner->children[0]), b = centre(*owner->children[1]), c = centre(*owner->children[2]);
    fw::MouseEvent down = test::leftPressAt(a.x, a.y);
    owner->mouseDown(down);
    ASSERT_EQ(appliedModes.size(), 1u);
    // Two points in cell 0, two in cell 1, one in the empty cell 2. The press has already applied
    // favourite 0, so the drag adds just one call, on entering cell 1, for a total of two.
    for (ivec2 at : {a, ivec2(a.x + 3, a.y), b, ivec2(b.x + 2, b.y), c}) {
        fw::MouseEvent drag(at, fw::MouseEvent::None, fw::mods::LeftDown);
        owner->mouseDrag(drag);
    }
    ASSERT_EQ(appliedModes.size(), 2u) << "the empty slot applies nothing";
    EXPECT_EQ(appliedModes[1][0]->mode, 2);
    EXPECT_FALSE(variables->favoriteModes[2].used) << "a drag keeps nothing";
}

TEST_F(FavoriteSelectorTest, theSecondPressOfADoubleClickDoesNothing)
{
    auto grid = modes();
    const ivec2 at = centre(*grid->children[0]);
    fw::MouseEvent first = test::leftPressAt(at.x, at.y);
    grid->mouseDown(first);
    ASSERT_EQ(appliedModes.size(), 1u);
    // Empties the slot again so that a second press taken as an ordinary one would show: it would
    // keep the program anew and raise the count to 2.
    variables->favoriteModes[0].used = false;
    fw::MouseEvent second = test::leftPressAt(at.x, at.y);
    grid->mouseDoubleClick(second);
    EXPECT_EQ(appliedModes.size(), 1u);
    EXPECT_FALSE(variables->favoriteModes[0].used);

    auto colourGrid = colors();
    const ivec2 on = centre(*colourGrid->children[0]);
    fw::MouseEvent twice = test::leftPressAt(on.x, on.y);
    colourGrid->mouseDoubleClick(twice);
    EXPECT_FALSE(FavoriteColors::get()->getColors()[0].used);
    EXPECT_TRUE(appliedColors.empty());
}

TEST_F(FavoriteSelectorTest, colourPlusComparesAtEightBitsAcrossTheList)
{
    auto grid = colors();
    FavoriteColors::List& list = FavoriteColors::get()->getColors();
    // The same colour to 8 bits, in the last slot.
    list[19] = FavoriteColor{Color(0.2f + 0.001f, 0.4f, 0.6f), true};
    press(*grid, *grid->children[0]);
    EXPECT_FALSE(list[0].used);
    EXPECT_TRUE(appliedColors.empty());

    current = Color(1, 0.5f, 0);
    press(*grid, *grid->children[0]);
    ASSERT_TRUE(list[0].used);
    EXPECT_EQ(list[0].color, current);
    ASSERT_EQ(appliedColors.size(), 1u);
    EXPECT_EQ(appliedColors[0], current);

    // Rebound to another colour, the cells compare with and keep that one.
    Color other(0, 1, 0);
    grid->setColorReference(other);
    auto* first = dynamic_cast<SelectorButtonFavoriteColor*>(grid->children[0].get());
    ASSERT_TRUE(first);
    // Cell 0 still holds the orange kept above, while the grid now compares with green.
    EXPECT_FALSE(first->isCurrent());
    press(*grid, *grid->children[1]);
    EXPECT_EQ(list[1].color, other);
}

TEST_F(FavoriteSelectorTest, menusUpdateEraseAndReset)
{
    auto grid = modes();
    press(*grid, *grid->children[0]);
    // Slot 0 now holds the starting colour and slot 1 takes yellow, so the live program equals
    // slot 1 when "Update" is chosen on slot 0.
    variables->segmentA->color = Color(1, 1, 0);
    press(*grid, *grid->children[1]);
    ASSERT_TRUE(variables->favoriteModes[0].used && variables->favoriteModes[1].used);

    // "Update" with a program another slot holds changes neither slot.
    const LiveControlSegment kept0 = *variables->favoriteModes[0].segments[0];
    menuRow(*grid, *grid->children[0], "Update");
    EXPECT_EQ(*variables->favoriteModes[0].segments[0], kept0);
    EXPECT_EQ(menuRows(), std::vector<std::string>{}) << "the menu closed";

    // "Erase", then a click: the slot takes the current program in place of the erased one.
    menuRow(*grid, *grid->children[0], "Erase");
    EXPECT_FALSE(variables->favoriteModes[0].used);
    variables->segmentA->color = Color(0, 1, 1);
    press(*grid, *grid->children[0]);
    EXPECT_EQ(variables->favoriteModes[0].segments[0]->color, Color(0, 1, 1));

    // "Update" keeps a program no slot holds.
    variables->segmentA->speed = 4;
    menuRow(*grid, *grid->children[1], "Update");
    EXPECT_EQ(variables->favoriteModes[1].segments[0]->speed, 4);
    const size_t applied = appliedModes.size();

    // Opened on a slot that was never filled: the row clears the whole store, whichever cell its
    // menu belongs to.
    menuRow(*grid, *grid->children[5], "Reset");
    for (const FavoriteModeSlot& slot : variables->favoriteModes)
        EXPECT_FALSE(slot.used);
    EXPECT_EQ(appliedModes.size(), applied) << "the menus apply nothing";

    // The colour cells open the shared favourite-colour menu.
    auto colourGrid = colors();
    const ivec2 at = centre(*colourGrid->children[3]);
    // The release alone opens the menu; no right press has to come before it.
    fw::MouseEvent up(at, fw::MouseEvent::Right, 0);
    colourGrid->mouseUp(up);
    EXPECT_EQ(menuRows(), (std::vector<std::string>{"Update", "Erase", "", "Load...", "Save...", "", "Reset"}));
}

TEST_F(FavoriteSelectorTest, cellsDrawTheirFavourites)
{
    auto grid = modes();
    // Filled after the grid was built, which works because the cells read the slots and keep no
    // copy.
    variables->favoriteModes[0] = {{std::make_shared<LiveControlSegment>(Color(1, 0, 0), 9, 1),
                                    std::make_shared<LiveControlSegment>(Color(0, 0, 1), 45, 0)},
                                   true};
    variables->favoriteModes[1] = {{std::make_shared<LiveControlSegment>(Color(0, 1, 0), 3, 0)}, true};
    grid->update();
    grid->draw();
    const Surface px = render();
    // Takes a point as fractions of the cell's screen rectangle. In a cell 40 wide, 0.1 lies 4
    // pixels in from the edge, well away from the middle where the "+" is drawn.
    auto at = [&](const SelectorRect& cell, float fx, float fy) {
        const Rectf r = cell.screenRect();
        return px.getPixel(ivec2(static_cast<int>(r.x1 + r.getWidth() * fx), static_cast<int>(r.y1 + r.getHeight() * fy)));
    };
    // Two parts: A above, B below.
    EXPECT_EQ(at(*grid->children[0], 0.1f, 0.1f), ColorA8u(255, 0, 0, 255));
    EXPECT_EQ(at(*grid->children[0], 0.1f, 0.9f), ColorA8u(0, 0, 255, 255));
    // A single segment fills the cell, so its colour also shows in the lower part, where the cell
    // before it has B.
    EXPECT_EQ(at(*grid->children[1], 0.1f, 0.9f), ColorA8u(0, 255, 0, 255));
    // An empty slot in the cell colour with a white "+" in its middle.
    EXPECT_EQ(at(*grid->children[2], 0.1f, 0.1f), ColorA8u(56, 56, 56, 255));
    int white = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            const ivec2 c = centre(*grid->children[2]);
            if (px.getPixel(c + ivec2(dx, dy)).r > 200)
                ++white;
        }
    // Counts bright pixels in the 13 by 13 square around the centre. The background's red is 56,
    // far below the limit of 200, so just the sign can count, and a low minimum avoids depending
    // on its exact shape.
    EXPECT_GT(white, 3);
}

} // namespace
} // namespace ks
