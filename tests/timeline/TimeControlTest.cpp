// The playback clock: show time from application time, the play range's end, the transport
// actions and device play.
#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "timeline/TimelineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks {
namespace {

using test::ClockTest;
using test::DeviceClockTest;

TEST_F(ClockTest, showTimeFollowsTheApplicationClockRoundedToTheMillisecond)
{
    currentTime = 1000;
    showEndTime = 5000;
    postAction(action::Play);
    frame();
    EXPECT_TRUE(isPlaying);
    frame(0.4996);
    EXPECT_EQ(currentTime, 1500);
    frame(2.5 - 0.4996);
    EXPECT_EQ(currentTime, 3500);

    // Ten minutes of 60 frames a second add up without drift.
    postAction(action::Pause);
    frame();
    currentTime = 1000;
    showEndTime = 700000;
    postAction(action::Play);
    frame();
    for (int i = 0; i < 36000; ++i)
        frame(1.0 / 60.0);
    EXPECT_EQ(currentTime, 601000);
}

TEST_F(DeviceClockTest, theEndOfThePlayRangeStopsOrRepeats)
{
    showStartTime = 1000;
    currentTime = 2000;
    showEndTime = 5000;
    postAction(action::Play);
    frame();
    frame(3.1);
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(currentTime, 1000);
    EXPECT_EQ(endCalls, 1);
    frame(1.0);
    EXPECT_EQ(endCalls, 1);

    // With repeat the same frame plays on from the start of the range.
    isRepeat = true;
    currentTime = 4000;
    postAction(action::Play);
    frame();
    frame(1.2);
    EXPECT_TRUE(isPlaying);
    EXPECT_EQ(currentTime, 1000);
    EXPECT_EQ(control.getPlayStartTime(), 1000);
    EXPECT_EQ(endCalls, 2);
    frame(0.5);
    EXPECT_EQ(currentTime, 1500);
    frame(3.5);
    EXPECT_EQ(endCalls, 3);
}

TEST_F(ClockTest, anEmptyShowStopsAtOnceOrRestartsEveryFrameOnRepeat)
{
    int ends = 0;
    control.setup(nullptr, nullptr, [&ends] { ++ends; });
    currentTime = 300;
    postAction(action::Play);
    frame();
    EXPECT_TRUE(isPlaying);
    frame(0.02);
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(currentTime, 300);

    isRepeat = true;
    postAction(action::Play);
    frame();
    for (int i = 1; i <= 5; ++i) {
        frame(1.0 / 60.0);
        EXPECT_TRUE(isPlaying);
        EXPECT_EQ(currentTime, 300);
        EXPECT_EQ(ends, 1 + i);
    }
}

TEST_F(ClockTest, stopReturnsToWherePlayBeganAndStopToStartResetsToTheRange)
{
    showStartTime = 500;
    showEndTime = 60000;
    currentTime = 2000;
    postAction(action::Play);
    frame();
    frame(5.0);
    EXPECT_EQ(currentTime, 7000);
    postAction(action::Stop);
    frame();
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(currentTime, 2000);
    EXPECT_EQ(pendingCount(action::ScrollToCurrentTime), 1);

    postAction(action::Play);
    frame();
    frame(1.0);
    postAction(action::StopToShowStart);
    frame();
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(currentTime, 500);
    EXPECT_EQ(pendingCount(action::CentreShowStart), 1);
}

TEST_F(ClockTest, actionsOfOneFrameRunInTheClocksOrder)
{
    struct Case {
        const char* name;
        std::vector<int> posted;
        bool playing;
        int time;
        bool deviceSync;
    };
    // Posted in reverse of the order they run in; but a play with the devices posted before a
    // pause or stop has not started, and the pause or stop cancels it.
    const Case cases[] = {
        {"pause after play", {action::Pause, action::Play}, false, 3000, false},
        {"play from start after play", {action::PlayFromStart, action::Play}, true, 1000, false},
        {"stop to start after stop", {action::StopToShowStart, action::Stop}, false, 1000, false},
        {"device play after pause", {action::Pause, action::PlayWithDevices}, true, 3000, true},
        {"device play after stop to start", {action::StopToShowStart, action::PlayWithDevices}, true, 1000, true},
        {"pause after device play", {action::PlayWithDevices, action::Pause}, false, 3000, false},
        {"stop to start after device play", {action::PlayWithDevices, action::StopToShowStart}, false, 1000, false},
        {"stop twice after device play", {action::StopToShowStart, action::PlayWithDevices, action::StopToShowStart},
         false, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        isPlaying = false;
        isDeviceSync = false;
        showStartTime = 1000;
        showEndTime = 60000;
        currentTime = 3000;
        pendingActions().clear();
        for (int id : c.posted)
            postAction(id);
        frame();
        EXPECT_EQ(isPlaying, c.playing);
        EXPECT_EQ(currentTime, c.time);
        EXPECT_EQ(isDeviceSync, c.deviceSync);
        // A stop asked for twice is carried out in this frame, not again in the next.
        for (int id : {action::Pause, action::Stop, action::StopToShowStart, action::PlayWithDevices})
            EXPECT_EQ(std::count(pendingActions().begin(), pendingActions().end(), id), 0) << id;
    }
}

TEST_F(ClockTest, theViewFollowsTheCursorUnlessTheWheelMovedItInTheLastSecond)
{
    showEndTime = 600000;
    visibleStartTime = 0;
    visibleEndTime = 10000;
    currentTime = 9900;
    // Play itself counts as a scroll: the view stays put for a second.
    postAction(action::Play);
    frame();
    frame(0.9);
    EXPECT_EQ(pendingCount(action::ScrollToCurrentTime), 0);
    frame(0.2);
    EXPECT_EQ(pendingCount(action::ScrollToCurrentTime), 1);
    pendingActions().clear();

    control.onMouseWheel();
    frame(0.5);
    EXPECT_EQ(pendingCount(action::ScrollToCurrentTime), 0);
    frame(0.6);
    // Asked again every frame, but never piled up without a taker.
    frame(0.1);
    EXPECT_EQ(pendingCount(action::ScrollToCurrentTime), 1);
}

TEST_F(DeviceClockTest, devicePlayBeforeTheRangeStartsThePropsWhenTheCursorGetsThere)
{
    showStartTime = 3000;
    showEndTime = 60000;
    currentTime = 1000;
    postAction(action::PlayWithDevices);
    frame();
    EXPECT_TRUE(isPlaying);
    EXPECT_TRUE(isDeviceSync);
    EXPECT_EQ(plays(), 0);
    frame(1.99);
    EXPECT_EQ(plays(), 0);
    frame(0.02);
    EXPECT_GE(currentTime, 3000);
    for (const auto& d : fakes.made())
        EXPECT_EQ(d->playCalls, 1);
    frame(0.5);
    EXPECT_EQ(plays(), 2);

    // A jump before the range stops them, one past its start starts them again.
    onSetTime.call(500);
    EXPECT_EQ(stops(), 2);
    EXPECT_TRUE(isPlaying);
    EXPECT_EQ(currentTime, 500);
    EXPECT_EQ(control.getPlayStartTime(), 500);
    onSetTime.call(8000);
    EXPECT_EQ(plays(), 4);
    frame(1.0);
    EXPECT_EQ(currentTime, 9000);

    // Play without the devices ends the sync and keeps the timeline going.
    postAction(action::Play);
    frame();
    EXPECT_EQ(stops(), 4);
    EXPECT_FALSE(isDeviceSync);
    EXPECT_FALSE(control.areDevicesPlaying());
    EXPECT_TRUE(isPlaying);
    onSetTime.call(100);
    EXPECT_EQ(stops(), 4);
}

TEST_F(DeviceClockTest, theRangesEndStopsTheDevicesUnlessRepeating)
{
    showEndTime = 2000;
    postAction(action::PlayWithDevices);
    frame();
    EXPECT_EQ(plays(), 2);
    frame(2.5);
    EXPECT_FALSE(isPlaying);
    EXPECT_FALSE(isDeviceSync);
    EXPECT_EQ(stops(), 2);

    isRepeat = true;
    postAction(action::PlayWithDevices);
    frame();
    frame(2.5);
    EXPECT_TRUE(isPlaying);
    EXPECT_TRUE(isDeviceSync);
    EXPECT_EQ(stops(), 2);
    EXPECT_EQ(plays(), 4);
}

} // namespace
} // namespace ks
