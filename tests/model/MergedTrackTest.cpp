/*
 * Checks how the tracks of a group are folded into a single one. buildMergedSlices cuts the time
 * line into slices that name the element each track plays there, and buildMergedTrack turns such
 * slices into grouped elements on one strip as long as all segments together. The slice tests pass
 * handmade tracks, while the track tests go through a group whose device model supplies the
 * tracks. The play range is global and adds cuts of its own, so tests that depend on it set it
 * before building.
 */
#include "support/TrackFixtures.h"

#include "model/MergedTrack.h"
#include "model/TrackGroup.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::solid;
using test::trackWith;

// The scale value serves as a marker: it shows later whose hardware block ended up in a result.
DeviceSegment strip(int32_t leds, double scaleOne)
{
    DeviceSegment s;
    s.resolution = leds;
    s.hardware.scaleOne = scaleOne;
    return s;
}

// Which element of each track a slice holds: its index in the track, -1 for none.
std::vector<int> memberIndices(const GroupedElementData& slice, const std::vector<TrackRef>& tracks)
{
    // Member i of a slice belongs to track i, so the two lists must be in the same order. Elements
    // are matched by pointer, which also means that a slice has to refer to the track's own
    // elements and not to clones.
    std::vector<int> result;
    for (size_t i = 0; i < slice.members.size(); ++i) {
        const auto& list = tracks[i]->elements;
        auto at = std::find(list.begin(), list.end(), slice.members[i].element);
        result.push_back(at == list.end() ? -1 : static_cast<int>(at - list.begin()));
    }
    return result;
}

class MergedTrackTest : public ::testing::Test {
protected:
    // As a fixture member it lives from before the test body until after it, around every write to
    // the global show times.
    test::ShowTimes times;
};

