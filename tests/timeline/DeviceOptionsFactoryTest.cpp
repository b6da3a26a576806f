// The prop model menus: their tree, the LED-count icons, and what choosing a model does.
#include "timeline/CompositionFixture.h"

#include "elements/ImgElement.h"
#include "timeline/DeviceOptionsFactory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace ks {
namespace {

class DeviceOptionsFactoryTest : public test::CompositionFixture {
protected:
    static std::string fullName(int32_t type) { return DeviceConfig::getFullName(type); }

    // Every row of the tree that chooses a model, with the model it chooses.
    struct ModelRow {
        // Points into the menu the row was collected from, so that menu has to outlive the list.
        AbstractMenuItem* row;
        int32_t type;
    };
    // Walks the tree depth first and activates each row that has no submenu. `chosen` must be the
    // variable the menu's callbacks write to. It is set to -100 before each activation, so a row
    // that does nothing is recorded as -100 instead of repeating the model of the row before.
    static void collect(const std::shared_ptr<Menu>& menu, int32_t& chosen, std::vector<ModelRow>& rows)
    {
        for (const auto& r : menu->items) {
            if (dynamic_cast<SeparatorMenuItem*>(r.get()))
                continue;
            if (r->hasSubmenu()) {
                EXPECT_EQ(r->leftIcon, nullptr) << r->label.text;
                collect(r->getSubmenu(), chosen, rows);
                continue;
            }
            chosen = -100;
            r->activate();
            rows.push_back({r.get(), chosen});
        }
    }
};

TEST_F(DeviceOptionsFactoryTest, theTopLevelListsTheProductLinesThenTheCustomModel)
{
    const std::vector<std::string> expected = {"RQ Device",  "RQ2 Device", "Nimo Device", "Zavio Poi",
                                               "Zavio Hoop", "-",          fullName(3)};
    EXPECT_EQ(labels(DeviceOptionsFactory::createNewTrackMenu(trackList.get(), true)), expected);
    EXPECT_EQ(labels(DeviceOptionsFactory::createChangeTrackMenu(trackList.get())), expected);
}

TEST_F(DeviceOptionsFactoryTest, onlyChangeMenusOfferTheTwoExtraPoiModels)
{
    std::vector<std::string> poi = {fullName(501), fullName(502), fullName(503), "-", fullName(504), "-",
                                    fullName(72),  fullName(136), fullName(200), "-", fullName(199)};
    EXPECT_EQ(labels(submenu(DeviceOptionsFactory::createNewTrackMenu(trackList.get(), false), "Zavio Poi")), poi);
    // The change menu must equal the new-track menu with a separator and the two models added at
    // its end, so the same list is extended, not written anew.
    poi.insert(poi.end(), {"-", fullName(48), fullName(80)});
    EXPECT_EQ(labels(submenu(DeviceOptionsFactory::createChangeTrackMenu(trackList.get()), "Zavio Poi")), poi);
}

TEST_F(DeviceOptionsFactoryTest, modelRowsShowTheTotalLedCountAndPlainRowsNone)
{
    for (bool extra : {false, true}) {
        int32_t chosen = -100;
        // The factory is handed a function that turns a model into the row's action. The type is
        // copied into that action, while `chosen` is shared by reference and changes when a row is
        // activated, not while the menu is built.
        auto menu = DeviceOptionsFactory::createDeviceMenu(
            [&chosen](DeviceConfig model) -> std::function<void()> {
                return [&chosen, type = model.getType()] { chosen = type; };
            },
            extra);
        std::vector<ModelRow> rows;
        collect(menu, chosen, rows);

        const std::set<int32_t> plain = {1, 2, 24, 3};
        int multiSegment = 0;
        for (const auto& [row, type] : rows) {
            SCOPED_TRACE(row->label.text);
            const DeviceConfig& model = DeviceConfig::getPreset(type);
            // Also stops a row whose action did nothing, recorded as -100, before its label and
            // icon are compared with the wrong model.
            ASSERT_EQ(model.getType(), type) << "a type the table lacks";
            if (plain.count(type)) {
                EXPECT_EQ(row->leftIcon, nullptr);
                continue;
            }
            EXPECT_TRUE(row->label.text == model.getSizeName() || row->label.text == model.getName());
            int32_t total = 0;
            for (const auto& s : model.segments)
                total += s.resolution;
            EXPECT_EQ(iconText(row->leftIcon), std::to_string(total));
            // Counted so that the check after the loop can prove the sum was tried on models with
            // several segments; with single segments alone, an icon showing just the first would
            // pass too.
            multiSegment += model.getSegmentCount() > 1;
        }
        EXPECT_GT(multiSegment, 0);
        EXPECT_EQ(row(submenu(menu, "RQ Device"), "Color track") != nullptr, true);
        EXPECT_EQ(row(submenu(menu, "RQ Device"), "Color A/B track") != nullptr, true);
        // The two extra rows are the poi models 48 and 80 that the change menu offers.
        EXPECT_EQ(rows.size(), extra ? 50u : 48u);
    }
}

TEST_F(DeviceOptionsFactoryTest, newTrackRowsAddAGroupAboveOrBelowTheActiveGroups)
{
    auto a = addGroup(136, "A");
    auto b = addGroup(136, "B");
    a->select();
    // The new group comes before A, giving 72, A, B, and newGroupFlag stays down.
    choose(submenu(DeviceOptionsFactory::createNewTrackMenu(trackList.get(), false), "Zavio Poi"), fullName(72));
    ASSERT_EQ(trackList->getGroupCount(), 3u);
    EXPECT_EQ(trackList->getGroups()[0]->getDeviceConfig().getType(), 72);
    EXPECT_FALSE(trackList->newGroupFlag);

    // This one lands between the group just added and A, giving 72, 200, A, B, and raises
    // newGroupFlag.
    choose(submenu(DeviceOptionsFactory::createNewTrackMenu(trackList.get(), true), "Zavio Poi"), fullName(200));
    ASSERT_EQ(trackList->getGroupCount(), 4u);
    EXPECT_EQ(trackList->getGroups()[1]->getDeviceConfig().getType(), 200);
    EXPECT_EQ(trackList->getGroups()[2], a);
    EXPECT_EQ(trackList->getGroups()[3], b);
    EXPECT_TRUE(trackList->newGroupFlag);
}

TEST_F(DeviceOptionsFactoryTest, theCustomModelIsReadWhenChosenAlsoFromAnOlderMenu)
{
    // Both menus are built before the custom model is edited. A row that had stored the model at
    // this point would pass on the old values.
    auto newMenu = DeviceOptionsFactory::createNewTrackMenu(trackList.get(), true);
    auto changeMenu = DeviceOptionsFactory::createChangeTrackMenu(trackList.get());
    DeviceConfig& custom = DeviceConfig::getCustomPreset();
    ASSERT_FALSE(custom.segments.empty());
    custom.segments[0].resolution = 77;
    custom.setPivotDistance(61.0f);
    // A copy, because `custom` refers to the shared preset and its resolution is changed again
    // below.
    const DeviceConfig changed = custom;

    choose(newMenu, fullName(3));
    ASSERT_EQ(trackList->getGroupCount(), 1u);
    EXPECT_TRUE(trackList->getGroups()[0]->getDeviceConfig() == changed);

    custom.segments[0].resolution = 55;
    auto other = addGroup(136, "B");
    trackList->selectGroup(other, true);
    // This menu is older than both edits and than group B itself, yet it must give the latest
    // resolution, 55, along with the pivot distance from the first edit.
    choose(changeMenu, fullName(3));
    EXPECT_EQ(other->getDeviceConfig().segments.at(0).resolution, 55);
    EXPECT_FLOAT_EQ(other->getDeviceConfig().getPivotDistance(), 61.0f);
}

class BuugengFlipTest : public DeviceOptionsFactoryTest {
protected:
    // Groups A and B (selected) and C, each a small buugeng whose track holds a picture and a
    // colour.
    void SetUp() override
    {
        DeviceOptionsFactoryTest::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone, so without this
        // check the groups would be built on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        for (const char* name : {"A", "B", "C"}) {
            auto g = addGroup(10, name);
            auto image = std::make_shared<ImgElement>();
            image->imageId = 4;
            put(g->getFirstTrack(), image, 1000, 2000);
            solid(g->getFirstTrack(), 3000, 4000);
            groups.push_back(g);
        }
        // C stays unselected and shows that a change reaches the selected groups and no others.
        groups[0]->select();
        groups[1]->select();
    }

