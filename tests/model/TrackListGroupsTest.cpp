/*
 * Checks how the track list adds, copies, deletes, merges, splits and ungroups track groups, with
 * and without an active filter. Most tests call the list directly, without a frame, and compare
 * the order of groups as a string of their names. The main list and the filters hold the same
 * group objects, so an edit made through one filter has to show up in the main list and in the
 * other filters as well. Merging and splitting move the existing track objects between groups,
 * which is why a track must end up in exactly one group. Changes are reported through pending
 * flags, callbacks and queued actions, and tests clear these before the step they measure.
 */
#include "support/ShowFixture.h"
#include "support/ImageFixtures.h"

#include "core/ActionIds.h"
#include "core/StatusMessages.h"
#include "elements/ElementType.h"
#include "elements/ImgElement.h"
#include "support/LogCapture.h"

#include <set>

namespace ks {
namespace {

constexpr int hoopType = 4;
constexpr int poiType = 72;

class TrackListGroupsTest : public test::ShowFixture {
protected:
    // Drains status messages left from earlier, so a test can count exactly those it causes. Table
    // tests call this again for each row to start from a new show.
    void SetUp() override
    {
        ShowFixture::SetUp();
        takeStatusMessages();
    }

    // One-track groups of a model, named by the letters of `names`.
    void addModelGroups(const std::string& names, int type)
    {
        std::vector<TrackGroupRef> add;
        for (char c : names) {
            auto g = makeGroup(std::string(1, c), {{}});
            // The model is set before the groups join the list, so the list sees them with their
            // final tracks.
            g->setDeviceConfig(DeviceConfig(type));
            add.push_back(g);
        }
        addGroups(add);
    }

    static std::vector<int32_t> resolutions(const TrackGroupRef& g)
    {
        std::vector<int32_t> result;
        for (const auto& t : g->getTracks())
            result.push_back(t->segment.resolution);
        return result;
    }

