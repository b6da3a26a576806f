/*
 * Drives the view drop-down and its dialogs as a user would, with typed names, clicked rows and
 * menu choices, and checks what reaches the track list. A view is created or edited in a dialog,
 * becomes the active filter, and then shows in the button's label, the counter and the menu rows.
 * The helpers send events to the open menu if there is one, else to the bar, so a menu has to be
 * dropped before a row in it can be clicked. The tests share the fixture's five groups, A to E,
 * and one track list.
 */
#include "StatusBarFixture.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "preview/Preview.h"
#include "props/PreviewSettings.h"
#include "ui/Drawables.h"
#include "ui/Dropdown.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

class StatusBarViewsTest : public test::StatusBarFixture {
protected:
    void SetUp() override
    {
        StatusBarFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before its objects are used.
        if (HasFatalFailure())
            return;
        // Two elements per group: a view of two groups must therefore count 4 elements.
        addGroups("ABCDE", 2);
        makeBar();
    }

    // One line per row: its label, "(off)" when disabled, "+" for the plus icon, the digit
    // or counter at its right in brackets; "---" for a separator.
    static std::vector<std::string> describe(const Menu& menu)
    {
        std::vector<std::string> rows;
        for (const auto& item : menu.items) {
            // Tested first, so a separator gives just its dashes and none of the suffixes below.
            if (dynamic_cast<SeparatorMenuItem*>(item.get())) {
                rows.push_back("---");
                continue;
            }
            std::string row = item->label.text;
            if (!item->enabled)
                row += " (off)";
            if (dynamic_cast<PlusIcon*>(item->leftIcon.get()))
                row += " +";
            // Only text icons are written out; a picture at the right leaves the row as it is.
            if (auto text = dynamic_cast<TextDrawable*>(item->rightIcon.get()))
                row += " [" + text->label.text + "]";
            rows.push_back(row);
        }
        return rows;
    }

    std::shared_ptr<Menu> menu() const { return bar->viewDropdown->getMenu(); }

    // Creates a view through the dialog: the name typed, rows checked by clicks, Return.
    std::shared_ptr<FilterDialog> create(const std::string& name, const std::vector<int>& rows)
    {
        // Group rows are counted from 1, so with A to E listed in order, rows 2 and 4 check B and
        // D. The dialog is returned even though Return has closed it, so that a test can still
        // read its title and state.
        auto dialog = bar->showNewFilterDialog();
        dialogType(name);
        for (int row : rows)
            clickRow(*dialog, row);
        dialogKey(fw::key::Return);
        return dialog;
    }

    // Presses and releases on the open menu, as the main window hands it events first, else on
    // the bar.
    void click(const Rectf& r)
    {
        const ivec2 at(static_cast<int>(r.getCenter().x), static_cast<int>(r.getCenter().y));
        fw::MouseEvent press(at, fw::MouseEvent::Left, fw::mods::LeftDown);
        fw::MouseEvent release(at, fw::MouseEvent::Left, 0);
        // Looked up once for both events, so the release goes to the menu that took the press even
        // if the press changed which menu is open.
        if (auto open = Menu::getOpenMenu()) {
            open->mouseDown(press);
            open->mouseUp(release);
        } else {
            bar->mouseDown(press);
            bar->mouseUp(release);
        }
    }

    // Drops the view list and clicks the row with the label.
    void chooseFromMenu(const std::string& label)
    {
        click(bar->viewDropdown->rect);
        // Without an open menu, click() would send the next press to the bar instead of the row.
        ASSERT_TRUE(Menu::isOpenMenu(bar->viewDropdown.get()));
        for (const auto& item : menu()->items)
            if (item->label.text == label)
                return click(item->rect);
        FAIL() << label;
    }
};

TEST_F(StatusBarViewsTest, withoutViewsTheMenuOffersCreationAndAllTracks)
{
    EXPECT_EQ(describe(*menu()), (std::vector<std::string>{"Edit Active View (off)", "New View +", "Fixed Track Order",
                                                           "---", "All Tracks [0]"}));
    EXPECT_EQ(bar->viewDropdown->button->label.text, "View: All");
    // The right icon tells the two states apart: a picture while all tracks show, a text counter
    // while a view is active.
    auto icon = dynamic_cast<TextureIcon*>(bar->viewDropdown->button->rightIcon.get());
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->texture) << "the funnel picture";
}

