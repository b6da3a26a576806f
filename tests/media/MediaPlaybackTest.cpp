/*
 * Drives MediaPlayback the way a frame loop would: a test requests a load or posts an action,
 * calls update(), and then looks at the audio and video players, the status messages and the
 * reported file changes. Requests and actions only take effect in update(), and decoding goes on
 * over later updates, so tests that need its result keep updating until a condition holds. File
 * dialogs are answered by a fake runner. Status messages and pending actions live outside the hub,
 * so tests drain old messages before the step they judge.
 */
#include "media/MediaPlayback.h"

#include "AudioFixtures.h"
#include "MediaFixtures.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "elements/ElementType.h"

#include "fw/Dialogs.h"

#include "support/GlContext.h"
#include "support/TempDataDir.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace ks {
namespace {

using test::media;

// Gives each test one 48 kHz output device and SDL's dummy audio driver, so no sound hardware is
// needed. Members are built before SetUp() runs, so the driver variable is already set when the
// device is registered.
class MediaPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override { test::useDevices({{"Speakers", "spk", 48000}}, "spk"); }

    // The open dialog answers `path` (empty: cancelled) and records what it was asked.
    void answerDialogs(const std::filesystem::path& path)
    {
        // The path is captured by value because the runner is called after this function has
        // returned. Exit code 1 with no output stands for a cancelled dialog, and code 0 with the
        // path and a newline for a choice.
        fw::dialogs::setRunner([this, path](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            return path.empty() ? fw::dialogs::RunResult{1, ""} : fw::dialogs::RunResult{0, path.string() + "\n"};
        });
    }

    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    // Holds one argument list per dialog shown and is not cleared between dialogs, so a second
    // dialog in a test makes the size 2.
    std::vector<std::vector<std::string>> asked;
};

TEST_F(MediaPlaybackTest, theLastRequestOfAFrameWins)
{
    MediaPlayback hub;
    // Both requests are made before a single update, so nothing of the first, neither its file nor
    // its volume of 100, may be left afterwards.
    hub.requestAudioLoad(media("tone-48000.wav").string(), false, 0, false, 1.0f, 100.0f);
    hub.requestAudioLoad(media("tone-44100.wav").string(), false, 1500, true, 0.0f, 70.0f);
    hub.update();
    Waveform& w = hub.getAudioPlayer();
    EXPECT_EQ(w.getFilePath(), media("tone-44100.wav"));
    EXPECT_EQ(w.offset, 1500);
    EXPECT_TRUE(w.mute);
    EXPECT_EQ(w.volume, 70.0f);
    // Scale 0 would hide the track just loaded.
    EXPECT_EQ(w.targetScale, 1.0f);
    // A further update must not take the offset set by the load for one the user dragged, which
    // would release the lock.
    hub.update();
    EXPECT_EQ(w.offset, 1500);
    EXPECT_TRUE(w.offsetLocked) << "the request's offset is no drag";
}

TEST_F(MediaPlaybackTest, aCancelledLoadAudioKeepsTheMusic)
{
    MediaPlayback hub;
    hub.requestAudioLoad(media("tone-44100.wav").string(), false, 3000, true, 1.0f, 50.0f);
    hub.update();
    // Drops the messages of the first load, so that the single message counted below can only come
    // from the cancel.
    takeStatusMessages();
    answerDialogs({});
    postAction(action::LoadAudio);
    hub.update();
    ASSERT_EQ(asked.size(), 1u);
    Waveform& w = hub.getAudioPlayer();
    EXPECT_EQ(w.getFilePath(), media("tone-44100.wav"));
    EXPECT_EQ(w.offset, 3000);
    EXPECT_EQ(w.volume, 50.0f);
    EXPECT_TRUE(w.mute);
    const auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Music loading cancelled.");

    // A chosen file, unlike a cancel, starts afresh: offset 3000 becomes 0, volume 50 becomes 100
    // and the mute is lifted. It also moves musicDir to the folder of the new file.
    answerDialogs(media("tone-48000.wav"));
    postAction(action::LoadAudio);
    hub.update();
    EXPECT_EQ(w.getFilePath(), media("tone-48000.wav"));
    EXPECT_EQ(w.offset, 0);
    EXPECT_EQ(w.volume, 100.0f);
    EXPECT_FALSE(w.mute);
    EXPECT_EQ(musicDir, media("tone-48000.wav").parent_path());
}

