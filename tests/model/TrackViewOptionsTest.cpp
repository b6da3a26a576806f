// The custom preview layout of a list of track groups, against the real track list, its filters
// and the preview's ratio tables.
#include "support/LogCapture.h"
#include "support/ShowFixture.h"

#include "core/ActionIds.h"
#include "model/TrackViewOptions.h"
#include "preview/DynamicVisualization.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks::test {

namespace {

// Checks how a custom preview layout, with one item of parameters per track group, stays in step
// with the track list, is fitted and scaled, and is saved and restored. The fixture fills a list
// with named groups, and the tests reach the items through the list, so a change of groups shows
// up in the items read afterwards. Expected values are compared as whole parameter sets, which
// catches a field lost on the way. The later tests repeat the round trip for filters, which hold
// their own groups, ids and layout.
class TrackViewOptionsTest : public ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        registerVisualizations();
    }
    // The makers sit in a registry reached through get(), not in the fixture, so they are emptied
    // here; otherwise those of one test would still be registered in the next.
    void TearDown() override { VisualizationMakers::get() = {}; }

    TrackViewOptions& options() { return list->getTrackViewOptions(true); }
    // Finds the item by its group, not by its index, so it holds after a reorder. The reference
    // points into the item list: look it up again after groups change instead of keeping it. An
    // unknown name or a group without an item throws, which ends the test with a reason.
    TrackViewItem& itemOf(const std::string& name)
    {
        for (auto& i : options().getItems())
            if (i.getGroup() == named.at(name))
                return i;
        throw std::runtime_error("no item for " + name);
    }

    // Parameters as if set by hand: autosetup is off, while rotation, mode, reverse and flip keep
    // their defaults.
    static TrackViewItem::UiParams placed(vec2 position, vec2 size)
    {
        TrackViewItem::UiParams p;
        p.position = position;
        p.size = size;
        p.autosetup = false;
        return p;
    }
};

TEST_F(TrackViewOptionsTest, itemsFollowTheirGroupsThroughAddsMovesAndRemovals)
{
    addPlainGroups("AB");
    itemOf("A").params = placed({0.3f, 0.4f}, {0.2f, 0.5f});
    itemOf("A").params.mode = 2;

    // Capturing starts after the first two groups are in, so the line found below can come only
    // from adding C.
    LogCapture log;
    addPlainGroups("C");
    EXPECT_TRUE(log.contains("Track View Options -> Mark Dirty"));

    const TrackViewItem::UiParams fresh;
    EXPECT_EQ(itemOf("C").params, fresh);
    EXPECT_EQ(fresh.size, vec2(0.1f, 0.1f));
    EXPECT_EQ(fresh.position, vec2(0.0f, 0.0f));
    EXPECT_EQ(fresh.rotation, 0.0f);
    EXPECT_EQ(fresh.mode, 0);
    EXPECT_FALSE(fresh.reverse || fresh.flip);
    EXPECT_TRUE(fresh.autosetup);

    // A copy, taken before the reorder. The rotation turns A B C into B C A, so A's item must be
    // found at index 2 with the same values; a layout tied to indexes would leave them at 0.
    const auto moved = itemOf("A").params;
    list->modifyGroups([](std::vector<TrackGroupRef>& g) { std::rotate(g.begin(), g.begin() + 1, g.end()); });
    auto& items = options().getItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].getGroup(), named["A"]);
    EXPECT_EQ(items[2].params, moved);

    // Without B the order is C A, so C's item moves up to index 0.
    list->modifyGroups([&](std::vector<TrackGroupRef>& g) { std::erase(g, named["B"]); });
    ASSERT_EQ(options().getItems().size(), 2u);
    EXPECT_EQ(options().getItems()[0].getGroup(), named["C"]);
}