TEST_F(StatusBarViewsTest, creatingAViewFromTwoOfFiveGroupsShowsIt)
{
    auto dialog = create("Stage", {2, 4});
    EXPECT_EQ(dialog->title, "Create View");
    EXPECT_FALSE(dialog->isOpen());

    const auto view = trackList->getActiveFilter();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->name, "Stage");
    EXPECT_EQ(namesOf(view->groups), "BD");
    EXPECT_EQ(trackList->getFilters().size(), 1u);
    EXPECT_EQ(bar->viewDropdown->button->label.text, "View: Stage");
    // Reads as groups in the view out of all groups: B and D of five give (2/5).
    auto counter = dynamic_cast<TextDrawable*>(bar->viewDropdown->button->rightIcon.get());
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->label.text, "(2/5)");
    EXPECT_EQ(counter->color, Color(0.274f, 0.749f, 1.0f));
    EXPECT_EQ(pendingCount(action::PreviewMode3Action), 1) << "the active view changed";
    EXPECT_EQ(pendingCount(action::ShowChanged), 1) << "an undo step";
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"View: Stage"}));

    bar->update();
    EXPECT_EQ(bar->countsString, "Tracks: 2  Elements: 4");
    // The view rows sit between two separators, and the edit row is enabled now that a view is
    // active.
    EXPECT_EQ(describe(*menu()), (std::vector<std::string>{"Edit Active View", "New View +", "Fixed Track Order", "---",
                                                           "Stage [1]", "---", "All Tracks [0]"}));
}

TEST_F(StatusBarViewsTest, editingListsTheViewsGroupsFirstUnlessTheTrackOrderIsFixed)
{
    trackList->fixedTrackOrder = false;
    auto view = std::make_shared<TrackFilter>("Stage");
    // Deliberately not in track order, so that the two listings below differ.
    view->groups = {named["D"], named["B"]};
    bar->setActiveFilter(trackList->addFilter(view));

    auto dialog = bar->showEditFilterDialog(false);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Edit View");
    EXPECT_EQ(dialog->confirmText, "Save View");
    EXPECT_EQ(dialog->nameField->getText(), "Stage");
    // A plus marks a checked row. The view's own groups lead in the view's order, and the rest
    // follow in track order.
    EXPECT_EQ(rowTexts(*dialog), "D+B+A-C-E-");

    // Row order becomes the view's order: E joins after D and B.
    clickRow(*dialog, 5);
    dialogKey(fw::key::Return);
    // The same object must still be active: saving an edit changes the view in place and adds none
    // to the list.
    EXPECT_EQ(trackList->getActiveFilter(), view);
    EXPECT_EQ(namesOf(view->groups), "DBE");
    EXPECT_EQ(trackList->getFilters().size(), 1u);

    Dialog::clearAll();
    // The view still holds D, B and E, but the rows now keep track order and only the checks show
    // its members.
    trackList->fixedTrackOrder = true;
    dialog = bar->showEditFilterDialog(false);
    EXPECT_EQ(rowTexts(*dialog), "A-B+C-D+E+");
}

TEST_F(StatusBarViewsTest, duplicatingProposesACopyAndLeavesTheOriginal)
{
    create("Stage", {1, 3});
    const auto stage = trackList->getActiveFilter();
    auto dialog = bar->showEditFilterDialog(true);
    EXPECT_EQ(dialog->title, "Create View");
    EXPECT_EQ(dialog->confirmText, "Create View");
    EXPECT_EQ(dialog->nameField->getText(), "Stage copy");
    // Row 5 is E whether the rows keep track order (A B C D E) or list the view's groups first (A
    // C B D E).
    clickRow(*dialog, 5);
    dialogKey(fw::key::Return);

    ASSERT_EQ(trackList->getFilters().size(), 2u);
    EXPECT_EQ(trackList->getFilters()[0], stage);
    EXPECT_EQ(stage->name, "Stage");
    EXPECT_EQ(namesOf(stage->groups), "AC");
    const auto copy = trackList->getActiveFilter();
    EXPECT_EQ(copy, trackList->getFilters()[1]);
    EXPECT_EQ(copy->name, "Stage copy");
    EXPECT_EQ(namesOf(copy->groups), "ACE");
    EXPECT_EQ(bar->viewDropdown->button->label.text, "View: Stage copy");
}

