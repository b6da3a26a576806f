// The timed show start as the OSC receiver asks for it, carried out by the playback clock.
#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "support/LogCapture.h"
#include "timeline/TimelineFixture.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::ClockTest;
using test::DeviceClockTest;
using Texts = std::vector<std::string>;

TEST_F(ClockTest, aDelayCountsDownThenStartsTheShowWithTheDevices)
{
    showEndTime = 60000;
    onOscRunShow.call(2000, 3500, 0);
    auto first = takeStatusMessages();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "Delay: 00:03");
    EXPECT_TRUE(first[0].replace);
    frame();
    frame(1.5);
    EXPECT_EQ(statusTexts(), Texts{});
    frame(0.01);
    EXPECT_EQ(statusTexts(), Texts{"Delay: 00:02"});
    frame(1.01);
    EXPECT_EQ(statusTexts(), Texts{"Delay: 00:01"});
    frame(0.97);
    EXPECT_FALSE(isPlaying);
    frame(0.04);
    // The last tick, "Delay: 00:00", comes in the start's frame and is replaced at once.
    EXPECT_EQ(statusTexts(), Texts{"Show played"});
    // Action 61 was taken in the same frame.
    EXPECT_TRUE(isPlaying);
    EXPECT_TRUE(isDeviceSync);
    EXPECT_EQ(currentTime, 2000);
    EXPECT_FALSE(control.hasTimedStart());
}

TEST_F(ClockTest, theDurationCountsDownAndStopsTheShow)
{
    showStartTime = 700;
    showEndTime = 60000;
    // What is left of the delay's first interval carries over to the duration's.
    onOscRunShow.call(1000, 500, 10000);
    EXPECT_EQ(statusTexts(), Texts{"Delay: 00:00"});
    frame(0.51);
    EXPECT_EQ(statusTexts(), Texts{"Show played"});
    frame(1.49);
    EXPECT_EQ(statusTexts(), Texts{});
    frame(0.02);
    EXPECT_EQ(statusTexts(), Texts{"Duration: 00:09"});
    frame(1.01);
    EXPECT_EQ(statusTexts(), Texts{"Duration: 00:08"});

    // Without a delay the start happens at once and the countdown ticks every second.
    onOscRunShow.call(1000, 0, 10000);
    EXPECT_EQ(statusTexts(), Texts{"Show played"});
    frame();
    Texts texts;
    for (int i = 0; i < 100; ++i) {
        frame(0.1001);
        for (auto& t : statusTexts())
            texts.push_back(t);
    }
    // "Duration: 00:00" shares the stop's frame and is replaced by it.
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0], "Duration: 00:09");
    EXPECT_EQ(texts[8], "Duration: 00:01");
    EXPECT_EQ(texts[9], "Show stopped");
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(currentTime, 700);
    EXPECT_EQ(pendingCount(action::CentreShowStart), 1);
    EXPECT_FALSE(control.hasTimedStart());
}

TEST_F(ClockTest, aStartDuringPlaybackIsAJump)
{
    showEndTime = 60000;
    postAction(action::Play);
    frame();
    frame(1.0);
    onOscRunShow.call(20000, 0, 0);
    EXPECT_EQ(currentTime, 20000);
    EXPECT_EQ(control.getPlayStartTime(), 20000);
    EXPECT_EQ(pendingCount(action::PlayWithDevices), 0);
    frame(0.5);
    EXPECT_EQ(currentTime, 20500);
    EXPECT_FALSE(isDeviceSync);
}

TEST_F(ClockTest, aPauseCancelsAPendingStartAndASecondStartReplacesTheFirst)
{
    test::LogCapture log;
    showEndTime = 60000;
    onOscRunShow.call(0, 2000, 0);
    frame(0.5);
    postAction(action::Pause);
    frame();
    EXPECT_FALSE(control.hasTimedStart());
    statusTexts();
    frame(3.0);
    EXPECT_EQ(statusTexts(), Texts{});
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(log.count("OSC timer destructor"), 1);

    onOscRunShow.call(0, 5000, 0);
    onOscRunShow.call(4000, 1000, 0);
    EXPECT_EQ(log.count("OSC timer destructor"), 2);
    frame(1.01);
    EXPECT_TRUE(isPlaying);
    EXPECT_EQ(currentTime, 4000);
    frame(5.0);
    EXPECT_EQ(log.count("OSC timer destructor"), 3);
}

// A desk's stop cancels the timed start asked for before it, also when the delay ends in the very
// frame the stop is taken in, or the start had no delay and posted its play; a start asked for
// after the stop stands.
TEST_F(ClockTest, aStopCancelsATimedStartAskedForBeforeItButNotOneAfterIt)
{
    showEndTime = 60000;
    onOscRunShow.call(2000, 500, 0);
    postAction(action::StopToShowStart);
    frame(0.6);
    EXPECT_FALSE(control.hasTimedStart());
    EXPECT_FALSE(isPlaying);
    EXPECT_FALSE(isDeviceSync);

    onOscRunShow.call(3000, 0, 0);
    EXPECT_EQ(pendingCount(action::PlayWithDevices), 1);
    postAction(action::StopToShowStart);
    frame();
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(pendingCount(action::PlayWithDevices), 0);

    postAction(action::StopToShowStart);
    onOscRunShow.call(4000, 300, 0);
    frame();
    EXPECT_TRUE(control.hasTimedStart());
    frame(0.31);
    EXPECT_TRUE(isPlaying);
    EXPECT_TRUE(isDeviceSync);
    EXPECT_EQ(currentTime, 4000);
}

TEST_F(ClockTest, longCountdownsShowMoreThanTwoMinuteDigits)
{
    onOscRunShow.call(0, 6000 * 1000, 0);
    EXPECT_EQ(statusTexts(), Texts{"Delay: 100:00"});
    onOscRunShow.call(0, 185 * 1000, 0);
    EXPECT_EQ(statusTexts(), Texts{"Delay: 03:05"});
}

TEST_F(DeviceClockTest, aNegativeStartTimePlaysFromBeforeZero)
{
    showEndTime = 60000;
    onOscRunShow.call(-2000, 0, 0);
    frame();
    EXPECT_TRUE(isPlaying);
    EXPECT_EQ(currentTime, -2000);
    frame(1.0);
    EXPECT_EQ(currentTime, -1000);
    EXPECT_EQ(plays(), 0);
    frame(1.0);
    EXPECT_EQ(currentTime, 0);
    EXPECT_EQ(plays(), 2);
}

} // namespace
} // namespace ks
