/*
 * Loads small media files through AudioReader and checks the buffers, durations, messages and
 * memory use that come out. Opening a reader measures the file, and loadBuffer then decodes it
 * from the start into a stereo buffer at the asked rate. Two counts matter throughout:
 * getNumFrames is the room in the buffer, and getNumFramesWritten is the part that holds decoded
 * sound. Failures arrive as exceptions, with AudioLoadingException kept apart from other
 * fw::Exception cases, while a cancelled load gives an empty buffer reference.
 */
#include "AudioReader.h"

#include "MediaFixtures.h"

#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ks {
namespace {

using test::media;

// Covers the half-open range from `from` to `to`, so an empty range gives 0. The range is not
// checked here: `to` must not pass the buffer's getNumFrames().
float peak(const fw::audio::Buffer& buffer, std::size_t channel, std::size_t from, std::size_t to)
{
    float m = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        m = std::max(m, std::abs(buffer.getChannel(channel)[i]));
    return m;
}

TEST(AudioReader, tenSecondsAt48kHoldTheirFramesAndOnePercentOfSilence)
{
    const AudioReader reader(media("tone-48000.wav"));
    EXPECT_EQ(reader.getSampleRate(), 48000);
    EXPECT_EQ(reader.getDuration(), 10000);
    const fw::audio::BufferRef buffer = reader.loadBuffer(48000);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->getNumChannels(), 2u);
    // 10000 ms at 48 kHz is 480000 frames, and one percent on top, 4800, makes 484800.
    EXPECT_EQ(buffer->getNumFrames(), 484800u);
    // The decoder and the resampler are emptied at the end: the file's last frames are there.
    EXPECT_EQ(buffer->getNumFramesWritten(), 480000u);
    // The last 1000 written frames must be audible, which fails if the end of the file is dropped,
    // and the 4800 spare frames must be exactly zero.
    for (std::size_t ch = 0; ch < 2; ++ch) {
        EXPECT_GT(peak(*buffer, ch, 479000, 480000), 0.05f) << ch;
        EXPECT_EQ(peak(*buffer, ch, 480000, 484800), 0.0f) << ch;
    }
}

TEST(AudioReader, eachLoadDecodesTheWholeFileFromItsStart)
{
    const AudioReader reader(media("tone-48000.wav"));
    const fw::audio::BufferRef at44 = reader.loadBuffer(44100);
    const fw::audio::BufferRef at48 = reader.loadBuffer(48000);
    ASSERT_TRUE(at44 && at48);
    EXPECT_NE(at44, at48);
    // Resampling may gain or lose a frame or two, but the room is exact: 441000 plus one percent
    // is 445410.
    EXPECT_NEAR(static_cast<double>(at44->getNumFramesWritten()), 441000.0, 2.0);
    EXPECT_EQ(at44->getNumFrames(), 445410u);
    EXPECT_EQ(at48->getNumFramesWritten(), 480000u);

    // Each matches what a fresh reader makes at its rate: nothing carried over between loads.
    const AudioReader fresh(media("tone-48000.wav"));
    for (const auto& [rate, buffer] : {std::pair{44100, at44}, std::pair{48000, at48}}) {
        const fw::audio::BufferRef expected = fresh.loadBuffer(rate);
        // Equal counts come first because the comparison of channel 1 reads both buffers up to
        // this count.
        ASSERT_EQ(expected->getNumFramesWritten(), buffer->getNumFramesWritten()) << rate;
        EXPECT_TRUE(std::equal(buffer->getChannel(0), buffer->getChannel(0) + 4096, expected->getChannel(0))) << rate;
        EXPECT_TRUE(std::equal(buffer->getChannel(1), buffer->getChannel(1) + buffer->getNumFramesWritten(),
                               expected->getChannel(1)))
            << rate;
    }
}

TEST(AudioReader, everyChannelLayoutComesOutStereo)
{
    for (const char* name : {"mono.wav", "surround.wav", "tone-44100.wav", "tone.flac", "tone.mp3",
                             "video-30000-1001.mp4"}) {
        const AudioReader reader(media(name));
        const fw::audio::BufferRef buffer = reader.loadBuffer(48000);
        ASSERT_TRUE(buffer) << name;
        ASSERT_EQ(buffer->getNumChannels(), 2u) << name;
        const std::size_t written = buffer->getNumFramesWritten();
        EXPECT_GE(written, 48000u * 19 / 10) << name;
        EXPECT_LE(written, buffer->getNumFrames()) << name;
        // The 5.1 file's front pair is silent: its sound in both channels came through the downmix.
        EXPECT_GT(peak(*buffer, 0, 0, written), 0.05f) << name;
        EXPECT_GT(peak(*buffer, 1, 0, written), 0.05f) << name;
    }
}

