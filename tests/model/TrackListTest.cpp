/*
 * These tests cover the list's structure: layout of groups, editing the main list or a filter's
 * view through modifyGroups, keeping filters in step with the main list, and resetting the show.
 * An edit is passed as a function that changes the visible group vector; afterwards the list
 * reconciles the main list and the filters, drops groups without tracks, lays out the rest and
 * notifies listeners. getGroups() gives the view of the active filter, or the main list when there
 * is none, and getGroups(true) gives the main list. Groups are named by single letters, so an
 * expected order can be written as a string such as "CABD".
 */
#include "support/ShowFixture.h"

#include <algorithm>

namespace ks {
namespace {

using test::solid;

class TrackListTest : public test::ShowFixture {
protected:
    // A one-track group named `name` of the given height.
    TrackGroupRef group(const std::string& name, float height = 80)
    {
        auto g = makeGroup(name, {{}});
        const auto track = g->getFirstTrack();
        // Both heights are set, so the row is already at its target and layout results don't
        // depend on animation steps.
        track->height = track->targetHeight = height;
        return g;
    }

    // One-track groups named by the letters of `names`; the change notices stay pending.
    void addGroups(const std::string& names)
    {
        // This function hides the base fixture's addGroups, which takes ready-made groups, so
        // tests in this class can pass only a string of names.
        list->modifyGroups([&](std::vector<TrackGroupRef>& groups) {
            for (char c : names)
                groups.push_back(group(std::string(1, c)));
        });
    }
};

TEST_F(TrackListTest, anEmptyShowHasNoHeightAndNoGroups)
{
    EXPECT_EQ(list->getContentHeight(), 0.0f);
    list->layoutGroups();
    EXPECT_EQ(list->getGroupIndexAt(vec2(10, 10)), -1);
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(list->getTrackCount(), 0u);
    // Asking also clears the flag, so of two calls in a row only the first returns true.
    EXPECT_TRUE(list->checkAndClearDirty());
    EXPECT_FALSE(list->checkAndClearDirty());
}

TEST_F(TrackListTest, ashowShorterThanTheWindowSitsAtItsBottom)
{
    auto a = group("A", 80);
    auto b = group("B", 160);
    list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups = {a, b}; });

    // The heights 80 and 160 plus a gap of 1 between the groups make 241.
    EXPECT_FLOAT_EQ(list->getContentHeight(), 241.0f);
    EXPECT_FLOAT_EQ(area.y2, 241.0f) << "the area scrolls over the whole show";
    // Laid out at 0 and 81, then moved down by 600 - 241.
    EXPECT_FLOAT_EQ(a->getBounds().y1, 359.0f);
    EXPECT_FLOAT_EQ(b->getBounds().y1, 81.0f + 359.0f);
    EXPECT_FLOAT_EQ(b->getBounds().y2, 600.0f);
    EXPECT_EQ(list->getGroupIndexAt(vec2(5, 439)), 0) << "edges belong to the group";
    EXPECT_EQ(list->getGroupIndexAt(vec2(5, 440)), 1);
    // The show starts at 359, so y 100 is in the empty space above it and hits no group.
    EXPECT_EQ(list->getGroupIndexAt(vec2(5, 100)), -1);
}

TEST_F(TrackListTest, aTallShowStartsAtTheAreaTop)
{
    // The content height of 241 exceeds this window of 100, so there is no downward shift.
    clip.y2 = 100;
    auto a = group("A", 80);
    auto b = group("B", 160);
    list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups = {a, b}; });
    EXPECT_FLOAT_EQ(a->getBounds().y1, 0.0f);
    EXPECT_FLOAT_EQ(b->getBounds().y1, 81.0f);
}

