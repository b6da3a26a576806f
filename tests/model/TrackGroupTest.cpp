/*
 * Checks how a track group keeps its tracks, device model, layout, owner records and caches in
 * step. A model sets the number of tracks and the strip of each one, and an added track in turn
 * extends the model. Changes are collected until checkChanged or update runs, so the tests first
 * settle the group, then change one thing and look at what is reported, bound again or dropped.
 * Heights depend on the global view mode.
 */
#include "../elements/TestElements.h"
#include "support/TrackFixtures.h"

#include "core/SettingsValues.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::solid;
using test::Span;
using test::spans;

DeviceSegment strip(int32_t leds, float density = 100.0f)
{
    DeviceSegment s;
    s.resolution = leds;
    s.hardware.ledDensity = density;
    return s;
}

DeviceConfig modelWith(std::vector<DeviceSegment> segments)
{
    DeviceConfig c;
    c.type = 3;
    c.segments = std::move(segments);
    return c;
}

class TrackGroupTest : public ::testing::Test {
protected:
    // The view mode is global and the height test changes it, so each test starts again from mode
    // 0.
    void SetUp() override { globTrackView = 0; }

    // The single element at 0..1000 makes copied tracks recognisable by their spans.
    TrackGroupRef groupWithOneTrack()
    {
        auto first = std::make_shared<Track>(&area, &clip, -1.0f);
        first->addElement(solid(0, 1000), false);
        return std::make_shared<TrackGroup>(&area, &clip, first);
    }

    test::ShowTimes times;
    Rectf area{0, 10, 2000, 800};
    Rectf clip{0, 10, 900, 610};
};

TEST_F(TrackGroupTest, aLargerModelAddsCopiesOfTheLastTrack)
{
    auto group = groupWithOneTrack();
    const auto model = modelWith({strip(60), strip(70), strip(80)});
    group->setDeviceConfig(model);

    ASSERT_EQ(group->getTrackCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(group->getTracks()[i]->segment, model.segments[i]);
        EXPECT_EQ(spans(*group->getTracks()[i]), (std::vector<Span>{{0, 1000}}));
    }
    // Equal spans would also hold for shared elements. Different pointers show that the new track
    // has its own copies, so editing one track leaves the others as they are.
    EXPECT_NE(group->getTracks()[1]->elements[0], group->getTracks()[0]->elements[0]);

    // A smaller model drops the surplus tracks, and the one that stays takes over the new strip.
    group->setDeviceConfig(modelWith({strip(30)}));
    ASSERT_EQ(group->getTrackCount(), 1u);
    EXPECT_EQ(group->getTracks()[0]->segment.resolution, 30);
    EXPECT_EQ(group->getSecondTrack(), nullptr);
}

TEST_F(TrackGroupTest, aModelOnAGroupWithoutTracksMakesEmptyTracks)
{
    TrackGroup group(&area, &clip);
    group.setDeviceConfig(modelWith({strip(10), strip(20)}));
    ASSERT_EQ(group.getTrackCount(), 2u);
    EXPECT_EQ(group.getFirstTrack()->getElementCount(), 0u);
    EXPECT_EQ(group.getSecondTrack()->segment.resolution, 20);
}

TEST_F(TrackGroupTest, anExtraTrackGrowsTheModel)
{
    TrackGroup group(&area, &clip);
    group.setDeviceConfig(modelWith({strip(10), strip(20), strip(30)}));
    auto extra = std::make_shared<Track>(&area, &clip, -1.0f);
    extra->setDeviceSegment(strip(44));
    group.addTrack(extra);
    // The model had three segments. The added track's strip becomes the fourth, so tracks and
    // segments stay equal in number.
    ASSERT_EQ(group.getDeviceConfig().segments.size(), 4u);
    EXPECT_EQ(group.getDeviceConfig().segments[3].resolution, 44);
}