TEST(AudioReader, rawAdtsIsMeasuredWhenOpened)
{
    const AudioReader reader(media("tone.aac"));
    // Three seconds plus the encoder's priming, summed from the packets.
    const std::int64_t ms = reader.getDuration();
    EXPECT_GE(ms, 3000);
    EXPECT_LE(ms, 3100);
    const fw::audio::BufferRef buffer = reader.loadBuffer(48000);
    ASSERT_TRUE(buffer);
    // 3000 ms would give 3000 * 48 * 1.01 = 145440 frames. The tolerance is one millisecond's
    // worth of frames plus one, since the duration is in whole milliseconds.
    EXPECT_NEAR(static_cast<double>(buffer->getNumFrames()), ms * 48 * 1.01, 48 * 1.01 + 1);
    EXPECT_GE(buffer->getNumFramesWritten(), 144000u);
    EXPECT_LE(buffer->getNumFramesWritten(), buffer->getNumFrames());
}

TEST(AudioReader, headersThatUnderstateTheLengthGrowTheBuffer)
{
    test::TempDataDir dir;
    // With multiplier 1, divisor 10 leaves a tenth of the length in the headers, 200 ms, and
    // divisor 0 leaves none.
    for (const std::uint32_t divisor : {10u, 0u}) {
        const auto path = dir.root() / ("understated-" + std::to_string(divisor) + ".mp4");
        test::writeMp4Duration(media("audio-only.mp4"), path, 1, divisor);
        const AudioReader reader(path);
        EXPECT_LE(reader.getDuration(), 201) << divisor;
        const fw::audio::BufferRef buffer = reader.loadBuffer(48000);
        ASSERT_TRUE(buffer) << divisor;
        // Two seconds in the file, whatever the headers say.
        EXPECT_GE(buffer->getNumFramesWritten(), 96000u) << divisor;
        EXPECT_LE(buffer->getNumFramesWritten(), buffer->getNumFrames()) << divisor;
        // These frames lie near 1.9 seconds, while 200 ms plus one percent is room for only 9696
        // frames, so sound here must have been written after the buffer grew.
        EXPECT_GT(peak(*buffer, 0, 90000, 95000), 0.05f) << divisor;
    }
}

TEST(AudioReader, aClaimedLengthOfHoursIsNotAllocatedUpFront)
{
    test::TempDataDir dir;
    const auto path = dir.root() / "overstated.mp4";
    test::writeMp4Duration(media("audio-only.mp4"), path, 20000, 1);
    const AudioReader reader(path);
    // Two seconds times 20000 is about eleven hours. The bound of 2000 seconds only has to show
    // that the reader took the length from the headers.
    EXPECT_GE(reader.getDuration(), 2000 * 1000);
    const fw::audio::BufferRef buffer = reader.loadBuffer(48000);
    ASSERT_TRUE(buffer);
    // For this claim the room stops at 600 seconds, 28800000 frames, with no one percent added.
    EXPECT_EQ(buffer->getNumFrames(), 600u * 48000);
    EXPECT_GE(buffer->getNumFramesWritten(), 96000u);
    EXPECT_LT(buffer->getNumFramesWritten(), 100000u);
}

TEST(AudioReader, openingFailuresSayWhy)
{
    // FAIL() leaves the test function at once, so the next block is reached only if this one
    // threw. The AudioLoadingException handler stands first because a handler for a base type
    // placed before it would take the narrower exception too.
    try {
        AudioReader reader(media("missing.wav"));
        FAIL() << "opened a missing file";
    } catch (const AudioLoadingException&) {
        FAIL() << "a missing file is no FFmpeg failure";
    } catch (const fw::Exception& e) {
        EXPECT_STREQ(e.what(), "File does not exist.");
    }

    const auto silent = media("video-silent.mp4");
    try {
        AudioReader reader(silent);
        FAIL() << "opened a file without sound";
    } catch (const AudioLoadingException& e) {
        EXPECT_EQ(std::string(e.what()), "Could not find audio stream in input file " + silent.string());
    }

    try {
        AudioReader reader(media("not-audio.mp3"));
        FAIL() << "opened a text file";
    } catch (const AudioLoadingException& e) {
        EXPECT_STREQ(e.what(), "Couldn't open audio file");
    }

    // A reader may be built without a file; the exception comes only from loadBuffer.
    const AudioReader empty;
    try {
        empty.loadBuffer(48000);
        FAIL();
    } catch (const AudioLoadingException&) {
        FAIL() << "an empty reader is no FFmpeg failure";
    } catch (const fw::Exception& e) {
        EXPECT_STREQ(e.what(), "AudioReader uninitialized.");
    }
}

TEST(AudioReader, aFailedLoadShowsOnlyTheRateAndLogsTheDetail)
{
    const AudioReader reader(media("tone-48000.wav"));
    test::LogCapture log;
    try {
        reader.loadBuffer(0);
        FAIL() << "loaded at 0 Hz";
    } catch (const AudioLoadingException& e) {
        EXPECT_STREQ(e.what(), "Error loading audio buffer for sample rate 0");
    }
    EXPECT_TRUE(log.contains("Cannot create sample rate converter for conversion of 48000Hz, 2 channels to  0Hz, 2 channels"))
        << log.text();
    // The reader stays usable.
    const fw::audio::BufferRef buffer = reader.loadBuffer(48000);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->getNumFramesWritten(), 480000u);
}

