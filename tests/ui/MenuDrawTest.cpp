/*
 * Renders an open menu and an active toolbar menu into a small target and samples the result for
 * fills, highlight, shadow and label brightness. The menus are opened before anything is drawn,
 * and the sample points are derived from the rectangles of the rows and menus, not from fixed
 * positions. Flat areas are compared at single pixels with near(), while labels go through
 * brightest(), because the exact place of a glyph's pixels is not known.
 */
#include "MenuFixture.h"

#include "ui/ToolbarMenu.h"

#include "fw/Surface.h"

#include <algorithm>
#include <cstdlib>

namespace ks {
namespace {

class MenuDrawTest : public test::MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Has to follow the base SetUp(), which sets a target of 400 x 300.
        setTarget(ivec2(240, 160));
    }

    static ::testing::AssertionResult near(ColorA8u pixel, int r, int g, int b)
    {
        // Allows two steps either way in each channel, so 204 accepts 202 to 206. Alpha is not
        // compared.
        if (std::abs(pixel.r - r) <= 2 && std::abs(pixel.g - g) <= 2 && std::abs(pixel.b - b) <= 2)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << int(pixel.r) << ", " << int(pixel.g) << ", "
                                             << int(pixel.b) << "), expected (" << r << ", " << g << ", " << b << ")";
    }

    // The brightest channel within the rectangle.
    static int brightest(const Surface& s, const Rectf& r)
    {
        // The right and bottom edges are left out, and an empty rectangle gives 0.
        int best = 0;
        for (int y = static_cast<int>(r.y1); y < static_cast<int>(r.y2); ++y)
            for (int x = static_cast<int>(r.x1); x < static_cast<int>(r.x2); ++x) {
                const ColorA8u p = s.getPixel(ivec2(x, y));
                best = std::max({best, int(p.r), int(p.g), int(p.b)});
            }
        return best;
    }

    static ivec2 at(float x, float y) { return ivec2(static_cast<int>(x), static_cast<int>(y)); }
};

TEST_F(MenuDrawTest, anOpenMenuWithItsSubmenuOnTop)
{
    auto menu = Menu::create();
    auto open = menu->addItem("Open", {});
    auto gone = menu->addItemRow("Gone", false);
    auto sub = Menu::create();
    sub->addItem("Inner", {});
    auto more = menu->addSubmenuItem("Recent", sub);
    menu->open(vec2(10, 10));
    // Hovering the row is what opens the submenu, whose rectangle is sampled further down.
    hover(*menu, centreOf(more->rect));
    ASSERT_TRUE(menu->hasOpenSubmenu());
    // Under the mouse yet disabled: marked, not filled.
    gone->hovered = true;

    // A white page shows the shadow.
    Draw::rect(Rectf(0, 0, 240, 160), ColorA(1, 1, 1, 1));
    menu->draw();
    const Surface s = render();

    const Rectf& r = menu->rect;
    EXPECT_TRUE(near(s.getPixel(at(r.x2 - 4, open->rect.y1 + 3)), 26, 26, 26));
    // The same 26 as the plain row above, although this row is hovered; only the enabled row below
    // turns blue.
    EXPECT_TRUE(near(s.getPixel(at(r.x2 - 6, gone->rect.y1 + 3)), 26, 26, 26));
    EXPECT_TRUE(near(s.getPixel(at(r.x1 + 4, more->rect.y1 + 3)), 0, 122, 203));
    // The shadow just under the menu darkens the white page by a fifth, 255 to 204, and four
    // pixels further down it has ended.
    EXPECT_TRUE(near(s.getPixel(at(r.x1 + 20, r.y2 + 1)), 204, 204, 204));
    EXPECT_TRUE(near(s.getPixel(at(r.x1 + 20, r.y2 + 5)), 255, 255, 255));

    // The submenu hangs over the row's right end and is drawn above it.
    const Rectf& sr = sub->rect;
    // Where the submenu covers the highlighted row, the blue would show through here if the row
    // were painted last.
    EXPECT_TRUE(near(s.getPixel(at(sr.x1 + 2, more->rect.y1 + 4)), 26, 26, 26));
    EXPECT_TRUE(near(s.getPixel(at(sr.x2 - 4, sr.y1 + 6)), 26, 26, 26));

    // Labels: white while enabled, grey while disabled.
    const float left = menu->getLeftColumnWidth();
    // Starts after the icon column and stops 30 pixels short of the right edge, so mainly the
    // label counts.
    EXPECT_GT(brightest(s, Rectf(r.x1 + left, open->rect.y1, r.x2 - 30, open->rect.y2)), 200);
    const int grey = brightest(s, Rectf(r.x1 + left, gone->rect.y1, r.x2 - 30, gone->rect.y2));
    // The fill alone reaches 26, so more than 50 proves that a label was drawn and less than 90
    // that it is grey.
    EXPECT_GT(grey, 50);
    EXPECT_LT(grey, 90);
}

TEST_F(MenuDrawTest, anActiveBarJoinsItsButtonToTheDroppedList)
{
    Rectf page(0, 0, 240, 160);
    auto menuBar = std::make_shared<ToolbarMenu>(page, page, vec2(10, 10), ToolbarMenu::Format());
    auto list = Menu::create();
    list->addItem("New", {});
    menuBar->addSubmenuItem("File", list);
    menuBar->addSubmenuItem("Edit", Menu::create());
    menuBar->resize();
    menuBar->openFirstSubmenu();
    // Without an open list the rectangles and colours below would mean nothing, so the test stops
    // here.
    ASSERT_TRUE(Menu::isOpenMenu(menuBar.get()));

    menuBar->draw();
    const Surface s = render();
    const Rectf file = menuBar->items[0]->rect;
    const Rectf edit = menuBar->items[1]->rect;
    // The dropped list's fill on the open button, the bar's own elsewhere.
    EXPECT_TRUE(near(s.getPixel(at(file.x1 + 3, file.y1 + 4)), 26, 26, 26));
    // Sampled near the right edge of the second button, which isn't open and so keeps the bar's
    // colour.
    EXPECT_TRUE(near(s.getPixel(at(edit.x2 - 3, edit.y1 + 4)), 62, 62, 66));
    EXPECT_TRUE(near(s.getPixel(at(list->rect.x1 + 3, list->rect.y2 - 2)), 26, 26, 26));
}

} // namespace
} // namespace ks
