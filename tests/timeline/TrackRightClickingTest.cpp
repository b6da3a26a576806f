// The right-click menus of the track area: the track menu, the empty area and the element menu.
#include "timeline/CompositionFixture.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "elements/GroupedElement.h"
#include "elements/ImgElement.h"
#include "support/ImageFixtures.h"
#include "timeline/edit/TrackRightClicking.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

// Opens the right-click menus of the track area and checks their rows and what choosing a row
// does. A test either hands a group straight to the manager or sends a release at a point through
// the area, which then decides between a menu, a request to the timeline tools and nothing. Some
// rows change the track list at once, while others only add an action to the pending list, so each
// test looks at the one that applies. The derived fixture adds elements and a low view for the
// element menu.
class TrackRightClickingTest : public test::CompositionFixture {
protected:
    // The right-click manager must be first in the chain; the cast throws if another type stands
    // there.
    TrackRightClicking& manager() { return dynamic_cast<TrackRightClicking&>(*area->getManagers().at(0)); }

    // Groups A to D of pixel poi.
    void addFourGroups()
    {
        for (const char* name : {"A", "B", "C", "D"})
            groups.push_back(addGroup(136, name));
    }

    // Takes the getter to ask, so the same loop serves the active and the selected flag. Names
    // come in list order, not in the order of clicks.
    std::string flagged(bool (TrackGroup::*flag)() const)
    {
        std::string s;
        for (const auto& g : trackList->getGroups())
            if (((*g).*flag)())
                s += g->getName();
        return s;
    }
    std::string names()
    {
        std::string s;
        for (const auto& g : trackList->getGroups())
            s += g->getName();
        return s;
    }

    // Skips the hit test: the group passed in decides the menu, and the event's position does not
    // have to lie on it.
    std::shared_ptr<Menu> openTrackMenuOn(const TrackGroupRef& group)
    {
        auto e = buttonEvent(400, 300, fw::MouseEvent::Right);
        manager().openTrackMenu(group, e);
        EXPECT_TRUE(e.isHandled());
        return Menu::getOpenMenu();
    }

    // A point of the visible track area off every track.
    vec2 offTracks()
    {
        const vec2 p(view.x1 + 300, view.y1 + 3);
        // Guards the tests that rely on this point: if a layout change puts a track here, the
        // failure shows up at its cause.
        EXPECT_FALSE(trackList->isOverTrack(p));
        return p;
    }

    std::vector<TrackGroupRef> groups;
};

TEST_F(TrackRightClickingTest, aRightClickedActiveGroupKeepsTheOthersActive)
{
    addFourGroups();
    // Selecting C afterwards leaves A active, so two groups are active before the menu opens.
    groups[0]->select();
    groups[2]->select();
    openTrackMenuOn(groups[2]);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "AC");
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "C");

    // So "Delete" takes both.
    choose(Menu::getOpenMenu(), "Delete");
    EXPECT_EQ(names(), "BD");
}

TEST_F(TrackRightClickingTest, aRightClickedInactiveGroupBecomesTheOnlyActiveOne)
{
    addFourGroups();
    groups[0]->select();
    groups[2]->select();
    // B was not active, so opening the menu on it first drops A and C. A row chosen next then
    // works on B alone.
    openTrackMenuOn(groups[1]);
    EXPECT_EQ(flagged(&TrackGroup::isActive), "B");
    EXPECT_EQ(flagged(&TrackGroup::isSelected), "B");

    choose(Menu::getOpenMenu(), "Duplicate");
    // Four groups and one copy: only B is duplicated, although two others were active before.
    EXPECT_EQ(trackList->getGroupCount(), 5u);
    EXPECT_EQ(trackList->getGroups()[2]->getDeviceConfig().getType(), 136);
}

