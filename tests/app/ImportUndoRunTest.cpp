// An import in the running application and the undo history: a finished import is one step, a
// cancelled one brings back the show from just before it (never an edit from before that) with
// the title as it was, Ctrl+Z pressed while the import's loading window is up acts once the
// import ended and says so, and one pressed while the import's choice is open says why it did
// nothing. An imported marker at the time of one the show has is not stacked on it. The music
// an import brings comes only with an import that finishes.
#include "app/KsChoreon.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "media/MediaPlayback.h"
#include "media/Waveform.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "support/LoadDialogButton.h"
#include "support/ReadFile.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/WavFiles.h"
#include "support/Waiting.h"
#include "support/WorkerGate.h"
#include "ui/Button.h"
#include "ui/FilterDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class ImportUndoRun : public ShowFilesFixture {
protected:
    void SetUp() override
    {
        ShowFilesFixture::SetUp();
        // Holds the import thread once it added what it read, until released.
        options.project.beforeImportEnd = [gate = gate] { gate->pass(); };
    }

    void TearDown() override
    {
        gate->release();
        ShowFilesFixture::TearDown();
    }

    bool titleUnsaved() { return app->getTitle().ends_with(" (unsaved)"); }

    std::vector<int> markerTimes()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<int> times;
        for (const Marker& m : timeMarkers)
            times.push_back(m.time);
        return times;
    }

    // The import's choice of rows, when it is open.
    std::shared_ptr<FilterDialog> importChoice()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto f = std::dynamic_pointer_cast<FilterDialog>(d); f && f->open && f->title == "Import Project")
                return f;
        return nullptr;
    }

    // Ctrl+I answered with `file`, then frames until its choice is open.
    std::shared_ptr<FilterDialog> importWithKeys(const fs::path& file)
    {
        answer = file;
        press(SDLK_i, KMOD_LCTRL);
        EXPECT_TRUE(framesUntil([&] { return importChoice() != nullptr; }));
        // The window's list of dialogs takes it at its next update: from then on it has the keys.
        frame();
        answer.clear();
        return importChoice();
    }

    // The Cancel button of the loading window, clicked.
    void cancelLoad()
    {
        const auto cancel = loadDialogButton(*app->getProjectTree(), "Cancel");
        ASSERT_TRUE(cancel);
        click(cancel->rect.getCenter());
    }

    // The status line showed `text` (the log keeps what it showed), or shows it or has it waiting.
    bool statusShown(const std::string& text)
    {
        const auto& bar = app->getGui().statusMessageBar;
        const auto& waiting = bar.waiting();
        return bar.currentText() == text || std::find(waiting.begin(), waiting.end(), text) != waiting.end() ||
               readFileBytes(logFile).find("Status: " + text) != std::string::npos;
    }

    // Ctrl+Z, and the frames that run it.
    void undoWithKeys()
    {
        press(SDLK_z, KMOD_LCTRL);
        frame();
        frame();
    }

    // "other.ksp" (Fan and Wand, markers at 3000 and 8000) and "base.ksp" (Hoop and Poi, a marker
    // at 3000), made and saved with the keys.
    fs::path makeShows()
    {
        startApp();
        {
            std::lock_guard guard(app->getProjectTree()->projectMutex);
            timeMarkers = {Marker{3000}, Marker{8000}};
        }
        other = savedShow("other.ksp", {"Fan", "Wand"});
        press(SDLK_n, KMOD_LCTRL);
        EXPECT_TRUE(framesUntil([&] { return showTimes().empty(); }));
        {
            std::lock_guard guard(app->getProjectTree()->projectMutex);
            timeMarkers = {Marker{3000}};
        }
        return savedShow("base.ksp");
    }

    std::shared_ptr<WorkerGate> gate = std::make_shared<WorkerGate>();
    fs::path other;
};