TEST_F(MergedTrackTest, slicesCutAtEveryBoundaryAndSkipSilence)
{
    struct Expected {
        int32_t start, end;
        std::vector<int> members;
    };
    struct Case {
        const char* name;
        int32_t showStart, showEnd;
        std::vector<std::vector<test::Span>> tracks;
        std::vector<Expected> slices;
    };
    // In the first case the boundaries 0, 4000, 6000 and 10000 give three slices, the middle one
    // with no element from the second track. In the silent case, 1000 to 2000 has no element at
    // all and yields no slice. In the last, the show end at 500 splits one element into two slices
    // that both refer to it.
    const Case cases[] = {
        {"one long, one with a gap", 0, 10000,
         {{{0, 10000}}, {{0, 4000}, {6000, 10000}}},
         {{0, 4000, {0, 0}}, {4000, 6000, {0, -1}}, {6000, 10000, {0, 1}}}},
        {"shared boundaries", 0, 0,
         {{{0, 1000}, {1000, 3000}}, {{0, 1000}, {1000, 3000}}},
         {{0, 1000, {0, 0}}, {1000, 3000, {1, 1}}}},
        {"silence between", 0, 0,
         {{{0, 1000}, {2000, 3000}}, {{0, 1000}}},
         {{0, 1000, {0, 0}}, {2000, 3000, {1, -1}}}},
        {"cut at a show marker", 0, 500,
         {{{0, 1000}}, {}},
         {{0, 500, {0, -1}}, {500, 1000, {0, -1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showStartTime = c.showStart;
        showEndTime = c.showEnd;
        std::vector<TrackRef> tracks;
        for (const auto& spans : c.tracks)
            tracks.push_back(trackWith(spans));

        const auto slices = buildMergedSlices(tracks, 80, HardwareParams());
        ASSERT_EQ(slices.size(), c.slices.size());
        for (size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i].startTime, c.slices[i].start) << "slice " << i;
            EXPECT_EQ(slices[i].endTime, c.slices[i].end) << "slice " << i;
            EXPECT_EQ(memberIndices(slices[i], tracks), c.slices[i].members) << "slice " << i;
        }
    }
}

TEST_F(MergedTrackTest, eachMemberCarriesItsShareOfTheStripAndTheFirstTimingBlock)
{
    auto first = trackWith({{0, 100}});
    auto second = trackWith({{0, 100}});
    first->setDeviceSegment(strip(20, 1840.0));
    second->setDeviceSegment(strip(60, 500.0));
    // Set on the second track only, and expected to be gone from its member below.
    second->segment.wauMode = true;
    second->segment.indexMap = {3, 2, 1};

    // 80 is the sum of 20 and 60, so each member keeps its own LED count. The hardware block is
    // handed in from the first track and replaces the second one's 500.
    const auto slices = buildMergedSlices({first, second}, 80, first->segment.hardware);
    ASSERT_EQ(slices.size(), 1u);
    ASSERT_EQ(slices[0].members.size(), 2u);
    EXPECT_EQ(slices[0].members[0].segment.resolution, 20);
    EXPECT_EQ(slices[0].members[1].segment.resolution, 60);
    for (const auto& m : slices[0].members) {
        EXPECT_EQ(m.segment.hardware.scaleOne, 1840.0);
        EXPECT_FALSE(m.segment.wauMode);
        EXPECT_TRUE(m.segment.indexMap.empty());
    }

    // Rescaled to a merged strip of 40 LEDs.
    const auto half = buildMergedSlices({first, second}, 40, first->segment.hardware);
    // Each share shrinks by 40 / 80, so 20 LEDs become 10 and 60 become 30, which again add up to
    // the merged strip.
    EXPECT_EQ(half[0].members[0].segment.resolution, 10);
    EXPECT_EQ(half[0].members[1].segment.resolution, 30);
}

TEST_F(MergedTrackTest, aGroupWithoutTracksHasNoMergedTrack)
{
    // The group is given pointers to both rectangles, so they are declared before it and outlive
    // it.
    Rectf area, clip;
    TrackGroup group(&area, &clip);
    EXPECT_EQ(buildMergedTrack(group, DeviceSegment(), false), nullptr);
}

TEST_F(MergedTrackTest, theMergedTrackPlaysOneStripOfTheMergedLedCount)
{
    Rectf area, clip;
    TrackGroup group(&area, &clip);
    DeviceConfig model;
    // Different scale values show which segment the merged strip follows: it has 20 + 60 LEDs but
    // the 700 of the first segment.
    model.segments = {strip(20, 700.0), strip(60, 900.0)};
    group.setDeviceConfig(model);

    auto merged = buildMergedTrack(group, model.mergeSegments(), false);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->segment.resolution, 80);
    EXPECT_EQ(merged->segment.hardware.scaleOne, 700.0);
    EXPECT_TRUE(merged->segment.indexMap.empty());
}

TEST_F(MergedTrackTest, eachSliceBecomesGroupedElementsInTimeOrder)
{
    Rectf area, clip;
    auto group = std::make_shared<TrackGroup>(&area, &clip);
    DeviceConfig model;
    model.segments = {strip(20, 700.0), strip(60, 700.0)};
    group->setDeviceConfig(model);
    // The two tracks exist because the device model has two segments.
    group->getTracks()[0]->addElement(solid(0, 4000), false);
    group->getTracks()[1]->addElement(solid(2000, 6000), false);
    // Set once both elements are in, and inside the overlap of 2000 to 4000, so the show end adds
    // a cut that neither element has.
    showEndTime = 3000;

    auto merged = buildMergedTrack(*group, model.mergeSegments(), false);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->elements.size(), 4u);
    // The cuts at 2000, 3000 and 4000 divide 0 to 6000 into four pieces, with both tracks playing
    // in the middle two.
    EXPECT_EQ(test::spans(*merged), (std::vector<test::Span>{{0, 2000}, {2000, 3000}, {3000, 4000}, {4000, 6000}}));
    for (const auto& e : merged->elements) {
        EXPECT_TRUE(e->isType(ElementType::Grouped));
        EXPECT_TRUE(e->selected) << "inserted like any element";
    }
    // The last piece ends at 6000, beyond the show end, so inserting it by the usual rule would
    // have raised the value.
    EXPECT_EQ(showEndTime, 3000) << "building never moves the show end";
}

} // namespace
} // namespace ks
