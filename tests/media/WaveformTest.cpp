/*
 * Follows a piece of music from loading to sound: buffering with its status text, the waveform,
 * playback at an offset, volume, length and file name. Some tests drive a `Waveform` alone, others
 * one inside a `MediaPlayback` hub, where a load is requested and then carried along by `update`
 * calls. The work per frame happens in `update`, so changes to scale, volume, mute or status are
 * checked after it. Clock, play state, music length and show end are globals that the tests set
 * and read.
 */
#include "media/Waveform.h"

#include "AudioFixtures.h"
#include "MediaFixtures.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::media;

class WaveformTest : public ::testing::Test {
protected:
    void SetUp() override { test::useDevices({{"Speakers", "spk", 48000}}, "spk"); }

    // A hub whose music player holds `file` at `offset` with its node built.
    void loadMusic(MediaPlayback& hub, const std::string& file, int offset = 0)
    {
        // The load is requested here and finished by the updates below, which run until the node
        // exists. A failed ASSERT in a helper leaves the helper but not the test that called it.
        hub.update();
        hub.requestAudioLoad(media(file).string(), false, offset, false, 1.0f, 100.0f);
        ASSERT_TRUE(test::updateUntil(hub, [&] { return hub.getAudioPlayer().getPlayerNode() != nullptr; }));
    }

    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
};

