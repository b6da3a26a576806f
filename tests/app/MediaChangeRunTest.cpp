// The show's music and video in the running application. Every way of loading, replacing or
// removing either (a drop, the Media menu's rows, the command line, an import's music) marks the
// show unsaved and counts for the autosave; Ctrl+Z right after says that the change is not undone
// and takes back nothing older; the autosave, the quit's autosave and the next start's offer keep
// the change. The files an opened or new show brings leave it saved. Something other than a regular
// file is refused as music or video at once with the reason, and a save whose music turned into a
// FIFO fails at once.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "media/MediaPlayback.h"
#include "project/ProjectTree.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "support/WavFiles.h"
#include "timeline/history/History.h"
#include "ui/ConfirmDialog.h"
#include "ui/FilterDialog.h"

#include "fw/Audio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

fs::path testMedia(const std::string& name)
{
    return fs::path(KS_TEST_MEDIA_DIR) / name;
}

class MediaChangeRun : public ShowFilesFixture {
protected:
    void SetUp() override
    {
        ShowFilesFixture::SetUp();
        fw::audio::testing::setOutputDevices({{"Speakers", "spk", 48000}}, "spk");
    }
    void TearDown() override
    {
        ShowFilesFixture::TearDown();
        fw::audio::testing::clearOutputDevices();
    }

    MediaPlayback& media() { return *app->getMediaPlayback(); }
    std::string musicName() { return media().musicFile().filename().string(); }
    std::string videoName() { return media().videoFile().filename().string(); }
    bool titleUnsaved() { return app->getTitle().ends_with(" (unsaved)"); }

    void drop(const std::vector<fs::path>& files)
    {
        sendFileDrop(files);
        input();
    }

    // Where the log ends now: a look for a status text from here on finds only later ones.
    size_t logMark() { return readFileBytes(logFile).size(); }
    // The status line has shown `text` since `mark`, or has it waiting behind the message it
    // shows (an earlier outcome holds the line for a few seconds of frames).
    bool toldSince(size_t mark, const std::string& text)
    {
        for (const auto& waiting : app->getGui().statusMessageBar.waiting())
            if (waiting.find(text) != std::string::npos)
                return true;
        return readFileBytes(logFile).find("Status: " + text, mark) != std::string::npos;
    }

    // The open question or alert whose text begins with `start`.
    std::shared_ptr<ConfirmDialog> asking(const std::string& start)
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open && c->text.starts_with(start))
                return c;
        return nullptr;
    }

    // The music loaded and played: its buffer decoded, its length known.
    bool musicPlays(const std::string& name)
    {
        return musicName() == name && media().getAudioPlayer().getPlayerNode() != nullptr;
    }

    // "show.ksp": two groups of three solids ending at 5 s, and a first element deleted and saved
    // again, so that an older edit is there for an undo to take.
    fs::path savedEditedShow()
    {
        const fs::path show = savedShow("show.ksp");
        deleteFirstElement();
        saveWithKeys();
        return show;
    }

    // The music and video file names an archive holds; "" for none.
    static std::string musicIn(const fs::path& file) { return mediaNameIn(file, "music"); }
    static std::string videoIn(const fs::path& file) { return fs::path(mediaNameIn(file, "video")).filename().string(); }
};