TEST_F(MediaPlaybackTest, theTrackTogglesShowWithTheirPanelAndHideQuietly)
{
    MediaPlayback hub;
    std::vector<int> panels;
    onShowOptions.add([&panels](ElementType kind) { panels.push_back(static_cast<int>(kind)); });
    EXPECT_EQ(hub.getVideoPlayer().targetScale, 0.0f);
    // The audio track starts out shown and the video track hidden, so this first toggle hides the
    // audio, which must not announce a panel.
    hub.toggleAudioTrack();
    EXPECT_EQ(hub.getAudioPlayer().targetScale, 0.0f);
    EXPECT_TRUE(panels.empty());
    hub.toggleAudioTrack();
    EXPECT_EQ(hub.getAudioPlayer().targetScale, 1.0f);
    hub.toggleVideoTrack();
    EXPECT_EQ(hub.getVideoPlayer().targetScale, 1.0f);
    // Just the two toggles that showed a track are recorded, audio first and then video.
    EXPECT_EQ(panels, (std::vector<int>{1002, 1003}));
}

TEST_F(MediaPlaybackTest, escapeCancelsOnlyWhileTheMusicBuffers)
{
    MediaPlayback hub;
    postAction(action::Escape);
    hub.update();
    // With nothing buffering, the hub leaves Escape pending for others. Taking it here also
    // removes it, so the Escape posted below is judged on its own.
    EXPECT_TRUE(takeAction(action::Escape));

    hub.requestAudioLoad(media("long.flac").string(), false, 0, false, 1.0f, 100.0f);
    hub.update();
    // The rest of the test has a meaning only while decoding is under way, which is why a
    // five-minute file is loaded and this check is fatal.
    ASSERT_TRUE(hub.getAudioPlayer().isBuffering());
    postAction(action::Escape);
    hub.update();
    // This time the hub has used up the action, and the half-loaded music is gone.
    EXPECT_FALSE(takeAction(action::Escape));
    EXPECT_FALSE(hub.getAudioPlayer().isMusicLoaded());
}

TEST_F(MediaPlaybackTest, withoutAudioTheHubRunsSilent)
{
    // Undoes the device from SetUp(), and the variable below hides the dummy driver for this test,
    // so no audio context can be made.
    fw::audio::testing::clearOutputDevices();
    test::ScopedEnv none("SDL_AUDIODRIVER", "no-such-driver");
    MediaPlayback hub;
    EXPECT_EQ(hub.getAudioContext(), nullptr);
    hub.requestAudioLoad(media("tone-44100.wav").string(), false, 0, false, 1.0f, 100.0f);
    isPlaying = true;
    // Gives the load several frames to move on without a context before the transport calls and
    // the clears are tried.
    for (int i = 0; i < 20; ++i)
        hub.update();
    hub.play();
    hub.seek(1000);
    hub.pause();
    hub.stop();
    hub.toggleAudioTrack();
    hub.clearAudio();
    hub.clearVideo();
    EXPECT_EQ(hub.getAudioPlayer().getPlayerNode(), nullptr);
    EXPECT_FALSE(hub.getAudioPlayer().isSilent());
}

