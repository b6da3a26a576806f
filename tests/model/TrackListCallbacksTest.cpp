/*
 * Checks the filters, selection commands and change notices through which editors work with the
 * track list. Queries such as the main element first take the answer from the show and then pass
 * it through chains of filters, which run by key and, for equal keys, in the order they were
 * added. The selection tests set element flags directly and call one list command, then compare
 * flags or time spans. Marking a change sets a pending flag and requests an action;
 * checkForChanges clears the flag.
 */
#include "support/ShowFixture.h"

#include "core/ActionIds.h"
#include "elements/ElementType.h"
#include "model/OrderedFilterList.h"

#include <functional>

namespace ks {
namespace {

using test::Span;
using test::spans;

class TrackListCallbacksTest : public test::ShowFixture {
protected:
    // Track 0 of group A holds 0..1000, 2000..2500 and 4000..5000; track 1 of group B 1000..3000.
    void buildShow()
    {
        // Each group has one track here, so track indices match group indices and element(1, 0) is
        // the element of B.
        addGroups({makeGroup("A", {{{0, 1000}, {2000, 2500}, {4000, 5000}}}), makeGroup("B", {{{1000, 3000}}})});
    }
};

TEST(OrderedFilterList, functionsRunInKeyOrderEachOnThePreviousResult)
{
    OrderedFilterList<int> chain;
    EXPECT_EQ(chain.run(5), 5) << "an empty chain answers its input";
    std::vector<std::string> calls;
    chain.add([&](int v) { calls.push_back("f"); return v + 1; });
    chain.add([&](int v) { calls.push_back("g"); return v * 10; });
    // (2 + 1) * 10 is 30; the other order would give 21.
    EXPECT_EQ(chain.run(2), 30) << "g(f(x))";

    // Added third but keyed -1, this function runs ahead of those with the default key: (2 - 2 +
    // 1) * 10 is 10.
    chain.add([&](int v) { calls.push_back("early"); return v - 2; }, -1);
    chain.add([&](int v) { calls.push_back("h"); return v; });
    calls.clear();
    EXPECT_EQ(chain.run(2), 10);
    EXPECT_EQ(calls, (std::vector<std::string>{"early", "f", "g", "h"}));
}

TEST(OrderedFilterList, anEmptyFunctionFailsWhenRun)
{
    OrderedFilterList<int> chain;
    // Adding an empty function is accepted; the exception comes when the chain reaches it.
    chain.add(std::function<int(int)>());
    EXPECT_THROW(chain.run(1), std::bad_function_call);
}

TEST_F(TrackListCallbacksTest, queriesAnswerTheShowUntilAnEditorFiltersThem)
{
    buildShow();
    element(0, 2)->selected = true;
    element(1, 0)->selected = true;
    element(1, 0)->mainSelected = true;
    // The earliest start among the selected elements counts: 1000 in B, not 4000 in A.
    EXPECT_EQ(list->getSelectionStart(), 1000);
    EXPECT_EQ(list->getMainElementDuration(), 2000);
    EXPECT_EQ(list->getMainElement(), element(1, 0));

    auto held = test::solid(7000, 7300);
    list->addMainElementFilter([held](AbstractElementRef) { return held; });
    list->addStartTimeFilter([](int v) { return v + 1; });
    list->addStartTimeFilter([](int v) { return v * 2; });
    EXPECT_EQ(list->getMainElement(), held);
    EXPECT_EQ(list->getMainElementDuration(), 300) << "the duration is the filtered main element's";
    // (1000 + 1) * 2 is 2002, so the first filter ran first; the other way round it would be 2001.
    EXPECT_EQ(list->getSelectionStart(), 2002);

    list->addDurationFilter([](int v) { return v + 5; });
    // The duration filter works on the 300 of the filtered main element, not on the 2000 of the
    // one in the show.
    EXPECT_EQ(list->getMainElementDuration(), 305);

    auto other = named["A"]->getTracks()[0];
    // No track is selected, so the filter receives null and puts its own track in. A track filter
    // must be ready for null.
    list->addTrackFilter([other](TrackRef t) { return t ? t : other; });
    EXPECT_EQ(list->getSelectedTrack(), other);
}

TEST_F(TrackListCallbacksTest, settingTheMainElementKeepsTheMultiSelection)
{
    buildShow();
    std::vector<ElementType> shown;
    onShowOptions.add([&shown](ElementType kind) { shown.push_back(kind); });
    element(0, 0)->selected = true;
    element(0, 0)->mainSelected = true;
    element(1, 0)->selected = true;

    list->setMainElement(element(1, 0));

    EXPECT_TRUE(element(0, 0)->selected);
    EXPECT_FALSE(element(0, 0)->mainSelected);
    EXPECT_TRUE(element(1, 0)->mainSelected);
    EXPECT_EQ(list->getSelectedGroup(), named["B"]);
    // Setting the main element asks once for the options of its type.
    EXPECT_EQ(shown, std::vector<ElementType>{ElementType::RqSolid});
}

TEST_F(TrackListCallbacksTest, theNearestSelectedElementTakesOverTheMainFlag)
{
    addGroups({makeGroup("A", {{{0, 100}, {100, 200}, {200, 300}, {300, 400}, {400, 500}, {500, 600}, {600, 700}}})});
    element(0, 2)->selected = true;
    element(0, 6)->selected = true;
    // Elements 2 and 6 are both two places from index 4.
    list->setMainNearest(0, 4);
    EXPECT_TRUE(element(0, 2)->mainSelected) << "equal distance: the lower index";
    EXPECT_FALSE(element(0, 6)->mainSelected);

    // With a single track, -1 lies before the show and 1 behind it.
    list->setMainNearest(-1, 0);
    list->setMainNearest(1, 0);
    EXPECT_TRUE(element(0, 2)->mainSelected) << "indices outside the show change nothing";
}

TEST_F(TrackListCallbacksTest, withoutSelectionInItsTrackTheNearestTrackProvidesTheMain)
{
    std::vector<TrackGroupRef> add;
    for (char c : std::string("ABCDEF"))
        add.push_back(makeGroup(std::string(1, c), {{{0, 100}, {200, 300}}}));
    addGroups(add);
    element(1, 1)->selected = true;
    element(5, 0)->selected = true;
    // Track 3 is selected as a track but has no selected element, so it does not count as a track
    // with a selection.
    list->getTracks()[3]->setSelected();

    EXPECT_EQ(list->getNearestTrackWithSelection(3), list->getTracks()[1]) << "tie between 1 and 5";
    // Track 5 is one step away from 4, track 1 is three.
    EXPECT_EQ(list->getNearestTrackWithSelection(4), list->getTracks()[5]);

    // The track selection moves along with the main flag, from track 3 to track 1.
    list->setMainNearest(3, 0);
    EXPECT_TRUE(element(1, 1)->mainSelected);
    EXPECT_FALSE(list->getTracks()[3]->isSelected());
    EXPECT_EQ(list->getSelectedTrackIndex(), 1);
}

TEST_F(TrackListCallbacksTest, nothingSelectedLeavesTheMainFlagsAlone)
{
    addGroups({makeGroup("A", {{{0, 100}}})});
    EXPECT_EQ(list->getNearestTrackWithSelection(0), nullptr);
    element(0, 0)->mainSelected = true; // a main flag without selection is left as it is
    list->setMainNearest(0, 0);
    EXPECT_TRUE(element(0, 0)->mainSelected);
}

TEST_F(TrackListCallbacksTest, movingTheSelectionKeepsItsShape)
{
    buildShow();
    element(0, 0)->selected = true; // 0..1000, A
    element(1, 0)->selected = true; // 1000..3000, B
    // The earliest selected start goes from 0 to 2500 and the rest moves by the same 2500, so B's
    // element goes to 3500..5500. In track 0 the moved element passes the one at 2000, and the
    // track is in time order again afterwards.
    list->moveSelectionTo(2500);
    EXPECT_EQ(spans(*list->getTracks()[0]), (std::vector<Span>{{2000, 2500}, {2500, 3500}, {4000, 5000}}));
    EXPECT_EQ(spans(*list->getTracks()[1]), (std::vector<Span>{{3500, 5500}}));

    // This asks for a shift of -2900, but the earliest element can go back only 2500 to reach time
    // 0. The whole selection moves by that much, so the distances between its elements are kept.
    list->moveSelectionTo(-400);
    EXPECT_EQ(list->getSelectionStart(), 0) << "moved as far as time 0 allows";
    EXPECT_EQ(spans(*list->getTracks()[1]), (std::vector<Span>{{1000, 3000}}));

    list->deselectAllElements();
    // With nothing selected the command does nothing.
    list->moveSelectionTo(9000);
    EXPECT_EQ(spans(*list->getTracks()[1]), (std::vector<Span>{{1000, 3000}}));
}

TEST_F(TrackListCallbacksTest, theSelectionTakesOneDuration)
{
    buildShow();
    element(0, 1)->selected = true;
    element(1, 0)->selected = true;
    // The starts stay and the ends move: 2000..2500 becomes 2000..2300. Unselected neighbours keep
    // their length.
    list->setSelectedDuration(300);
    EXPECT_EQ(spans(*list->getTracks()[0]), (std::vector<Span>{{0, 1000}, {2000, 2300}, {4000, 5000}}));
    EXPECT_EQ(spans(*list->getTracks()[1]), (std::vector<Span>{{1000, 1300}}));
}

TEST_F(TrackListCallbacksTest, markingAChangeSetsOneFlagAndAsksForOneStep)
{
    list->markChanged(false);
    EXPECT_TRUE(list->isSelectionChangePending());
    EXPECT_FALSE(list->isShowChangePending());
    EXPECT_EQ(countAction(action::ShowChanged), 1u);
    // Clears the pending selection flag; otherwise it would still be set when the show flag is
    // checked below.
    list->checkForChanges();
    list->markChanged(true);
    EXPECT_TRUE(list->isShowChangePending());
    EXPECT_FALSE(list->isSelectionChangePending());
    EXPECT_EQ(countAction(action::ShowChanged), 2u);
}

TEST_F(TrackListCallbacksTest, listenersRunInRegistrationOrder)
{
    std::string order;
    list->addEditedElementsCallback([&] { order += "e"; });
    list->addElementsChangedCallback([&] { order += "1"; });
    list->addElementsChangedCallback([&] { order += "2"; });
    list->addGroupsChangedCallback([&] { order += "g"; });
    list->notifyElementsChanged();
    // The listeners for edited elements and for groups are registered too, but this notice does
    // not reach them.
    EXPECT_EQ(order, "12");
    EXPECT_TRUE(list->isShowChangePending()) << "the list's own reaction comes first";
    // Even a modifier that changes nothing counts as a change of the groups, so their listeners
    // run.
    list->modifyGroups([](std::vector<TrackGroupRef>&) {});
    EXPECT_EQ(order, "12g");
}

} // namespace
} // namespace ks
