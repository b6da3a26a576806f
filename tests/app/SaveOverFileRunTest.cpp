// Ctrl+S never puts a show over a file it may not hold the newest of: a show restored from an
// autosave older than its file's last save (or of a time that cannot be told), and a file changed
// on disk since this copy opened or saved it, make Save say why in a question whose answer is the
// Save As chooser, proposing the file; a save note naming anything but a show file reached
// without links counts for nothing. A restore chosen while a load runs is not dropped: it follows
// the load.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "gui/MainMenu.h"
#include "core/ViewState.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "project/SaveNote.h"
#include "props/DeviceConfig.h"
#include "support/OpenMenus.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "support/ZipEntries.h"
#include "ui/ConfirmDialog.h"
#include "ui/LoadDialog.h"
#include "ui/ToolbarMenu.h"

#include "fw/Dialogs.h"
#include "fw/JsonTree.h"
#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class SaveOverFileRun : public ShowFilesFixture {
protected:
    bool restoreOffered()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open && c->text.starts_with(ProjectManager::restoreQuestion))
                return true;
        return false;
    }
    fs::path newestAutosave()
    {
        EXPECT_TRUE(framesUntil([&] { return savesEnded(); }));
        const auto files = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
        return files.empty() ? fs::path() : fs::path(files.back());
    }

    // An edit, then two minutes: the frame loop autosaves the edited show.
    fs::path autosavedEdit()
    {
        const auto written = [](const fs::path& file) {
            std::error_code ec;
            return file.empty() ? fs::file_time_type() : fs::last_write_time(file, ec);
        };
        const fs::path before = newestAutosave();
        const fs::file_time_type beforeWritten = written(before);
        deleteFirstElement();
        clock.advance(121.0);
        EXPECT_TRUE(framesUntil([&] {
            const fs::path newest = newestAutosave();
            return newest != before || written(newest) != beforeWritten;
        }));
        return newestAutosave();
    }

    // Ctrl+S, then frames until every save ended and the dialog chooser, if any, was answered.
    void saveWithKeys()
    {
        press(SDLK_s, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return savesEnded(); }));
        frame();
    }

    // The file the save chooser proposed, or empty when none was asked.
    fs::path proposedByChooser() const
    {
        for (const auto& argv : asked)
            if (std::find(argv.begin(), argv.end(), "--save") != argv.end())
                for (const auto& arg : argv)
                    if (arg.rfind("--filename=", 0) == 0)
                        return fs::path(arg.substr(11));
        return {};
    }

    // The question Save asks, when it is open.
    std::string saveQuestion()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                c && c->open && c->text.ends_with("\n\n" + ProjectManager::saveElsewhereQuestion))
                return c->text;
        return {};
    }
    static std::string asksBecause(const std::string& why)
    {
        return why + ".\n\n" + ProjectManager::saveElsewhereQuestion;
    }
    // Ctrl+S: the question, saying `why`, and nothing asked or written yet; then Return on it,
    // which opens the Save As chooser.
    void saveThroughQuestion(const std::string& why)
    {
        const std::string before = readFileBytes(projectPath);
        asked.clear();
        saveWithKeys();
        ASSERT_EQ(saveQuestion(), asksBecause(why));
        EXPECT_TRUE(asked.empty()) << "no chooser before the question is answered";
        EXPECT_EQ(readFileBytes(projectPath), before);
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return savesEnded(); }));
        frame();
        EXPECT_TRUE(saveQuestion().empty());
    }
    bool chooserAsksBeforeReplacing() const
    {
        for (const auto& argv : asked)
            if (std::find(argv.begin(), argv.end(), "--save") != argv.end())
                return std::find(argv.begin(), argv.end(), "--confirm-overwrite") != argv.end() &&
                       std::find(argv.begin(), argv.end(), "--title=" + ProjectManager::saveAsTitle) != argv.end();
        return false;
    }

    // The status line's text and what waits behind it.
    std::vector<std::string> statusTexts()
    {
        const StatusMessageBar& bar = app->getGui().statusMessageBar;
        std::vector<std::string> texts = bar.waiting();
        texts.insert(texts.begin(), bar.visibleText());
        return texts;
    }
    bool statusSays(const std::string& text)
    {
        const auto texts = statusTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // File > Open Autosave, the row of `autosave`, all by mouse.
    void openAutosaveWithClicks(const fs::path& autosave)
    {
        const auto file = rowLabelled(app->getGui().mainMenu->bar, "File");
        ASSERT_TRUE(file);
        click(file->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return openMenuRow("Open Autosave") != nullptr; }));
        moveTo(openMenuRow("Open Autosave")->rect.getCenter());
        const std::string stem = autosave.stem().string();
        const std::string label = stem.substr(20, 2) + ":" + stem.substr(23, 2) + ":" + stem.substr(26, 2) + "   " +
                                  stem.substr(9, 10) + "   " + fs::path(ProjectTree::autosaveShowName(autosave)).stem().string();
        ASSERT_TRUE(framesUntil([&] { return openMenuRow(label) != nullptr; })) << label;
        click(openMenuRow(label)->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return !loading() && !projectUntitled; }));
        frame();
    }

};

