// The item menu of the custom preview layout: its rows and marks, mode and flag changes of the
// active items, the parameter memo and the alignment of rows and columns.
#include "timeline/CompositionFixture.h"

#include "model/TrackViewOptions.h"
#include "preview/DynamicVisualization.h"

#include <gtest/gtest.h>

#include <array>

namespace ks {
namespace {

// The four groups stand in the order they were added, and the tests rely on item(i) belonging to
// groups[i]. Each case sets which groups are active, changes parameters directly, opens the menu
// on one item and chooses a row by its label.
class TrackViewMenuTest : public test::CompositionFixture {
protected:
    void SetUp() override
    {
        CompositionFixture::SetUp();
        // A fatal failure in the base SetUp ends just that function, so it has to be asked for
        // here before groups are added to a fixture that is not ready.
        if (HasFatalFailure())
            return;
        for (const char* name : {"A", "B", "C", "D"})
            groups.push_back(addGroup(136, name));
    }
    void TearDown() override
    {
        // The makers are reached through a shared accessor and outlive the fixture. Emptying them
        // keeps the visualizations registered by one test out of the next one.
        VisualizationMakers::get() = {};
        CompositionFixture::TearDown();
    }

    TrackViewOptions& options() { return trackList->getTrackViewOptions(); }
    TrackViewItem& item(size_t i) { return options().getItems().at(i); }
    std::shared_ptr<Menu> openOn(size_t i)
    {
        // An open menu from an earlier call is closed first, so the menu returned is the one this
        // click opened. A test that wants to see changed rows has to call this again.
        Menu::closeOpenMenu();
        fw::MouseEvent e(ivec2(300, 300), fw::MouseEvent::Right, 0);
        options().showRightClickMenu(e, item(i));
        EXPECT_TRUE(e.isHandled());
        return Menu::getOpenMenu();
    }
    static bool checked(const std::shared_ptr<Menu>& menu, const std::string& label)
    {
        // A missing row and a row without a checkbox both give false, just like an unticked one.
        // Checks that expect false therefore need the list of labels to prove that the row is
        // there.
        auto* r = dynamic_cast<CheckboxMenuItem*>(row(menu, label));
        return r && *r->value;
    }

    std::vector<TrackGroupRef> groups;
};

TEST_F(TrackViewMenuTest, theMarksComeFromTheClickedItemAndAModeGoesToEveryActiveItem)
{
    registerVisualizations();
    groups[0]->select();
    groups[1]->setActive(true);
    for (size_t i = 0; i < 4; ++i)
        item(i).params.size = vec2(0.4f, 0.1f);
    // Item 1 alone gets mode 2 while group 0 is the selected one. The mark on "Vertical" thus
    // shows that the marks are read from the clicked item, since the selected one has mode 0.
    item(1).params.mode = 2;

    auto menu = openOn(1);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Dynamic", "Static", "Vertical", "Image", "-", "Reverse", "Flip",
                                                       "-", "Copy Atributes", "-", "Reset Rotation",
                                                       "Align Horizontal", "Align Verical"}));
    EXPECT_FALSE(checked(menu, "Dynamic") || checked(menu, "Static") || checked(menu, "Image"));
    EXPECT_TRUE(checked(menu, "Vertical"));
    EXPECT_FALSE(checked(menu, "Reverse") || checked(menu, "Flip"));

    choose(menu, "Image");
    for (size_t i : {0u, 1u}) {
        EXPECT_EQ(item(i).params.mode, 3) << i;
        // The height of 0.1 is kept and the width becomes 0.1 times the ratio of the item's
        // picture, replacing 0.4. Item 2 is inactive and keeps its mode and size.
        const float ratio = item(i).getStaticVisualization()->getScale(groups[i]->getDeviceConfig());
        EXPECT_FLOAT_EQ(item(i).params.size.x, 0.1f * ratio) << "fitted to the picture, " << i;
    }
    EXPECT_EQ(item(2).params.mode, 0);
    EXPECT_EQ(item(2).params.size, vec2(0.4f, 0.1f));
    EXPECT_TRUE(options().takeDirty());
}

TEST_F(TrackViewMenuTest, reverseFollowsTheClickedItemOnEveryActiveItem)
{
    groups[0]->select();
    groups[2]->setActive(true);
    choose(openOn(0), "Reverse");
    EXPECT_TRUE(item(0).params.reverse && item(2).params.reverse);
    EXPECT_FALSE(item(1).params.reverse);
    // The new value is the opposite of the clicked item's and is written to the active items, not
    // inverted for each. Item 2 is true by now, so items 0 and 2 both become false.
    choose(openOn(2), "Reverse");
    EXPECT_FALSE(item(0).params.reverse || item(2).params.reverse);
    // Item 1 is clicked but inactive: its false flag makes the active items true, and it stays
    // false itself.
    choose(openOn(1), "Flip");
    EXPECT_TRUE(item(0).params.flip && item(2).params.flip);
    EXPECT_FALSE(item(1).params.flip);
}

