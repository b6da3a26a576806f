/*
 * Tests the reader that decodes a video in the background and hands out textures by time in
 * seconds. A caller opens a file, asks for a time again and again until a near enough picture is
 * there, and may seek or close at any point. `hasNewFrame` reports an arrival once, while
 * `getFrameTexture` gives the picture and sets the current frame time. The files cover an uneven
 * frame rate, missing pictures, a size change within the stream and a stream that never yields a
 * picture.
 */
#include "VideoReader.h"

#include "MediaFixtures.h"

#include "support/GlContext.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace ks {
namespace {

using test::media;

class VideoReaderTest : public test::GlTest {
protected:
    // Asks for `seconds` until a picture within `tolerance` of it is shown.
    static gl::TextureRef pictureAt(VideoReader& reader, double seconds, double tolerance)
    {
        gl::TextureRef texture;
        const bool found = test::waitFor(
            [&] {
                // The picture on hand may be an older one while decoding catches up, so having a
                // texture is not enough; its time has to match too.
                texture = reader.getFrameTexture(seconds);
                return texture && std::abs(reader.getCurrentFrameTime() - seconds) <= tolerance;
            },
            std::chrono::seconds(20));
        EXPECT_TRUE(found) << "no picture near " << seconds << " s, last at " << reader.getCurrentFrameTime();
        // Null after a timeout, so callers can assert on the result and never go on with a picture
        // of the wrong time.
        return found ? texture : nullptr;
    }
};

TEST_F(VideoReaderTest, opensAndReportsTheFrameRate)
{
    test::LogCapture log;
    VideoReader reader(media("video-30000-1001.mp4"), 0.0);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_TRUE(log.contains("FPS: 29")) << log.text();
    EXPECT_TRUE(log.contains("Frame rate: 30000/1001")) << log.text();
    EXPECT_TRUE(log.contains("Video opened: \"" + media("video-30000-1001.mp4").string() + "\""));
    // 30000 / 1001 = 29.97 is cut to 29, not rounded. Sixty such pictures last 2.002 s, within the
    // tolerance of 2.0.
    EXPECT_EQ(reader.getFps(), 29);
    EXPECT_NEAR(reader.getDuration(), 2.0, 0.01);
    EXPECT_EQ(reader.getNumFrames(), 60);
}

TEST_F(VideoReaderTest, aFileWithoutPicturesStaysClosed)
{
    test::LogCapture log;
    VideoReader reader;
    reader.openFile(media("audio-only.mp4"), 0.0);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(log.count("Couldn't find valid video stream inside file"), 2) << log.text();
    EXPECT_TRUE(log.contains("Error: , exception type: ks::fw::Exception, what: Couldn't find valid video stream"));

    // The same reader is used again after a failure. While closed it answers with null, false and
    // zeros instead of throwing.
    reader.openFile(media("not-audio.mp3"), 0.0);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.getFrameTexture(0.0));
    EXPECT_FALSE(reader.hasNewFrame());
    EXPECT_EQ(reader.getSize(), fw::vec2(0.0f));
    EXPECT_EQ(reader.getDuration(), 0.0);
    EXPECT_EQ(reader.getFps(), 0);
    EXPECT_EQ(reader.getNumFrames(), 0);
}

TEST_F(VideoReaderTest, texturesComeOnlyForTimesInsideTheFile)
{
    VideoReader reader(media("video-silent.mp4"), 0.0);
    ASSERT_TRUE(reader.isOpen());
    // Pictures are about 0.033 s apart, so one always lies within 0.017 s of the time asked for
    // and 0.02 is enough.
    const gl::TextureRef first = pictureAt(reader, 0.5, 0.02);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getSize(), ivec2(64, 48));
    EXPECT_TRUE(first->isTopDown());
    EXPECT_EQ(reader.getSize(), fw::vec2(64, 48));
    // Asked again, the same picture is the same texture: no upload.
    EXPECT_EQ(reader.getFrameTexture(0.5), first);
    // Times before the start and past the end give null even though a picture is on hand.
    EXPECT_FALSE(reader.getFrameTexture(-0.01));
    EXPECT_FALSE(reader.getFrameTexture(reader.getDuration() + 0.01));
}

