/*
 * Drives Dropdown, ToolbarMenu and Combobox with simulated mouse and key input and checks their
 * geometry, their texts and which menu is open. Input goes to the widget under test even when the
 * point lies in its dropped list, so the widget has to pass it on. Which menu is open is state
 * shared by all menus and read through Menu's static functions; opening one therefore affects the
 * others. A Combobox also writes the chosen option into the caller's variable and picks up outside
 * changes in update().
 */
#include "MenuFixture.h"

#include "props/DeviceConfig.h"
#include "ui/Combobox.h"
#include "ui/Dropdown.h"
#include "ui/ToolbarMenu.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

enum class Sort { Newest, Popular, Name };

class DropdownTest : public test::MenuFixture {
protected:
    // A bar of three buttons at (20, 150) whose lists record what was chosen.
    std::shared_ptr<ToolbarMenu> bar(int openDirection)
    {
        ToolbarMenu::Format format;
        format.setIndent(6).setOpenDirection(openDirection);
        auto menuBar = std::make_shared<ToolbarMenu>(parent, clip, vec2(20, 150), format);
        // Each pass makes its own std::string, and the callbacks copy it because they run long
        // after the loop has ended. They also keep the fixture's this pointer to reach chosen.
        for (const std::string name : {"File", "Edit", "View"}) {
            auto list = Menu::create();
            list->addItem(name + " one", [this, name] { chosen.push_back(name + " one"); });
            list->addItem(name + " two", [this, name] { chosen.push_back(name + " two"); });
            menuBar->addSubmenuItem(name, list);
        }
        // Comes after the last button is added, since the bar ends where its last button ends.
        menuBar->resize();
        return menuBar;
    }

    // Buttons count from 0 in the order bar() adds them, so 1 gives the list of "Edit".
    static std::shared_ptr<Menu> listOf(const std::shared_ptr<ToolbarMenu>& menuBar, int button)
    {
        return menuBar->items[static_cast<std::size_t>(button)]->getSubmenu();
    }

    Rectf parent{0, 0, W, H};
    Rectf clip{0, 0, W, H};
    // One entry per callback run, in order, so a row that fires twice shows up as a second entry.
    std::vector<std::string> chosen;
};

TEST_F(DropdownTest, withoutMinimumWidthTheDropdownFitsItsTextAndItsListFollows)
{
    auto dropdown = std::make_shared<Dropdown>(parent, clip, vec2(30, 40), "All tracks", ToolbarMenu::Format());
    // The width is the text plus 10 and 24 points; the height is 24, from 40 to 64.
    EXPECT_EQ(dropdown->rect, Rectf(30, 40, 30 + 10 + textWidth("All tracks") + 24, 64));
    EXPECT_EQ(dropdown->button->rect, dropdown->rect);
    dropdown->addItem("A", {});
    EXPECT_TRUE(dropdown->items.size() == 1 && dropdown->getMenu()->items.size() == 1);

    click(*dropdown, test::MenuFixture::centreOf(dropdown->rect));
    ASSERT_TRUE(Menu::isOpenMenu(dropdown.get()));
    const auto list = dropdown->getMenu();
    // Rows may make the list wider than the button, but it must not be narrower.
    EXPECT_GE(list->rect.getWidth(), dropdown->rect.getWidth());
    // The button ends at 64 and the list overlaps it by one point, hence 63.
    EXPECT_EQ(list->rect.getUpperLeft(), vec2(30, 63));
    Menu::closeOpenMenu();
    EXPECT_FALSE(dropdown->active);

    // The list is the object fetched above, so a wider text has to reach the existing menu without
    // it being opened again.
    dropdown->setSelectedText("Every track of the show");
    EXPECT_FLOAT_EQ(dropdown->rect.getWidth(), 10 + textWidth("Every track of the show") + 24);
    EXPECT_FLOAT_EQ(list->getSize().x, dropdown->rect.getWidth());
}

TEST_F(DropdownTest, withAMinimumWidthLongTextsAreCutBeforeTheArrow)
{
    ToolbarMenu::Format format;
    format.minWidth = 150.0f;
    auto dropdown = std::make_shared<Dropdown>(parent, clip, vec2(0, 0), "Pick", format);
    EXPECT_FLOAT_EQ(dropdown->rect.getWidth(), 150.0f);

    dropdown->setSelectedText("A much longer selection than the drop-down can ever show");
    const std::string& shown = dropdown->button->label.text;
    // Protects the next line: below three characters size() - 3 would wrap around to a huge
    // position and substr would throw.
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // Of the 150 points, 10 and 24 are taken, which leaves 116 for the text with its dots.
    EXPECT_LE(textWidth(shown), 150.0f - 10.0f - 24.0f);
    EXPECT_FLOAT_EQ(dropdown->rect.getWidth(), 150.0f);
    EXPECT_FLOAT_EQ(dropdown->getMenu()->minWidth, 150.0f);
}