TEST_F(TrackViewMenuTest, copyTakesTheSelectedGroupsItemAndPasteKeepsPositionAndAutosetup)
{
    groups[1]->select();
    auto& source = item(1).params;
    source.size = vec2(0.3f, 0.2f);
    source.rotation = 0.7f;
    source.mode = 1;
    source.flip = true;
    source.reverse = true;
    source.position = vec2(5.0f, 6.0f);
    source.autosetup = false;
    // A copy by value is needed because source is a reference to the live parameters.
    const auto copied = source;

    // The click is on item 3, yet the parameters come from item 1, whose group is selected. The
    // menu is then opened anew because the paste row appears once something has been copied.
    choose(openOn(3), "Copy Atributes");
    auto menu = openOn(3);
    ASSERT_NE(row(menu, "Paste Atributes"), nullptr);
    EXPECT_EQ(labels(menu).at(9), "Paste Atributes");

    trackList->deselectAll();
    groups[2]->select();
    groups[3]->setActive(true);
    item(3).params.position = vec2(1.0f, 2.0f);
    // Item 0 is inactive and just serves to open the menu, so it keeps its defaults. Items 2 and 3
    // receive the values. The source had autosetup off, so a paste that carried it over would
    // show.
    choose(openOn(0), "Paste Atributes");
    for (size_t i : {2u, 3u}) {
        const auto& p = item(i).params;
        EXPECT_EQ(p.size, copied.size) << i;
        EXPECT_FLOAT_EQ(p.rotation, 0.7f);
        EXPECT_EQ(p.mode, 1);
        EXPECT_TRUE(p.flip && p.reverse);
        EXPECT_TRUE(p.autosetup) << "not pasted";
    }
    EXPECT_EQ(item(3).params.position, vec2(1.0f, 2.0f));
    EXPECT_EQ(item(0).params, TrackViewItem::UiParams());

    choose(openOn(0), "Reset Rotation");
    EXPECT_EQ(item(2).params.rotation, 0.0f);
    EXPECT_EQ(item(3).params.rotation, 0.0f);
    EXPECT_TRUE(item(3).params.autosetup);
}

TEST_F(TrackViewMenuTest, pasteIsMissingUntilSomethingWasCopied)
{
    groups[0]->select();
    EXPECT_EQ(row(openOn(0), "Paste Atributes"), nullptr);
    // Calling the paste directly covers the case where no menu row guards it: with nothing copied
    // the item stays as it was.
    options().pasteParams();
    EXPECT_EQ(item(0).params, TrackViewItem::UiParams());
}

TEST_F(TrackViewMenuTest, alignHorizontalSpreadsOrPacksTheRowAroundTheSelectedItem)
{
    struct Case {
        std::array<float, 3> x;
        std::array<float, 3> expected;
    };
    // With widths of 0.2, items 0.5 apart have room and stay. Items 0.1 apart are pushed to a step
    // of 0.21, so around 0.1 they land at -0.11 and 0.31. In the last case item 0 shares its x
    // with the selected item and goes to its right.
    for (const Case& c : {Case{{0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f}}, Case{{0.0f, 0.1f, 0.2f}, {-0.11f, 0.1f, 0.31f}},
                          Case{{0.1f, 0.1f, 0.0f}, {0.31f, 0.1f, -0.11f}}}) {
        trackList->deselectAll();
        groups[0]->setActive(true);
        groups[1]->select();
        groups[2]->setActive(true);
        for (size_t i = 0; i < 3; ++i) {
            item(i).params.size = vec2(0.2f, 0.1f);
            // The heights start as 0, 0.3 and 1.8, so all three ending at 0.3 shows that the row
            // takes the height of the selected item 1.
            item(i).params.position = vec2(c.x[i], i == 1 ? 0.3f : 0.9f * static_cast<float>(i));
            item(i).params.autosetup = true;
        }
        item(3).params.position = vec2(7.0f, 7.0f);
        choose(openOn(0), "Align Horizontal");
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(item(i).params.position.x, c.expected[i], 1e-5f) << c.x[0] << " " << i;
            EXPECT_FLOAT_EQ(item(i).params.position.y, 0.3f);
            EXPECT_FALSE(item(i).params.autosetup);
        }
        EXPECT_EQ(item(3).params.position, vec2(7.0f, 7.0f)) << "inactive";
        EXPECT_TRUE(item(3).params.autosetup);
    }
}

TEST_F(TrackViewMenuTest, tiedItemsKeepTheirOrderAlsoWhereASmallStepIsLost)
{
    // Near 40000 neighbouring floats lie 1/256, about 0.004, apart. A much smaller offset added
    // there vanishes, so the order of tied items must not depend on one.
    for (float at : {0.5f, 40000.0f}) {
        trackList->deselectAll();
        groups[0]->setActive(true);
        groups[1]->setActive(true);
        groups[2]->select();
        for (size_t i = 0; i < 3; ++i)
            item(i).params.size = vec2(0.2f, 0.1f);
        item(0).params.position = vec2(at, 0.0f);
        item(1).params.position = vec2(at, 0.0f);
        item(2).params.position = vec2(at - 1.0f, 0.0f);
        options().alignHorizontal();
        EXPECT_LT(item(0).params.position.x, item(1).params.position.x) << at;
        EXPECT_LT(item(2).params.position.x, item(0).params.position.x) << at;
        EXPECT_FLOAT_EQ(item(2).params.position.x, at - 1.0f) << "the selected item stays";
    }
}

TEST_F(TrackViewMenuTest, alignVerticalWithoutASelectedGroupChangesNothing)
{
    groups[0]->setActive(true);
    groups[1]->setActive(true);
    item(0).params.position = vec2(0.2f, 0.4f);
    const auto before = options().getUiParams();
    // Drops a mark left by the setup, so the check at the end sees just what the menu choice did.
    options().takeDirty();
    choose(openOn(0), "Align Verical");
    EXPECT_EQ(options().getUiParams(), before);
    EXPECT_FALSE(options().takeDirty());
}

} // namespace
} // namespace ks