// Cancelled once it added the other show's groups: the show from just before the import comes
// back, after an edit (which stays, and is the next undo) and in a show just opened (nothing
// imported stays); the title says what it said before.
TEST_F(ImportUndoRun, aCancelledImportBringsBackTheShowFromJustBeforeIt)
{
    const fs::path base = makeShows();
    for (const bool editFirst : {true, false}) {
        SCOPED_TRACE(editFirst ? "after an edit" : "in a show just opened");
        openWithKeys(base);
        const auto opened = showTimes();
        ASSERT_EQ(opened.size(), 2u);
        if (editFirst)
            deleteFirstElement();
        const auto before = showTimes();
        const bool unsavedBefore = titleUnsaved();
        EXPECT_EQ(unsavedBefore, editFirst) << app->getTitle();

        const auto choice = importWithKeys(other);
        ASSERT_TRUE(choice);
        gate->hold();
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
        EXPECT_EQ(showTimes().size(), 4u) << "the other show's groups are in";
        cancelLoad();
        gate->release();
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
        frame();
        EXPECT_EQ(showTimes(), before);
        EXPECT_EQ(titleUnsaved(), unsavedBefore) << app->getTitle();
        EXPECT_EQ(markerTimes(), std::vector<int>{3000});

        // The next undo is the edit before the import, or nothing in a show just opened.
        undoWithKeys();
        EXPECT_EQ(showTimes(), opened);
        EXPECT_FALSE(titleUnsaved()) << app->getTitle();
    }
}

// An import of the other show's music cancelled while it runs leaves the show's own music and
// the title saved; one that finishes brings the other music.
TEST_F(ImportUndoRun, aCancelledImportLeavesTheShowsOwnMusic)
{
    startApp();
    Waveform& music = app->getMediaPlayback()->getAudioPlayer();
    const auto dropMusic = [&](const std::string& name) {
        sendFileDrop({writeWav(shows / name, 48000, 1)});
        input();
        ASSERT_TRUE(framesUntil([&] { return music.getFileName() == name; }));
    };
    dropMusic("other.wav");
    other = savedShow("other.ksp", {"Fan"});
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return showTimes().empty() && !music.isMusicLoaded(); }));
    dropMusic("own.wav");
    savedShow("base.ksp");
    ASSERT_FALSE(titleUnsaved()) << app->getTitle();

    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        const auto choice = importWithKeys(other);
        ASSERT_TRUE(choice);
        bool ticked = false;
        for (auto& item : choice->items)
            if (item.text.starts_with("Audio: "))
                ticked = item.checked = true;
        ASSERT_TRUE(ticked);
        if (!cancel) {
            press(SDLK_RETURN);
            // Under a free name beside what the cancelled import unpacked.
            ASSERT_TRUE(framesUntil([&] { return !loading() && music.getFileName().starts_with("other"); }))
                << music.getFileName();
            continue;
        }
        gate->hold();
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
        // Frames in which a music load asked for would be taken up.
        frame();
        frame();
        cancelLoad();
        gate->release();
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
        frame();
        EXPECT_EQ(music.getFileName(), "own.wav");
        EXPECT_FALSE(titleUnsaved()) << app->getTitle();
    }
}

// Ctrl+Z while the import's loading window is up, then Cancel: the undo was for the import, which
// is gone, so it is dropped and said; the edit from before the import stays until the next Ctrl+Z.
TEST_F(ImportUndoRun, anUndoAskedForDuringACancelledImportIsDroppedAndSaid)
{
    openWithKeys(makeShows());
    const auto opened = showTimes();
    deleteFirstElement();
    const auto edited = showTimes();

    ASSERT_TRUE(importWithKeys(other));
    gate->hold();
    press(SDLK_RETURN);
    ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
    undoWithKeys();
    EXPECT_TRUE(statusShown("Undo follows once the project is loaded"));
    cancelLoad();
    gate->release();
    ASSERT_TRUE(framesUntil([&] { return !loading(); }));
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(showTimes(), edited) << "the edit before the import was taken back";
    EXPECT_TRUE(statusShown("Undo dropped: the import was cancelled"));
    EXPECT_TRUE(titleUnsaved()) << app->getTitle();

    undoWithKeys();
    EXPECT_EQ(showTimes(), opened);
}