TEST_F(DropdownTest, barListsHangBelowOrAboveOverlappingOnePoint)
{
    auto below = bar(1);
    click(*below, centreOf(below->items[1]->rect));
    ASSERT_TRUE(Menu::isOpenMenu(below.get()));
    EXPECT_TRUE(below->active);
    // The list lines up with its own button rather than with the bar, and its top is at 174 - 1 =
    // 173.
    EXPECT_EQ(listOf(below, 1)->rect.getUpperLeft(), vec2(below->items[1]->rect.x1, below->rect.y2 - 1));
    Menu::closeOpenMenu();

    auto above = bar(0);
    click(*above, centreOf(above->items[0]->rect));
    ASSERT_TRUE(Menu::isOpenMenu(above.get()));
    // Upwards the overlap is mirrored: the list's bottom edge lies at 150 + 1 = 151.
    EXPECT_FLOAT_EQ(listOf(above, 0)->rect.y2, above->rect.y1 + 1);
    EXPECT_FLOAT_EQ(listOf(above, 0)->rect.x1, above->rect.x1);
}

TEST_F(DropdownTest, barButtonsSitSideBySide)
{
    auto menuBar = bar(1);
    float x = 20.0f;
    for (const auto& button : menuBar->items) {
        // Each button starts where the one before ended, without a gap. Its width is the text plus
        // the indent of 6 on both sides, and 150 to 174 is the same height of 24 as a drop-down's.
        EXPECT_EQ(button->rect, Rectf(x, 150, x + 6 + button->getTextWidth() + 6, 174));
        x = button->rect.x2;
    }
    EXPECT_EQ(menuBar->rect, Rectf(20, 150, x, 174));
}

TEST_F(DropdownTest, anActiveBarFollowsTheMouseAndTheArrowKeys)
{
    auto menuBar = bar(1);
    // Inactive, hovering only highlights.
    hover(*menuBar, centreOf(menuBar->items[0]->rect));
    EXPECT_TRUE(menuBar->items[0]->hovered);
    EXPECT_FALSE(menuBar->hasOpenSubmenu());

    click(*menuBar, centreOf(menuBar->items[0]->rect));
    // openItem holds the address of the button whose list is down, so identity is compared and not
    // the label.
    ASSERT_EQ(menuBar->openItem, menuBar->items[0].get());
    for (const auto& button : menuBar->items)
        EXPECT_TRUE(button->enabled);

    // The next button drops its list at once.
    hover(*menuBar, centreOf(menuBar->items[1]->rect));
    EXPECT_EQ(menuBar->openItem, menuBar->items[1].get());
    EXPECT_TRUE(listOf(menuBar, 1)->rect.getWidth() > 0);

    // Down into the list, Right on a row without submenu moves on to the next button, whose
    // list drops with no row hovered; Left at the first level goes back.
    press(*menuBar, fw::key::Down);
    EXPECT_TRUE(listOf(menuBar, 1)->items[0]->hovered);
    EXPECT_TRUE(press(*menuBar, fw::key::Right).isHandled());
    EXPECT_EQ(menuBar->openItem, menuBar->items[2].get());
    EXPECT_FALSE(listOf(menuBar, 2)->hasHoveredItem());
    // The list that was left must lose its highlight as well, or its row would still be marked
    // when the list drops again.
    EXPECT_FALSE(listOf(menuBar, 1)->hasHoveredItem());
    press(*menuBar, fw::key::Right);
    // The walk wraps at both ends: Right from button 2 reaches button 0, and Left from there
    // reaches button 2 again. Both steps start with no row hovered.
    EXPECT_EQ(menuBar->openItem, menuBar->items[0].get());
    press(*menuBar, fw::key::Left);
    EXPECT_EQ(menuBar->openItem, menuBar->items[2].get());
    EXPECT_TRUE(Menu::isOpenMenu(menuBar.get()));

    // Escape closes the bar and everything below it.
    EXPECT_TRUE(press(*menuBar, fw::key::Escape).isHandled());
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(menuBar->active);
    EXPECT_FALSE(menuBar->hasOpenSubmenu());
    for (const auto& button : menuBar->items) {
        // While the bar was open every button was enabled; closing has to undo that and remove the
        // highlight.
        EXPECT_FALSE(button->enabled);
        EXPECT_FALSE(button->hovered);
    }
}

