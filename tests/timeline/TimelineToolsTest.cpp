// The timeline toolbar over a real track list: its layout, the selection fields, the device
// controls (the flag set by the test, once by a real device list finding a simulated prop).
#include "comm/DeviceList.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "sim/ZpoiSim.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/PortSandbox.h"
#include "timeline/PlayBankButton.h"
#include "timeline/TimelineTools.h"
#include "ui/Combobox.h"
#include "ui/ImgButton.h"
#include "ui/TextArrayTime.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ks::test {
namespace {

class TimelineToolsTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // checked here before anything is built on the target.
        if (HasFatalFailure())
            return;
        setTarget(ivec2(1200, 800));
        // These are globals that the toolbar shows, so they get known values before it is built.
        canRunShowOnDevices = false;
        currentBank = 0;
        brightnessLevel = 5;
        realtimeDisplay = 2;
        pendingActions().clear();
        trackList = std::make_shared<TrackList>();
        trackList->setup(&content, &visible);
        tools = std::make_shared<TimelineTools>(area, clip, trackList);
        tools->activate();
    }

    void TearDown() override
    {
        // The toolbar goes first, while what the base fixture set up still exists.
        tools.reset();
        // The flag is global and a test may stop at an assertion while it is true.
        canRunShowOnDevices = false;
        UiFixture::TearDown();
    }

    // A group with one track holding two elements; the first selected and main.
    void addSelection()
    {
        auto group = std::make_shared<TrackGroup>(&content, &visible, std::make_shared<Track>(&content, &visible, -1.0f));
        group->setDeviceConfig(DeviceConfig(1));
        // Groups are changed inside a callback that receives the list's own vector.
        trackList->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
        track = group->getTracks().front();
        first = std::make_shared<RqSolidElement>();
        first->setTimes(1000, 3000);
        second = std::make_shared<RqSolidElement>();
        second->setTimes(5000, 6000);
        track->addElement(second, false);
        track->addElement(first, true);
        // The flags are set directly on the element. Being selected and being the main element are
        // separate, and the toolbar's duration field follows the main one.
        first->selected = first->mainSelected = true;
    }

    Rectf content{0.0f, 0.0f, 1000.0f, 400.0f};
    Rectf visible{0.0f, 0.0f, 1000.0f, 400.0f};
    Rectf area{100.0f, 0.0f, 700.0f, 24.0f};
    Rectf clip{100.0f, 0.0f, 700.0f, 24.0f};
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<TimelineTools> tools;
    TrackRef track;
    AbstractElementRef first, second;
};

TEST_F(TimelineToolsTest, controlsStandAtTheirOffsetsOnANarrowPanelLaidOutAs940)
{
    // Components are stored with the left-aligned group first and the right-aligned one after it.
    // The expected offsets follow that order, so adding or moving a control means changing these
    // lists.
    const std::vector<float> left{0, 100, 200, 230, 260, 300, 370, 456, 478, 516};
    const std::vector<float> right{250, 184, 160, 120, 90, 50, 20};
    ASSERT_EQ(tools->components.size(), left.size() + right.size());
    // The fixture's area is 600 wide. The toolbar widens the caller's rectangle in place to 940
    // and keeps its left edge, so it now ends at 1040 while the clip still ends at 700.
    EXPECT_FLOAT_EQ(area.getWidth(), 940.0f);
    EXPECT_FLOAT_EQ(area.x1, 100.0f);
    for (size_t i = 0; i < left.size(); ++i) {
        const auto& c = tools->components[i];
        EXPECT_EQ(c->align, 0) << i;
        EXPECT_FLOAT_EQ(c->offset.x, left[i]) << i;
        EXPECT_FLOAT_EQ(c->rect.x1, area.x1 + left[i]) << i;
    }
    for (size_t i = 0; i < right.size(); ++i) {
        const auto& c = tools->components[left.size() + i];
        EXPECT_EQ(c->align, 1) << i;
        EXPECT_FLOAT_EQ(c->offset.x, right[i]) << i;
    }
    // The right group runs past the clip and is clipped.
    EXPECT_GT(tools->components.back()->rect.x1, clip.x2);
}

TEST_F(TimelineToolsTest, bankAndBrightnessShowTheirShortTextsAndTheRingItsBankColour)
{
    EXPECT_EQ(tools->bankCombobox->button->label.text, "1");
    EXPECT_EQ(tools->brightnessCombobox->button->label.text, "  100%");
    // Banks count from 0 and their labels from 1: item 2 sets currentBank to 2 and the button
    // reads "3".
    tools->bankCombobox->getMenu()->items[2]->activate();
    tools->update();
    EXPECT_EQ(currentBank, 2);
    EXPECT_EQ(tools->bankCombobox->button->label.text, "3");
    EXPECT_EQ(PlayBankButton::ringColor(currentBank), Color(0.1f, 0.9f, 0.11f));
    // A bank out of range keeps the ring grey instead of reading past the table.
    EXPECT_EQ(PlayBankButton::ringColor(7), Color(0.442f, 0.442f, 0.458f));
}