TEST_F(StatusBarViewsTest, aNewViewTakesTheMainLayoutOfItsGroupsAndACopyTakesItsViews)
{
    auto& main = trackList->getTrackViewOptions(true);
    auto& items = main.getItems();
    for (size_t i = 0; i < items.size(); ++i) {
        // Gives each group its own x position, 0 for A up to 4 for E, so the copied parameters
        // show which group they came from.
        items[i].params.position = {static_cast<float>(i), 0.5f};
        items[i].params.autosetup = false;
    }
    const auto mainParams = main.getUiParams();

    create("Stage", {2, 4});
    const auto stage = trackList->getActiveFilter();
    ASSERT_TRUE(stage);
    // B and D are items 1 and 3 of the main layout, counting from 0.
    EXPECT_EQ(stage->viewOptions.getUiParams(), (std::vector<TrackViewItem::UiParams>{mainParams[1], mainParams[3]}));

    // Changes only the view's own layout, so that the copy can be checked against the view rather
    // than the main layout.
    stage->viewOptions.getItems()[0].params.mode = 3;
    const auto stageParams = stage->viewOptions.getUiParams();
    bar->showEditFilterDialog(true);
    // Return alone accepts the proposed name and the rows already checked.
    dialogKey(fw::key::Return);
    const auto copy = trackList->getActiveFilter();
    ASSERT_NE(copy, stage);
    EXPECT_EQ(copy->viewOptions.getUiParams(), stageParams);
    copy->viewOptions.getItems()[0].params.mode = 1;
    EXPECT_EQ(stage->viewOptions.getUiParams(), stageParams) << "the copy's layout is its own";
}

TEST_F(StatusBarViewsTest, removeReturnsToAllTracks)
{
    create("Stage", {2});
    click(bar->viewDropdown->rect);
    const Rectf row = menu()->items.front()->rect;
    fw::MouseEvent hover(ivec2(static_cast<int>(row.getCenter().x), static_cast<int>(row.getCenter().y)),
                         fw::MouseEvent::None, 0);
    // Hovering the first row opens its submenu, which must be open before the click on "Remove"
    // has anything to land on.
    Menu::getOpenMenu()->mouseMove(hover);
    auto edit = menu()->items.front()->getSubmenu();
    ASSERT_TRUE(edit);
    EXPECT_EQ(describe(*edit), (std::vector<std::string>{"Edit...", "Duplicate...", "Remove"}));
    ASSERT_TRUE(menu()->hasOpenSubmenu());
    click(edit->items[2]->rect);
    EXPECT_FALSE(Menu::isAnyMenuOpen());

    EXPECT_FALSE(trackList->isFilterActive());
    EXPECT_TRUE(trackList->getFilters().empty());
    EXPECT_EQ(bar->viewDropdown->button->label.text, "View: All");
    EXPECT_TRUE(dynamic_cast<TextureIcon*>(bar->viewDropdown->button->rightIcon.get()));
    // Back to the five rows of a menu without views: three commands, a separator and "All Tracks".
    EXPECT_EQ(describe(*menu()).size(), 5u) << "no row for the removed view";
}

TEST_F(StatusBarViewsTest, switchingTheViewRefreshesThePreviewAfterTheSwitch)
{
    Preview preview(barRect, barRect, trackList, nullptr, PreviewSettings::get());
    std::vector<bool> filterActiveAtRefresh;
    StatusBar::Options options;
    options.refreshPreview = [&] {
        // Records the filter state at the moment of the call. A refresh made before the switch
        // would record the old state: false on creation, true on the return to all tracks.
        filterActiveAtRefresh.push_back(trackList->isFilterActive());
        preview.refresh();
    };
    // Replaces the bar from SetUp, which was made without this callback.
    makeBar(1280.0f, options);
    create("Stage", {1, 2});
    EXPECT_EQ(filterActiveAtRefresh, std::vector<bool>{true});
    // Creating the view has already called refresh(), so the flag is cleared to let the next
    // switch set it by itself.
    preview.dirty = false;

    chooseFromMenu("All Tracks");
    EXPECT_EQ(filterActiveAtRefresh, (std::vector<bool>{true, false}));
    EXPECT_TRUE(preview.dirty);
}