// From a saved show, each way of changing the music or the video: the show is unsaved and the
// change counted; Ctrl+Z right after says the change is not undone, leaves it, and leaves the
// delete made before it; Ctrl+S then writes what plays.
TEST_F(MediaChangeRun, eachChangeOfTheMusicOrVideoIsUnsavedAndCtrlZRightAfterSaysItIsNotUndone)
{
    // Longer than the show: once read, the music moves its end out.
    const fs::path a = writeWav(shows / "a.wav", 8000, 1, 7.5);
    const fs::path b = writeWav(shows / "b.wav", 8000, 1);
    const fs::path c = writeWav(shows / "c.wav", 8000, 1);
    startApp();
    const fs::path show = savedEditedShow();
    const auto edited = showTimes();

    struct Case {
        const char* name;
        std::function<void()> change;
        std::string music;
        std::string video;
        const char* told;
    };
    const Case cases[] = {
        {"music dropped", [&] { drop({a}); }, "a.wav", "", History::musicNotUndone},
        {"another music dropped", [&] { drop({b}); }, "b.wav", "", History::musicNotUndone},
        {"Load Audio...",
         [&] {
             answer = c;
             chooseMenuRow(SDLK_m, "Media", "Load Audio...");
         },
         "c.wav", "", History::musicNotUndone},
        {"Remove Audio", [&] { chooseMenuRow(SDLK_m, "Media", "Remove Audio"); }, "", "", History::musicNotUndone},
        {"video dropped", [&] { drop({testMedia("video-silent.mp4")}); }, "", "video-silent.mp4",
         History::videoNotUndone},
        {"Load Video...",
         [&] {
             answer = testMedia("video-wide.mp4");
             chooseMenuRow(SDLK_m, "Media", "Load Video...");
         },
         "", "video-wide.mp4", History::videoNotUndone},
        {"Remove Video", [&] { chooseMenuRow(SDLK_m, "Media", "Remove Video"); }, "", "", History::videoNotUndone},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(projectSaved);
        const int end = showEndTime;
        k.change();
        ASSERT_TRUE(framesUntil([&] {
            return musicName() == k.music && videoName() == k.video && (k.music.empty() || musicPlays(k.music));
        })) << musicName() << " " << videoName();
        answer.clear();
        frame();
        EXPECT_FALSE(projectSaved);
        EXPECT_TRUE(titleUnsaved()) << app->getTitle();
        EXPECT_GT(app->getHistory()->changedSteps, 0) << "the autosave counts it";
        const int changedEnd = showEndTime;
        EXPECT_EQ(changedEnd, k.music == "a.wav" ? 7000 : end);

        const size_t mark = logMark();
        press(SDLK_z, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return toldSince(mark, k.told); }));
        frame();
        EXPECT_EQ(showTimes(), edited) << "the delete from before stays";
        EXPECT_EQ(showEndTime, changedEnd);
        EXPECT_EQ(musicName(), k.music);
        EXPECT_EQ(videoName(), k.video);
        EXPECT_TRUE(titleUnsaved()) << app->getTitle();

        saveWithKeys();
        EXPECT_EQ(musicIn(show), k.music);
        EXPECT_EQ(videoIn(show), k.video);
    }
}

// A change of the music is kept: by the autosave the rule takes two minutes after it, by the
// quit's autosave, and by the next start's offer, whose show then saves with it into its file.
TEST_F(MediaChangeRun, aChangeOfTheMusicIsKeptByTheAutosavesAndTheNextStartsOffer)
{
    const fs::path a = writeWav(shows / "a.wav", 8000, 1);
    const fs::path b = writeWav(shows / "b.wav", 8000, 1);
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "Remove Audio" : "another music dropped");
        startApp();
        drop({a});
        ASSERT_TRUE(framesUntil([&] { return musicPlays("a.wav"); }));
        const fs::path show = savedShow("show.ksp");
        ASSERT_EQ(musicIn(show), "a.wav");
        const std::string expected = removed ? "" : "b.wav";

        // The autosaves of this show from here on: an earlier one may hold the show before its save.
        const auto autosaves = [&] { return ProjectTree::listAutosaveFiles(data.appData() / "autosave"); };
        const size_t before = autosaves().size();
        if (removed)
            chooseMenuRow(SDLK_m, "Media", "Remove Audio");
        else
            drop({b});
        ASSERT_TRUE(framesUntil([&] { return musicName() == expected && titleUnsaved(); }));
        clock.advance(121.0);
        ASSERT_TRUE(framesUntil([&] { return autosaves().size() == before + 1 && savesEnded(); }));
        EXPECT_EQ(musicIn(autosaves().back()), expected);
        EXPECT_TRUE(titleUnsaved()) << "an autosave is no save";

        // One more change for the quit's autosave: the music removed, or dropped again.
        if (removed)
            drop({a});
        else
            chooseMenuRow(SDLK_m, "Media", "Remove Audio");
        const std::string last = removed ? "a.wav" : "";
        ASSERT_TRUE(framesUntil([&] { return musicName() == last; }));
        stop();
        forgetProcess();
        ASSERT_EQ(autosaves().size(), before + 2);
        EXPECT_EQ(musicIn(autosaves().back()), last);
        EXPECT_EQ(musicIn(show), "a.wav");

        startApp();
        ASSERT_TRUE(framesUntil([&] { return !loading() && asking(ProjectManager::restoreQuestion) != nullptr; }));
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == show && musicName() == last; }));
        frame();
        EXPECT_TRUE(titleUnsaved()) << app->getTitle();
        saveWithKeys();
        EXPECT_EQ(musicIn(show), last);
        stop();
        forgetProcess();
        fs::remove_all(data.appData() / "autosave");
        fs::remove(show);
    }
}

