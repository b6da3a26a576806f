/*
 * Drives Menu with synthetic mouse and key events and checks its layout, its placement, which row
 * is hovered or chosen, and when it closes. A typical test builds a menu, calls open() and then
 * aims events at row centres; open() lays out the row rects, so aiming has to come after it.
 * Events go to the root menu, which passes them on to an open submenu. One root at a time is
 * registered as the open menu, and that registration is shared state which also keeps the chain of
 * menus alive.
 */
#include "MenuFixture.h"

#include "core/Actions.h"
#include "core/CursorState.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

using test::leftPressAt;
using test::releaseAt;

class MenuTest : public test::MenuFixture {
protected:
    // Three rows, the middle one widest, recording what was chosen.
    std::shared_ptr<Menu> threeRows()
    {
        auto menu = Menu::create();
        menu->addItem("Open", [this] { chosen.push_back("Open"); });
        menu->addItem("Save as copy", [this] { chosen.push_back("Save as copy"); });
        menu->addItem("Quit", [this] { chosen.push_back("Quit"); });
        return menu;
    }

    // Labels in the order their callbacks ran. The list is not cleared between openings, so a test
    // that opens its menu twice finds both choices here.
    std::vector<std::string> chosen;
};

TEST_F(MenuTest, sizeFollowsTheRowsAndTheirPainters)
{
    auto menu = threeRows();
    // A row is its label plus 24 on either side, and the widest row sets the menu width. The
    // height is three rows of 24 plus margins of 3 above and below: 72 + 6 = 78.
    const float widest = 24.0f + textWidth("Save as copy") + 24.0f;
    EXPECT_EQ(menu->getSize(), vec2(widest, 78.0f));

    auto separated = Menu::create();
    separated->addItem("Open", {});
    separated->addSeparator();
    separated->addItem("Save as copy", {});
    separated->addItem("Quit", {});
    EXPECT_FLOAT_EQ(separated->getSize().y, 88.0f);

    // Without rows the two margins of 3 remain, and there is no width at all.
    EXPECT_EQ(Menu::create()->getSize(), vec2(0.0f, 6.0f));

    // A shortcut text takes 36 + its width + 24 right of the label instead of the indent.
    auto quit = menu->items[2];
    std::static_pointer_cast<MenuItem>(quit)->setShortcut({MOD_CMD, 'q', 1});
    const float shortcut = 36.0f + textWidth("Ctrl+Q") + 24.0f;
    EXPECT_FLOAT_EQ(quit->getRightWidth(menu->indent), shortcut);
    // Either row may now be the widest, depending on the font: the long label with plain indents
    // or the short one with its shortcut.
    EXPECT_FLOAT_EQ(menu->getSize().x, std::max(widest, 24.0f + textWidth("Quit") + shortcut));

    menu->setMinWidth(500.0f);
    EXPECT_FLOAT_EQ(menu->getSize().x, 500.0f);
}

TEST_F(MenuTest, rowsStackBelowTheTopMarginAcrossTheWholeWidth)
{
    auto menu = Menu::create();
    menu->addItem("Open", {});
    menu->addSeparator();
    menu->addItem("Quit", {});
    menu->open(vec2(10, 20));
    const float width = menu->rect.getWidth();
    // Opened at y 20, the first row starts after the margin at 23 and ends at 47, the separator
    // takes 10, and the last row ends at 81. The bottom margin brings the menu to 84.
    EXPECT_EQ(menu->items[0]->rect, Rectf(10, 23, 10 + width, 47));
    EXPECT_EQ(menu->items[1]->rect, Rectf(10, 47, 10 + width, 57));
    EXPECT_EQ(menu->items[2]->rect, Rectf(10, 57, 10 + width, 81));
    EXPECT_FLOAT_EQ(menu->rect.y2, 84.0f);
}