TEST_F(TrackViewOptionsTest, aRestoreOfTheWrongLengthIsRefusedAndTheItemsStay)
{
    addPlainGroups("ABC");
    itemOf("B").params.mode = 3;
    const auto before = options().getUiParams();

    LogCapture log;
    // Two parameter sets for three groups: the log line gives the number of groups first, then
    // that of the sets. Nothing is applied in part, so B keeps mode 3.
    list->restoreTrackViewItems({TrackViewItem::UiParams(), TrackViewItem::UiParams()});
    EXPECT_TRUE(log.contains("3 : 2  Restore track views items error, numbers of tracks and items do not matches"));
    EXPECT_EQ(options().getUiParams(), before);

    // The right length replaces the items; they start without drawings.
    auto params = before;
    // One value differs from the current layout, so the comparison below fails if the restore does
    // nothing.
    params[0].mode = 1;
    list->restoreTrackViewItems(params);
    EXPECT_EQ(options().getUiParams(), params);
    EXPECT_FALSE(options().getItems()[0].hasVisualizations());
    EXPECT_EQ(options().getItems()[0].getGroup(), named["A"]);
}

TEST_F(TrackViewOptionsTest, theSelectedItemNeedsASingleActiveGroup)
{
    addPlainGroups("AB");
    named["A"]->select();
    named["A"]->setActive(true);
    named["B"]->setActive(true);
    // With two active groups there is no single selected item, yet the active item is still A's.
    EXPECT_EQ(options().getSelectedItem(), nullptr);
    EXPECT_EQ(options().getActiveItem(), &itemOf("A"));

    named["B"]->setActive(false);
    EXPECT_EQ(options().getSelectedItem(), &itemOf("A"));
}

TEST_F(TrackViewOptionsTest, aspectFittingUsesThePropTables)
{
    addPlainGroups("FP");
    named["F"]->setDeviceConfig(DeviceConfig(25)); // a fan: it keeps its width
    auto& fan = itemOf("F");
    fan.params.size = {0.4f, 0.1f};
    fan.setMode(1);
    EXPECT_FLOAT_EQ(fan.params.size.x, 0.4f);
    // The width stays and the height follows from the ratio: 0.4 / 1.915 is about 0.209.
    EXPECT_FLOAT_EQ(fan.params.size.y, 0.4f / 1.915f);

    auto& poi = itemOf("P"); // any other prop keeps its height
    poi.params.size = {0.2f, 0.1f};
    poi.setMode(1);
    // The height of 0.1 stays and the width becomes a tenth of it, 0.01, whatever it was before.
    EXPECT_FLOAT_EQ(poi.params.size.x, 0.01f);
    EXPECT_FLOAT_EQ(poi.params.size.y, 0.1f);

    // Animated, the poi's box is square: a difference of 0.01 is tolerated, more is not.
    poi.params.mode = 0;
    poi.params.size = {1.01f, 1.0f};
    poi.checkAspectRatio();
    EXPECT_EQ(poi.params.size, vec2(1.01f, 1.0f));
    poi.params.size = {1.02f, 1.0f};
    poi.checkAspectRatio();
    EXPECT_EQ(poi.params.size, vec2(1.0f, 1.0f));
}