TEST_F(StatusBarViewsTest, onlyTheFirstNineViewsCarryADigitAndTheMenuChoosesThem)
{
    std::vector<std::shared_ptr<TrackFilter>> views;
    for (int i = 1; i <= 11; ++i) {
        auto view = std::make_shared<TrackFilter>("View " + std::to_string(i));
        view->groups = {named["A"]};
        views.push_back(trackList->addFilter(view));
    }
    // The views went straight into the track list, not through the bar's dialog, so the drop-down
    // is told to rebuild its rows.
    bar->refreshViewDropdown();
    const auto rows = describe(*menu());
    // Three commands and a separator, eleven views, then a separator and "All Tracks". View n is
    // therefore at rows[n + 3]: View 9 at 12, View 10 at 13.
    ASSERT_EQ(rows.size(), 4u + 11u + 2u);
    EXPECT_EQ(rows[4], "View 1 [1]");
    EXPECT_EQ(rows[12], "View 9 [9]");
    EXPECT_EQ(rows[13], "View 10");
    EXPECT_EQ(rows[14], "View 11");

    chooseFromMenu("View 10");
    EXPECT_EQ(trackList->getActiveFilter(), views[9]);
    EXPECT_EQ(bar->viewDropdown->button->label.text, "View: View 10");
    chooseFromMenu("All Tracks");
    EXPECT_FALSE(trackList->isFilterActive());
}

TEST_F(StatusBarViewsTest, theViewSelectSignalIgnoresIndicesPastTheViews)
{
    auto first = trackList->addFilter(std::make_shared<TrackFilter>("One"));
    auto second = trackList->addFilter(std::make_shared<TrackFilter>("Two"));
    first->groups = {named["A"]};
    second->groups = {named["B"], named["C"]};

    onSelectTrackFilter.call(1);
    EXPECT_EQ(trackList->getActiveFilter(), second);
    // With two views the valid indices are 0 and 1. Here 2 is the first one past the end, and -2
    // shows that not every negative number means all tracks, only -1.
    for (int index : {2, 9, -2}) {
        onSelectTrackFilter.call(index);
        EXPECT_EQ(trackList->getActiveFilter(), second) << index;
    }
    onSelectTrackFilter.call(-1);
    EXPECT_FALSE(trackList->isFilterActive());
    EXPECT_EQ(bar->viewDropdown->button->label.text, "View: All");

    // A bar that is gone no longer listens.
    bar.reset();
    // Index 0 would select "One" if anything still listened, so the filter staying inactive proves
    // the bar has disconnected.
    onSelectTrackFilter.call(0);
    EXPECT_FALSE(trackList->isFilterActive());
}

TEST_F(StatusBarViewsTest, aGroupRemovedWhileTheDialogIsOpenNeverEntersTheView)
{
    auto dialog = bar->showNewFilterDialog();
    dialogType("Stage");
    clickRow(*dialog, 2);
    clickRow(*dialog, 3);
    // The rows for B and C are already checked when C leaves the track list, so confirming has to
    // drop it and keep B.
    trackList->modifyGroups([&](std::vector<TrackGroupRef>& groups) { std::erase(groups, named["C"]); });
    dialogKey(fw::key::Return);
    ASSERT_TRUE(trackList->isFilterActive());
    EXPECT_EQ(namesOf(trackList->getActiveFilter()->groups), "B");

    // With every checked group gone there is nothing to show.
    Dialog::clearAll();
    bar->setActiveFilter(nullptr);
    dialog = bar->showNewFilterDialog();
    dialogType("Gone");
    // C is gone for good, so the rows are now A, B, D and E, and row 4 is E.
    clickRow(*dialog, 4);
    trackList->modifyGroups([&](std::vector<TrackGroupRef>& groups) { std::erase(groups, named["E"]); });
    dialogKey(fw::key::Return);
    // The one view left is "Stage" from the first half; confirming "Gone" added nothing.
    EXPECT_EQ(trackList->getFilters().size(), 1u);
}

} // namespace
} // namespace ks