// Autosaved, then edited and saved: File > Open Autosave brings back the older show, and the
// first Ctrl+S asks where to save, proposing the show's file, instead of writing the older show
// over the newer save. Once the user chose, Save writes without asking again.
TEST_F(SaveOverFileRun, aRestoredAutosaveOlderThanItsFilesLastSaveMakesTheFirstSaveAsk)
{
    startApp();
    const fs::path file = savedShow("big.ksp");
    const fs::path older = autosavedEdit();
    ASSERT_FALSE(older.empty());
    const auto autosaved = showTimes();
    deleteFirstElement();
    asked.clear();
    saveWithKeys();
    EXPECT_TRUE(asked.empty()) << "a save over this copy's own save asks nothing";
    ASSERT_EQ(elementsInFile(file), (std::vector<size_t>{1, 3}));

    openAutosaveWithClicks(older);
    ASSERT_EQ(showTimes(), autosaved);
    EXPECT_EQ(projectPath, file);

    // The question says why; the chooser it leads to is cancelled: the newer save stays.
    saveThroughQuestion("big.ksp was saved after this autosave was taken");
    EXPECT_EQ(proposedByChooser(), file);
    EXPECT_TRUE(chooserAsksBeforeReplacing());
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{1, 3}));
    EXPECT_FALSE(projectSaved);

    // Asked again, and the user chooses the file: the restored show is written there.
    answer = file;
    saveThroughQuestion("big.ksp was saved after this autosave was taken");
    EXPECT_EQ(proposedByChooser(), file);
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{2, 3}));
    EXPECT_TRUE(projectSaved);

    asked.clear();
    answer.clear();
    deleteFirstElement();
    saveWithKeys();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{1, 3}));
}

// Another copy of the application saved the same file (its save renames a whole archive over
// it): this copy's next Ctrl+S asks, proposing the file, whether the file was opened here or
// saved here; cancelled, the other copy's show stays. A save that was already building when the
// other copy saved leaves the file too.
TEST_F(SaveOverFileRun, aSaveOfAFileChangedOnDiskSinceThisCopyOpenedOrSavedItAsks)
{
    startApp();
    const fs::path file = savedShow("big.ksp");
    const fs::path others = shows / "others.ksp";
    fs::copy_file(file, others);
    deleteFirstElement();
    saveWithKeys();
    ASSERT_EQ(elementsInFile(file), (std::vector<size_t>{2, 3}));

    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "opened with Ctrl+O" : "saved with Ctrl+S");
        if (reopened)
            openWithKeys(file);
        // The other copy's save: an archive of another show renamed over the file.
        ASSERT_TRUE(fw::copyFileSafely(others, file));
        deleteFirstElement();
        saveThroughQuestion("big.ksp changed on disk since it was opened or saved here");
        EXPECT_EQ(proposedByChooser(), file);
        EXPECT_EQ(readFileBytes(file), readFileBytes(others)) << "the other copy's show stays";
        EXPECT_FALSE(projectSaved);

        // Chosen in the chooser, it is written; the next Save knows the file as written here.
        answer = file;
        saveThroughQuestion("big.ksp changed on disk since it was opened or saved here");
        EXPECT_NE(readFileBytes(file), readFileBytes(others));
        answer.clear();
        asked.clear();
        deleteFirstElement();
        saveWithKeys();
        EXPECT_TRUE(asked.empty());
    }

    // The other copy saves while this copy's save builds its archive (held here at its copy
    // until then): this save leaves the file, says why, and asks at once.
    deleteFirstElement();
    app->getProjectTree()->lockFile(file);
    asked.clear();
    press(SDLK_s, KMOD_LCTRL);
    EXPECT_TRUE(asked.empty()) << "the file was as this copy saved it";
    EXPECT_TRUE(saveQuestion().empty());
    ASSERT_TRUE(fw::copyFileSafely(others, file));
    app->getProjectTree()->unlockFile(file);
    ASSERT_TRUE(framesUntil([&] { return savesEnded(); }));
    frame();
    EXPECT_EQ(readFileBytes(file), readFileBytes(others));
    EXPECT_FALSE(projectSaved);
    EXPECT_TRUE(statusSays("Error: Project not saved: big.ksp changed on disk since it was opened or saved here"))
        << ::testing::PrintToString(statusTexts());
    EXPECT_EQ(saveQuestion(), asksBecause("big.ksp changed on disk since it was opened or saved here"));
    // Asked in the update that told the save's end: the question takes keys from the next frame.
    frame();
    press(SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil([&] { return saveQuestion().empty(); }));
    saveThroughQuestion("big.ksp changed on disk since it was opened or saved here");
    EXPECT_EQ(proposedByChooser(), file);
    EXPECT_EQ(readFileBytes(file), readFileBytes(others));
}