// The number of dots changes with the frames, so texts are compared without them. The length of
// the result also shows where the dots begin.
std::string withoutDots(std::string text)
{
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

TEST_F(WaveformTest, scaleEasesByAFifthAndSnapsAtTheTwentySecondFrame)
{
    Waveform w;
    w.scale = 0.0f;
    w.targetScale = 1.0f;
    // A fifth of the remaining way per call leaves 0.8 to the power of n: after four calls 0.4096
    // is left, so the scale is 0.5904.
    const float expected[] = {0.2f, 0.36f, 0.488f, 0.5904f};
    for (float e : expected) {
        w.update();
        EXPECT_NEAR(w.scale, e, 1e-5f);
    }
    for (int frame = 5; frame <= 21; ++frame) {
        w.update();
        EXPECT_LT(w.scale, 1.0f) << "frame " << frame;
    }
    // After call 21 the scale is still about 0.0092 short. Call 22 closes that at once, so the
    // value is exactly 1 and the easing comes to an end.
    w.update();
    EXPECT_EQ(w.scale, 1.0f);
}

TEST_F(WaveformTest, statusListsThePendingRatesWithDotsEveryTwentyFrames)
{
    Waveform w;
    // The output runs at 48000 Hz, which is why that rate comes first in the text, ahead of the
    // preloaded 44100.
    w.onOutputSelected(fw::audio::Device::getDefaultOutput());
    w.setPreloadSampleRates({44100});
    // The decoding stands still at its start, however fast the machine.
    test::HoldDecodingAt hold(0);
    w.loadMusic(media("long.flac"), false);
    // The frames are counted from here, so the worker must have reached its first rate before the
    // first update.
    ASSERT_TRUE(test::waitFor([&] { return w.getStoredBuffers().getProgress().rate == 48000; }));
    std::vector<std::string> dots;
    for (int frame = 1; frame <= 61; ++frame) {
        w.update();
        ASSERT_TRUE(w.isBusy()) << "decoded before frame " << frame;
        if (frame == 1) {
            // The rate being decoded says how far it has come.
            EXPECT_EQ(w.getStatusText(), "Buffering 48000Hz 0%, 44100Hz.");
        }
        // The dots grow at frames 21 and 41, and at 61 a fourth step wraps around to none. Frames
        // 1 and 20 are the two ends of the first stretch.
        if (frame == 1 || frame == 20 || frame == 21 || frame == 41 || frame == 61)
            dots.push_back(w.getStatusText().substr(withoutDots(w.getStatusText()).size()));
    }
    EXPECT_EQ(dots, (std::vector<std::string>{".", ".", "..", "...", ""}));
    // The decode is still held when the music is cleared, so clearing has to work in the middle of
    // a load.
    w.clearMusic();
    w.update();
    EXPECT_EQ(w.getStatusText(), "");
}

// Further on, the rate being decoded tells how far it has come; so does the player's wait.
TEST_F(WaveformTest, theStatusTellsHowFarTheRateBeingDecodedHasCome)
{
    Waveform w;
    w.onOutputSelected(fw::audio::Device::getDefaultOutput());
    w.setPreloadSampleRates({44100});
    test::HoldDecodingAt hold(60);
    w.loadMusic(media("long.flac"), false);
    ASSERT_TRUE(test::waitFor([&] {
        // The text is rebuilt in `update`, so the call belongs inside the poll.
        w.update();
        return withoutDots(w.getStatusText()) == "Buffering 48000Hz 60%, 44100Hz";
    })) << w.getStatusText();
    EXPECT_EQ(w.getBufferingPercent(), 60);
    w.clearMusic();
}

TEST_F(WaveformTest, whileOnlyThePeaksRunTheStatusSaysCreatingWaveform)
{
    MediaPlayback hub;
    loadMusic(hub, "long.mp3");
    Waveform& w = hub.getAudioPlayer();
    // The node is built in the frame the 48000 Hz buffer is ready, which starts the detector.
    ASSERT_FALSE(w.getStoredBuffers().isLoading());
    ASSERT_EQ(w.getPeakDetector().getState(), PeakDetector::Running);
    // The status still dates from the frame in which the node was built; one more update brings it
    // up to date.
    hub.update();
    EXPECT_EQ(withoutDots(w.getStatusText()), "Creating waveform");
}

TEST_F(WaveformTest, theMusicStartsAtItsOffsetAndStopsPastItsEnd)
{
    if (!test::hasAudioDriver("disk"))
        GTEST_SKIP() << "SDL has no disk driver here";
    test::TempDataDir dir;
    const auto out = dir.root() / "out.raw";
    // SDL's disk driver writes the output to a file, so the samples can be counted and compared.
    // Both variables have to be set before the hub opens the output; they replace the fixture's
    // dummy driver until the end of the test.
    test::ScopedEnv disk("SDL_AUDIODRIVER", "disk");
    test::ScopedEnv file("SDL_DISKAUDIOFILE", out.string());
    MediaPlayback hub;
    ASSERT_NE(hub.getAudioContext(), nullptr);
    ASSERT_TRUE(hub.getAudioContext()->isOutputOpen());
    loadMusic(hub, "tone-48000.wav", 5000);
    Waveform& w = hub.getAudioPlayer();

    isPlaying = true;
    // Three seconds ahead of the music's start at 5000. Playing is on, yet half a second of output
    // (24000 frames) has to be pure silence.
    currentTime = 2000;
    hub.play();
    hub.update();
    const std::size_t before = test::diskFrames(out);
    ASSERT_TRUE(test::waitFor([&] { return test::diskFrames(out) >= before + 24000; }));
    for (float sample : test::readDiskOutput(out, before))
        ASSERT_EQ(sample, 0.0f);

    // The clock reaches the offset. An `update` is enough to enable the node, without another
    // `play`.
    currentTime = 5000;
    const std::size_t start = test::diskFrames(out);
    hub.update();
    EXPECT_TRUE(w.getPlayerNode()->isEnabled());
    ASSERT_TRUE(test::waitFor([&] { return test::diskFrames(out) >= start + 48000; }));
    const auto played = test::readDiskOutput(out, start);
    const auto& buffer = w.getPlayerNode()->getBuffer();
    const float* music = buffer->getChannel(0);
    // Zeros at the start of the file look the same as the silence before playback. Both sides are
    // therefore lined up on their first sample that is not zero.
    std::size_t firstMusic = 0;
    while (music[firstMusic] == 0.0f)
        ++firstMusic;
    std::size_t firstPlayed = 0;
    while (firstPlayed < played.size() && played[firstPlayed] == 0.0f)
        firstPlayed += 2;
    // 2000 frames of two channels each are compared below, so 4000 values must follow. The match
    // is exact because file and output share one rate and the volume is full.
    ASSERT_LT(firstPlayed + 4000, played.size());
    for (std::size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(played[firstPlayed + 2 * i], music[firstMusic + i]) << "frame " << i;

    // 15 s after the music's start: past its 10 s.
    currentTime = 20000;
    hub.play();
    // Past the end, `play` leaves the node off and its read position at the beginning.
    EXPECT_FALSE(w.getPlayerNode()->isEnabled());
    EXPECT_EQ(w.getPlayerNode()->getReadPosition(), 0u);
}

TEST_F(WaveformTest, volumeWaitsWhileMutedAndUnmutingRestoresIt)
{
    MediaPlayback hub;
    loadMusic(hub, "tone-44100.wav");
    Waveform& w = hub.getAudioPlayer();
    w.mute = true;
    hub.update();
    EXPECT_EQ(w.getGainNode()->getValue(), 0.0f);
    EXPECT_TRUE(w.isSilent());
    // The new volume is remembered while the gain stays at 0. Unmuting then gives 40 / 100 = 0.4,
    // not the volume from before the mute.
    w.volume = 40.0f;
    hub.update();
    EXPECT_EQ(w.getGainNode()->getValue(), 0.0f);
    w.mute = false;
    hub.update();
    EXPECT_FLOAT_EQ(w.getGainNode()->getValue(), 0.4f);
}

TEST_F(WaveformTest, musicLengthIsTheDecodedLengthInWholeSeconds)
{
    showEndTime = 1000;
    MediaPlayback hub;
    loadMusic(hub, "tone-2600ms.wav");
    // 2600 ms is cut to 2000. The show end of 1000 was shorter than the music and is moved out to
    // it.
    EXPECT_EQ(musicLength, 2000);
    EXPECT_EQ(showEndTime, 2000);
    EXPECT_EQ(hub.getAudioPlayer().getDuration(), 2000);

    // A show end already beyond the music stays: loading lengthens the show but does not shorten
    // it.
    showEndTime = 9000;
    loadMusic(hub, "tone-2600ms.wav");
    EXPECT_EQ(showEndTime, 9000);
}

TEST_F(WaveformTest, resetOffsetMovesAPlayingNodeAtOnce)
{
    MediaPlayback hub;
    loadMusic(hub, "tone-48000.wav");
    Waveform& w = hub.getAudioPlayer();
    w.offset = 3000;
    hub.update();
    EXPECT_FALSE(w.offsetLocked);
    isPlaying = true;
    currentTime = 4000;
    hub.play();
    ASSERT_TRUE(w.getPlayerNode()->isEnabled());
    const std::size_t at1s = w.getPlayerNode()->getReadPosition();
    // 4 s on the clock less the 3 s offset is 1 s, or 48000 frames. The extra 24000 allow for half
    // a second of playback before the position is read.
    EXPECT_LT(at1s, 48000u + 24000u);
    w.resetOffset();
    EXPECT_EQ(w.offset, 0);
    EXPECT_TRUE(w.offsetLocked);
    // With the offset gone the clock's 4 s are the position. It is read before any `update`, so
    // `resetOffset` has to move the node itself.
    EXPECT_GE(w.getPlayerNode()->getReadPosition(), 4u * 48000);
    hub.update();
    EXPECT_TRUE(w.offsetLocked);
}

TEST_F(WaveformTest, aMissingFileLeavesTheMusicAsItWas)
{
    MediaPlayback hub;
    loadMusic(hub, "tone-44100.wav");
    Waveform& w = hub.getAudioPlayer();
    // Clears what the first load may have reported, so that the one message counted below belongs
    // to the missing file.
    takeStatusMessages();
    // No exception comes out of this: the failure is told by a status message, and path and node
    // stay those of the earlier file.
    w.loadMusic(media("no-such-file.wav"), false);
    EXPECT_EQ(w.getFilePath(), media("tone-44100.wav"));
    EXPECT_NE(w.getPlayerNode(), nullptr);
    const auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Music loading cancelled.");
}

TEST(WaveformName, nonAsciiLettersBecomeUnderscores)
{
    test::TempDataDir dir;
    // The accented letters are two bytes each in UTF-8 but become one underscore, so the
    // replacement goes by letter and not by byte. A hex escape swallows any hex digits that follow
    // it, which matters when the name is changed.
    const auto path = dir.root() / "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0.wav";
    std::filesystem::copy_file(media("tone-2600ms.wav"), path);
    Waveform w;
    w.loadMusic(path, false);
    EXPECT_EQ(w.getFileName(), "Caf_ d_j_.wav");
    w.clearMusic();
    EXPECT_EQ(w.getFileName(), "");
}

} // namespace
} // namespace ks