TEST_F(DropdownTest, choosingOrClickingOffCloseTheBar)
{
    auto menuBar = bar(1);
    // A row of a dropped list closes the whole chain.
    click(*menuBar, centreOf(menuBar->items[1]->rect));
    // The point lies in the dropped list, yet the event is given to the bar, which has to route it
    // to the row.
    EXPECT_TRUE(click(*menuBar, centreOf(listOf(menuBar, 1)->items[1]->rect)).isHandled());
    EXPECT_EQ(chosen, std::vector<std::string>{"Edit two"});
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(menuBar->active);

    // Its own button again.
    click(*menuBar, centreOf(menuBar->items[1]->rect));
    // The second click must be consumed and close the bar, not close it and drop the list again.
    EXPECT_TRUE(click(*menuBar, centreOf(menuBar->items[1]->rect)).isHandled());
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(menuBar->active);

    // A click elsewhere: swallowed press, release left for the widget below.
    menuBar->openFirstSubmenu();
    ASSERT_TRUE(Menu::isOpenMenu(menuBar.get()));
    EXPECT_EQ(menuBar->openItem, menuBar->items[0].get());
    EXPECT_FALSE(click(*menuBar, ivec2(390, 10)).isHandled());
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(menuBar->active);

    // Opening a bar closes the context menu that was open.
    auto context = Menu::create();
    context->addItem("Cut", {});
    context->open(vec2(300, 20));
    // The context menu is still open here, and the bar has to take its place as the open menu.
    menuBar->openFirstSubmenu();
    EXPECT_TRUE(Menu::isOpenMenu(menuBar.get()));
}

TEST_F(DropdownTest, aComboboxFollowsItsVariable)
{
    int value = 3;
    // The combo box stays tied to value, so the variable must outlive it. 3 has no option yet,
    // which leaves the placeholder text.
    auto combo = std::make_shared<Combobox<int>>(parent, clip, vec2(10, 10), value, ToolbarMenu::Format());
    EXPECT_EQ(combo->button->label.text, "Select option");
    combo->addOption("One", 1, true);
    combo->addOption("Two", 2, true);
    // Neither 1 nor 2 equals the variable's 3, so adding them must not change the button.
    EXPECT_EQ(combo->button->label.text, "Select option");
    combo->addOption("Three", 3, true);
    EXPECT_EQ(combo->button->label.text, "Three");
    EXPECT_FLOAT_EQ(combo->rect.getWidth(), 10 + textWidth("Three") + 24);

    click(*combo, centreOf(combo->rect));
    ASSERT_TRUE(Menu::isOpenMenu(combo.get()));
    // Choosing a row writes the variable and renames the button in one go, without a call to
    // update().
    click(*combo, centreOf(combo->getMenu()->items[0]->rect));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(combo->button->label.text, "One");
    EXPECT_FALSE(Menu::isAnyMenuOpen());

    value = 2;
    // A change made from outside shows only after update() has compared the variable again.
    combo->update();
    EXPECT_EQ(combo->button->label.text, "Two");
    value = 7;
    combo->update();
    // 7 has no label, so the button keeps the last text it could show.
    EXPECT_EQ(combo->button->label.text, "Two");

    // The first label of a value stays, also on the button.
    combo->addOption("Second two", 2, true);
    value = 2;
    combo->update();
    EXPECT_EQ(combo->button->label.text, "Two");
    EXPECT_EQ(combo->labels.at(2), "Two");
}

TEST_F(DropdownTest, comboboxesOfModelsAndEnumerationsUseTheirOwnOrder)
{
    DeviceConfig model = DeviceConfig::getPreset(2);
    auto models = std::make_shared<Combobox<DeviceConfig>>(parent, clip, vec2(0), model, ToolbarMenu::Format());
    models->addOption("Model one", DeviceConfig::getPreset(1), true);
    models->addOption("Model two", DeviceConfig::getPreset(2), true);
    EXPECT_EQ(models->button->label.text, "Model two");
    // Activating the row directly chooses it without the list being open.
    models->getMenu()->items[0]->activate();
    EXPECT_EQ(model, DeviceConfig::getPreset(1));
    EXPECT_EQ(models->button->label.text, "Model one");

    Sort sort = Sort::Newest;
    auto sorts = std::make_shared<Combobox<Sort>>(parent, clip, vec2(0), sort, ToolbarMenu::Format());
    sorts->addOption("Popular", Sort::Popular, true);
    // An option without shown label is chosen like any other but never named on the button.
    sorts->addOption("By name", Sort::Name, false);
    // This gives a value a label without adding a row, so "By name" stays at index 1 of the list.
    sorts->setOptionLabel("Newest first", Sort::Newest);
    EXPECT_EQ(sorts->button->label.text, "Newest first");
    sorts->getMenu()->items[1]->activate();
    EXPECT_EQ(sort, Sort::Name);
    // The variable did change, but Sort::Name has no label to show, so the old text remains.
    EXPECT_EQ(sorts->button->label.text, "Newest first");

    float speed = 0.5f;
    auto speeds = std::make_shared<Combobox<float>>(parent, clip, vec2(0), speed, ToolbarMenu::Format());
    // 0.5 and 2.0 are exact in binary, so finding an option by its float value does not depend on
    // rounding.
    speeds->addOption("Half", 0.5f, true);
    speeds->addOption("Double", 2.0f, true);
    EXPECT_EQ(speeds->button->label.text, "Half");
    speed = 2.0f;
    speeds->update();
    EXPECT_EQ(speeds->button->label.text, "Double");
}

} // namespace
} // namespace ks
