// The undo history's change check asks only the tracks whose elements were edited: every way of
// editing the show still gives exactly one change, and frames without edits ask no element.
#include "../elements/TestElements.h"
#include "support/ShowFixture.h"

#include "core/ActionIds.h"
#include "elements/CrossfadeElement.h"
#include "elements/ImgElement.h"
#include "elements/RqPulseElement.h"

#include <functional>

namespace ks {
namespace {

using test::solid;

// Counts how often the change check asks it.
class CountingElement : public test::PlainElement {
public:
    // The copy constructor takes the count along, so a clone starts from the count reached so far
    // and not from 0.
    std::shared_ptr<AbstractElement> clone() const override { return std::make_shared<CountingElement>(*this); }
    // Returning false keeps the probe neutral: a change the list reports must come from elsewhere,
    // and only the number of questions is recorded.
    bool checkChanged() override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

// Builds a small show with known track indices. Across both groups, track 0 is A's only track, and
// tracks 1 and 2 are B's, which is how element(1, 0) comes to mean the span 0 to 500.
class ChangeCheckTest : public test::ShowFixture {
protected:
    // Group A: one track of a solid, a crossfade, a pulse and a picture; group B: two tracks.
    void buildShow()
    {
        auto a = makeGroup("A", {{}});
        std::vector<AbstractElementRef> list{solid(0, 1000), std::make_shared<CrossfadeElement>(),
                                             std::make_shared<RqPulseElement>(), std::make_shared<ImgElement>()};
        // The solid at index 0 already has 0 to 1000. The others follow end to end (index 1 gets
        // 1000 to 2000, index 3 gets 3000 to 4000), so no element overlaps and cuts another when
        // they are added.
        for (size_t i = 1; i < list.size(); ++i)
            list[i]->setTimes(static_cast<int32_t>(i) * 1000, static_cast<int32_t>(i + 1) * 1000);
        a->getFirstTrack()->addElements(list);
        // Inserted elements come out selected. Without this, the edits that work on the selection
        // would also touch elements they did not pick.
        a->getFirstTrack()->deselectAll();
        addGroups({a, makeGroup("B", {{{0, 500}, {600, 900}}, {{100, 400}}})});
        settle();
    }

    // Frames until nothing is left to report (the first binds the elements to their owners).
    void settle()
    {
        // Each round is one frame, and the first one that reports nothing ends the wait. FAIL
        // leaves only this function, so a caller still runs on after it.
        for (int i = 0; i < 4; ++i) {
            list->update();
            if (!list->checkForChanges())
                return;
        }
        FAIL() << "the show keeps changing";
    }