// A new show and an opened one bring their own music and video: they stay saved, nothing is
// counted, and Ctrl+Z has nothing to say or take back. Music given on the command line is a change
// of the new show.
TEST_F(MediaChangeRun, theFilesANewOrOpenedShowBringsLeaveItSavedAndCommandLineMusicIsAChange)
{
    const fs::path a = writeWav(shows / "a.wav", 8000, 1);
    startApp();
    drop({a, testMedia("video-silent.mp4")});
    ASSERT_TRUE(framesUntil([&] { return musicPlays("a.wav") && videoName() == "video-silent.mp4"; }));
    const fs::path show = savedShow("show.ksp");

    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return showTimes().empty() && musicName().empty() && videoName().empty(); }));
    frame();
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(app->getHistory()->changedSteps, 0);

    openWithKeys(show);
    ASSERT_TRUE(framesUntil([&] { return musicPlays("a.wav") && videoName() == "video-silent.mp4"; }));
    frame();
    EXPECT_TRUE(projectSaved);
    EXPECT_FALSE(titleUnsaved()) << app->getTitle();
    EXPECT_EQ(app->getHistory()->changedSteps, 0);
    const size_t mark = logMark();
    press(SDLK_z, KMOD_LCTRL);
    frame();
    frame();
    EXPECT_FALSE(toldSince(mark, "not undone"));
    EXPECT_EQ(showTimes().size(), 2u);
    EXPECT_TRUE(projectSaved);

    stop();
    forgetProcess();
    startApp({"KsChoreon", a.string()});
    ASSERT_TRUE(framesUntil([&] { return musicPlays("a.wav"); }));
    frame();
    EXPECT_TRUE(titleUnsaved()) << app->getTitle();
    EXPECT_GT(app->getHistory()->changedSteps, 0);
}

// An import that brings music is one step with it: one Ctrl+Z takes the imported groups back and
// says the music stays.
TEST_F(MediaChangeRun, theMusicAnImportBringsIsPartOfTheImportsOneStep)
{
    startApp();
    drop({writeWav(shows / "other.wav", 8000, 1)});
    ASSERT_TRUE(framesUntil([&] { return musicPlays("other.wav"); }));
    const fs::path other = savedShow("other.ksp", {"Fan"});
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return showTimes().empty() && musicName().empty(); }));
    savedShow("base.ksp");
    const auto base = groupNames();

    answer = other;
    press(SDLK_i, KMOD_LCTRL);
    std::shared_ptr<FilterDialog> choice;
    ASSERT_TRUE(framesUntil([&] {
        for (const auto& d : Dialog::openDialogs())
            if (auto f = std::dynamic_pointer_cast<FilterDialog>(d); f && f->open && f->title == "Import Project")
                choice = f;
        return choice != nullptr;
    }));
    frame();
    answer.clear();
    for (auto& item : choice->items)
        item.checked = true;
    press(SDLK_RETURN);
    ASSERT_TRUE(framesUntil([&] { return !loading() && musicName().starts_with("other") && groupNames() != base; }));
    frame();
    EXPECT_TRUE(titleUnsaved());

    const size_t mark = logMark();
    press(SDLK_z, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return groupNames() == base && toldSince(mark, History::musicNotUndone); }));
    EXPECT_TRUE(musicName().starts_with("other"));
    EXPECT_TRUE(titleUnsaved()) << "the file holds no music";
}