TEST_F(TrackViewOptionsTest, scalingStretchesEachAxisToTheTargetAndLeavesAFlatAxisAlone)
{
    addPlainGroups("AB");
    itemOf("A").params = placed({0.5f, 0.5f}, {1.0f, 1.0f});
    itemOf("B").params = placed({0.5f, 3.5f}, {1.0f, 1.0f});
    // Positions are the centres of the items, so the bounds run from 0 to 1 in x and from 0 to 4
    // in y. A target of 2 by 2 gives the factors 2 and 0.5, applied about the middle (0.5, 2): A's
    // y becomes 2 - 1.5 * 0.5 = 1.25 and B's 2.75. The false counts every item, not just those of
    // active groups.
    options().scaleItems({2.0f, 2.0f}, false);
    EXPECT_EQ(itemOf("A").params.size, vec2(2.0f, 0.5f));
    EXPECT_EQ(itemOf("B").params.size, vec2(2.0f, 0.5f));
    EXPECT_EQ(itemOf("A").params.position, vec2(0.5f, 1.25f));
    EXPECT_EQ(itemOf("B").params.position, vec2(0.5f, 2.75f));
    EXPECT_FALSE(itemOf("A").params.autosetup);

    // Both items of zero width: x has no extent to scale and stays finite.
    itemOf("A").params.size.x = 0.0f;
    itemOf("B").params.size.x = 0.0f;
    // Dividing the target by an extent of 0 would give infinite or undefined values in x. In y the
    // bounds run from 1 to 3, so the factor is 0.5 and the distance between the items goes from
    // 1.5 to 0.75.
    options().scaleItems({2.0f, 1.0f}, false);
    for (const auto& p : options().getUiParams()) {
        EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.size.x));
        EXPECT_EQ(p.position.x, 0.5f);
    }
    EXPECT_FLOAT_EQ(itemOf("B").params.position.y - itemOf("A").params.position.y, 0.75f);

    // Centring moves the middle of the bounds to the origin and keeps the flags.
    options().centerItems();
    // Two edges that add up to 0 lie equally far on both sides of the origin.
    const Rectf centred = options().getBounds(false, 1.0f);
    EXPECT_FLOAT_EQ(centred.x1 + centred.x2, 0.0f);
    EXPECT_FLOAT_EQ(centred.y1 + centred.y2, 0.0f);
    EXPECT_FALSE(itemOf("A").params.autosetup);

    // No active group: nothing counts, nothing moves.
    const auto before = options().getUiParams();
    options().scaleItems({5.0f, 5.0f}, true);
    EXPECT_EQ(options().getUiParams(), before);
    // Bounds over no items come back inverted, left edge beyond right, which tells them apart from
    // an item of zero size.
    EXPECT_GT(options().getBounds(true, 1.0f).x1, options().getBounds(true, 1.0f).x2);
}

TEST_F(TrackViewOptionsTest, aLayoutIsSavedOnlyWhenItDiffersFromTheAutomaticDefault)
{
    addPlainGroups("ABC");
    EXPECT_TRUE(list->getTrackViewUiParams().empty());

    // A changed mode alone makes the layout worth saving. Children are matched to groups by
    // position, so A and C still get a child, though an empty one; B's holds just the value that
    // differs.
    itemOf("B").params.mode = 2;
    fw::JsonTree json = TrackViewOptions::toJson(list->getTrackViewUiParams());
    EXPECT_EQ(json.getKey(), "trackViewOptions");
    ASSERT_EQ(json.getNumChildren(), 3u);
    EXPECT_EQ(json.getChild(0).getNumChildren(), 0u);
    ASSERT_EQ(json.getChild(1).getNumChildren(), 1u);
    EXPECT_EQ(json.getChild(1).getValueForKey<int>("mode"), 2);
    EXPECT_EQ(json.getChild(2).getNumChildren(), 0u);

    // With one item placed by hand, size, position and rotation are written for all three, even
    // where they equal the defaults. The autosetup key still appears only where it differs, at A.
    itemOf("A").params = placed({0.25f, -0.5f}, {0.3f, 0.2f});
    json = TrackViewOptions::toJson(list->getTrackViewUiParams());
    for (size_t i = 0; i < 3; ++i) {
        for (const char* k : {"size_x", "size_y", "position_x", "position_y", "rotation"})
            EXPECT_TRUE(json.getChild(i).hasChild(k)) << i << " " << k;
        EXPECT_EQ(json.getChild(i).hasChild("autosetup"), i == 0) << i;
    }
    EXPECT_FALSE(json.getChild(0).getValueForKey<bool>("autosetup"));

    // Written and read back through the project-opening path, the layout comes back whole.
    fw::JsonTree root = fw::JsonTree::makeObject();
    root.addChild(json);
    const auto saved = options().getUiParams();
    // Back to defaults first, so that the equality below can come only from the loaded JSON.
    list->restoreTrackViewItems({TrackViewItem::UiParams(), TrackViewItem::UiParams(), TrackViewItem::UiParams()});
    list->loadTrackViewItems(fw::JsonTree::parse(root.serialize()));
    EXPECT_EQ(options().getUiParams(), saved);

    // Missing keys read as defaults, which is what lets the writer leave them out.
    EXPECT_EQ(TrackViewItem::UiParams(fw::JsonTree::parse("{}")), TrackViewItem::UiParams());
}

