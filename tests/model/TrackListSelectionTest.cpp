/*
 * These tests check how a track list keeps selected elements, the main element, and selected and
 * active groups consistent with each other, and how its change checks report edits. Each test
 * builds a small show, sets flags directly or calls one list operation, then reads the result back
 * through the list's queries. Tracks are addressed by one index running through the groups in
 * order, and elements by track index and position in that track. Playback, visible and play range
 * times are plain variables outside the list, which a test writes before calling the code that
 * reads them. Where a test counts changes, a first check takes in those left over from building
 * the show.
 */
#include "support/ShowFixture.h"

#include "elements/ElementType.h"
#include "model/TrackFilter.h"

#include <functional>

namespace ks {
namespace {

using test::Span;
using test::spans;

class TrackListSelectionTest : public test::ShowFixture {
protected:
    // Group A: one track; group B: two tracks; each track one element.
    void buildShow()
    {
        // Counted across the groups, track 0 is A's, and tracks 1 and 2 are B's. So element(1, 1)
        // is the one at 600 to 900, and the show holds four elements.
        addGroups({makeGroup("A", {{{0, 1000}}}), makeGroup("B", {{{0, 500}, {600, 900}}, {{100, 400}}})});
    }

    std::vector<ElementType> shownKinds;
    void listenToOptions()
    {
        // Records each kind in call order, so a test can check both which panel was asked for and
        // how often.
        onShowOptions.add([this](ElementType kind) { shownKinds.push_back(kind); });
    }
};

TEST_F(TrackListSelectionTest, theFirstSelectedElementBecomesTheOnlyMainOne)
{
    buildShow();
    listenToOptions();
    element(1, 1)->selected = true;
    element(2, 0)->selected = true;
    element(0, 0)->mainSelected = true; // a stale main flag elsewhere goes

    // The search goes in track order, so the element on track 1 wins over the one on track 2,
    // although both are selected.
    list->updateMainElement();

    EXPECT_EQ(list->getMainElement(), element(1, 1));
    EXPECT_FALSE(element(0, 0)->mainSelected);
    EXPECT_FALSE(element(2, 0)->mainSelected);
    EXPECT_EQ(list->getSelectedTrackIndex(), 1);
    EXPECT_EQ(list->getSelectedGroup(), named["B"]);
    EXPECT_TRUE(named["B"]->isActive());
    EXPECT_FALSE(named["A"]->isSelected());
    // Two elements are selected, yet there is one request, for the main element's kind.
    EXPECT_EQ(shownKinds, std::vector<ElementType>{ElementType::RqSolid});
}

TEST_F(TrackListSelectionTest, withoutSelectionNothingStaysSelectedAndNoPanelIsAskedFor)
{
    buildShow();
    listenToOptions();
    // Group and track are selected by hand first, so the -1 results show that the update clears an
    // old selection, not that there never was one.
    named["A"]->select();
    list->getTracks()[0]->setSelected();

    list->updateMainElement();

    EXPECT_EQ(list->getMainElement(), nullptr);
    EXPECT_EQ(list->getSelectedGroupIndex(), -1);
    EXPECT_EQ(list->getSelectedTrackIndex(), -1);
    EXPECT_TRUE(shownKinds.empty());
}

TEST_F(TrackListSelectionTest, activeGroupsAreThoseHoldingSelectedElements)
{
    buildShow();
    named["A"]->select();
    // Track 2 is B's second track. A was selected by hand but holds no selected element, so the
    // update takes its active state away.
    element(2, 0)->selected = true;
    list->updateActiveGroups();
    EXPECT_EQ(activeNames(), "B");
    EXPECT_FALSE(list->hasSelectedGroup()) << "no main element, so no selected group";
}

TEST_F(TrackListSelectionTest, selectingATrackByIndexMarksOnlyItsGroupSelected)
{
    addGroups({makeGroup("A", {{}, {}}), makeGroup("B", {{}, {}, {}})});
    named["A"]->select();

    // A owns tracks 0 and 1, so index 2 is B's first track. B becomes selected without becoming
    // active, which shows that the two states are separate.
    list->selectTrack(2);
    EXPECT_TRUE(named["B"]->getTracks()[0]->isSelected());
    EXPECT_TRUE(named["B"]->isSelected());
    EXPECT_FALSE(named["B"]->isActive());
    EXPECT_FALSE(named["A"]->isActive());
    EXPECT_EQ(list->getSelectedTrack(), named["B"]->getTracks()[0]);

    // The five tracks have indices 0 to 4. An index past the end clears the selection instead of
    // leaving track 2 selected.
    list->selectTrack(5);
    EXPECT_EQ(list->getSelectedTrackIndex(), -1);
    EXPECT_FALSE(list->hasSelectedGroup());
}

TEST_F(TrackListSelectionTest, groupSelectionFollowsTheTracksButEmptyGroupsKeepTheirFlag)
{
    addGroups({makeGroup("A", {{}, {}}), makeGroup("B", {{}})});
    // One selected track out of two is enough to make the whole group selected.
    named["A"]->getTracks()[1]->setSelected();
    // B's flag is set although its only track is unselected. The update works the flag out from
    // the tracks again and so clears it.
    named["B"]->setSelectedFlag(true);
    list->updateGroupSelection();
    EXPECT_TRUE(named["A"]->isSelected());
    EXPECT_FALSE(named["B"]->isSelected());
}

TEST_F(TrackListSelectionTest, selectingAGroupExclusivelyClearsTheOthersElementSelection)
{
    buildShow();
    element(0, 0)->selected = true;
    named["A"]->setActive(true);

    // With false, B is selected in addition: A stays active and its element stays selected.
    list->selectGroup(named["B"], false);
    EXPECT_TRUE(named["B"]->isSelected());
    EXPECT_TRUE(named["A"]->isActive());
    EXPECT_TRUE(element(0, 0)->selected);

    // With true, the other groups lose both their active state and the selection of their
    // elements.
    list->selectGroup(named["B"], true);
    EXPECT_FALSE(named["A"]->isActive());
    EXPECT_FALSE(element(0, 0)->selected);

    list->selectGroupAt(0);
    EXPECT_EQ(list->getSelectedGroupIndex(), 0);
    EXPECT_FALSE(named["B"]->isActive());
    // There are only two groups, so index 7 is out of range and clears the group selection.
    list->selectGroupAt(7);
    EXPECT_FALSE(list->hasSelectedGroup());
}

TEST_F(TrackListSelectionTest, selectingAllElementsMakesTheFirstMainAndEveryHolderActive)
{
    buildShow();
    listenToOptions();
    list->selectAllElements();
    EXPECT_TRUE(list->areAllElementsSelected());
    EXPECT_EQ(list->getSelectedElements().size(), 4u);
    EXPECT_EQ(list->getMainElement(), element(0, 0));
    EXPECT_EQ(activeNames(), "AB");
    EXPECT_EQ(list->getSelectedGroup(), named["A"]);
    // Selecting four elements at once still asks for the options panel once, not once per element.
    EXPECT_EQ(shownKinds.size(), 1u);

    list->deselectAllElements();
    EXPECT_FALSE(list->hasSelectedElements());
}

TEST_F(TrackListSelectionTest, queriesOnAnEmptyShow)
{
    // With no elements, "all selected" holds trivially while "has selected" does not, so callers
    // can't treat one as implying the other.
    EXPECT_TRUE(list->areAllElementsSelected());
    EXPECT_FALSE(list->hasSelectedElements());
    EXPECT_TRUE(list->getSelectedElements().empty());
    EXPECT_TRUE(list->getAllElements().empty());
    EXPECT_EQ(list->getMainElement(), nullptr);
    EXPECT_EQ(list->getSelectionStart(), 0);
    EXPECT_EQ(list->getMainElementDuration(), 0);
    EXPECT_EQ(list->getSelectedTrackIndex(), -1);
    EXPECT_EQ(list->getSelectedGroupIndex(), -1);
    EXPECT_EQ(list->getSelectedTrack(), nullptr);
    EXPECT_EQ(list->getSelectedGroup(), nullptr);
    EXPECT_TRUE(list->getActiveGroups().empty());
    EXPECT_EQ(list->getSelectedDeviceConfig().getType(), 136);
    EXPECT_TRUE(list->getVisibleTracks().empty());
}

TEST_F(TrackListSelectionTest, theSelectedGroupsModelIsTheSelectedModel)
{
    buildShow();
    named["B"]->setDeviceConfig(DeviceConfig(20));
    named["B"]->select();
    EXPECT_EQ(list->getSelectedDeviceConfig().getType(), 20);
}

TEST_F(TrackListSelectionTest, onlyTracksInTheVisibleRectangleAreVisible)
{
    // The height of 120 cuts through B: its first track starts just below A's 80 and is partly in
    // view, while its second starts beyond 120.
    clip = Rectf(0, 0, 900, 120); // a tall show starts at the area top: A at 0..80, B below
    buildShow();
    list->layoutGroups();
    visibleStartTime = 0;
    visibleEndTime = 10000;
    const auto visible = list->getVisibleTracks();
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0], named["A"]->getTracks()[0]);
    // One element of A plus two of B's first track. The time window of 0 to 10000 covers all four
    // elements, so here only the rows decide.
    EXPECT_EQ(list->getVisibleElementPointers().size(), 3u);
}

