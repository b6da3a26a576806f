// The clock's transport moves the music with it.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "media/AudioFixtures.h"
#include "media/MediaFixtures.h"
#include "timeline/TimelineFixture.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ks