TEST(AudioReader, aHeaderClaimingGigabytesIsNotAllocated)
{
    // A WAV file whose information chunk claims 1.28 GB, which the demuxer would allocate and
    // clear before reading a byte of it.
    const unsigned char bytes[] = {
        'R', 'I', 'F', 'F', 0xd6, 0x01, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0x10, 0, 0, 0, 0x01, 0, 0x01, 0,
        0x40, 0x1f, 0, 0x26, 0x40, 0x1f, 0, 0, 0x01, 0, 0x08, 0, 'L', 'I', 'S', 'T', 0x1a, 'A', 'L', 'L', 'I', 'N',
        'F', 'O', 'I', 'S', 'F', 'T', 0x0e, 0, 'A', 'L', 'L', 'a', 'v', 'f', '5', '9', '.', '2', '7', '.', '1', '0',
        '0', 0, 'd', 'a', 't', 'a', 0x8d, 0x89, 0x84, 0x7e, 0x79, 0x77, 0x73, 0x70, 0x7f, 0x73};
    test::TempDataDir dir;
    const auto file = dir.root() / "claims.wav";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof(bytes));

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    try {
        AudioReader reader(file);
        reader.loadBuffer(48000);
    } catch (const fw::Exception&) {
        // Refusing the file is as good as reading what little it holds.
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak resident size, in kilobytes on Linux, and it never falls. The limit of
    // 512 * 1024 KB is 512 MB, well under the 1.28 GB that clearing the claimed chunk would make
    // resident.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512L * 1024) << "kilobytes";
}

TEST(AudioReader, errorCodesCarryFfmpegsDescription)
{
    // FFmpeg reports system errors as negated errno values, and 22 is EINVAL on Linux.
    const AudioLoadingException e("Resampling audio failed", -22);
    EXPECT_STREQ(e.what(), "Resampling audio failed; Error code: -22 (Invalid argument)");
}

TEST(AudioReader, aCancelledLoadStopsAtTheNextPacket)
{
    const AudioReader reader(media("tone-48000.wav"));
    int asked = 0;
    // The third question is answered with yes. The exact count below shows that the load asks no
    // more once told to stop.
    const fw::audio::BufferRef buffer = reader.loadBuffer(48000, [&] { return ++asked == 3; });
    EXPECT_FALSE(buffer);
    EXPECT_EQ(asked, 3);
}

// The progress grows packet by packet, in the output's milliseconds, up to the whole length;
// resampled to another rate it counts the same time.
TEST(AudioReader, progressCountsTheDecodedMillisecondsUpToTheLength)
{
    const AudioReader reader(media("long.flac"));
    for (const std::size_t rate : {48000u, 44100u}) {
        SCOPED_TRACE(rate);
        std::vector<std::int64_t> told;
        const fw::audio::BufferRef buffer =
            reader.loadBuffer(rate, {}, [&](std::int64_t ms) { told.push_back(ms); });
        ASSERT_TRUE(buffer);
        // Ends the test when too few reports came, since front() and back() below need a vector
        // that is not empty.
        ASSERT_GT(told.size(), 100u);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_LT(told.front(), 1000);
        // 300000 ms is 14400000 frames at 48 kHz but 13230000 at 44.1 kHz, so dividing by the
        // wrong rate would miss the 200 ms tolerance by far.
        EXPECT_NEAR(static_cast<double>(told.back()), static_cast<double>(reader.getDuration()), 200.0);
        EXPECT_EQ(reader.getDuration(), 300000);
    }
}

TEST(AudioReader, playlistsAreRefused)
{
    // Playlists naming sound files beside them, which FFmpeg would otherwise open and play.
    test::TempDataDir dir;
    // The files the lists name really exist beside them, so a refusal cannot come from a missing
    // target.
    std::filesystem::copy_file(media("tone-48000.wav"), dir.root() / "song.wav");
    std::filesystem::copy_file(media("tone.aac"), dir.root() / "segment.aac");
    const auto list = dir.root() / "list.mp3";
    std::ofstream(list) << "ffconcat version 1.0\nfile 'song.wav'\n";
    const auto hls = dir.root() / "live.mp3";
    std::ofstream(hls) << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3,\nsegment.aac\n#EXT-X-ENDLIST\n";
    for (const auto& path : {list, hls}) {
        try {
            AudioReader reader(path);
            FAIL() << "opened " << path;
        } catch (const AudioLoadingException& e) {
            EXPECT_STREQ(e.what(), "Couldn't open audio file") << path;
        }
    }
}

} // namespace
} // namespace ks