TEST_F(TrackRightClickingTest, theRepeatRowAppearsAfterTheFirstAddition)
{
    addFourGroups();
    auto menu = openTrackMenuOn(groups[0]);
    // Nothing has been added through a menu yet, so there is no row to repeat an addition.
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Add track above", "Add track below", "-", "Change device", "-",
                                                      "Delete", "Duplicate"}));
    // Above and below offer new groups; only the change menu the extra poi models.
    EXPECT_EQ(labels(submenu(submenu(menu, "Add track above"), "Zavio Poi")).size(), 11u);
    EXPECT_EQ(labels(submenu(submenu(menu, "Add track below"), "Zavio Poi")).size(), 11u);
    // Three more rows than in the two add menus.
    EXPECT_EQ(labels(submenu(submenu(menu, "Change device"), "Zavio Poi")).size(), 14u);
    Menu::closeOpenMenu();

    // The second pass also shows that the repeat row follows the latest addition: its label
    // changes from "below" to "above".
    for (bool below : {true, false}) {
        choose(submenu(submenu(openTrackMenuOn(groups[0]), below ? "Add track below" : "Add track above"), "Zavio Hoop"),
               DeviceConfig::getSizeName(4));
        // The repeat row is looked for in a menu opened after the addition, so the old one is
        // closed first.
        Menu::closeOpenMenu();
        const std::string repeat = "Add " + DeviceConfig(4).getCategoryName() + (below ? " below" : " above");
        menu = openTrackMenuOn(groups[0]);
        EXPECT_EQ(labels(menu), (std::vector<std::string>{"Add track above", "Add track below", repeat, "-",
                                                          "Change device", "-", "Delete", "Duplicate"}));
        // The pointer form of the cast gives null for a row of another kind, and the assertion
        // stops the test before it is used.
        auto* item = dynamic_cast<MenuItem*>(row(menu, repeat));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(iconText(item->rightIcon), "Ctrl+T");
        pendingActions().clear();
        // Only the request is checked here: exactly one action, with nothing else pending.
        item->activate();
        EXPECT_EQ(pendingActions(), std::vector<int>{action::NewTrackGroup});
        Menu::closeOpenMenu();
    }
}

TEST_F(TrackRightClickingTest, offTheTracksTheNewTrackMenuOpensOrInAnEmptyShowTheToolsOne)
{
    // Empty show: the timeline tools open their menu.
    const vec2 p = offTracks();
    auto e = releaseAt(p.x, p.y);
    EXPECT_TRUE(e.isHandled());
    // Without any group the manager leaves the menu to the tools and just asks for it.
    EXPECT_EQ(pendingCount(action::NewTrackFromTools), 1u);
    EXPECT_FALSE(Menu::isAnyMenuOpen());

    pendingActions().clear();
    addFourGroups();
    // The selected group decides where the new one goes: B is at index 1, so the addition is
    // expected at index 2.
    groups[1]->select();
    // Worked out again, because the point has to be checked against the tracks that now exist.
    const vec2 q = offTracks();
    e = releaseAt(q.x, q.y);
    EXPECT_TRUE(e.isHandled());
    EXPECT_TRUE(pendingActions().empty());
    auto menu = Menu::getOpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu).front(), "RQ Device");
    EXPECT_EQ(labels(submenu(menu, "Zavio Poi")).size(), 11u);
    choose(submenu(menu, "Zavio Poi"), DeviceConfig::getFullName(72));
    EXPECT_EQ(trackList->getGroups()[2]->getDeviceConfig().getType(), 72);
}

TEST_F(TrackRightClickingTest, otherReleasesOpenNothing)
{
    addFourGroups();
    auto track = groups[0]->getFirstTrack();
    // Covers the times 1000 to 2000, so 1500 below lies on the element and 5000 on the empty part
    // of the same track.
    solid(track, 1000, 2000);
    const vec2 off = offTracks();
    const float y = track->getRect().getCenter().y;
    struct Case {
        const char* what;
        vec2 at;
        fw::MouseEvent::Button button;
    };
    // Each case misses one condition for a menu: the wrong button, no element under the pointer,
    // or a point outside the view.
    for (const Case& c : {Case{"left release off the tracks", off, fw::MouseEvent::Left},
                          Case{"left release on an element", vec2(xOf(1500), y), fw::MouseEvent::Left},
                          Case{"right release on a track between elements", vec2(xOf(5000), y), fw::MouseEvent::Right},
                          Case{"right release outside the view", vec2(view.x2 + 5, off.y), fw::MouseEvent::Right}}) {
        // Adds the name of the case to a failure message, since the checks are the same for all
        // four.
        SCOPED_TRACE(c.what);
        auto e = releaseAt(c.at.x, c.at.y, c.button);
        EXPECT_FALSE(e.isHandled());
        EXPECT_FALSE(Menu::isAnyMenuOpen());
        EXPECT_TRUE(pendingActions().empty());
    }
}

// Puts elements on the tracks and writes their state as one string, so a selection can be compared
// at a glance.
class ElementMenuTest : public TrackRightClickingTest {
protected:
    // Five groups of one track each; the view is 160 high, so the last groups lie below it.
    void SetUp() override
    {
        TrackRightClickingTest::SetUp();
        if (HasFatalFailure())
            return;
        // The view is made low before the groups are added, and the size update comes last, when
        // the view, the groups and the content's top are all in place.
        view.y2 = view.y1 + 160.0f;
        for (const char* name : {"A", "B", "C", "D", "E"})
            groups.push_back(addGroup(136, name));
        content.y1 = view.y1;
        area->updateSize();
    }
    TrackRef track(size_t i) { return groups.at(i)->getFirstTrack(); }
    AbstractElementRef colour(size_t i, int32_t start, const Color& c)
    {
        // Lasts 1000 from its start, so elements on one track need starts at least that far apart
        // to stay clear of each other.
        return put(track(i), std::make_shared<RqSolidElement>(c), start, start + 1000);
    }
    std::string selection(const std::vector<AbstractElementRef>& elements)
    {
        std::string s;
        // "M" is a selected main element, "x" another selected one and "." an unselected one. A
        // main flag without the selected flag shows as ".".
        for (const auto& e : elements)
            s += e->selected ? (e->mainSelected ? "M" : "x") : ".";
        return s;
    }
};