TEST_F(MenuTest, openingKeepsTheMenuInsideTheWindow)
{
    struct Case {
        vec2 at;
        vec2 topLeft;
    };
    // 120 x 78: W - 10 pushes it left to end at W; x = -20 starts it at 0; near the bottom it
    // moves up to end there; the top is never moved.
    const std::vector<Case> cases = {
        {{W - 10, 50}, {W - 120, 50}},
        {{-20, 60}, {0, 60}},
        {{30, H - 20}, {30, H - 78}},
        {{W - 10, H - 10}, {W - 120, H - 78}},
    };
    for (const Case& c : cases) {
        auto menu = Menu::create();
        for (const char* label : {"Cut", "Copy", "Paste"})
            menu->addItem(label, {});
        // The labels are narrower than this, so the minimum fixes the width and the expected
        // corners can be written as plain numbers.
        menu->setMinWidth(120.0f);
        ASSERT_FLOAT_EQ(menu->getSize().x, 120.0f);
        menu->open(c.at);
        EXPECT_EQ(menu->rect.getUpperLeft(), c.topLeft) << c.at.x << ", " << c.at.y;
        EXPECT_EQ(menu->rect.getSize(), vec2(120, 78));
        EXPECT_FLOAT_EQ(menu->items[0]->rect.y1, c.topLeft.y + 3.0f);
        // open() does not replace a registered menu, so each case has to clear the registration
        // for the next one.
        Menu::closeOpenMenu();
    }
}

TEST_F(MenuTest, aSecondContextMenuIsPlacedButTheFirstStaysRegistered)
{
    auto first = threeRows();
    auto second = threeRows();
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    first->open(vec2(10, 10));
    second->open(vec2(200, 100));
    EXPECT_TRUE(Menu::isOpenMenu(first.get()));
    EXPECT_FALSE(Menu::isOpenMenu(second.get()));
    EXPECT_EQ(second->rect.getUpperLeft(), vec2(200, 100));

    Menu::closeOpenMenu();
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_EQ(Menu::getOpenMenu(), nullptr);
    // Closing with nothing open does nothing.
    Menu::closeOpenMenu();
}

TEST_F(MenuTest, hoveringASubmenuRowOpensItBesideTheRowAndTheNextRowClosesIt)
{
    auto menu = threeRows();
    auto sub = Menu::create();
    sub->addItem("Recent one", {});
    sub->addItem("Recent two", {});
    auto row = menu->addSubmenuItem("Recent", sub);
    menu->addItem("After", {});
    menu->open(vec2(40, 30));

    auto move = hover(*menu, centreOf(row->rect));
    EXPECT_TRUE(move.isHandled());
    EXPECT_EQ(cursorType, -1);
    ASSERT_TRUE(menu->hasOpenSubmenu());
    EXPECT_EQ(menu->openItem, row.get());
    // The submenu overlaps its row by 2 in both directions. The row is the fourth, so its top is
    // 30 + 3 + 3 * 24 = 105 and the submenu starts at 103.
    EXPECT_EQ(sub->rect.getUpperLeft(), vec2(row->rect.x2 - 2, row->rect.y1 - 2));
    EXPECT_FALSE(Menu::isOpenMenu(sub.get()));

    // Into the submenu: the row keeps its highlight.
    hover(*menu, centreOf(sub->items[1]->rect));
    EXPECT_TRUE(row->hovered);
    EXPECT_TRUE(sub->items[1]->hovered);

    // Index 4 is the After row. Moving there must also clear the hover inside the submenu, or it
    // would come back with a stale highlight.
    hover(*menu, centreOf(menu->items[4]->rect));
    EXPECT_FALSE(menu->hasOpenSubmenu());
    EXPECT_FALSE(row->hovered);
    EXPECT_FALSE(sub->hasHoveredItem());
}