// Ctrl+Z while the import's loading window is up: said, and done once the import ended, which
// it takes back as one step; Ctrl+Y brings it again with the markers merged by time. Ctrl+Z
// while the choice of rows is open does nothing and says why.
TEST_F(ImportUndoRun, ctrlZDuringAnImportTakesItBackAsOneStepOnceItEnded)
{
    openWithKeys(makeShows());
    const auto opened = showTimes();

    auto choice = importWithKeys(other);
    ASSERT_TRUE(choice);
    undoWithKeys();
    EXPECT_TRUE(statusShown("Not undone: close the open window first"));
    EXPECT_EQ(showTimes(), opened);
    ASSERT_TRUE(importChoice()) << "the choice is still open";
    // The markers row, ticked as a click on its box does.
    bool ticked = false;
    for (auto& item : choice->items)
        if (item.text == "Markers")
            ticked = item.checked = true;
    ASSERT_TRUE(ticked);

    gate->hold();
    press(SDLK_RETURN);
    ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
    ASSERT_TRUE(loading());
    undoWithKeys();
    EXPECT_TRUE(statusShown("Undo follows once the project is loaded"));
    gate->release();
    ASSERT_TRUE(framesUntil([&] { return !loading() && showTimes() == opened; }));
    frame();
    EXPECT_EQ(markerTimes(), std::vector<int>{3000});
    EXPECT_FALSE(titleUnsaved()) << app->getTitle();

    press(SDLK_y, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return showTimes().size() == 4u; }));
    EXPECT_EQ(markerTimes(), (std::vector<int>{3000, 8000})) << "no second marker at 3000";
    EXPECT_TRUE(titleUnsaved()) << app->getTitle();
    // One step: the next undo is the show as opened again.
    undoWithKeys();
    EXPECT_EQ(showTimes(), opened);
}

// Ctrl+Z pressed after the import ended, while its window still shows for one frame over the
// show: it takes the import back as one step, as it does once the window is gone.
TEST_F(ImportUndoRun, ctrlZWhileTheEndedImportsWindowStillShowsTakesItBack)
{
    openWithKeys(makeShows());
    const auto opened = showTimes();
    ASSERT_TRUE(importWithKeys(other));
    press(SDLK_RETURN);
    const auto tree = app->getProjectTree();
    ASSERT_TRUE(framesUntil([&] { return !tree->loadRunning && tree->isLoadWindowClosing(); }));
    ASSERT_TRUE(loading()) << "its window still shows";
    ASSERT_EQ(showTimes().size(), 4u);

    undoWithKeys();
    EXPECT_FALSE(statusShown("Not undone: close the open window first"));
    ASSERT_TRUE(framesUntil([&] { return showTimes() == opened; }));
    EXPECT_FALSE(loading());
    EXPECT_FALSE(titleUnsaved()) << app->getTitle();
}

// The same frame after an open: Ctrl+Z is not refused, and stops at the show as opened.
TEST_F(ImportUndoRun, ctrlZWhileTheEndedOpensWindowStillShowsStopsAtTheOpenedShow)
{
    openWithKeys(makeShows());
    answer = other;
    press(SDLK_o, KMOD_LCTRL);
    const auto tree = app->getProjectTree();
    ASSERT_TRUE(framesUntil([&] { return projectPath == other && !tree->loadRunning && tree->isLoadWindowClosing(); }));
    answer.clear();
    ASSERT_TRUE(loading()) << "its window still shows";
    const auto opened = showTimes();

    undoWithKeys();
    EXPECT_FALSE(statusShown("Not undone: close the open window first"));
    EXPECT_FALSE(loading());
    EXPECT_EQ(showTimes(), opened);
    EXPECT_FALSE(titleUnsaved()) << app->getTitle();
}

} // namespace
} // namespace ks::test