TEST_F(TrackViewOptionsTest, filterObjectsKeepValidIdsAndRefuseALayoutOfAnotherLength)
{
    addPlainGroups("ABCDE");
    const auto& main = list->getGroups(true);
    LogCapture log;
    // With five groups the id 7 is out of range and is dropped, leaving 0 and 2, that is A and C.
    // Three layouts then face two groups, so the whole layout is refused and the defaults stay,
    // rather than the third entry being given to C.
    TrackFilter filter(fw::JsonTree::parse(R"({"name": "Two", "groups": [{"id": 0}, {"id": 7}, {"id": 2}],
        "trackViewOptions": [{"mode": 1}, {"mode": 2}, {"mode": 3}]})"),
                       main);
    EXPECT_EQ(filter.name, "Two");
    EXPECT_EQ(filter.ids, (std::vector<int>{0, 2}));
    EXPECT_EQ(namesOf(filter.groups), "AC");
    EXPECT_TRUE(log.contains("2 : 3  Restore track views items error"));
    EXPECT_TRUE(TrackViewOptions::isDefault(filter.viewOptions.getUiParams()));
    EXPECT_EQ(filter.viewOptions.getUiParams().size(), 2u);

    // An empty array and an empty object both read as no groups, and both are written back as an
    // empty object.
    for (const char* groups : {"[]", "{}"}) {
        TrackFilter empty(fw::JsonTree::parse(std::string(R"({"name": "None", "groups": )") + groups + "}"), main);
        EXPECT_TRUE(empty.groups.empty()) << groups;
        const fw::JsonTree written = FilterData(empty).toJson();
        EXPECT_TRUE(written.getChild("groups").isObject());
        EXPECT_EQ(written.getChild("groups").getNumChildren(), 0u);
        EXPECT_FALSE(written.hasChild("trackViewOptions"));
    }

    // The name and the groups are both required: leaving out either one throws.
    EXPECT_ANY_THROW(TrackFilter(fw::JsonTree::parse(R"({"groups": []})"), main));
    EXPECT_ANY_THROW(TrackFilter(fw::JsonTree::parse(R"({"name": "x"})"), main));
}

TEST_F(TrackViewOptionsTest, filterDataCarriesIdsAndTheFiltersOwnLayout)
{
    addPlainGroups("ABC");
    auto filter = filterOf("CA");
    list->refreshFilterIds();
    // The filter lists C before A, so item 1 is A's. The flip makes its layout differ from the
    // default and marks the item for the check after the assign.
    filter->viewOptions.getItems()[1].params.flip = true;

    const auto data = list->getFilterData();
    ASSERT_EQ(data.size(), 1u);
    const fw::JsonTree json = FilterData(*filter).toJson();
    // The ids are resolved against the main list, so the reading side needs the same groups in the
    // same order.
    TrackFilter back(fw::JsonTree::parse(json.serialize()), list->getGroups(true));
    EXPECT_EQ(back.name, filter->name);
    EXPECT_EQ(back.ids, filter->ids);
    EXPECT_EQ(back.viewOptions.getUiParams(), filter->viewOptions.getUiParams());

    // Assign takes the other filter's groups; the items of the groups that remain keep their
    // parameters.
    TrackFilter narrowed("narrow");
    narrowed.groups = {named["A"]};
    // A's item goes from index 1 to index 0 and keeps its flip, so parameters are matched by group
    // and not by position.
    filter->assign(narrowed);
    ASSERT_EQ(filter->viewOptions.getItems().size(), 1u);
    EXPECT_TRUE(filter->viewOptions.getItems()[0].params.flip);
    EXPECT_EQ(filter->name, "narrow");
}

TEST_F(TrackViewOptionsTest, selectAllMarksTheCurrentLayoutChanged)
{
    addPlainGroups("AB");
    // Adding groups has already marked the layout dirty. Both flags are taken first, since
    // otherwise the checks below could pass without the action.
    options().takeDirty();
    options().takeSelectionChanged();
    postAction(action::SelectAll);
    list->update();
    EXPECT_TRUE(options().takeDirty());
    EXPECT_TRUE(options().takeSelectionChanged());
}

} // namespace

} // namespace ks::test