TEST_F(MenuTest, aSubmenuThatWouldPassTheRightEdgeOpensToTheLeftOfItsRow)
{
    auto menu = threeRows();
    auto sub = Menu::create();
    sub->addItem("A rather long submenu entry", {});
    auto row = menu->addSubmenuItem("More", sub);
    const float width = menu->getSize().x;
    // The menu ends 5 before the right edge, so a submenu starting at row->rect.x2 - 2 would begin
    // at W - 7 and not fit.
    menu->open(vec2(W - width - 5, 30));

    hover(*menu, centreOf(row->rect));
    ASSERT_TRUE(menu->hasOpenSubmenu());
    EXPECT_FLOAT_EQ(sub->rect.x1, row->rect.x1 - sub->rect.getWidth() + 2.0f);
    EXPECT_FLOAT_EQ(sub->rect.y1, row->rect.y1 - 2.0f);
}

TEST_F(MenuTest, pressesOutsideAreSwallowedAndTheReleaseClosesForTheWidgetBelow)
{
    auto menu = threeRows();
    menu->open(vec2(50, 50));

    fw::MouseEvent press = leftPressAt(300, 250);
    menu->mouseDown(press);
    // The press is kept from the widgets below while the menu is still up; closing waits for the
    // release.
    EXPECT_TRUE(press.isHandled());
    EXPECT_TRUE(Menu::isAnyMenuOpen());

    fw::MouseEvent release = releaseAt(300, 250);
    menu->mouseUp(release);
    // The release closes the menu but is left unhandled, so that the widget under the pointer can
    // still receive it.
    EXPECT_FALSE(release.isHandled());
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_TRUE(chosen.empty());

    // Once closed, the menu takes nothing.
    fw::MouseEvent later = leftPressAt(300, 250);
    menu->mouseDown(later);
    EXPECT_FALSE(later.isHandled());
}

TEST_F(MenuTest, clicksOnRowsChooseOrKeepTheMenuOpen)
{
    auto menu = threeRows();
    auto separator = menu->addSeparator();
    auto label = menu->addItemRow("Nothing to do", false);
    menu->open(vec2(50, 50));

    for (const auto& inert : std::vector<std::shared_ptr<AbstractMenuItem>>{separator, label}) {
        EXPECT_TRUE(click(*menu, centreOf(inert->rect)).isHandled());
        EXPECT_TRUE(Menu::isOpenMenu(menu.get()));
    }
    // The top margin belongs to the menu but to no row.
    EXPECT_TRUE(click(*menu, ivec2(60, 51)).isHandled());
    // Rows start at 50 + 3 = 53, so y 51 falls in the margin.
    EXPECT_TRUE(Menu::isOpenMenu(menu.get()));
    EXPECT_TRUE(chosen.empty());

    EXPECT_TRUE(click(*menu, centreOf(menu->items[1]->rect)).isHandled());
    EXPECT_EQ(chosen, std::vector<std::string>{"Save as copy"});
    EXPECT_FALSE(Menu::isAnyMenuOpen());
}

TEST_F(MenuTest, theChainStaysAliveThroughTheClickThatClosesIt)
{
    std::weak_ptr<Menu> root;
    std::weak_ptr<Menu> sub;
    {
        auto menu = threeRows();
        auto more = Menu::create();
        more->addItem("Deep", [this] { chosen.push_back("Deep"); });
        menu->addSubmenuItem("More", more);
        menu->open(vec2(20, 20));
        root = menu;
        sub = more;
    }
    // Only the registration holds the menus now.
    auto menu = root.lock();
    // The hover opens the submenu, which lays out its rows; before that the rect of Deep could not
    // be aimed at.
    hover(*menu, centreOf(menu->items[3]->rect));
    const ivec2 deep = centreOf(sub.lock()->items[0]->rect);
    menu.reset();

    // As the main window calls it: through a plain pointer to the open menu.
    Menu* open = Menu::getOpenMenu().get();
    fw::MouseEvent press = leftPressAt(deep.x, deep.y);
    open->mouseDown(press);
    fw::MouseEvent release = releaseAt(deep.x, deep.y);
    // Choosing Deep closes the chain and gives up the registration while mouseUp() is still
    // running on the menu, so the chain has to be held until the call is done. After it returns
    // nothing owns either menu, and both weak pointers expire.
    open->mouseUp(release);
    EXPECT_TRUE(release.isHandled());
    EXPECT_EQ(chosen, std::vector<std::string>{"Deep"});
    EXPECT_TRUE(root.expired());
    EXPECT_TRUE(sub.expired());
}