// A save note whose "source" is not a show file reached without links (a text file, also one
// named like a show, a folder, a relative name, a show through a linked folder) counts for
// nothing: the restore is still offered although the named file is newer, the restored show keeps
// the autosave's name and Save asks, proposing the show's file name; the named file is never
// written. A missing show file in a folder that exists is the show's file: Save writes it. A note
// taken at a time still to come says nothing of the show's file: Save asks, saying so.
TEST_F(SaveOverFileRun, aSaveNoteNamingAnythingButAShowFileIsIgnored)
{
    startApp();
    savedShow("big.ksp");
    const fs::path taken = autosavedEdit();
    ASSERT_FALSE(taken.empty());
    const auto edited = showTimes();
    killNow();
    // Each start takes the killed run's mark: every case puts it back.
    std::vector<fs::path> marks;
    for (const auto& entry : fs::directory_iterator(data.appData() / "runs"))
        marks.push_back(entry.path());
    // Stamped long ago: the autosave each run writes at its end is newer, and is removed.
    const fs::path autosave = taken.parent_path() / "Autosave-2024.03.07-09.05-02-big.ksp";
    fs::rename(taken, autosave);
    const std::string settings = readFileBytes(data.appData() / "setting.json");
    const ZipEntries entries = readZipEntries(autosave);
    const std::optional<SaveNote> note = parseSaveNote(*findZipEntry(entries, saveNoteEntry));
    ASSERT_TRUE(note);

    const fs::path thesis = shows / "thesis.txt";
    const fs::path thesisShow = shows / "thesis.ksp";
    const fs::path folder = shows / "folder.ksp";
    fs::create_directories(folder);
    fs::create_directory_symlink(shows, data.root() / "linked");
    const fs::path big = shows / "big.ksp";
    const std::string bigBytes = readFileBytes(big);
    const int64_t hourLater = saveNoteNow() + 3600 * 1000;
    const struct {
        std::string source;
        fs::path written; // where Save writes without asking; empty when it asks
        int64_t taken = 0; // the note's time; 0: the autosave's own
    } cases[] = {
        {thesis.string(), {}},
        {thesisShow.string(), {}},
        {folder.string(), {}},
        {"big.ksp", {}},
        {(shows / "gone" / "big.ksp").string(), {}},
        {(data.root() / "linked" / "big.ksp").string(), {}},
        {(data.root() / "linked" / "new.ksp").string(), {}},
        {(shows / "new.ksp").string(), shows / "new.ksp"},
        {big.string(), {}, hourLater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        for (const fs::path& text : {thesis, thesisShow}) {
            std::ofstream(text, std::ios::trunc) << "my thesis";
            // The named file is newer than the autosave.
            fs::last_write_time(text, fs::file_time_type::clock::now() + std::chrono::hours(1));
        }
        ZipEntries changed = entries;
        for (auto& [name, bytes] : changed)
            if (name == saveNoteEntry)
                bytes = saveNoteText(SaveNote{c.taken ? c.taken : note->takenMs, c.source, note->run});
        ASSERT_TRUE(writeZipEntries(autosave, changed));
        for (const auto& file : ProjectTree::listAutosaveFiles(data.appData() / "autosave"))
            if (fs::path(file) != autosave)
                fs::remove(file);
        std::ofstream(data.appData() / "setting.json", std::ios::binary | std::ios::trunc) << settings;
        for (const auto& mark : marks)
            std::ofstream(mark).close();

        forgetProcess();
        startApp();
        ASSERT_TRUE(framesUntil([&] { return restoreOffered(); }));
        frame();
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return !loading() && !projectUntitled; }));
        frame();
        EXPECT_EQ(showTimes(), edited);

        asked.clear();
        if (c.taken) {
            EXPECT_EQ(projectPath, big);
            saveThroughQuestion("big.ksp may have been saved after this autosave was taken");
            EXPECT_EQ(proposedByChooser(), big);
            EXPECT_FALSE(projectSaved);
        } else if (c.written.empty()) {
            saveWithKeys();
            EXPECT_EQ(projectPath, autosave);
            EXPECT_EQ(proposedByChooser(), saveProjectDir / "big.ksp");
            EXPECT_TRUE(chooserAsksBeforeReplacing());
            EXPECT_FALSE(projectSaved);
        } else {
            saveWithKeys();
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(elementsInFile(c.written), (std::vector<size_t>{2, 3}));
            fs::remove(c.written);
        }
        EXPECT_EQ(readFileBytes(thesis), "my thesis");
        EXPECT_EQ(readFileBytes(thesisShow), "my thesis");
        EXPECT_EQ(readFileBytes(big), bigBytes);
        EXPECT_TRUE(fs::is_directory(folder));
        stop();
    }
}

