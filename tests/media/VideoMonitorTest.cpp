/*
 * Checks when the video preview asks for a redraw and what it draws with a video open. `newRender`
 * answers whether something has changed since it was last asked, and asking uses the answer up, so
 * the order of the calls matters. The video comes through the shared `MediaPlayback` hub, whose
 * player decodes in the background, so pictures are polled for. The play state and clock are
 * globals and the settings object is shared, so the fixture sets them before each test and puts
 * them back after it.
 */
#include "preview/VideoMonitor.h"

#include "AudioFixtures.h"
#include "MediaFixtures.h"

#include "core/ViewState.h"
#include "props/PreviewSettings.h"

#include "draw/DrawFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ks {
namespace {

using test::media;

class VideoMonitorVideoTest : public test::DrawFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so what is done here happens inside
        // its lifetime.
        test::DrawFixture::SetUp();
        test::useDevices({{"Speakers", "spk", 48000}}, "spk");
        settings->displayVideo = true;
        isPlaying = false;
        currentTime = 0;
    }

    void TearDown() override
    {
        settings->displayVideo = false;
        isPlaying = false;
        currentTime = 0;
        test::DrawFixture::TearDown();
    }

    // As a member it is in place before `SetUp` runs and lasts until after `TearDown`, so sound
    // goes to SDL's dummy driver throughout.
    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    std::shared_ptr<PreviewSettings> settings = PreviewSettings::get();
    Rectf area{0, 0, 160, 90};
};

TEST_F(VideoMonitorVideoTest, aPausedMonitorRedrawsOnlyWhenANewPictureArrives)
{
    auto hub = std::make_shared<MediaPlayback>();
    VideoMonitor monitor(area, area, vec2(0.0f), hub, settings);
    monitor.update();
    // Uses up the redraw that a fresh monitor asks for, so that the next answer is false.
    monitor.newRender();
    EXPECT_FALSE(monitor.newRender());

    hub->getVideoPlayer().open(media("video-10s.mp4"), false);
    ASSERT_TRUE(hub->getVideoPlayer().hasVideo());
    EXPECT_TRUE(monitor.newRender()) << "the video opened";
    // Whatever the opening decoded is taken before the seek.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    monitor.newRender();

    hub->getVideoPlayer().seekToMs(4000);
    // The seek brings one picture some time later. The poll that sees it also uses it up, hence
    // the false right after.
    EXPECT_TRUE(test::waitFor([&] { return monitor.newRender(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(monitor.newRender());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(monitor.newRender()) << "paused, no new picture";

    isPlaying = true;
    EXPECT_TRUE(monitor.newRender());
    EXPECT_TRUE(monitor.newRender()) << "a playing show redraws every frame";
    isPlaying = false;

    // Closing the video brings the placeholder back at the next frame.
    monitor.newRender();
    hub->getVideoPlayer().close();
    EXPECT_TRUE(monitor.newRender());
    EXPECT_FALSE(monitor.newRender());
}

TEST_F(VideoMonitorVideoTest, anOpenVideoDrawsItsPictureInsteadOfThePlaceholder)
{
    auto hub = std::make_shared<MediaPlayback>();
    area = Rectf(0, 0, 400, 400);
    VideoMonitor monitor(area, area, vec2(0.0f), hub, settings);
    monitor.update();
    hub->getVideoPlayer().open(media("video-wide.mp4"), false);
    ASSERT_TRUE(hub->getVideoPlayer().hasVideo());
    Surface s;
    ASSERT_TRUE(test::waitFor(
        [&] {
            // Pictures arrive in the background, so each try clears the ground with a new target
            // and draws again until the middle turns bright.
            setTarget(ivec2(400, 400));
            monitor.draw();
            s = render();
            return s.getPixel(ivec2(200, 200)).r > 200;
        },
        std::chrono::seconds(20)));
    // The white 16:9 picture is letterboxed on black: no placeholder ground around it.
    EXPECT_EQ(s.getPixel(ivec2(200, 20)).r, 0);
    EXPECT_EQ(s.getPixel(ivec2(200, 20)).b, 0);
}

} // namespace
} // namespace ks