TEST_F(TrackGroupTest, trackHeightsFollowTheViewMode)
{
    struct Case {
        int view;
        std::vector<int32_t> leds;
        std::vector<float> heights;
    };
    // Mode 0 shares 80 pixels among the tracks but gives each at least 40, so four tracks get 40
    // each. Mode 1 shares 40 with a minimum of 20. Mode 3 divides 80 by LED count: 100 and 300
    // give 20 and 60, while 10 of 400 would give 2 and is raised to 20. Mode 2 goes by physical
    // length, again with a minimum of 20. The unlisted mode 7 gives the same 80 as mode 0.
    const Case cases[] = {
        {0, {100}, {80}},
        {0, {100, 100}, {40, 40}},
        {0, {1, 1, 1, 1}, {40, 40, 40, 40}},
        {1, {100}, {40}},
        {1, {100, 100}, {20, 20}},
        {1, {100, 100, 100}, {20, 20, 20}},
        {3, {100, 300}, {20, 60}},
        {3, {10, 390}, {20, 78}},
        {3, {200}, {80}},
        // 100 LEDs at 100 per metre: one metre is 100 pixels.
        {2, {100, 10}, {100, 20}},
        {7, {100}, {80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "view " << c.view << ", " << c.leds.size() << " tracks");
        globTrackView = c.view;
        std::vector<DeviceSegment> segments;
        for (auto n : c.leds)
            segments.push_back(strip(n));
        TrackGroup group(&area, &clip);
        group.setDeviceConfig(modelWith(segments));
        for (size_t i = 0; i < c.heights.size(); ++i) {
            EXPECT_FLOAT_EQ(group.getTracks()[i]->height, c.heights[i]) << "track " << i;
            // Height and target agree straight away, so a new model does not animate the tracks,
            // unlike addTrack in the next test.
            EXPECT_FLOAT_EQ(group.getTracks()[i]->targetHeight, c.heights[i]);
        }
    }
}

TEST_F(TrackGroupTest, addingATrackAnimatesTheHeights)
{
    auto group = groupWithOneTrack();
    group->addTrack(std::make_shared<Track>(&area, &clip, -1.0f));
    EXPECT_TRUE(group->isAnimating());
    EXPECT_FLOAT_EQ(group->getTracks()[0]->targetHeight, 40.0f);
    // The limit of 100 steps keeps the test from hanging if the animation never settles; the check
    // after the loop then fails instead.
    for (int i = 0; i < 100 && group->isAnimating(); ++i)
        group->update();
    EXPECT_FALSE(group->isAnimating());
    EXPECT_FLOAT_EQ(group->getHeight(), 80.0f);
}

TEST_F(TrackGroupTest, layoutStacksTheTracksAcrossTheVisibleWidth)
{
    TrackGroup group(&area, &clip);
    group.setDeviceConfig(modelWith({strip(10), strip(20)}));
    // The position counts from the top of the area: 10 + 100 gives y 110, and two tracks of 40 end
    // at 190. The width is that of the clip, 900, not the area's 2000.
    group.setPosition(100);
    EXPECT_EQ(group.getTracks()[0]->rect, Rectf(0, 110, 900, 150));
    EXPECT_EQ(group.getTracks()[1]->rect, Rectf(0, 150, 900, 190));
    EXPECT_EQ(group.getBounds(), Rectf(0, 110, 900, 190));
    // The bottom right corner still counts as inside.
    EXPECT_TRUE(group.contains(vec2(900, 190)));

    group.moveBy(vec2(0, 5));
    EXPECT_EQ(group.getBounds(), Rectf(0, 115, 900, 195));
    // Before the move y 112 lay inside 110..190; now the group starts at 115.
    EXPECT_FALSE(group.contains(vec2(10, 112)));
}

TEST_F(TrackGroupTest, ownerInfoTellsEachElementWhereItsStripSits)
{
    auto group = groupWithOneTrack();
    group->setName("Poi left");
    const auto model = modelWith({strip(60), strip(60), strip(60)});
    group->setDeviceConfig(model);
    // The update hands the elements their owner callback, which the test then calls as an element
    // would.
    group->update();

    auto third = group->getTracks()[2];
    auto element = third->elements[0];
    const TrackOwnerInfo info = element->getTrackOwnerInfoCllbck();
    EXPECT_EQ(info.trackIndex, 2u);
    EXPECT_EQ(info.ledOffset, 120);
    EXPECT_EQ(info.groupName, "Poi left");
    EXPECT_EQ(info.segment, model.segments[2]);
    EXPECT_EQ(info.deviceConfig, model);

    // A track taken out of the group answers the count of tracks and no strip.
    group->setDeviceConfig(modelWith({strip(60), strip(60)}));
    // The element still holds the callback after its track has left. The index 2 equals the new
    // number of tracks, so it names no track of the group.
    const TrackOwnerInfo gone = element->getTrackOwnerInfoCllbck();
    EXPECT_EQ(gone.trackIndex, 2u);
    EXPECT_EQ(gone.segment, DeviceSegment());
}

// Group, track, element and callback form a chain. If the callback held the group or track
// strongly, the chain would close into a ring and none of them would be freed. The element is kept
// here on purpose, to show that its callback can still be called and then answers an empty record.
TEST_F(TrackGroupTest, ownerCallbacksDoNotKeepTheirGroupOrTrackAlive)
{
    auto group = groupWithOneTrack();
    group->update();
    auto element = group->getFirstTrack()->elements[0];
    std::weak_ptr<TrackGroup> weakGroup = group;
    std::weak_ptr<Track> weakTrack = group->getFirstTrack();
    group.reset();
    EXPECT_TRUE(weakGroup.expired());
    EXPECT_TRUE(weakTrack.expired());
    EXPECT_EQ(element->getTrackOwnerInfoCllbck(), TrackOwnerInfo());
}

// Keeps a copy of its owner record, as picture elements do, and counts the bindings.
class BoundElement : public test::PlainElement {
public:
    // A clone takes the record and the binding count along, so a copied element does not start at
    // zero.
    std::shared_ptr<AbstractElement> clone() const override { return std::make_shared<BoundElement>(*this); }
    void setTrackOwnerInfoCllbck(TrackOwnerInfoCallback callback) override
    {
        getTrackOwnerInfoCllbck = std::move(callback);
        // The callback is asked while it is being bound, so the group must be able to answer for
        // this element at that moment.
        record = getTrackOwnerInfoCllbck();
        ++bindings;
    }
    TrackOwnerInfo record;
    int bindings = 0;
};

TEST_F(TrackGroupTest, elementsAreBoundAgainOnlyWhenTheirRecordCanChange)
{
    auto group = std::make_shared<TrackGroup>(&area, &clip, std::make_shared<Track>(&area, &clip, -1.0f));
    auto track = group->getFirstTrack();
    auto element = std::make_shared<BoundElement>();
    element->setTimes(0, 1000);
    track->addElement(element, false);
    group->update();
    ASSERT_EQ(element->bindings, 1);
    // Updates run once per frame. Binding again each time would make elements that copy the record
    // repeat that work for nothing.
    for (int frame = 0; frame < 3; ++frame)
        group->update();
    EXPECT_EQ(element->bindings, 1) << "nothing changed";

    group->setName("Staff");
    group->update();
    EXPECT_EQ(element->record.groupName, "Staff");

    const auto model = modelWith({strip(30), strip(50)});
    group->setDeviceConfig(model);
    group->update();
    EXPECT_EQ(element->record.deviceConfig, model);
    EXPECT_EQ(element->record.segment, model.segments[0]);

    auto entering = std::make_shared<BoundElement>();
    entering->setTimes(2000, 3000);
    group->getSecondTrack()->addElement(entering, false);
    // No update has run since the element was added, so the track itself must pass on the owner
    // callback.
    EXPECT_EQ(entering->bindings, 1) << "bound as it enters";
    EXPECT_EQ(entering->record.trackIndex, 1u);
    // The strips have 30 and 50 LEDs. The offset is 50, the length of this track's own strip, not
    // the 30 LEDs of the strip before it.
    EXPECT_EQ(entering->record.ledOffset, 50);

    // The strip is changed on the track, past the group, and the group's next update has to notice
    // it.
    track->setDeviceSegment(strip(40));
    group->update();
    EXPECT_EQ(element->record.segment, strip(40));

    auto other = std::make_shared<TrackGroup>(&area, &clip, std::make_shared<Track>(&area, &clip, -1.0f));
    other->setName("Hoop");
    // The track leaves its old group before it joins the other one, where it becomes the second
    // track and gets index 1.
    group->clearTracks();
    other->addTrack(track);
    other->update();
    EXPECT_EQ(element->record.groupName, "Hoop");
    EXPECT_EQ(element->record.trackIndex, 1u);

    // Both groups keep updating. If the old one still claimed the element, the two would bind it
    // in turn and the count would rise.
    const int before = element->bindings;
    for (int frame = 0; frame < 3; ++frame) {
        group->update();
        other->update();
    }
    EXPECT_EQ(element->bindings, before);
}

TEST_F(TrackGroupTest, changeCheckReportsNameTracksAndModelAndTheActiveFlagApart)
{
    TrackGroup group(&area, &clip);
    group.setDeviceConfig(modelWith({strip(10), strip(20)}));
    // The first call takes in the changes made while building the group. Asking clears the report,
    // so the second call answers false.
    group.checkChanged();
    EXPECT_FALSE(group.checkChanged());

    group.setName("B");
    EXPECT_TRUE(group.checkChanged());
    EXPECT_FALSE(group.checkChanged());

    int refreshed = 0;
    group.refreshCallback = [&refreshed] { ++refreshed; };
    // Which groups are active is part of the selection: reported apart, once.
    group.setActive(true);
    EXPECT_FALSE(group.checkChanged());
    EXPECT_TRUE(group.takeActiveChanged());
    EXPECT_FALSE(group.takeActiveChanged());
    EXPECT_EQ(refreshed, 0) << "the merged track stays for a change of the active flag";

    auto merged = group.getMergedTrack();
    ASSERT_TRUE(merged);
    EXPECT_EQ(group.getMergedTrack(), merged) << "kept while nothing changes";
    group.getFirstTrack()->addElement(solid(0, 100), false);
    EXPECT_TRUE(group.checkChanged());
    // The count moves from 0 to 1 here: the callback runs during checkChanged, when the change has
    // been found.
    EXPECT_EQ(refreshed, 1) << "told once the merged track is gone";
    // The old merged track is still held by the local pointer, so the new one cannot reuse its
    // address and the comparison is reliable.
    EXPECT_NE(group.getMergedTrack(), merged) << "rebuilt after a track change";

    merged = group.getMergedTrack();
    // Dropping works without a change to the group; the next request builds a new merged track.
    group.dropMergedTrack();
    EXPECT_NE(group.getMergedTrack(), merged);
}

TEST_F(TrackGroupTest, aSingleTrackIsItsOwnMergedTrack)
{
    auto group = groupWithOneTrack();
    // The same object comes back, not a copy, so a change to the merged track here is a change to
    // the live one.
    EXPECT_EQ(group->getMergedTrack(), group->getFirstTrack());
}

TEST_F(TrackGroupTest, theExportTrackIsASnapshotReadiedForTheSegment)
{
    auto group = groupWithOneTrack();
    auto live = group->getFirstTrack();
    auto exported = group->getExportTrack(strip(72));
    ASSERT_TRUE(exported);
    EXPECT_NE(exported, live);
    ASSERT_EQ(exported->getElementCount(), 1u);
    // The elements are cloned too, so marking them as export copies is done on objects the live
    // track does not hold.
    EXPECT_NE(exported->elements[0], live->elements[0]);
    EXPECT_TRUE(exported->elements[0]->exportCopy);
    // The 72-LED strip passed in does not replace the track's own segment, which stays that of the
    // live track.
    EXPECT_EQ(exported->segment, live->segment);
}

TEST_F(TrackGroupTest, deselectingLeavesNothingSelectedOrActive)
{
    TrackGroup group(&area, &clip);
    group.setDeviceConfig(modelWith({strip(10), strip(20)}));
    // Selection exists on three levels: elements, tracks and the group. All are set first so that
    // deselectAll has something to clear on each.
    for (const auto& t : group.getTracks()) {
        t->addElement(solid(0, 100), false);
        t->setSelected();
    }
    group.select();
    EXPECT_TRUE(group.isActive());
    group.deselectAll();
    EXPECT_FALSE(group.isSelected());
    EXPECT_FALSE(group.isActive());
    for (const auto& t : group.getTracks()) {
        EXPECT_FALSE(t->isSelected());
        EXPECT_FALSE(t->hasSelectedElements());
    }
    group.selectAllElements();
    // Selecting the elements also makes the group active again, without a call to select.
    EXPECT_TRUE(group.isActive());
    EXPECT_TRUE(group.getFirstTrack()->areAllSelected());
}

TEST_F(TrackGroupTest, aCloneCopiesTracksNameModelAndActiveFlag)
{
    auto group = groupWithOneTrack();
    group->setName("Hoop");
    group->setDeviceConfig(modelWith({strip(50), strip(50)}));
    group->select();

    auto copy = group->clone();
    EXPECT_EQ(copy->getName(), "Hoop");
    EXPECT_EQ(copy->getDeviceConfig(), group->getDeviceConfig());
    EXPECT_TRUE(copy->isActive());
    // select set both flags on the original. The copy keeps the active one but starts out
    // unselected.
    EXPECT_FALSE(copy->isSelected());
    ASSERT_EQ(copy->getTrackCount(), 2u);
    EXPECT_NE(copy->getFirstTrack(), group->getFirstTrack());
    EXPECT_EQ(spans(*copy->getSecondTrack()), spans(*group->getSecondTrack()));
}

TEST_F(TrackGroupTest, generatedDataIsDroppedWhenTheShowChanges)
{
    auto group = groupWithOneTrack();
    auto& caches = group->getDataCacheList();
    const DeviceSegment s = strip(72);
    // Settles the group's changes, then generates.
    auto fill = [&] {
        group->checkChanged();
        group->update();
        if (!caches.hasCache(s))
            caches.createCache(s, 0);
    };

    fill();
    ASSERT_TRUE(caches.hasCache(s));
    // A second round of check and update without a change must leave the cache in place, or it
    // would be generated anew each frame.
    group->checkChanged();
    group->update();
    EXPECT_TRUE(caches.hasCache(s)) << "nothing changed";

    group->setActive(true);
    EXPECT_FALSE(group->checkChanged());
    EXPECT_TRUE(group->takeActiveChanged());
    EXPECT_TRUE(caches.hasCache(s)) << "only the active flag changed";

    group->setName("Renamed");
    EXPECT_TRUE(group->checkChanged());
    EXPECT_FALSE(caches.hasCache(s)) << "renamed";

    fill();
    group->getFirstTrack()->addElement(solid(2000, 3000), false);
    EXPECT_TRUE(group->checkChanged());
    EXPECT_FALSE(caches.hasCache(s)) << "a track changed";

    fill();
    group->setDeviceConfig(modelWith({strip(60), strip(70)}));
    // There is no checkChanged in between: setting a model drops the cache at once.
    EXPECT_FALSE(caches.hasCache(s)) << "the model changed";

    fill();
    TrackList list;
    list.modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
    list.releaseExportCaches();
    EXPECT_FALSE(caches.hasCache(s));
}

} // namespace
} // namespace ks