    void switchTo(int32_t type)
    {
        // Built anew for each switch. A missing level gives a null menu that passes through
        // submenu() and fails in choose(); the ASSERT there leaves choose() only, so the test body
        // runs on.
        auto buugeng = submenu(submenu(DeviceOptionsFactory::createChangeTrackMenu(trackList.get()), "RQ2 Device"), "Buugeng");
        choose(buugeng, DeviceConfig::getSizeName(type));
    }

    // The pictures' vertical flips, track by track, of a group.
    static std::vector<bool> flips(const TrackGroupRef& g)
    {
        // Colours are skipped, so there is one value per picture: {false, true} means two tracks
        // with a picture each, the second flipped.
        std::vector<bool> result;
        for (const auto& t : g->getTracks())
            for (const auto& e : t->elements)
                if (auto* image = dynamic_cast<ImgElement*>(e.get()))
                    result.push_back(image->adjFlipY);
        return result;
    }

    std::vector<TrackGroupRef> groups;
};

TEST_F(BuugengFlipTest, fromSmallToLargeTheLastTracksPicturesFlipOnce)
{
    test::LogCapture log;
    switchTo(11);
    // One choice covers both selected groups: the callback and the flip are logged once, not once
    // per group.
    EXPECT_EQ(log.count("FLIP TRACKS"), 1);
    EXPECT_EQ(log.count("MENU CALLBACK"), 1);
    for (int i : {0, 1}) {
        EXPECT_EQ(groups[i]->getDeviceConfig().getType(), 11);
        EXPECT_EQ(flips(groups[i]), (std::vector<bool>{false, true})) << i;
    }
    EXPECT_EQ(groups[2]->getDeviceConfig().getType(), 10);
    EXPECT_EQ(flips(groups[2]), std::vector<bool>{false});

    // Large to large: nothing flips.
    switchTo(11);
    // The callback does run again here, as the total of three at the end shows, but the flip does
    // not. A second flip would turn the last track's picture back to false.
    EXPECT_EQ(log.count("FLIP TRACKS"), 1);
    EXPECT_EQ(flips(groups[0]), (std::vector<bool>{false, true}));

    // Large to small: the remaining track keeps its pictures as they are.
    switchTo(10);
    EXPECT_EQ(log.count("FLIP TRACKS"), 1);
    EXPECT_EQ(log.count("MENU CALLBACK"), 3);
    EXPECT_EQ(groups[0]->getDeviceConfig().getType(), 10);
    // The track that is left is the first one, whose picture was never flipped, so the group ends
    // as it began.
    EXPECT_EQ(flips(groups[0]), std::vector<bool>{false});
}

} // namespace
} // namespace ks