TEST_F(MediaPlaybackTest, aMissingVideoOffersToLocateIt)
{
    ASSERT_NE(test::GlContext::get(), nullptr);
    // The context has to be current on this thread before the hub handles video; without one the
    // check above ends the test.
    test::GlContext::get()->makeCurrent();
    test::TempDataDir dir;
    std::string text, label;
    std::function<void()> locate;
    MediaPlayback::Options options;
    // Stands in for the question to the user: it keeps the texts and the action, so the test
    // decides when the answer comes.
    options.confirm = [&](const std::string& t, const std::string& l, std::function<void()> action) {
        text = t;
        label = l;
        locate = std::move(action);
    };
    MediaPlayback hub(options);
    videoDir = dir.root();
    // The folder "gone" does not exist, so the load finds no file. The bytes C3 A9 are one
    // accented letter in UTF-8, and the message shows them as a single underscore.
    hub.requestVideoLoad((dir.root() / "gone" / "Cl\xC3\xA9ment.mp4").string(), false, 2500, false, true, 2.0f, 80.0f);
    hub.update();
    EXPECT_EQ(text, "Missing file:\nCl_ment.mp4\n\nSpecify the location of the missing file?");
    EXPECT_EQ(label, "Locate Video");
    VideoPlayer& v = hub.getVideoPlayer();
    EXPECT_FALSE(v.hasVideo());
    // The settings of the request are applied even though no video opened, so the file located
    // later can take them over.
    EXPECT_EQ(v.offset, 2500);
    EXPECT_EQ(v.targetScale, 2.0f);
    EXPECT_EQ(v.volume, 80.0f);

    answerDialogs(media("video-30000-1001.mp4"));
    ASSERT_TRUE(locate);
    // Opens the dialog and loads the choice before it returns, with no update() in between. The
    // dialog starts in videoDir with the missing file's name, not in the folder that is gone.
    locate();
    ASSERT_EQ(asked.size(), 1u);
    const std::string start = "--filename=" + (dir.root() / "Cl\xC3\xA9ment.mp4").string();
    EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), start), asked[0].end());
    EXPECT_TRUE(v.hasVideo());
    EXPECT_EQ(v.offset, 2500);
    EXPECT_EQ(v.getFilePath(), media("video-30000-1001.mp4"));
}

TEST_F(MediaPlaybackTest, loadVideoActionOpensTheChosenVideoAndACancelNothing)
{
    ASSERT_NE(test::GlContext::get(), nullptr);
    test::GlContext::get()->makeCurrent();
    MediaPlayback hub;
    VideoPlayer& v = hub.getVideoPlayer();
    answerDialogs({});
    postAction(action::LoadVideo);
    hub.update();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(v.hasVideo());

    answerDialogs(media("video-10s.mp4"));
    postAction(action::LoadVideo);
    hub.update();
    hub.update();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(v.hasVideo());
    EXPECT_EQ(v.getFilePath(), media("video-10s.mp4"));
    EXPECT_FALSE(takeAction(action::LoadVideo)) << "the hub takes the action";
}


// A video without a sound track beside music that loaded: the music plays, and nothing says a
// sound could not be loaded, since none failed.
TEST_F(MediaPlaybackTest, aVideoWithoutSoundBesideMusicSaysNoSoundFailed)
{
    ASSERT_NE(test::GlContext::get(), nullptr);
    test::GlContext::get()->makeCurrent();
    MediaPlayback hub;
    Waveform& music = hub.getAudioPlayer();
    VideoPlayer& video = hub.getVideoPlayer();
    takeStatusMessages();
    hub.requestAudioLoad(media("tone-44100.wav").string(), false, 0, false, 1.0f, 100.0f);
    hub.requestVideoLoad(media("video-silent.mp4").string(), false, 0, false, false, 1.0f, 100.0f);
    // Waits until the video's sound has ended as Failed or Loaded. Looking at the messages earlier
    // could miss one that a late failure posts.
    ASSERT_TRUE(test::updateUntil(hub, [&] {
        const auto sound = video.getStoredBuffers().getState();
        return music.getPlayerNode() != nullptr && video.hasVideo() &&
               (sound == StoredBufferList::Failed || sound == StoredBufferList::Loaded);
    }));
    for (const auto& m : takeStatusMessages())
        EXPECT_NE(m.text, "Audio file cannot be loaded.");
}

