/*
 * Checks where and when the player puts a video picture on the screen. The fitting is tested as
 * plain arithmetic first, then by drawing real files and measuring the lit pixels. The picture
 * shown belongs to the global clock less the player's offset, so the tests set `currentTime` and
 * `offset` before they open, update or draw. Decoding runs in the background, which is why drawing
 * is repeated until a picture appears.
 */
#include "media/VideoPlayer.h"

#include "AudioFixtures.h"
#include "MediaFixtures.h"

#include "core/ViewState.h"

#include "draw/DrawFixture.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::media;

class VideoPlayerTest : public test::DrawFixture {
protected:
    void SetUp() override
    {
        test::DrawFixture::SetUp();
        test::useDevices({{"Speakers", "spk", 48000}}, "spk");
    }

    // Draws until the picture of the clock is there; the lit rows and columns of the target.
    fw::Rectf drawnArea(VideoPlayer& player, const fw::Rectf& rect)
    {
        fw::Rectf lit;
        const bool found = test::waitFor(
            [&] {
                setTarget(ivec2(static_cast<int>(rect.x2), static_cast<int>(rect.y2)));
                player.drawFrame(rect);
                const Surface s = render();
                // The bounds start inside out, so an unlit target leaves `x2` at -1 and the wait
                // goes on. Right and bottom are one past the last lit pixel, which makes them
                // comparable with a rectangle's edges.
                int x1 = s.getWidth(), y1 = s.getHeight(), x2 = -1, y2 = -1;
                for (int y = 0; y < s.getHeight(); ++y)
                    for (int x = 0; x < s.getWidth(); ++x)
                        if (s.getPixel(ivec2(x, y)).r > 128) {
                            x1 = std::min(x1, x);
                            y1 = std::min(y1, y);
                            x2 = std::max(x2, x + 1);
                            y2 = std::max(y2, y + 1);
                        }
                lit = fw::Rectf(float(x1), float(y1), float(x2), float(y2));
                return x2 > 0;
            },
            std::chrono::seconds(20));
        // After a timeout the failure is recorded and the bounds are still returned, so the
        // caller's checks fail as well.
        EXPECT_TRUE(found);
        return lit;
    }

    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
};

TEST(VideoFit, picturesKeepTheirAspectInsideTheRectangle)
{
    const fw::Rectf box(0, 0, 400, 400);
    // 400 / 1920 * 1080 = 225 high, and the 175 left over are split into 87.5 above and below. The
    // tall picture is the same with the axes swapped.
    const fw::Rectf wide = VideoPlayer::fitRect(fw::vec2(1920, 1080), box);
    EXPECT_EQ(wide, fw::Rectf(0, 87.5f, 400, 312.5f));
    const fw::Rectf tall = VideoPlayer::fitRect(fw::vec2(1080, 1920), box);
    EXPECT_EQ(tall, fw::Rectf(87.5f, 0, 312.5f, 400));
}

TEST_F(VideoPlayerTest, thePictureIsLetterboxedIntoTheRectangle)
{
    // The true edges 87.5 and 312.5 fall on half pixels. Here they are rounded up, and the
    // tolerance of one pixel takes either side.
    struct Case {
        const char* file;
        fw::Rectf expected;
    } cases[] = {{"video-wide.mp4", fw::Rectf(0, 88, 400, 313)}, {"video-tall.mp4", fw::Rectf(88, 0, 313, 400)}};
    for (const auto& c : cases) {
        VideoPlayer player;
        player.open(media(c.file), false);
        ASSERT_TRUE(player.hasVideo()) << c.file;
        const fw::Rectf lit = drawnArea(player, fw::Rectf(0, 0, 400, 400));
        EXPECT_NEAR(lit.x1, c.expected.x1, 1.0f) << c.file;
        EXPECT_NEAR(lit.y1, c.expected.y1, 1.0f) << c.file;
        EXPECT_NEAR(lit.x2, c.expected.x2, 1.0f) << c.file;
        EXPECT_NEAR(lit.y2, c.expected.y2, 1.0f) << c.file;
    }
}

TEST_F(VideoPlayerTest, theReaderStartsAtTheClockLessTheOffset)
{
    VideoPlayer player;
    player.offset = 2000;
    // Set together with `offset`, so the two agree when the file opens.
    player.seekedOffsetMs = 2000;
    currentTime = 10000;
    player.open(media("video-10s.mp4"), false);
    ASSERT_TRUE(player.hasVideo());
    VideoReader& reader = player.getReader();
    // 10 s on the clock less an offset of 2 s is 8 s into the video. The reader is asked directly,
    // without drawing, so the time comes from where opening placed it.
    ASSERT_TRUE(test::waitFor([&] { return reader.getFrameTexture(8.0) != nullptr; }, std::chrono::seconds(20)));
    EXPECT_NEAR(reader.getCurrentFrameTime(), 8.0, 0.15);
}

TEST_F(VideoPlayerTest, afterStopNothingIsDrawnBeforeTheOffset)
{
    VideoPlayer player;
    currentTime = 0;
    player.open(media("video-wide.mp4"), false);
    ASSERT_TRUE(player.hasVideo());
    // Gets a picture on the screen first, so that there is an old one which could wrongly stay.
    drawnArea(player, fw::Rectf(0, 0, 400, 400));
    // With the clock at 0 the video now starts a second in the future, at -1000 ms of its own
    // time.
    player.offset = 1000;
    player.update();
    player.stop();
    // Several frames, because a picture still being decoded at the stop could turn up after the
    // first of them.
    for (int frame = 0; frame < 5; ++frame) {
        setTarget(ivec2(64, 64));
        player.drawFrame(fw::Rectf(0, 0, 64, 64));
        const Surface s = render();
        EXPECT_EQ(s.getPixel(ivec2(32, 32)).r, 0) << "frame " << frame;
    }
    // 1000 - 1000 = 0: the clock reaches the first picture, and drawing has to come back after the
    // stop.
    currentTime = 1000;
    player.update();
    const fw::Rectf lit = drawnArea(player, fw::Rectf(0, 0, 400, 400));
    EXPECT_NEAR(lit.x2, 400.0f, 1.0f);
}

} // namespace
} // namespace ks