// Save As answered with a name that the extension completes to a file that exists: the chooser
// never asked for that file, so the window asks before it is replaced. Escape keeps it.
TEST_F(SaveOverFileRun, saveAsAsksBeforeItReplacesAFileTheExtensionCompletes)
{
    startApp();
    const fs::path plan = savedShow("plan.ksp");
    deleteFirstElement();
    const auto replaceQuestion = [&] {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open)
                return c->text;
        return std::string();
    };
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Return" : "Escape");
        answer = shows / "plan";
        press(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
        frame();
        ASSERT_EQ(replaceQuestion(), "plan.ksp already exists.\n\nReplace it?");
        EXPECT_TRUE(chooserAsksBeforeReplacing());
        press(replace ? SDLK_RETURN : SDLK_ESCAPE);
        ASSERT_TRUE(framesUntil([&] { return replaceQuestion().empty() && savesEnded(); }));
        EXPECT_EQ(elementsInFile(plan), (std::vector<size_t>{replace ? 2u : 3u, 3}));
        // The show reads saved from the frame that takes the save's end.
        EXPECT_TRUE(framesUntil([&] { return projectSaved == replace; }));
    }
    EXPECT_FALSE(fs::exists(shows / "plan"));
}

// At the start after a kill, a show file is dropped on the window and the restore question is
// answered while that show loads: the restore is not dropped, it follows the load.
TEST_F(SaveOverFileRun, theRestoreChosenWhileALoadRunsFollowsTheLoad)
{
    startApp();
    const fs::path file = savedShow("big.ksp");
    const fs::path other = shows / "other.ksp";
    fs::copy_file(file, other);
    ASSERT_FALSE(autosavedEdit().empty());
    const auto edited = showTimes();
    killNow();

    startApp();
    ASSERT_TRUE(framesUntil([&] { return restoreOffered(); }));
    frame();
    sendFileDrop({other});
    sendKeyPress(SDLK_RETURN);
    app->processEvents();
    ASSERT_TRUE(app->getProjectTree()->loadRunning) << "the dropped show is loading";
    frame();
    EXPECT_FALSE(restoreOffered());
    ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file && !projectUntitled; }));
    frame();
    EXPECT_EQ(showTimes(), edited);
    EXPECT_FALSE(projectSaved);
}

} // namespace
} // namespace ks::test
