// The show's music through the window system, as a performer changes it: music dropped from a
// file manager (XDND) on a show that has music, or loaded and removed with the Media menu's rows
// (a zenity chooser), makes the title say unsaved; Ctrl+Z right after says that the music change
// is not undone; the quit's autosave keeps the change and the next start's offer brings it back,
// and Ctrl+S then writes it into the show's file. A FIFO named as music given at the start, or
// dropped as music or video, is refused at once: the window draws and the status line says why.
#include "project/ProjectTree.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/WavFiles.h"
#include "support/WindowSession.h"
#include "support/WindowSteps.h"
#include "support/ZipEntries.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// "party.ksp": one RQ group of two solids, and the music "a.wav" stored in the archive.
fs::path writePartyShow(const fs::path& folder)
{
    const std::string document = R"({
  "trackGroups": [{"name": "Hoop", "deviceConfig": {"formatVersion": 3, "type": 1},
                   "tracks": [{"elements": [
      {"type": 2, "startTime": 0, "endTime": 1000, "color": {"r": 1, "g": 0, "b": 0}},
      {"type": 2, "startTime": 1000, "endTime": 2500, "color": {"r": 0, "g": 0, "b": 1}}]}]}],
  "images": {}, "music": {"filename": "a.wav"}, "video": {}, "markers": {},
  "solution": {"start": 0, "end": 2500, "repeat": false},
  "appVersion": "4.5", "formatVersion": 5
})";
    const fs::path song = writeWav(folder / "stored-a.wav", 8000, 1);
    const fs::path show = folder / "party.ksp";
    EXPECT_TRUE(writeZipEntries(show, {{"project.ks3", document}, {"a.wav", readFileBytes(song)}}));
    return show;
}

std::vector<std::string> autosavesIn(const fs::path& dataFolder)
{
    return ProjectTree::listAutosaveFiles(dataFolder / "autosave");
}

const std::string kUnsaved = " - party\\.ksp \\(unsaved\\)$";
const std::string kNotUndone = "^Music changes are not undone\\.$";
// Over the timeline's tracks, where a drop from a file manager lands.
const glm::ivec2 kTracks(640, 520);

// Alt+M opens the Media menu with no row under the pointer: the first Up marks its first row, the
// next wraps to its last, and each further Up goes to the row above; `ups` of them, then Return,
// choose a row.
bool chooseMediaRow(WindowSession& app, int ups)
{
    if (!waitForMainWindowInput(app) || !app.key("alt+m"))
        return false;
    std::string keys;
    for (int i = 0; i < ups; ++i)
        keys += "Up ";
    return app.key(keys + "Return");
}
constexpr int kLoadAudio = 5;
constexpr int kRemoveAudio = 4;

// The quit, then the next start's offer taken: the title of the restored show, and Ctrl+S.
void quitRestoreAndSave(WindowSession& app, const fs::path& show, const std::string& music)
{
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    const auto autosaves = autosavesIn(app.dataFolder());
    ASSERT_EQ(autosaves.size(), 1u) << "the quit kept the change";
    EXPECT_EQ(mediaNameIn(autosaves[0], "music"), music);

    const size_t mark = app.logMark();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAsked("^Choreon was closed without saving\\. +Restore autosaved project\\? +party\\.ksp, ", mark))
        << ::testing::PrintToString(app.askedTexts(mark));
    ASSERT_TRUE(waitForRestoreQuestion(app));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForWindow(kUnsaved));
    ASSERT_TRUE(waitForMainWindowInput(app));
    const size_t saved = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saved party\\.ksp$", saved));
    EXPECT_EQ(mediaNameIn(show, "music"), music);
    const auto last = app.quit();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->clean()) << last->describe();
}

TEST(MediaChangeWindow, droppedMusicIsUnsavedCtrlZSaysItStaysAndTheNextStartOffersIt)
{
    WindowSession app;
    const fs::path show = writePartyShow(app.folder());
    const fs::path b = writeWav(app.folder() / "b.wav", 8000, 1);
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - party\\.ksp$"));

    ASSERT_TRUE(app.dropFiles(kTracks, {b}));
    ASSERT_TRUE(app.waitForWindow(kUnsaved)) << "the new music is a change";
    ASSERT_TRUE(waitForMainWindowInput(app));
    const size_t mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+z"));
    ASSERT_TRUE(app.waitForStatus(kNotUndone, mark)) << ::testing::PrintToString(app.statusTexts(mark));
    EXPECT_EQ(app.findWindows(kUnsaved).size(), 1u);
    EXPECT_EQ(mediaNameIn(show, "music"), "a.wav");

    quitRestoreAndSave(app, show, "b.wav");
}