TEST_F(TrackListTest, modifyingThroughAFilterImposesItsOrderOnTheMainList)
{
    struct Case {
        const char* filter;
        bool fixedOrder;
        const char* main;
        const char* filterAfter;
    };
    // With a fixed order, a group is moved next to its neighbour in the filter and the rest keep
    // their order. For "CA", C goes directly before A, giving CABD; merely swapping their places
    // would give CBAD. Without a fixed order, the main list stays ABCD.
    const Case cases[] = {
        {"CA", true, "CABD", "CA"},
        {"DB", true, "ADBC", "DB"},
        {"CA", false, "ABCD", "CA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        SetUp();
        addGroups("ABCD");
        list->fixedTrackOrder = c.fixedOrder;
        auto f = filterOf(c.filter);
        list->setActiveFilter(f);
        // Activation puts a filter in main-list order; the user then orders the filter's view.
        list->modifyGroups([&](std::vector<TrackGroupRef>& groups) {
            groups.clear();
            for (char n : std::string(c.filter))
                groups.push_back(named.at(std::string(1, n)));
        });
        EXPECT_EQ(namesOf(list->getGroups(true)), c.main);
        EXPECT_EQ(namesOf(f->groups), c.filterAfter);
        EXPECT_EQ(namesOf(list->getGroups()), c.filterAfter);
    }
}

TEST_F(TrackListTest, activatingAFilterPutsEveryFilterInMainOrder)
{
    addGroups("ABCD");
    auto f = filterOf("DB");
    auto other = filterOf("CA");
    // Activation sorts the inactive filter as well, so "CA" becomes AC although it isn't the one
    // being shown.
    list->setActiveFilter(f);
    EXPECT_EQ(namesOf(list->getGroups()), "BD");
    EXPECT_EQ(namesOf(other->groups), "AC");
    EXPECT_EQ(namesOf(list->getGroups(true)), "ABCD");
}

TEST_F(TrackListTest, groupsAddedThroughAFilterJoinTheMainList)
{
    addGroups("AB");
    auto f = filterOf("B");
    list->setActiveFilter(f);
    auto c = group("C");
    // The function receives the filter's view, not the main list, so C is added after B there and
    // must then also be added to the main list.
    list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(c); });
    EXPECT_EQ(namesOf(list->getGroups()), "BC");
    EXPECT_EQ(namesOf(list->getGroups(true)), "ABC");
    // The ids are positions in the main list ABC, so B is 1 and C is 2.
    EXPECT_EQ(f->ids, (std::vector<int>{1, 2}));
}

TEST_F(TrackListTest, filtersFollowTheMainOrderAndLoseVanishedGroups)
{
    addGroups("ABCD");
    auto f = filterOf("DBC");
    // The new main order is C, A, D. The filter DBC loses B and takes over that order, giving CD
    // with ids 0 and 2.
    list->modifyGroups([&](std::vector<TrackGroupRef>& groups) {
        groups = {named["C"], named["A"], named["D"]};
    });
    EXPECT_EQ(namesOf(f->groups), "CD");
    EXPECT_EQ(f->ids, (std::vector<int>{0, 2}));
}

TEST_F(TrackListTest, filterIdsAreMainListIndices)
{
    addGroups("ABC");
    auto f = filterOf("CA");
    // Only the ids are worked out again. The filter keeps its order CA, so they read 2, 0 rather
    // than ascending.
    list->refreshFilterIds();
    EXPECT_EQ(f->ids, (std::vector<int>{2, 0}));
}

TEST_F(TrackListTest, aGroupLeftWithoutTracksIsDroppedAndListenersRunOnce)
{
    addGroups("AB");
    int calls = 0;
    list->groupsChangedCallbacks.add([&] { ++calls; });
    // Uses up the changes from adding the groups. The action list is cleared next, so the counts
    // below come from this edit alone.
    list->checkForChanges();
    pendingActions().clear();
    // The edit leaves the group vector alone and only empties A. Removing the trackless group is
    // done by modifyGroups afterwards.
    list->modifyGroups([&](std::vector<TrackGroupRef>&) { named["A"]->clearTracks(); });
    EXPECT_EQ(namesOf(list->getGroups()), "B");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(std::count(pendingActions().begin(), pendingActions().end(), 30), 1);
    EXPECT_TRUE(list->isShowChangePending());
}

TEST_F(TrackListTest, clearingTheActiveFilterShowsAndLaysOutTheWholeShow)
{
    addGroups("ABC");
    auto f = filterOf("CA");
    list->setActiveFilter(f);
    EXPECT_EQ(namesOf(list->getGroups()), "AC");
    // Two rows of 80 and one gap of 1 make 161; the whole show below has three rows and two gaps,
    // 242.
    EXPECT_FLOAT_EQ(area.y2, 161.0f);
    // B is hidden by the filter at this point, so the loop below also shows that clearing the
    // filter deactivates groups that were not in view.
    named["B"]->select();
    named["C"]->select();

    list->setActiveFilter(nullptr);
    EXPECT_FALSE(list->isFilterActive());
    EXPECT_EQ(namesOf(list->getGroups()), "ABC");
    EXPECT_EQ(namesOf(f->groups), "AC");
    EXPECT_FLOAT_EQ(area.y2, 242.0f);
    for (const auto& g : list->getGroups())
        EXPECT_FALSE(g->isActive());
    EXPECT_FLOAT_EQ(named["C"]->getBounds().y2, 600.0f);
}

