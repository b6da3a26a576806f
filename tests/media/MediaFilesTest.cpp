/*
 * Checks the extension and demuxer lists that MediaFiles offers and the log lines made from them.
 * The combined list has to be the union of the audio and video lists, and the logged extension
 * line has to repeat it in the same order. The lists are held by reference, which relies on
 * MediaFiles handing out the same object on later calls.
 */
#include "MediaFiles.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks {
namespace {

bool has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(MediaFiles, listsSortMusicFromVideo)
{
    const auto& audio = MediaFiles::getAudioExtensions();
    const auto& video = MediaFiles::getVideoExtensions();
    const auto& all = MediaFiles::getAllExtensions();
    // extension, in audio, in video
    const std::tuple<std::string, bool, bool> cases[] = {
        {"mp3", true, false}, {"flac", true, false}, {"wav", true, false}, {"mp4", false, true},
        {"mkv", false, true}, {"mov", false, true},  {"txt", false, false}, {"srt", false, false},
        {"gif", false, false},
    };
    for (const auto& [ext, inAudio, inVideo] : cases) {
        EXPECT_EQ(has(audio, ext), inAudio) << ext;
        EXPECT_EQ(has(video, ext), inVideo) << ext;
        EXPECT_EQ(has(all, ext), inAudio || inVideo) << ext;
    }
    // An extension only a demuxer declares is in both.
    EXPECT_TRUE(has(audio, "voc") && has(video, "voc"));

    for (const auto* list : {&all, &audio, &video}) {
        // Looks for a neighbouring pair whose left item is greater than or equal to the right one.
        // Finding none proves strict order: "mp3", "mp3" would be caught as equal, "wav", "mp3" as
        // descending.
        EXPECT_TRUE(std::adjacent_find(list->begin(), list->end(), std::greater_equal<>()) == list->end())
            << "not ascending without duplicates";
    }
    // Built once: every call hands out the same list.
    EXPECT_EQ(&MediaFiles::getAudioExtensions(), &audio);
}

TEST(MediaFiles, demuxersAreListedWithTheirNames)
{
    const auto& demuxers = MediaFiles::getDemuxers();
    const auto wav = std::find_if(demuxers.begin(), demuxers.end(), [](const auto& d) { return d.name == "wav"; });
    ASSERT_NE(wav, demuxers.end());
    EXPECT_EQ(wav->longName, "WAV / WAVE (Waveform Audio)");
    EXPECT_TRUE(std::all_of(demuxers.begin(), demuxers.end(), [](const auto& d) { return !d.name.empty(); }));
}

TEST(MediaFiles, logLinesNameTheContainersAndEveryExtension)
{
    test::LogCapture log;
    MediaFiles::logSupportedFormats();
    MediaFiles::logSupportedExtensions();
    const std::string text = log.text();
    EXPECT_NE(text.find("Supported media containers: \n"), std::string::npos);
    EXPECT_NE(text.find("wav (ext: ) - WAV / WAVE (Waveform Audio)\n"), std::string::npos);

    const std::string prefix = "Supported media file extensions: ";
    const auto at = text.find(prefix);
    ASSERT_NE(at, std::string::npos);
    // Cuts out the rest of the line after the prefix. With `at` 10, a prefix of 33 characters and
    // the newline at 50, it takes 50 - 10 - 33 = 7 characters from position 43.
    const std::string line = text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size());
    std::string expected;
    for (const std::string& ext : MediaFiles::getAllExtensions())
        expected += (expected.empty() ? "" : ",") + ext;
    EXPECT_EQ(line, expected);
    EXPECT_NE(line.back(), ',');
}

} // namespace
} // namespace ks