TEST_F(MenuTest, arrowKeysWalkTheEnabledRowsAndWrap)
{
    auto menu = Menu::create();
    menu->addItemRow("Heading", false);
    auto first = menu->addItem("First", {});
    menu->addSeparator();
    auto last = menu->addItem("Last", {});
    menu->addItemRow("Footer", true);
    menu->open(vec2(10, 10));

    EXPECT_TRUE(press(*menu, fw::key::Down).isHandled());
    EXPECT_TRUE(first->hovered);
    // Up from First wraps round the top and lands on Last, because the footer row is passed over
    // too, although its flag is true.
    EXPECT_TRUE(press(*menu, fw::key::Up).isHandled());
    EXPECT_TRUE(last->hovered);
    EXPECT_FALSE(first->hovered);
    press(*menu, fw::key::Down);
    EXPECT_TRUE(first->hovered);
    EXPECT_FALSE(last->hovered);

    // Up with nothing hovered also starts at the first.
    menu->clearHover();
    press(*menu, fw::key::Up);
    EXPECT_TRUE(first->hovered);

    // No enabled row: nothing moves, the key is still taken.
    auto labels = Menu::create();
    labels->addItemRow("Only a label", false);
    EXPECT_TRUE(press(*labels, fw::key::Down).isHandled());
    EXPECT_FALSE(labels->hasHoveredItem());
}

TEST_F(MenuTest, keysChooseCloseAndPassThroughAsTheirRowsAllow)
{
    auto menu = threeRows();
    std::static_pointer_cast<MenuItem>(menu->items[2])->setKeyShortcut({MOD_NONE, 'q', 1});
    menu->open(vec2(10, 10));

    // A letter no row answers to is taken and changes nothing.
    EXPECT_TRUE(press(*menu, 'x', U'x').isHandled());
    EXPECT_TRUE(Menu::isOpenMenu(menu.get()));
    // Right without a submenu is left for a menu bar above, and so is Left with none open.
    press(*menu, fw::key::Down);
    EXPECT_FALSE(press(*menu, fw::key::Right).isHandled());
    EXPECT_FALSE(press(*menu, fw::key::Left).isHandled());

    // Return chooses the hovered row and closes.
    EXPECT_TRUE(press(*menu, fw::key::Return).isHandled());
    EXPECT_EQ(chosen, std::vector<std::string>{"Open"});
    EXPECT_FALSE(Menu::isAnyMenuOpen());

    // The row's letter, in either case; a modifier held is another shortcut.
    menu->open(vec2(10, 10));
    // Cmd+Q does not match a shortcut set with MOD_NONE, so the key is swallowed without choosing
    // Quit.
    EXPECT_TRUE(press(*menu, 'q', U'q', fw::mods::Cmd).isHandled());
    EXPECT_TRUE(Menu::isAnyMenuOpen());
    EXPECT_TRUE(press(*menu, 'q', U'Q').isHandled());
    EXPECT_EQ(chosen, (std::vector<std::string>{"Open", "Quit"}));
    EXPECT_FALSE(Menu::isAnyMenuOpen());

    // A closed menu takes no keys.
    EXPECT_FALSE(press(*menu, 'x', U'x').isHandled());
}