    TrackRef trackA() { return named["A"]->getFirstTrack(); }
    // Index 1 is the crossfade, 2 the pulse and 3 the picture. A wrong type gives a null pointer,
    // while an index past the end throws from at().
    template <typename T>
    std::shared_ptr<T> inA(size_t index)
    {
        return std::dynamic_pointer_cast<T>(trackA()->elements.at(index));
    }
};

TEST_F(ChangeCheckTest, everyEntryPointGivesOneChange)
{
    const DeviceSegment segment = test::segmentOf(20);
    // The lambdas look up tracks and elements when they run, not when the table is built, because
    // the show is built anew for every entry.
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"add", [&] { trackA()->addElement(solid(5000, 6000), true); }},
        {"add several", [&] { trackA()->addElements({solid(5000, 5500), solid(6000, 6500)}); }},
        {"move", [&] { element(1, 0)->selected = true; list->getTracks()[1]->moveSelectedElementsBy(50); }},
        {"retime", [&] { element(1, 1)->selected = true; list->getTracks()[1]->setSelectedElementsDuration(100); }},
        {"delete in a track", [&] { element(2, 0)->selected = true; list->getTracks()[2]->deleteSelectedElements(); }},
        {"start", [&] { element(1, 0)->setStartTime(10, segment); }},
        {"end", [&] { element(1, 0)->setEndTime(450, segment); }},
        {"times", [&] { element(2, 0)->setTimes(100, 300); }},
        {"move to", [&] { element(1, 1)->moveTo(650); }},
        {"fade type", [&] { inA<CrossfadeElement>(1)->setTransitionType(2); }},
        {"fade limit", [&] { inA<CrossfadeElement>(1)->setHardLimit(100.0); }},
        {"pulse period", [&] { inA<RqPulseElement>(2)->setPeriod(300); }},
        {"picture adjustments", [&] { inA<ImgElement>(3)->resetImageTransformations(); }},
        {"picture sizing", [&] { inA<ImgElement>(3)->resetSizing(); }},
        {"picture kept size", [&] { inA<ImgElement>(3)->setKeepOrigSize(true, segment); }},
        {"field written and announced", [&] {
             // Writing the field calls no setter, so the edit has to be announced separately. This
             // entry and the next two announce it at the element, at its track and at the whole
             // list.
             inA<RqPulseElement>(2)->period = 700;
             inA<RqPulseElement>(2)->markEdited();
         }},
        {"field written, track told", [&] {
             inA<RqPulseElement>(2)->period = 800;
             trackA()->markEdited();
         }},
        {"field written, editor marks the show", [&] {
             inA<RqPulseElement>(2)->period = 900;
             list->markChanged(true);
         }},
        {"rename", [&] { named["B"]->setName("C"); }},
        {"model", [&] { named["A"]->setDeviceConfig(DeviceConfig(20)); }},
        {"another track", [&] { named["A"]->addTrack(std::make_shared<Track>(&area, &clip, -1.0f)); }},
        {"activate", [&] { named["A"]->setActive(true); }},
        {"new group", [&] { addGroups({makeGroup("N", {{{0, 100}}})}); }},
        {"split at the playback time", [&] { currentTime = 250; list->splitAtCurrentTime(); }},
        {"move the selection", [&] { element(0, 0)->selected = true; list->moveSelectionTo(100); }},
        {"one duration", [&] { element(0, 0)->selected = true; list->setSelectedDuration(300); }},
        {"delete", [&] { element(0, 0)->selected = true; list->deleteSelectedElements(false); }},
        {"selection marked", [&] { list->markChanged(false); }},
        {"elements changed", [&] { list->notifyElementsChanged(); }},
        {"select all", [&] { postAction(action::SelectAll); list->update(); }},
        {"play range", [&] { showEndTime += 1000; }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        // gtest runs SetUp once per test, not once per entry, so the loop calls it itself to give
        // each edit its own start.
        SetUp();
        buildShow();
        edit();
        list->update();
        EXPECT_TRUE(list->checkForChanges());
        // The second frame must stay quiet, otherwise a single edit would be reported twice.
        list->update();
        EXPECT_FALSE(list->checkForChanges());
    }
}

TEST_F(ChangeCheckTest, framesWithoutEditsAskNoElement)
{
    auto counting = std::make_shared<CountingElement>();
    // Starts where A's last element ends, at 4000, so adding it cuts nothing.
    counting->setTimes(4000, 5000);
    auto quiet = std::make_shared<CountingElement>();
    quiet->setTimes(0, 1000);
    buildShow();
    trackA()->addElement(counting, false);
    list->getTracks()[1]->addElement(quiet, false);
    // Adding the two probes is an edit too. Its frames have to pass first, and the counts are then
    // cleared of whatever those frames asked.
    settle();
    counting->asked = quiet->asked = 0;

    for (int frame = 0; frame < 5; ++frame) {
        list->update();
        EXPECT_FALSE(list->checkForChanges());
    }
    EXPECT_EQ(counting->asked, 0);

    // Edits the solid, a neighbour of the counting element and not that element itself: the check
    // goes by track, so one edit has the whole track asked.
    element(0, 0)->setEndTime(900, trackA()->segment);
    list->update();
    EXPECT_TRUE(list->checkForChanges());
    // Exactly one: the update and the check of a frame together ask an element no more than once.
    EXPECT_EQ(counting->asked, 1) << "its track was edited";
    EXPECT_EQ(quiet->asked, 0) << "its track was not";
}

} // namespace
} // namespace ks