// A music file that cannot be loaded leaves the music as it was, no music or the music before
// with its offset, volume and mute, whether it fails to open or only once it is decoded.
TEST_F(MediaPlaybackTest, aMusicFileThatCannotBeLoadedLeavesTheMusicBefore)
{
    test::TempDataDir dir;
    const std::filesystem::path undecodable = test::writeUndecodableWav(dir.root() / "many channels.wav");
    // The text file already fails when it is opened, the WAV only when it is decoded. Each is
    // tried with and without earlier music, four runs with a new hub each.
    for (const auto& bad : {media("not-audio.mp3"), undecodable}) {
        for (const bool musicBefore : {false, true}) {
            SCOPED_TRACE(bad.filename().string() + (musicBefore ? " after music" : " without music"));
            MediaPlayback hub;
            Waveform& w = hub.getAudioPlayer();
            if (musicBefore) {
                hub.requestAudioLoad(media("tone-44100.wav").string(), false, 3000, true, 1.0f, 50.0f);
                // Waits for the player node, so the earlier music is fully loaded before the bad
                // file replaces it.
                ASSERT_TRUE(test::updateUntil(hub, [&] { return w.getPlayerNode() != nullptr; }));
            }
            takeStatusMessages();
            answerDialogs(bad);
            postAction(action::LoadAudio);
            // With earlier music, settled means that its path and a player node are back; without
            // it, that the buffers are Empty again.
            const auto settled = [&] {
                const auto state = w.getStoredBuffers().getState();
                return musicBefore ? w.getPlayerNode() != nullptr && w.getFilePath() == media("tone-44100.wav")
                                   : state == StoredBufferList::Empty;
            };
            ASSERT_TRUE(test::updateUntil(hub, [&] {
                return w.getFilePath() != bad && settled();
            }));
            // With nothing to return to, the player shows its defaults: no name, offset 0, volume
            // 100 and no mute.
            EXPECT_EQ(w.getFileName(), musicBefore ? "tone-44100.wav" : "");
            EXPECT_EQ(w.offset, musicBefore ? 3000 : 0);
            EXPECT_EQ(w.volume, musicBefore ? 50.0f : 100.0f);
            EXPECT_EQ(w.mute, musicBefore);
            std::vector<std::string> texts;
            for (const auto& m : takeStatusMessages())
                texts.push_back(m.text);
            // Counts instead of searching, so a failure that is told twice is caught as well.
            EXPECT_EQ(std::count(texts.begin(), texts.end(), "Audio file cannot be loaded."), 1);
        }
    }
}