TEST(MediaChangeWindow, musicLoadedAndRemovedInTheMediaMenuIsUnsavedAndTheNextStartOffersIt)
{
    // A desktop's window manager gives the chooser the keyboard.
    WindowSession::Options desktop;
    desktop.windowManager = true;
    WindowSession app(desktop);
    const fs::path show = writePartyShow(app.folder());
    const fs::path c = writeWav(app.folder() / "c.wav", 8000, 1);
    // Music was last loaded from the test's folder: the chooser starts there.
    fs::create_directories(app.dataFolder());
    std::ofstream(app.dataFolder() / "setting.json") << "{\"musicDir\": \"" << app.folder().string() << "\"}";
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - party\\.ksp$"));

    // Load Audio...: the chooser, the file's path typed into its location field (Ctrl+L).
    ASSERT_TRUE(chooseMediaRow(app, kLoadAudio));
    const auto chooser = app.waitForWindow("^Open File$");
    ASSERT_TRUE(chooser) << "Load Audio opens the chooser";
    ASSERT_TRUE(app.waitForWindowDrawn(*chooser));
    ASSERT_TRUE(app.key("ctrl+l"));
    ASSERT_TRUE(app.type(c.string()));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForNoWindow("^Open File$"));
    ASSERT_TRUE(app.waitForWindow(kUnsaved)) << "the loaded music is a change";
    ASSERT_TRUE(app.focusWindow(app.window()));
    ASSERT_TRUE(waitForMainWindowInput(app));
    size_t mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saved party\\.ksp$", mark));
    EXPECT_EQ(mediaNameIn(show, "music"), "c.wav");
    ASSERT_TRUE(app.waitForWindow(" - party\\.ksp$"));

    // Remove Audio, then Ctrl+Z right after.
    ASSERT_TRUE(chooseMediaRow(app, kRemoveAudio));
    ASSERT_TRUE(app.waitForWindow(kUnsaved)) << "the removal is a change";
    ASSERT_TRUE(waitForMainWindowInput(app));
    mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+z"));
    ASSERT_TRUE(app.waitForStatus(kNotUndone, mark)) << ::testing::PrintToString(app.statusTexts(mark));
    EXPECT_EQ(app.findWindows(kUnsaved).size(), 1u);
    EXPECT_EQ(mediaNameIn(show, "music"), "c.wav");

    quitRestoreAndSave(app, show, "");
}

// Colours in a picture: a window that draws shows many, a frozen one only its background.
size_t coloursIn(const fw::Surface& picture)
{
    std::set<std::uint32_t> colours;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x) {
            const auto p = picture.getPixel({x, y});
            colours.insert((std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b);
        }
    return colours.size();
}

TEST(MediaChangeWindow, aFifoGivenAtTheStartOrDroppedIsRefusedAndTheWindowDrawsAndSaysWhy)
{
    WindowSession app;
    const fs::path song = app.folder() / "song.mp3";
    ASSERT_EQ(::mkfifo(song.c_str(), 0600), 0);
    const fs::path clip = app.folder() / "clip.mp4";
    ASSERT_EQ(::mkfifo(clip.c_str(), 0600), 0);
    const std::string notRegular = "\" is not a regular file: only a regular file can be opened as ";

    ASSERT_TRUE(app.start({song.string()}));
    ASSERT_TRUE(app.waitForStatus("^\"song\\.mp3" + notRegular + "music\\.$"))
        << ::testing::PrintToString(app.statusTexts());
    const fw::Area window(0, 0, app.size().x, app.size().y);
    EXPECT_FALSE(app.waitForPicture(window, [](const fw::Surface& now) { return coloursIn(now) > 20; }).empty())
        << "the window draws";

    struct Case {
        fs::path fifo;
        std::string told;
    };
    for (const Case& c : {Case{clip, "^\"clip\\.mp4" + notRegular + "a video\\.$"},
                          Case{song, "^\"song\\.mp3" + notRegular + "music\\.$"}}) {
        SCOPED_TRACE(c.fifo.filename().string());
        const size_t mark = app.logMark();
        ASSERT_TRUE(app.dropFiles(kTracks, {c.fifo}));
        ASSERT_TRUE(app.waitForStatus(c.told, mark)) << ::testing::PrintToString(app.statusTexts(mark));
    }
    // Still drawing and taking input.
    ASSERT_TRUE(waitForMainWindowInput(app));

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    EXPECT_EQ(fs::symlink_status(song).type(), fs::file_type::fifo);
    EXPECT_TRUE(autosavesIn(app.dataFolder()).empty());
}

} // namespace
} // namespace ks::test