TEST_F(TrackListTest, emptyFiltersGoAndAnActiveOneIsLeftFirst)
{
    addGroups("AB");
    auto keep = filterOf("A");
    auto empty = list->addFilter(std::make_shared<TrackFilter>("nothing"));
    list->setActiveFilter(empty);
    int notices = 0;
    onTrackListChanged.add([&notices] { ++notices; });
    list->removeEmptyFilters();
    // The callback refers to a local counter, so it has to be removed before this test returns.
    onTrackListChanged.clear();

    ASSERT_EQ(list->getFilters().size(), 1u);
    EXPECT_EQ(list->getFilters()[0], keep);
    EXPECT_FALSE(list->isFilterActive());
    EXPECT_EQ(notices, 1);

    // This filter is already gone from the list, so removing it again changes nothing.
    list->removeFilter(empty);
    EXPECT_EQ(list->getFilters().size(), 1u);
    list->removeFilter(keep);
    EXPECT_TRUE(list->getFilters().empty());
}

TEST_F(TrackListTest, resetEmptiesTheShowAndReactionsStillRunOncePerEvent)
{
    addGroups("AB");
    filterOf("A");
    list->fixedTrackOrder = false;
    list->newGroupConfig = DeviceConfig(1);
    list->newGroupFlag = false;
    currentTime = 500;
    showEndTime = 9000;
    std::vector<int> filterNotices;
    onSelectTrackFilter.add([&](int i) { filterNotices.push_back(i); });
    auto picture = std::make_shared<Surface>(2, 2, false);
    ImageKey key;
    key.set(*picture, 2, 2);
    list->imageBuffer.importImage("missing/picture.png", key, picture); // no file: nothing copied
    ASSERT_EQ(list->imageBuffer.size(), 1u);

    // Resetting twice matters: if each reset added the list's own reactions again, the single
    // events further down would queue action 30 more than once.
    list->reset();
    list->reset();
    onSelectTrackFilter.clear();

    EXPECT_TRUE(list->fixedTrackOrder);
    EXPECT_EQ(currentTime, 0);
    EXPECT_EQ(showStartTime, 0);
    EXPECT_EQ(showEndTime, 0);
    EXPECT_TRUE(list->getGroups(true).empty());
    EXPECT_TRUE(list->getFilters().empty());
    EXPECT_EQ(list->newGroupConfig.getType(), -1);
    EXPECT_TRUE(list->newGroupFlag);
    // Each reset announces -1, meaning no filter, even when there was none left to clear.
    EXPECT_EQ(filterNotices, (std::vector<int>{-1, -1}));
    EXPECT_EQ(list->imageBuffer.size(), 0u); // the pictures of the old show are gone

    pendingActions().clear();
    addGroups("C");
    EXPECT_EQ(std::count(pendingActions().begin(), pendingActions().end(), 30), 1);
    pendingActions().clear();
    list->elementsChangedCallbacks.call();
    EXPECT_EQ(pendingActions(), (std::vector<int>{30}));
}

TEST_F(TrackListTest, dirtyCollectsTheGroupsFlags)
{
    addGroups("AB");
    list->checkAndClearDirty();
    EXPECT_FALSE(list->checkAndClearDirty());
    // The element is added to a track directly, not through the list, so the list has to collect
    // the flag from its groups.
    named["B"]->getFirstTrack()->addElement(solid(0, 100), false);
    EXPECT_TRUE(list->checkAndClearDirty());
    EXPECT_FALSE(list->checkAndClearDirty());
    // The event alone makes the list dirty, without any group having changed.
    onTrackListChanged.call();
    EXPECT_TRUE(list->checkAndClearDirty());
}

TEST_F(TrackListTest, countsCoverTheCurrentGroups)
{
    addGroups("ABC");
    named["A"]->getFirstTrack()->addElement(solid(0, 100), false);
    named["C"]->getFirstTrack()->addElement(solid(0, 100), false);
    named["C"]->getFirstTrack()->addElement(solid(100, 200), false);
    EXPECT_EQ(list->getTrackCount(), 3u);
    EXPECT_EQ(list->getElementCount(), 3u);
    // From here the plain counts cover only C, with its two elements. Passing true still counts
    // the whole show.
    list->setActiveFilter(filterOf("C"));
    EXPECT_EQ(list->countGroups(), 1u);
    EXPECT_EQ(list->countGroups(true), 3u);
    EXPECT_EQ(list->getElementCount(), 2u);
    EXPECT_EQ(list->getTracks(true).size(), 3u);
}

} // namespace
} // namespace ks