// Something other than a regular file named as music or video, by a request (a drop, an open) or
// by the Load rows: refused at once, with the reason on the status line, and what played before
// stays as it was, offset and all, and is no change of the show's files.
TEST_F(MediaPlaybackTest, somethingOtherThanARegularFileIsRefusedAsMusicOrVideoAtOnce)
{
    test::TempDataDir dir;
    const std::filesystem::path root = dir.root();
    // No process writes to these FIFOs, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((root / "song.mp3").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root / "clip.mp4").c_str(), 0600), 0);
    std::filesystem::create_directory(root / "tune.wav");
    std::filesystem::create_directory(root / "film.mp4");
    std::filesystem::create_symlink("/dev/zero", root / "noise.mp3");
    MediaPlayback hub;
    Waveform& music = hub.getAudioPlayer();
    VideoPlayer& video = hub.getVideoPlayer();
    hub.requestAudioLoad(media("tone-44100.wav").string(), false, 3000, false, 1.0f, 100.0f);
    hub.requestVideoLoad(media("video-silent.mp4").string(), false, 1500, false, false, 1.0f, 100.0f);
    hub.update();
    // Clears the changes made by the two loads above, so that what the loop sees comes from the
    // refused files alone.
    hub.takeFileChanges();

    // Each text begins with the quote that closes the file name. The first case thus expects:
    // "song.mp3" is not a regular file: only a regular file can be opened as music.
    const std::string notRegular = "\" is not a regular file: only a regular file can be opened as ";
    const std::string folder = "\" is a folder, not a file: only a regular file can be opened as ";
    struct Case {
        const char* name;
        std::function<void()> ask;
        std::string told;
    };
    const Case cases[] = {
        {"music request, fifo",
         [&] { hub.requestAudioLoad((root / "song.mp3").string(), true, 0, false, 1.0f, 100.0f); },
         "\"song.mp3" + notRegular + "music."},
        {"music request, device",
         [&] { hub.requestAudioLoad((root / "noise.mp3").string(), true, 0, false, 1.0f, 100.0f); },
         "\"noise.mp3" + notRegular + "music."},
        {"Load Audio, folder",
         [&] {
             answerDialogs(root / "tune.wav");
             postAction(action::LoadAudio);
         },
         "\"tune.wav" + folder + "music."},
        {"video request, fifo",
         [&] { hub.requestVideoLoad((root / "clip.mp4").string(), true, 0, false, false, 1.0f, 100.0f); },
         "\"clip.mp4" + notRegular + "a video."},
        {"Load Video, fifo",
         [&] {
             answerDialogs(root / "clip.mp4");
             postAction(action::LoadVideo);
         },
         "\"clip.mp4" + notRegular + "a video."},
        {"Load Video, folder",
         [&] {
             answerDialogs(root / "film.mp4");
             postAction(action::LoadVideo);
         },
         "\"film.mp4" + folder + "a video."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeStatusMessages();
        c.ask();
        // A single update has to be enough, since the refusal comes before any decoding starts.
        hub.update();
        std::vector<std::string> texts;
        for (const auto& m : takeStatusMessages())
            texts.push_back(m.text);
        // Compares the whole list, so a second message beside the reason fails too.
        EXPECT_EQ(texts, std::vector<std::string>{c.told});
        EXPECT_EQ(music.getFilePath(), media("tone-44100.wav"));
        EXPECT_EQ(music.offset, 3000);
        EXPECT_EQ(video.getFilePath(), media("video-silent.mp4"));
        EXPECT_TRUE(video.hasVideo());
        EXPECT_EQ(video.offset, 1500);
        EXPECT_FALSE(hub.takeFileChanges().any());
    }
}

// Each change of the music or video file a save writes is kept until taken, with whether an edit
// made it; music that cannot be decoded goes as it came. Loading the same file again, a cancelled
// load and removing nothing change nothing.
TEST_F(MediaPlaybackTest, aChangeOfTheShowsFilesIsKeptWithWhetherAnEditMadeIt)
{
    test::TempDataDir dir;
    const std::filesystem::path undecodable = test::writeUndecodableWav(dir.root() / "many channels.wav");
    MediaPlayback hub;
    const auto opened = MediaOrigin::OpenedShow;
    struct Case {
        const char* name;
        std::function<void()> act;
        bool music;
        bool video;
        bool edit;
    };
    // The cases share one hub and build on each other, so their order matters: "the same music
    // again" needs the drop before it, and "no music to remove" needs the removal before it. Where
    // no origin is passed, the change is expected to count as an edit.
    const Case cases[] = {
        {"an opened show's music",
         [&] { hub.requestAudioLoad(media("tone-44100.wav").string(), false, 0, false, 1.0f, 100.0f, opened); },
         true, false, false},
        {"music dropped", [&] { hub.requestAudioLoad(media("tone-48000.wav").string(), true, 0, false, 1.0f, 100.0f); },
         true, false, true},
        {"the same music again",
         [&] { hub.requestAudioLoad(media("tone-48000.wav").string(), true, 0, false, 1.0f, 100.0f); }, false, false,
         false},
        {"a cancelled load", [&] { hub.requestAudioLoad("", true, 0, false, 1.0f, 100.0f); }, false, false, false},
        {"music removed", [&] { hub.clearAudio(); }, true, false, true},
        {"no music to remove", [&] { hub.clearAudio(); }, false, false, false},
        {"an opened show's video",
         [&] {
             hub.requestVideoLoad(media("video-silent.mp4").string(), false, 0, false, true, 1.0f, 100.0f, opened);
         },
         false, true, false},
        {"video removed", [&] { hub.clearVideo(); }, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        hub.update();
        // Taking the changes also resets them, so each case sees just its own.
        const MediaFileChanges changes = hub.takeFileChanges();
        EXPECT_EQ(changes.music, c.music);
        EXPECT_EQ(changes.video, c.video);
        EXPECT_EQ(changes.edit, c.edit);
    }

    // The music was removed in the cases above, so a failed load has nothing to fall back on and
    // ends as Empty. The same holds for the second origin after the first.
    for (const auto origin : {MediaOrigin::OpenedShow, MediaOrigin::Edit}) {
        const bool edit = origin == MediaOrigin::Edit;
        SCOPED_TRACE(edit ? "dropped undecodable music" : "an opened show's undecodable music");
        hub.requestAudioLoad(undecodable.string(), false, 0, false, 1.0f, 100.0f, origin);
        ASSERT_TRUE(test::updateUntil(hub, [&] {
            return hub.getAudioPlayer().getStoredBuffers().getState() == StoredBufferList::Empty;
        }));
        const MediaFileChanges changes = hub.takeFileChanges();
        EXPECT_TRUE(changes.music);
        // Dropping the undecodable file must not itself count as an edit: the flag still follows
        // the origin of the request.
        EXPECT_EQ(changes.edit, edit);
        EXPECT_TRUE(hub.musicFile().empty());
    }
}

} // namespace
} // namespace ks