    // No track is held by two groups of the main list or of any filter.
    void expectNoSharedTracks()
    {
        // Collects the groups in a set first, because a group normally sits in the main list and
        // in several filters. Walking those lists directly would meet its tracks repeatedly and
        // report false duplicates. The true asks for the full list even while a filter is active.
        std::set<TrackGroupRef> everyGroup(list->getGroups(true).begin(), list->getGroups(true).end());
        for (const auto& f : list->getFilters())
            everyGroup.insert(f->groups.begin(), f->groups.end());
        // Identity counts here, not content: the insert fails when the same track object turns up
        // a second time.
        std::set<Track*> seen;
        for (const auto& g : everyGroup)
            for (const auto& t : g->getTracks())
                EXPECT_TRUE(seen.insert(t.get()).second) << "a track of " << g->getName() << " has two groups";
    }
};

TEST_F(TrackListGroupsTest, aNewGroupOnAnEmptyShowIsNumberedSelectedAndShown)
{
    std::vector<ElementType> shown;
    onShowOptions.add([&shown](ElementType kind) { shown.push_back(kind); });
    // Counts the calls, since one added group should cause a single notice, not one for each step
    // of adding it.
    int notices = 0;
    onTrackListChanged.add([&notices] { ++notices; });
    test::LogCapture log;

    list->addNewGroup(DeviceConfig(hoopType), true);

    ASSERT_EQ(list->getGroupCount(), 1u);
    const auto g = list->getGroups()[0];
    EXPECT_EQ(g->getName(), "Hoop 1");
    EXPECT_TRUE(g->isSelected());
    EXPECT_TRUE(g->isActive());
    EXPECT_EQ(g->getTrackCount(), 1u);
    EXPECT_EQ(shown, std::vector<ElementType>{static_cast<ElementType>(1000)});
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(countAction(action::ScrollToSelectedGroup), 1u);
    EXPECT_EQ(countAction(action::ShowChanged), 1u);
    EXPECT_TRUE(list->isShowChangePending());
    // The list remembers the model, and the NewTrackGroup action uses it later to add another
    // group of the same kind.
    EXPECT_EQ(list->newGroupConfig.getType(), hoopType);
    EXPECT_TRUE(log.contains("Track group: Hoop 1"));
    // No update has run, so the layout must already have been redone inside addNewGroup.
    EXPECT_FLOAT_EQ(area.y2, g->getHeight());
}

TEST_F(TrackListGroupsTest, aNewGroupLandsNextToTheActiveGroups)
{
    struct Case {
        const char* active;
        bool after;
        const char* order;
    };
    // After means behind the last active group and before means ahead of the first: with B and C
    // active the new group N goes behind C or ahead of B. With no active group the ends of the
    // whole list take their place.
    const Case cases[] = {
        {"BC", true, "ABCN"}, {"BC", false, "ANBC"}, {"", true, "ABCN"}, {"", false, "NABC"}, {"A", true, "ANBC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << (c.after ? " after" : " before"));
        SetUp();
        addPlainGroups("ABC");
        for (char n : std::string(c.active))
            named[std::string(1, n)]->setActive(true);
        list->addNewGroup(DeviceConfig(poiType), c.after);
        // The generated name starts with the model's name, so the new group is found by that
        // prefix and renamed to one letter that fits the order strings.
        for (const auto& g : list->getGroups())
            if (g->getName().rfind("Zavio", 0) == 0)
                g->setName("N");
        EXPECT_EQ(namesOf(list->getGroups()), c.order);
        EXPECT_EQ(activeNames(), "N") << "only the new group is selected";
    }
}

TEST_F(TrackListGroupsTest, underAFilterTheNewGroupJoinsTheFilterAfterItsActiveGroup)
{
    addPlainGroups("ABC");
    auto f = filterOf("B");
    list->setActiveFilter(f);
    named["B"]->setActive(true);

    list->addNewGroup(DeviceConfig(poiType), true);

    ASSERT_EQ(f->groups.size(), 2u);
    const auto g = f->groups[1];
    EXPECT_EQ(g->getName(), "Zavio Poi 1") << "numbered by the filter's count before it joined";
    // In the main list the group also follows B, at index 2, and does not go to the end.
    EXPECT_EQ(list->getGroups(true)[2], g);
    EXPECT_EQ(list->getGroups(true).size(), 4u);
    // The ids are positions in the unfiltered list, now A, B, the new group and C, so B is 1 and
    // the new group 2.
    EXPECT_EQ(f->ids, (std::vector<int>{1, 2}));
}

TEST_F(TrackListGroupsTest, insertingPastTheEndIsRefused)
{
    addPlainGroups("AB");
    // Clears the change raised by adding A and B, so the check below judges insertGroup alone.
    list->checkForChanges();
    // An index equal to the count is still valid and appends. Beyond that, as with 4 for three
    // groups below, nothing is inserted and the result is null.
    auto appended = list->insertGroup(2);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(list->getGroups().back(), appended);
    EXPECT_EQ(appended->getTrackCount(), 0u);
    EXPECT_FALSE(list->isShowChangePending());

    test::LogCapture log;
    EXPECT_EQ(list->insertGroup(4), nullptr);
    EXPECT_TRUE(log.contains("Wrong index - return nullptr"));
    EXPECT_EQ(list->getGroupCount(), 3u);
}

TEST_F(TrackListGroupsTest, projectReadersAppendGroups)
{
    int appended = 0;
    onGroupAppended.add([&appended] { ++appended; });
    auto plain = list->addGroup();
    EXPECT_EQ(plain->getTrackCount(), 0u);
    auto g = list->addGroupFromProject(DeviceConfig(20), "clubs");
    EXPECT_EQ(g->getName(), "clubs");
    EXPECT_EQ(g->getTrackCount(), 2u);
    // Two groups were added but there was only one notice, so callers can't rely on both ways of
    // adding to send it.
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(list->getGroups().back(), g);
    EXPECT_FALSE(list->isShowChangePending());
}

TEST_F(TrackListGroupsTest, aNewTrackStartsAGroupOrJoinsTheLastOne)
{
    // On an empty show there is no group to join, so even false starts one.
    auto first = list->createNewGroup(false);
    ASSERT_EQ(list->getGroupCount(), 1u);
    EXPECT_EQ(list->getGroups()[0]->getName(), "Track 0");

    auto second = list->createNewGroup(false);
    EXPECT_EQ(list->getGroupCount(), 1u);
    EXPECT_EQ(list->getGroups()[0]->getTracks(), (std::vector<TrackRef>{first, second}));
    // The joined group's config grows along with it, one segment for each track.
    EXPECT_EQ(list->getGroups()[0]->getDeviceConfig().getSegmentCount(), 2);

    list->createNewGroup(true);
    list->createNewGroup(true);
    // The number is the count of groups before this one. Three tracks existed by then, so counting
    // tracks would have given 3.
    EXPECT_EQ(list->getGroups()[2]->getName(), "Track 2");
    EXPECT_EQ(list->getGroups()[2]->getTrackCount(), 1u);
    EXPECT_FALSE(list->isShowChangePending());
}

TEST_F(TrackListGroupsTest, duplicatesFollowTheirSources)
{
    for (bool deselect : {true, false}) {
        SCOPED_TRACE(deselect);
        SetUp();
        addGroups({makeGroup("A", {{{0, 1000}}}), makeGroup("B", {{}})});
        named["A"]->select();
        element(0, 0)->selected = true;

        list->duplicateSelectedGroups(deselect);

        // The copy goes right behind its source, ahead of B.
        EXPECT_EQ(namesOf(list->getGroups()), "AAB");
        const auto copy = list->getGroups()[1];
        EXPECT_NE(copy, named["A"]);
        EXPECT_TRUE(copy->isActive());
        // With deselect the active state moves from the source to the copy; without it both are
        // active.
        EXPECT_EQ(named["A"]->isActive(), !deselect);
        // The element was selected before the call, so an unselected copy shows that the
        // deselection came before the copying.
        EXPECT_EQ(element(1, 0)->selected, !deselect) << "the copy's elements copy the selection";
        EXPECT_NE(element(1, 0), element(0, 0));
    }
}

TEST_F(TrackListGroupsTest, deletingUnderAFilterDeletesOnlyWhatItShows)
{
    addPlainGroups("ABCD");
    auto shown = filterOf("BC");
    auto other = filterOf("AB");
    // All four groups are active before the filter is set, yet C survives the deletion below.
    // Switching the filter must therefore clear the active state, and A and B are activated again
    // afterwards.
    for (const auto& g : list->getGroups())
        g->setActive(true);
    list->setActiveFilter(shown);
    named["A"]->setActive(true);
    named["B"]->setActive(true);
    int calls = 0;
    list->addGroupsChangedCallback([&calls] { ++calls; });

    list->deleteActiveGroups();

    // A is active too but hidden by the filter, so B alone is deleted. It also leaves the other
    // filter, whose remaining id 0 is A's place in the main list.
    EXPECT_EQ(namesOf(list->getGroups(true)), "ACD");
    EXPECT_EQ(namesOf(shown->groups), "C");
    EXPECT_EQ(namesOf(other->groups), "A");
    EXPECT_EQ(other->ids, (std::vector<int>{0}));
    // One deletion gives one callback, even though the main list and two filters changed.
    EXPECT_EQ(calls, 1);
}

TEST_F(TrackListGroupsTest, deletingAGroupDropsThePicturesOnlyItShowed)
{
    addPlainGroups("AB");
    test::ImagesFolder folder;
    for (int i = 0; i < 3; ++i)
        list->imageBuffer.loadImg(folder.write("p" + std::to_string(i) + ".png", test::solidPicture(4, 4, 10, 0, 0)));
    // Picture 1 is shown in A and picture 2 in B, while no element shows picture 0.
    for (auto [name, id] : {std::pair{"A", 1}, std::pair{"B", 2}}) {
        auto image = std::make_shared<ImgElement>();
        image->imageId = id;
        image->setTimes(0, 1000);
        named[name]->getFirstTrack()->addElement(image, false);
    }
    named["B"]->setActive(true);

    list->deleteActiveGroups();

    EXPECT_EQ(namesOf(list->getGroups(true)), "A");
    // Picture 2 goes with B, and the unused picture 0 goes in the same pass.
    EXPECT_EQ(list->imageBuffer.size(), 1u);
    EXPECT_EQ(list->imageBuffer.getImagePath(1).filename(), "p1.png");
}

TEST_F(TrackListGroupsTest, twoPoiMergeIntoOneGroupSharingTheModelsLeds)
{
    addModelGroups("AB", poiType);
    named["A"]->select();
    named["B"]->select();
    // Kept from before the merge to prove that the same track objects move over and are not
    // copied.
    auto trackA = named["A"]->getTracks()[0];
    auto trackB = named["B"]->getTracks()[0];

    list->groupSelected();

    ASSERT_EQ(list->getGroupCount(), 1u);
    const auto merged = list->getGroups()[0];
    EXPECT_EQ(merged->getName(), "Merged");
    EXPECT_EQ(merged->getTracks(), (std::vector<TrackRef>{trackA, trackB}));
    // Each track ends up with 36, which makes 72 for the pair.
    EXPECT_EQ(resolutions(merged), (std::vector<int32_t>{36, 36}));
    EXPECT_EQ(merged->getDeviceConfig().getType(), poiType);
    EXPECT_FALSE(merged->isActive());
    // The source group is emptied, since a track left behind would belong to two groups.
    EXPECT_EQ(named["B"]->getTrackCount(), 0u);
}

TEST_F(TrackListGroupsTest, mergingKeepsInactiveGroupsInPlace)
{
    addModelGroups("ABCD", poiType);
    named["B"]->setActive(true);
    named["D"]->setActive(true);
    list->groupSelected();
    // The merged group takes the place of B, the first group merged; A and C keep their order
    // around it.
    EXPECT_EQ(namesOf(list->getGroups()), "AMergedC");
    EXPECT_EQ(list->getGroups()[1]->getDeviceConfig().getType(), poiType) << "the first group's model";
}

TEST_F(TrackListGroupsTest, firstGenerationDevicesMergeOnlyInPairs)
{
    addModelGroups("AB", 1);
    named["A"]->setActive(true);
    named["B"]->setActive(true);
    list->groupSelected();
    ASSERT_EQ(list->getGroupCount(), 1u);
    // Two groups of type 1 become one of type 2, the reverse of the type 2 row in the splitting
    // test.
    EXPECT_EQ(list->getGroups()[0]->getDeviceConfig(), DeviceConfig(2));

    // The pair above is already merged, so the refusal of three needs a new show. A refused merge
    // must leave the list as it was.
    SetUp();
    addModelGroups("ABC", 1);
    for (const auto& g : list->getGroups())
        g->setActive(true);
    test::LogCapture log;
    list->groupSelected();
    EXPECT_TRUE(log.contains("Can't merge RQ1 tracks"));
    EXPECT_EQ(namesOf(list->getGroups()), "ABC");
}

TEST_F(TrackListGroupsTest, mergingNothingSaysSo)
{
    addPlainGroups("AB");
    list->groupSelected();
    const auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No tracks selected");
    EXPECT_EQ(namesOf(list->getGroups()), "AB");
}

TEST_F(TrackListGroupsTest, mergingThroughAFilterLeavesNoMergedAwayGroupAnywhere)
{
    addModelGroups("ABCD", poiType);
    auto shown = filterOf("BC");
    auto other = filterOf("ACD");
    list->setActiveFilter(shown);
    named["B"]->setActive(true);
    named["C"]->setActive(true);

    list->groupSelected();

    // The filter shows the merged group where B and C were. The other filter loses C but does not
    // gain the merged group.
    EXPECT_EQ(namesOf(shown->groups), "Merged");
    EXPECT_EQ(namesOf(list->getGroups(true)), "ADMerged") << "a group made through a filter joins the main list at its end";
    EXPECT_EQ(namesOf(other->groups), "AD");
    expectNoSharedTracks();
}

TEST_F(TrackListGroupsTest, splittingGivesOneGroupPerTrack)
{
    struct Case {
        int type;
        std::vector<int32_t> custom;
        std::vector<int> partTypes;
        std::vector<std::vector<int32_t>> partLeds;
    };
    // Type 3 keeps its type and hands each part one of the custom lengths, 40 and 60. Types 20 and
    // 2 turn into two groups of another type, 32 and 1. An empty custom list keeps the segments
    // the model comes with.
    const Case cases[] = {
        {3, {40, 60}, {3, 3}, {{40}, {60}}},
        {20, {}, {32, 32}, {{32}, {32}}},
        {2, {}, {1, 1}, {{100}, {100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SetUp();
        DeviceConfig model(c.type);
        if (!c.custom.empty()) {
            // The hardware is read before the segments are cleared, because the new segments are
            // built with it.
            const auto hw = model.getHardware();
            model.segments.clear();
            for (int32_t leds : c.custom)
                model.segments.emplace_back(leds, hw);
        }
        auto g = makeGroup("G", {{{0, 1000}}});
        // The group was made with one track, and setting a model with two segments gives it the
        // second.
        g->setDeviceConfig(model);
        g->setActive(true);
        // A copy of the track list, needed because splitting empties the group's own list.
        const auto sourceTracks = g->getTracks();

        const auto parts = list->splitGroup(g);

        // Stops here when the count is wrong, as the loop indexes the expected values by part.
        ASSERT_EQ(parts.size(), c.partTypes.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i]->getDeviceConfig().getType(), c.partTypes[i]);
            EXPECT_EQ(resolutions(parts[i]), c.partLeds[i]);
            EXPECT_EQ(parts[i]->getTracks()[0], sourceTracks[i]) << "the same track object";
            EXPECT_EQ(parts[i]->getName(), "G");
            EXPECT_TRUE(parts[i]->isActive());
        }
        EXPECT_EQ(g->getTrackCount(), 0u);
    }
}

TEST_F(TrackListGroupsTest, aOneTrackGroupSplitsIntoItself)
{
    auto g = makeGroup("G", {{}});
    // With nothing to split, the group itself comes back and keeps its track, unlike the emptied
    // sources above.
    EXPECT_EQ(list->splitGroup(g), std::vector<TrackGroupRef>{g});
    EXPECT_EQ(g->getTrackCount(), 1u);
}

TEST_F(TrackListGroupsTest, ungroupingThroughAFilterDropsTheSourceEverywhere)
{
    auto clubs = makeGroup("C", {{}});
    clubs->setDeviceConfig(DeviceConfig(20));
    addGroups({makeGroup("A", {{}}), clubs});
    auto shown = filterOf("C");
    auto other = filterOf("AC");
    list->setActiveFilter(shown);
    clubs->setActive(true);
    list->checkForChanges();

    list->ungroupSelected();

    // The two tracks of C become two groups with its name, in its old place. They join the filter
    // they were made through, while the other filter merely loses the source.
    EXPECT_EQ(namesOf(list->getGroups(true)), "ACC");
    EXPECT_EQ(namesOf(shown->groups), "CC");
    EXPECT_EQ(namesOf(other->groups), "A");
    EXPECT_TRUE(list->isShowChangePending());
    expectNoSharedTracks();
}

TEST_F(TrackListGroupsTest, changingTheModelKeepsTheGroupsAndIsRepeatedByTheAddAction)
{
    addPlainGroups("ABC");
    auto b = named["B"];
    b->setActive(true);
    list->checkForChanges();

    list->changeSelectedDevice(DeviceConfig(20));

    // The group object stays the same and only its tracks change, from one to two, so references
    // held elsewhere remain good.
    EXPECT_EQ(list->getGroups()[1], b);
    EXPECT_EQ(b->getTrackCount(), 2u);
    EXPECT_EQ(named["A"]->getTrackCount(), 1u);
    EXPECT_TRUE(list->isShowChangePending());

    // Leaves the add action alone in the queue, so the update below runs nothing else.
    pendingActions().clear();
    postAction(action::NewTrackGroup);
    list->update();
    ASSERT_EQ(list->getGroupCount(), 4u);
    EXPECT_EQ(list->getGroups()[2]->getDeviceConfig().getType(), 20) << "after the active group";
}

TEST_F(TrackListGroupsTest, insertIndexAndActiveEdge)
{
    EXPECT_EQ(list->getActiveGroupEdge(true), nullptr);
    addPlainGroups("ABC");
    EXPECT_EQ(list->getActiveGroupEdge(true), named["C"]);
    EXPECT_EQ(list->getActiveGroupEdge(false), named["A"]);
    const auto& groups = list->getGroups();
    // A null group gives 0 even for after. getActiveGroupEdge returns null on an empty list, where
    // 0 is the only place to insert.
    EXPECT_EQ(TrackList::getInsertIndex(groups, nullptr, true), 0u);
    EXPECT_EQ(TrackList::getInsertIndex(groups, named["B"], true), 2u);
    EXPECT_EQ(TrackList::getInsertIndex(groups, named["B"], false), 1u);
    auto stranger = makeGroup("X", {{}});
    // A group that is not in the list falls back to the end for after and to the start for before.
    EXPECT_EQ(TrackList::getInsertIndex(groups, stranger, true), 3u);
    EXPECT_EQ(TrackList::getInsertIndex(groups, stranger, false), 0u);
}

} // namespace
} // namespace ks