TEST_F(VideoReaderTest, aSeekBetweenPicturesShowsTheNextOneAndSaysSoOnce)
{
    VideoReader reader(media("video-30000-1001.mp4"), 0.0);
    ASSERT_TRUE(reader.isOpen());
    ASSERT_TRUE(pictureAt(reader, 0.1, 0.02));
    // Picture 30 is at 1.001 s and picture 31 at 1.0344 s, so 1.01 falls between them.
    reader.seekToTime(1.01);
    ASSERT_TRUE(test::waitFor([&] { return reader.hasNewFrame(); }, std::chrono::seconds(20)));
    // The wait above used up the report. Fetching the texture must not raise it again, which the
    // last check on this reader makes sure of.
    EXPECT_FALSE(reader.hasNewFrame());
    ASSERT_TRUE(reader.getFrameTexture(1.01));
    // Picture 31 at 1.0344 s: the earlier ones were decoded and dropped.
    EXPECT_NEAR(reader.getCurrentFrameTime(), 31 * 1001.0 / 30000.0, 1e-6);
    EXPECT_FALSE(reader.hasNewFrame());

    // A start time seeks before the first picture as well.
    VideoReader late(media("video-30000-1001.mp4"), 1.5);
    ASSERT_TRUE(test::waitFor([&] { return late.hasNewFrame(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(late.getFrameTexture(1.5));
    EXPECT_GE(late.getCurrentFrameTime(), 1.5);
}

TEST_F(VideoReaderTest, theLastPictureStaysAtTheEnd)
{
    VideoReader reader(media("video-silent.mp4"), 0.0);
    // Start of picture 59, the last of 60 counted from 0: 1.9687 s.
    const double last = 59 * 1001.0 / 30000.0;
    // The tolerance is the gap from the last picture to the end, plus a little for rounding.
    // Picture 58 lies further away and would not pass.
    ASSERT_TRUE(pictureAt(reader, reader.getDuration(), std::abs(reader.getDuration() - last) + 1e-6));
    // Asking for the end again has to give the same texture, not null and not a new upload.
    const gl::TextureRef end = reader.getFrameTexture(reader.getDuration());
    EXPECT_EQ(reader.getFrameTexture(reader.getDuration()), end);
}

TEST_F(VideoReaderTest, aStreamChangingItsPictureSizePlaysThrough)
{
    VideoReader reader(media("joined.ts"), 0.0);
    ASSERT_TRUE(reader.isOpen());
    std::set<std::pair<int, int>> sizes;
    // 25 pictures a second from 1.44 s; the larger ones from 3.44 s.
    for (double t = 1.44; t <= reader.getDuration(); t += 0.04) {
        // Just over half the 0.04 s between pictures, so the nearest one is accepted and its
        // neighbours are not. Going through the times in order meets pictures on both sides of the
        // change.
        const gl::TextureRef texture = pictureAt(reader, t, 0.021);
        ASSERT_TRUE(texture) << t;
        sizes.insert({texture->getWidth(), texture->getHeight()});
    }
    EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{64, 48}, {96, 64}}));
    // The size follows the picture shown last, not the one the stream opened with.
    EXPECT_EQ(reader.getSize(), fw::vec2(96, 64));
}

// User and system time of the whole process, all threads together, so a busy background thread
// shows up here. Sleeping adds nothing to it.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(VideoReaderTest, aStreamWithoutPicturesIdles)
{
    test::TempDataDir dir;
    const auto blank = dir.root() / "blank.mp4";
    // The copy still opens as a video, but no picture comes out of it.
    test::writeBlankedMp4(media("video-silent.mp4"), blank);
    VideoReader reader(blank, 0.0);
    ASSERT_TRUE(reader.isOpen());
    // Lets the work of opening settle before the first reading. The limit below is half of the 0.4
    // s measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // A spinning buffering thread would use about all of it.
    EXPECT_LT(cpuSeconds() - before, 0.2);
    EXPECT_FALSE(reader.getFrameTexture(0.5));
    // A seek wakes it; closing ends it.
    reader.seekToTime(0.2);
    reader.close();
    EXPECT_FALSE(reader.isOpen());
}

} // namespace
} // namespace ks