TEST_F(TimelineToolsTest, theRealtimeSwitchCyclesThroughItsThreeStates)
{
    // Wide enough that the right group is not clipped.
    area = clip = Rectf(0.0f, 0.0f, 1200.0f, 24.0f);
    // The toolbar works on the fixture's own rectangles, so assigning them and calling resize() is
    // enough to lay it out again.
    tools->resize();
    realtimeDisplay = 0;
    // Ten left-aligned components come first, so index 12 is the third of the right group, at
    // offset 160. The cast and the assertion stop the test if the layout has changed.
    auto* sw = dynamic_cast<ImgSwitch*>(tools->components[12].get());
    ASSERT_NE(sw, nullptr);
    const vec2 c = sw->rect.getCenter();
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        // The switch gets both halves of a click at its centre, and the value is read after the
        // release.
        fw::MouseEvent press(ivec2(static_cast<int>(c.x), static_cast<int>(c.y)), fw::MouseEvent::Left, fw::mods::LeftDown);
        sw->mouseDown(press);
        fw::MouseEvent release(ivec2(static_cast<int>(c.x), static_cast<int>(c.y)), fw::MouseEvent::Left, 0);
        sw->mouseUp(release);
        seen.push_back(realtimeDisplay);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
}

TEST_F(TimelineToolsTest, theDeviceControlsFollowTheFlagInTheFirstUpdateAfterItChanges)
{
    EXPECT_FALSE(tools->runShowButton->enabled);
    // Directly after construction the two controls differ although the flag is false: the run
    // button is off and the bank box still on.
    EXPECT_TRUE(tools->bankCombobox->enabled);
    tools->update();
    EXPECT_FALSE(tools->runShowButton->enabled);

    // Declared before the device list, so the ports and the simulated prop outlive it.
    PortSandbox ports;
    sim::ZpoiSim prop("ZPOI5A_160_v0.52_x");
    prop.plugIn();
    DeviceList::Options options;
    options.startPolling = false;
    options.clock = [] { return 1.0; };
    options.probeReplyWaitMs = test::probeReplyWaitMs;
    auto list = std::make_unique<DeviceList>(std::move(options));
    ASSERT_TRUE(test::passUntil(*list, [&] { return test::propsRead(*list, 1); }));
    // The test has not touched the flag, so finding the prop is what raised it.
    ASSERT_TRUE(canRunShowOnDevices);
    tools->update();
    EXPECT_TRUE(tools->runShowButton->enabled);
    EXPECT_TRUE(tools->bankCombobox->enabled);

    // Lowered by hand while the prop is still plugged in: the toolbar follows the flag and does
    // not ask the list.
    canRunShowOnDevices = false;
    tools->update();
    EXPECT_FALSE(tools->runShowButton->enabled);
    EXPECT_FALSE(tools->bankCombobox->enabled);
}

TEST_F(TimelineToolsTest, aTypedDurationOutlivesASelectionChangeButATypedStartDoesNot)
{
    addSelection();
    tools->update();
    EXPECT_EQ(tools->startTimeValue, 1000);
    EXPECT_EQ(tools->durationValue, 2000);

    // Typed in the frame the selection moves to the second element.
    track->deselectAll();
    second->selected = true;
    second->mainSelected = true;
    first->selected = first->mainSelected = false;
    // The selection flags above were written directly on the elements, so the list has to be told
    // that something changed.
    trackList->setDirty();
    // Stands for a start typed in the same frame; the update below must discard it, or the newly
    // selected element would jump to 8000.
    tools->startTimeValue = 8000;
    tools->durationField->focus();
    tools->durationField->setText("00:04.000");
    // Losing the focus commits the text, which the next assertion confirms before any update has
    // run.
    tools->durationField->unfocus();
    ASSERT_EQ(tools->durationValue, 4000);
    tools->update();
    // The field is refilled from the new selection, while the typed duration goes to the new main
    // element: the second one, 1000 ms long until now, becomes 4000.
    EXPECT_EQ(tools->startTimeValue, trackList->getSelectionStart());
    EXPECT_EQ(trackList->getMainElementDuration(), 4000);
}

TEST_F(TimelineToolsTest, committingTheCurrentDurationStillAppliesItOnce)
{
    addSelection();
    tools->update();
    ASSERT_EQ(tools->durationValue, 2000);
    tools->durationField->focus();
    // Another spelling of the 2000 ms the field already holds, so comparing values alone would
    // find nothing to apply.
    tools->durationField->setText("0:02.000");
    tools->durationField->unfocus();
    // The commit resets the remembered duration to -1, which differs from the typed 2000. The next
    // update therefore applies it and remembers 2000 again.
    EXPECT_EQ(tools->lastMainDuration, -1);
    tools->update();
    EXPECT_EQ(tools->lastMainDuration, 2000);
    EXPECT_EQ(first->endTime - first->startTime, 2000);
    tools->update();
    // With the remembered and shown durations equal, a further update leaves them as they are.
    EXPECT_EQ(tools->lastMainDuration, 2000);
}

TEST_F(TimelineToolsTest, aTypedStartMovesTheSelectionAndNewTrackOpensOnRequest)
{
    addSelection();
    tools->update();
    // The update compares this value with the last known selection start of 1000, finds it changed
    // and moves the selection.
    tools->startTimeValue = 2000;
    tools->update();
    EXPECT_EQ(first->startTime, 2000);
    EXPECT_EQ(tools->lastSelectionStart, 2000);

    pendingActions().clear();
    postAction(action::NewTrackFromTools);
    tools->update();
    // The handled action has to leave the queue, or the dropdown would be asked to open again in
    // the next frame.
    EXPECT_EQ(std::count(pendingActions().begin(), pendingActions().end(), action::NewTrackFromTools), 0);
    EXPECT_TRUE(tools->newTrackDropdown->active);
}

} // namespace
} // namespace ks::test