TEST_F(TrackListSelectionTest, splittingAtThePlaybackTime)
{
    struct Case {
        const char* what;
        int time;
        bool selectFirst;
        std::vector<Span> first;
        std::vector<Span> second;
    };
    // An element is cut only when the time lies strictly between its start and end. At 500, 0 to
    // 2000 becomes two pieces, while 500 to 1500 stays whole. A selection limits the cut to
    // selected elements.
    const Case cases[] = {
        {"only the selected one is cut", 1000, true, {{0, 1000}, {1000, 2000}}, {{500, 1500}}},
        {"with nothing selected both are cut", 1000, false, {{0, 1000}, {1000, 2000}}, {{500, 1000}, {1000, 1500}}},
        {"an element starting at the time is not cut", 500, false, {{0, 500}, {500, 2000}}, {{500, 1500}}},
        {"an element ending at the time is not cut", 1500, false, {{0, 1500}, {1500, 2000}}, {{500, 1500}}},
        {"nothing under the time", 2000, false, {{0, 2000}}, {{500, 1500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up again for each case, because tracks[0] and tracks[1] must be the
        // two added just below and not those of an earlier case.
        SetUp();
        addGroups({makeGroup("A", {{{0, 2000}}}), makeGroup("B", {{{500, 1500}}})});
        if (c.selectFirst)
            element(0, 0)->selected = true;
        currentTime = c.time;

        list->splitAtCurrentTime();

        const auto tracks = list->getTracks();
        EXPECT_EQ(spans(*tracks[0]), c.first);
        EXPECT_EQ(spans(*tracks[1]), c.second);
    }
}

TEST_F(TrackListSelectionTest, theHalvesAreSelectedAndTheFirstIsMain)
{
    addGroups({makeGroup("A", {{{0, 2000}}}), makeGroup("B", {{{500, 1500}}})});
    element(0, 0)->selected = true;
    currentTime = 1000;
    list->splitAtCurrentTime();

    // After the cut, track 0 holds 0 to 1000 at index 0 and 1000 to 2000 at index 1. Both are
    // selected, and the earlier one becomes main.
    EXPECT_TRUE(element(0, 0)->selected);
    EXPECT_TRUE(element(0, 1)->selected);
    EXPECT_FALSE(element(1, 0)->selected);
    EXPECT_EQ(list->getMainElement(), element(0, 0));
    EXPECT_EQ(activeNames(), "A");
    EXPECT_TRUE(named["A"]->isSelected());
}

TEST_F(TrackListSelectionTest, deletingTellsTheListenersUnlessSilent)
{
    buildShow();
    int calls = 0;
    list->addElementsChangedCallback([&calls] { ++calls; });
    element(1, 0)->selected = true;
    // The silent form still removes the element, taking the count from four to three, but the
    // callback doesn't run.
    list->deleteSelectedElements(true);
    EXPECT_EQ(list->getElementCount(), 3u);
    EXPECT_EQ(calls, 0);
    element(2, 0)->selected = true;
    list->deleteSelectedElements(false);
    EXPECT_EQ(list->getElementCount(), 2u);
    EXPECT_EQ(calls, 1);
}

TEST_F(TrackListSelectionTest, thePlayRangeIsAShowChangeAndTheSelectionIsNot)
{
    buildShow();
    EXPECT_TRUE(list->checkForChanges()) << "the first check sees the new elements";
    EXPECT_FALSE(list->checkForChanges());

    auto& caches = named["A"]->getDataCacheList();
    const DeviceSegment segment = named["A"]->getTracks().front()->getDeviceSegment();
    // The cache is created by hand so that its absence after the check proves that the check
    // released it.
    caches.createCache(segment, 0);
    showEndTime = 5000;
    EXPECT_TRUE(list->checkForChanges());
    EXPECT_FALSE(caches.hasCache(segment)) << "a new play range makes cached shows stale";
    EXPECT_TRUE(list->wasShowChanged());
    // wasShowChanged describes the latest check only, so a check that finds nothing resets it.
    EXPECT_FALSE(list->checkForChanges());
    EXPECT_FALSE(list->wasShowChanged());

    // With false the mark causes a step without counting as a show change; with true, below, it
    // counts as both. Either way the check uses up the pending mark.
    list->markChanged(false);
    EXPECT_TRUE(list->checkForChanges());
    EXPECT_FALSE(list->wasShowChanged());
    EXPECT_FALSE(list->isSelectionChangePending());

    list->markChanged(true);
    EXPECT_TRUE(list->checkForChanges());
    EXPECT_TRUE(list->wasShowChanged());
    EXPECT_FALSE(list->isShowChangePending());

    // Activating a group selects it: a step, but no change of the show.
    named["A"]->setActive(!named["A"]->isActive());
    EXPECT_TRUE(list->checkForChanges());
    EXPECT_FALSE(list->wasShowChanged());
    EXPECT_FALSE(list->checkForChanges());

    caches.createCache(segment, 0);
    isRepeat = true;
    EXPECT_FALSE(list->checkForChanges()) << "the repeat flag alone asks for no step";
    EXPECT_FALSE(caches.hasCache(segment)) << "but it makes cached shows stale";
    // The cache is put back without touching the flag. It survives the next check, since caches
    // are released when the flag differs from the last one seen.
    caches.createCache(segment, 0);
    list->checkForChanges();
    EXPECT_TRUE(caches.hasCache(segment)) << "the new repeat flag was seen";
}

TEST_F(TrackListSelectionTest, aNewPlayRangeReleasesTheCachesOfGroupsTheFilterHides)
{
    buildShow();
    list->setActiveFilter(filterOf("B"));
    // Takes in the changes from building the show and setting the filter, so the loop below tests
    // only its own changes.
    list->checkForChanges();

    auto cacheIn = [](const TrackGroupRef& group) {
        return group->getTracks().front()->getDeviceSegment();
    };
    auto fill = [&] {
        for (const char* name : {"A", "B"})
            named[name]->getDataCacheList().createCache(cacheIn(named[name]), 0);
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"play range", [] { showEndTime += 1000; }},
        {"repeat", [] { isRepeat = !isRepeat; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        fill();
        change();
        list->checkForChanges();
        // A is hidden by the filter, but its cache must go too, or it would be stale when the
        // filter is cleared.
        for (const char* name : {"A", "B"})
            EXPECT_FALSE(named[name]->getDataCacheList().hasCache(cacheIn(named[name]))) << name;
    }
}

TEST_F(TrackListSelectionTest, groupAndTrackCountsAreChanges)
{
    buildShow();
    list->checkForChanges();
    EXPECT_FALSE(list->checkForChanges());
    named["A"]->addTrack(std::make_shared<Track>(&area, &clip, -1.0f));
    EXPECT_TRUE(list->checkForChanges());

    // This call keeps its own record of what it has seen, so the earlier checkForChanges calls
    // don't use up its change.
    EXPECT_TRUE(list->updateCurrentElements()) << "the group count was not seen yet";
    EXPECT_FALSE(list->updateCurrentElements());
    // At 650 the playback time is inside B's element at 600 to 900, so the current element of
    // track 1 changes.
    currentTime = 650;
    EXPECT_TRUE(list->updateCurrentElements());

    EXPECT_FALSE(list->updateMainElements());
    element(0, 0)->mainSelected = true;
    EXPECT_TRUE(list->updateMainElements());
}

} // namespace
} // namespace ks