TEST_F(ElementMenuTest, aClickOnAnUnselectedElementDropsTheSelectionAndOnASelectedOneKeepsIt)
{
    auto a = colour(0, 1000, Color(1, 0, 0));
    auto b = colour(0, 3000, Color(0, 1, 0));
    auto c = colour(1, 1000, Color(0, 0, 1));
    a->selected = b->selected = true;
    trackList->setMainElement(a);

    // B is already selected, so A stays selected too, but the main role passes from A to B.
    auto e = rightClickOn(b, track(0));
    EXPECT_TRUE(e.isHandled());
    EXPECT_EQ(selection({a, b, c}), "xM.");
    auto menu = Menu::getOpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Select same", "Delete"}));
    Menu::closeOpenMenu();

    // C is not selected, so A and B are dropped and C becomes the main element.
    rightClickOn(c, track(1));
    EXPECT_EQ(selection({a, b, c}), "..M");
    pendingActions().clear();
    choose(Menu::getOpenMenu(), "Delete");
    // The row asks for the deletion and does not carry it out itself.
    EXPECT_EQ(pendingActions(), std::vector<int>{action::DeleteElements});
}

TEST_F(ElementMenuTest, pictureElementsOfferSavingTheirImage)
{
    test::ImagesFolder folder;
    // The id ties the test together: the element gets it here, and the save request must report
    // the same one.
    const int id = trackList->imageBuffer.loadImg(folder.write("p.png", test::solidPicture(4, 4, 10, 0, 0)));
    auto image = std::make_shared<ImgElement>();
    image->setImage(&trackList->imageBuffer, id);
    put(track(1), image, 2000, 3000);
    std::vector<std::pair<ImageBuffer*, int>> asked;
    onSaveImageRequested.add([&asked](ImageBuffer* store, int which) { asked.emplace_back(store, which); });

    rightClickOn(image, track(1));
    auto menu = Menu::getOpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Select same", "Delete", "-", "Save image..."}));
    choose(menu, "Save image...");
    // Compares the address of the buffer, so the request must name the track list's own store.
    EXPECT_EQ(asked, (std::vector<std::pair<ImageBuffer*, int>>{{&trackList->imageBuffer, id}}));
}

TEST_F(ElementMenuTest, selectSameTakesMatchingElementsOnVisibleTracksOnly)
{
    const Color red(1, 0, 0);
    auto main = colour(0, 1000, red);
    auto same = colour(1, 4000, red);
    auto other = colour(1, 1000, Color(0, 1, 0));
    // Matches in colour but lies on the last track, so only its place below the view can keep it
    // out.
    auto hidden = colour(4, 1000, red);
    ASSERT_LT(view.y2, track(4)->getRect().y1) << "the last track must lie below the view";
    // Selected beforehand to show that the click on another element drops it and that its
    // different colour keeps it out afterwards.
    other->selected = true;

    rightClickOn(main, track(0));
    choose(Menu::getOpenMenu(), "Select same");
    EXPECT_EQ(selection({main, same, other, hidden}), "Mx..");
}

TEST_F(ElementMenuTest, selectSameWithAGroupedMainElementLeavesNothingSelected)
{
    // Both groups are built from the same empty member list and settings, so the second would be
    // the likeliest match for the first.
    auto grouped = put(track(0), std::make_shared<GroupedElement>(std::vector<GroupMember>{}, 0, 0, false), 1000, 2000);
    auto twin = put(track(1), std::make_shared<GroupedElement>(std::vector<GroupMember>{}, 0, 0, false), 1000, 2000);
    auto red = colour(1, 3000, Color(1, 0, 0));
    red->selected = true;

    // This click drops the red element and selects the grouped one. The row chosen next then
    // clears that too, and does not pick up the twin.
    rightClickOn(grouped, track(0));
    choose(Menu::getOpenMenu(), "Select same");
    EXPECT_FALSE(grouped->selected);
    EXPECT_FALSE(twin->selected);
    EXPECT_FALSE(red->selected);
    // Asks the track list as well, which would also reveal a selected element that the three
    // checks above do not name.
    EXPECT_TRUE(trackList->getSelectedElements().empty());
}

} // namespace
} // namespace ks
