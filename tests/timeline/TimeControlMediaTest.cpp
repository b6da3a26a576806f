// The clock's transport moves the music with it.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "media/AudioFixtures.h"
#include "media/MediaFixtures.h"
#include "timeline/TimelineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks {
namespace {

class MediaClockTest : public test::ClockTest {
protected:
    void SetUp() override
    {
        test::ClockTest::SetUp();
        test::useDevices({{"Speakers", "spk", 48000}}, "spk");
        hub = std::make_shared<MediaPlayback>();
        control.setup(nullptr, hub);
        hub->requestAudioLoad(test::media("tone-48000.wav").string(), false, 0, false, 1.0f, 100.0f);
        ASSERT_TRUE(test::updateUntil(*hub, [this] { return node() != nullptr; }));
    }

    fw::audio::BufferPlayerNodeRef node() { return hub->getAudioPlayer().getPlayerNode(); }
    double position() { return static_cast<double>(node()->getReadPosition()) / 48000.0; }

    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    std::shared_ptr<MediaPlayback> hub;
};

TEST_F(MediaClockTest, playPauseSeekAndStopReachTheMusic)
{
    showEndTime = 60000;
    currentTime = 2000;
    postAction(action::Play);
    frame();
    EXPECT_TRUE(node()->isEnabled());
    EXPECT_NEAR(position(), 2.0, 0.25);

    postAction(action::Pause);
    frame();
    EXPECT_FALSE(node()->isEnabled());

    onSetTime.call(7000);
    EXPECT_EQ(currentTime, 7000);
    EXPECT_NEAR(position(), 7.0, 0.001);

    postAction(action::Play);
    frame();
    EXPECT_TRUE(node()->isEnabled());
    postAction(action::StopToShowStart);
    frame();
    EXPECT_FALSE(node()->isEnabled());
    EXPECT_EQ(node()->getReadPosition(), 0u);
}

// A play asked for while the music buffers waits for it: the clock stands, the status line says
// why and how far the buffering has come, and the play starts once the music's player is built
// (with the music's length known, so it does not end at once). A stop ends the wait.
class BufferingClockTest : public test::ClockTest {
protected:
    void SetUp() override
    {
        test::ClockTest::SetUp();
        test::useDevices({{"Speakers", "spk", 48000}}, "spk");
        hub = std::make_shared<MediaPlayback>();
        control.setup(nullptr, hub);
        showStartTime = 0;
        showEndTime = 0;
        currentTime = 0;
        isPlaying = false;
    }

    // One frame as the application runs it: the clock, then the media.
    void appFrame(double seconds = 0.0)
    {
        frame(seconds);
        hub->update();
    }

    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    std::shared_ptr<MediaPlayback> hub;
};

TEST_F(BufferingClockTest, aPlayWaitsForTheBufferingMusicSaysWhyAndStartsWithIt)
{
    test::HoldDecodingAt hold(40);
    hub->requestAudioLoad(test::media("long.flac").string(), false, 0, false, 1.0f, 100.0f);
    Waveform& music = hub->getAudioPlayer();
    ASSERT_TRUE(test::updateUntil(*hub, [&] { return music.getBufferingPercent() == 40; }));
    statusTexts();

    postAction(action::Play);
    appFrame();
    EXPECT_FALSE(isPlaying);
    EXPECT_TRUE(control.isPlayWaitingForMusic());
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Play waits for the music: 40% buffered"});
    appFrame(5.0);
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(currentTime, 0) << "the clock ran without the music";

    postAction(action::Stop);
    appFrame();
    EXPECT_FALSE(control.isPlayWaitingForMusic());
    appFrame();
    EXPECT_FALSE(isPlaying) << "a stopped wait played";

    postAction(action::Play);
    appFrame();
    ASSERT_TRUE(control.isPlayWaitingForMusic());
    hold.set(-1);
    ASSERT_TRUE(test::waitFor([&] {
        appFrame(1.0 / 60.0);
        return isPlaying;
    }));
    EXPECT_FALSE(control.isPlayWaitingForMusic());
    ASSERT_TRUE(music.getPlayerNode());
    EXPECT_TRUE(music.getPlayerNode()->isEnabled());
    EXPECT_GE(showEndTime, 300000);
    appFrame(1.0);
    EXPECT_TRUE(isPlaying) << "the play ended at once";
}

} // namespace
} // namespace ks