// A FIFO, a folder or a device named as music or video, given on the command line, dropped or
// chosen in the Media menu: refused at once with the reason, the music and video that play stay,
// and the show stays saved.
TEST_F(MediaChangeRun, somethingOtherThanARegularFileIsRefusedAsMusicOrVideoAtOnce)
{
    const fs::path song = shows / "song.mp3";
    ASSERT_EQ(::mkfifo(song.c_str(), 0600), 0);
    const fs::path clip = shows / "clip.mp4";
    ASSERT_EQ(::mkfifo(clip.c_str(), 0600), 0);
    fs::create_directory(shows / "tune.wav");
    fs::create_symlink("/dev/zero", shows / "noise.mp3");
    const std::string notRegular = "\" is not a regular file: only a regular file can be opened as ";

    startApp({"KsChoreon", song.string()});
    ASSERT_TRUE(framesUntil([&] { return toldSince(0, "\"song.mp3" + notRegular + "music."); }));
    EXPECT_TRUE(musicName().empty());

    drop({writeWav(shows / "a.wav", 8000, 1), testMedia("video-silent.mp4")});
    ASSERT_TRUE(framesUntil([&] { return musicPlays("a.wav") && videoName() == "video-silent.mp4"; }));
    savedShow("show.ksp");
    struct Case {
        const char* name;
        std::function<void()> ask;
        std::string told;
    };
    const Case cases[] = {
        {"fifo dropped as music", [&] { drop({song}); }, "\"song.mp3" + notRegular + "music."},
        {"device dropped as music", [&] { drop({shows / "noise.mp3"}); }, "\"noise.mp3" + notRegular + "music."},
        {"folder chosen in Load Audio",
         [&] {
             answer = shows / "tune.wav";
             chooseMenuRow(SDLK_m, "Media", "Load Audio...");
         },
         "\"tune.wav\" is a folder, not a file: only a regular file can be opened as music."},
        {"fifo dropped as video", [&] { drop({clip}); }, "\"clip.mp4" + notRegular + "a video."},
        {"fifo chosen in Load Video",
         [&] {
             answer = clip;
             chooseMenuRow(SDLK_m, "Media", "Load Video...");
         },
         "\"clip.mp4" + notRegular + "a video."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = logMark();
        c.ask();
        ASSERT_TRUE(framesUntil([&] { return toldSince(mark, c.told); }));
        answer.clear();
        frame();
        EXPECT_TRUE(musicPlays("a.wav"));
        EXPECT_EQ(videoName(), "video-silent.mp4");
        EXPECT_TRUE(projectSaved);
    }
}

// The music's file turned into a FIFO after it was read: Ctrl+S fails at once and says why, the
// file saved before stays, and the quit ends.
TEST_F(MediaChangeRun, aSaveWhoseMusicTurnedIntoAFifoFailsAtOnce)
{
    const fs::path a = writeWav(shows / "a.wav", 8000, 1);
    startApp();
    drop({a});
    ASSERT_TRUE(framesUntil([&] { return musicPlays("a.wav"); }));
    const fs::path show = savedShow("show.ksp");
    const std::string bytes = readFileBytes(show);
    fs::remove(a);
    ASSERT_EQ(::mkfifo(a.c_str(), 0600), 0);

    deleteFirstElement();
    const size_t mark = logMark();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] {
        return savesEnded() && toldSince(mark, "Error: Project not saved: can't read " + a.string() + ": not a regular file");
    }));
    EXPECT_EQ(readFileBytes(show), bytes);
    EXPECT_FALSE(projectSaved);
    stop();
    EXPECT_EQ(fs::symlink_status(a).type(), fs::file_type::fifo);
}

} // namespace
} // namespace ks::test