TEST_F(MenuTest, rightOpensTheHoveredSubmenuLeftClosesItEscapeClosesTheChain)
{
    auto menu = threeRows();
    auto sub = Menu::create();
    sub->addItem("Inner", {});
    auto row = menu->addSubmenuItem("More", sub);
    menu->open(vec2(10, 10));
    // The first Down hovers row 0, so four presses reach row 3, the submenu row.
    for (int i = 0; i < 4; ++i)
        press(*menu, fw::key::Down);
    ASSERT_TRUE(row->hovered);

    EXPECT_TRUE(press(*menu, fw::key::Right).isHandled());
    ASSERT_EQ(menu->openItem, row.get());
    EXPECT_TRUE(sub->items[0]->hovered);

    // Left closes one level and keeps the root registered, whereas Escape below closes the chain
    // and clears the hover on both levels.
    EXPECT_TRUE(press(*menu, fw::key::Left).isHandled());
    EXPECT_FALSE(menu->hasOpenSubmenu());
    EXPECT_TRUE(Menu::isOpenMenu(menu.get()));

    press(*menu, fw::key::Right);
    EXPECT_TRUE(press(*menu, fw::key::Escape).isHandled());
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(menu->hasOpenSubmenu());
    EXPECT_FALSE(menu->hasHoveredItem());
    EXPECT_FALSE(sub->hasHoveredItem());
}

TEST_F(MenuTest, dragsDoubleClicksAndKeyReleasesPassWheelsDoNot)
{
    auto menu = threeRows();
    menu->open(vec2(10, 10));
    const ivec2 inside = centreOf(menu->items[0]->rect);

    fw::MouseEvent drag(inside, fw::MouseEvent::None, fw::mods::LeftDown);
    menu->mouseDrag(drag);
    EXPECT_FALSE(drag.isHandled());
    fw::MouseEvent twice = leftPressAt(inside.x, inside.y);
    menu->mouseDoubleClick(twice);
    EXPECT_FALSE(twice.isHandled());
    fw::KeyEvent up(fw::key::Escape, 0, 0, 0);
    menu->keyUp(up);
    EXPECT_FALSE(up.isHandled());
    EXPECT_TRUE(Menu::isAnyMenuOpen());

    // The point lies far outside the menu, which is 78 high from y 10, so the wheel is taken away
    // from the rows too.
    fw::MouseEvent wheel(ivec2(380, 280), fw::MouseEvent::None, 0, 1.0f);
    menu->mouseWheel(wheel);
    EXPECT_TRUE(wheel.isHandled());
}

TEST_F(MenuTest, rowsShowTheirTooltipAndActionRowsPostTheirId)
{
    auto menu = Menu::create();
    auto row = menu->addGlobalActionItem("Export", 42);
    row->setTooltip("Writes the show");
    menu->addItem("Silent", {});
    menu->open(vec2(10, 10));

    hover(*menu, centreOf(row->rect));
    EXPECT_TRUE(tooltipRequest.pending);
    EXPECT_EQ(tooltipRequest.text, "Writes the show");
    EXPECT_EQ(tooltipRequest.rect, row->rect);

    // A row without tooltip asks for none.
    tooltipRequest = TooltipRequest();
    hover(*menu, centreOf(menu->items[1]->rect));
    EXPECT_FALSE(tooltipRequest.pending);

    // The action row was given no callback; a click posts the id 42 it was created with.
    click(*menu, centreOf(row->rect));
    EXPECT_TRUE(takeAction(42));
}

TEST_F(MenuTest, aDisabledMenuIgnoresTheMouseAndGreysItsRows)
{
    auto menu = threeRows();
    menu->open(vec2(10, 10));
    menu->setEnabled(false);
    for (const auto& item : menu->items)
        EXPECT_FALSE(item->menuEnabled);

    EXPECT_FALSE(hover(*menu, centreOf(menu->items[0]->rect)).isHandled());
    EXPECT_FALSE(menu->hasHoveredItem());
    // An enabled menu would swallow this outside press; a disabled one lets it through.
    fw::MouseEvent pressed = leftPressAt(300, 250);
    menu->mouseDown(pressed);
    EXPECT_FALSE(pressed.isHandled());
}

} // namespace
} // namespace ks
