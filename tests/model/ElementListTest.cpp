/*
 * Checks the helper functions that work on plain element lists and on lists paired with their
 * tracks. Each test builds a few short elements, calls a helper and compares the result with
 * values written out by hand, or with std::sort for the spans. Where only the elements matter, the
 * track in a pair is null. The key times also depend on the global play range and markers, so that
 * test sets them before each call.
 */
#include "support/TrackFixtures.h"

#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "model/ElementList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace ks {
namespace {

using test::solid;

TEST(ElementList, theMainElementIsTheFirstCarryingTheFlag)
{
    // The flags are set step by step on the same three elements, so each expectation builds on the
    // state left by the one before.
    std::vector<AbstractElementRef> list{solid(0, 10), solid(10, 20), solid(20, 30)};
    EXPECT_EQ(utils::findMainElement(list), nullptr);
    list[1]->mainSelected = true;
    list[2]->mainSelected = true;
    EXPECT_EQ(utils::findMainElement(list), list[1]);

    // Copying the list into a pair shares its elements, so the flags set above still hold there.
    // The empty pair in the middle must simply be passed over.
    std::vector<utils::TrackElements> pairs{{nullptr, {solid(0, 5)}}, {nullptr, {}}, {nullptr, list}};
    EXPECT_EQ(utils::findMainElement(pairs), list[1]);
    // An earlier pair wins over a later one, just as an earlier element does within a list.
    pairs[0].second[0]->mainSelected = true;
    EXPECT_EQ(utils::findMainElement(pairs), pairs[0].second[0]);
    EXPECT_EQ(utils::findMainElement(std::vector<utils::TrackElements>{}), nullptr);
}

TEST(ElementList, theTimeRangeSpansEveryElement)
{
    using Range = std::pair<int32_t, int32_t>;
    // With nothing to span, the range comes out inverted, its start above its end. Callers can
    // tell it from a real range that way, but must not compute a duration from it.
    const Range empty(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(utils::getTimeRange(std::vector<AbstractElementRef>{}), empty);
    EXPECT_EQ(utils::getTimeRange(std::vector<utils::TrackElements>{{nullptr, {}}}), empty);

    // Unsorted on purpose: the start comes from the second element and the end from the first, so
    // reading only the ends of the list would give a wrong range.
    const std::vector<AbstractElementRef> list{solid(300, 900), solid(100, 200), solid(400, 500)};
    EXPECT_EQ(utils::getTimeRange(list), Range(100, 900));
    const std::vector<utils::TrackElements> pairs{{nullptr, {solid(50, 60)}}, {nullptr, list}};
    EXPECT_EQ(utils::getTimeRange(pairs), Range(50, 900));
}

TEST(ElementList, keyTimesHoldThePlayRangeTheElementsAndOnlyShownMarkers)
{
    using Times = std::vector<int32_t>;
    // Start and end coincide, so the time 500 must appear once and not twice.
    showStartTime = 500;
    showEndTime = 500;
    timeMarkers = {Marker{700, 700}, Marker{100, 100}};
    showMarkers = false;
    EXPECT_EQ(utils::collectKeyTimes({}), Times({500}));
    showEndTime = 9000;
    EXPECT_EQ(utils::collectKeyTimes({}), Times({500, 9000}));

    // 500 is both the play start and an element's end, and 2000 is shared by two elements. Each is
    // listed once, and the result is sorted although the list is not.
    const std::vector<AbstractElementRef> list{solid(1000, 2000), solid(2000, 3000), solid(200, 500)};
    EXPECT_EQ(utils::collectKeyTimes(list), Times({200, 500, 1000, 2000, 3000, 9000}));
    showMarkers = true;
    EXPECT_EQ(utils::collectKeyTimes(list), Times({100, 200, 500, 700, 1000, 2000, 3000, 9000}));
}

TEST(ElementList, pairsAndCopiesKeepTheOrderOfTheList)
{
    const std::vector<AbstractElementRef> list{solid(0, 10), solid(10, 30), solid(40, 50)};
    std::vector<TrackRef> tracks;
    // Five tracks for three elements: the surplus tracks are ignored. The differing LED counts
    // show which track each pair took its segment from.
    for (int leds : {10, 20, 30, 40, 50}) {
        tracks.push_back(std::make_shared<Track>());
        DeviceSegment segment;
        segment.resolution = leds;
        tracks.back()->setDeviceSegment(segment);
    }
    const auto pairs = utils::makeElementDevicePairs(list, tracks);
    ASSERT_EQ(pairs.size(), 3u);
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].element, list[i]);
        EXPECT_EQ(pairs[i].segment.resolution, tracks[i]->getDeviceSegment().resolution);
    }
    // The shorter side decides: one track for three elements gives one pair.
    EXPECT_EQ(utils::makeElementDevicePairs(list, {tracks[0]}).size(), 1u);

    const auto copies = utils::copyElements(list);
    const auto clones = utils::cloneElements(list);
    // Comparing the vectors compares pointers, so the copies are the same elements in a new list,
    // whereas the clones below must be new objects with equal times.
    EXPECT_EQ(copies, list);
    ASSERT_EQ(clones.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_NE(clones[i], list[i]);
        EXPECT_EQ(clones[i]->startTime, list[i]->startTime);
        EXPECT_EQ(clones[i]->endTime, list[i]->endTime);
    }
}

TEST(ElementList, liftedElementsGiveTheMainDurationAndTheirPictures)
{
    auto picture = [](int32_t id) {
        auto e = std::make_shared<ImgElement>();
        e->imageId = id;
        e->setTimes(0, 100);
        return e;
    };
    const auto reversed = solid(0, 10);
    // The fields are written directly to get an element that ends before it starts. Its duration
    // still counts as positive: 900 to 300 gives 600.
    reversed->startTime = 900;
    reversed->endTime = 300;
    std::vector<utils::TrackElements> pairs{{nullptr, {picture(7), solid(0, 5)}}, {nullptr, {picture(3), reversed}},
                                            {nullptr, {picture(7)}}};
    EXPECT_EQ(utils::getMainElementDuration(pairs), 0);
    reversed->mainSelected = true;
    EXPECT_EQ(utils::getMainElementDuration(pairs), 600);
    // Picture 7 is used in two pairs but collected once, and the solid contributes no id.
    EXPECT_EQ(utils::collectImageIds(pairs), (std::set<int32_t>{3, 7}));
    EXPECT_TRUE(utils::collectImageIds({{nullptr, {solid(0, 5)}}}).empty());
}

} // namespace
} // namespace ks

// Stands outside the ks namespace, hence the fully qualified names.
TEST(ElementList, spansComeOutSortedWhateverTheirRuns)
{
    using Spans = std::vector<ks::utils::TimeSpan>;
    // In the fourth case the runs break where 40 is followed by 0 and 60 by 10. The last case has
    // ten runs in eleven spans, as only its final step ascends.
    const std::vector<Spans> cases = {
        {},
        {{5, 6}},
        {{0, 1}, {2, 3}, {4, 5}},
        // Three ascending runs, as an edit gives them, with a repeated span.
        {{10, 20}, {40, 50}, {0, 5}, {20, 30}, {60, 70}, {10, 20}, {45, 47}},
        // More runs than are worth merging.
        {{9, 9}, {8, 8}, {7, 7}, {6, 6}, {5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}, {0, 0}, {4, 5}},
    };
    for (const auto& input : cases) {
        Spans spans = input;
        ks::utils::sortSpans(spans);
        Spans expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(spans, expected) << input.size();
    }
}
