// Show files that are not what an open or a save expects: a FIFO, a folder or a device named as a
// show is refused at once with a message, on the command line and in File > Open, and nothing
// waits on it; a read-only show is not replaced (Save says so and offers Save As) and a replaced
// show keeps its mode; a save through a link has its temporary swept beside the file the link
// names, and a link into a folder that is not there makes no folder; a show named like an
// autosave (outside the autosave folder it is none), or with a very long name, is autosaved and
// offered back as itself.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "gui/Gui.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "support/NewProcessFixture.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/Waiting.h"
#include "ui/ConfirmDialog.h"
#include "ui/StatusMessageBar.h"
#include "utils/Text.h"

#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class ShowFileKindsRun : public NewProcessFixture {
protected:
    // The open question or alert whose text is `text`, if any.
    std::shared_ptr<ConfirmDialog> dialogSaying(const std::string& text)
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open && c->text == text)
                return c;
        return nullptr;
    }
    bool anyDialogOpen()
    {
        for (const auto& d : Dialog::openDialogs())
            if (d->open)
                return true;
        return false;
    }
    bool statusSays(const std::string& text)
    {
        const StatusMessageBar& bar = app->getGui().statusMessageBar;
        std::vector<std::string> texts = bar.waiting();
        texts.push_back(bar.visibleText());
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    static std::string refusal(const std::string& name, const std::string& what)
    {
        return "Failed to load project.\n\n\"" + name + "\" is " + what + ": only a regular file can be opened as a show.";
    }
    static std::string asksBecause(const std::string& why)
    {
        return why + ".\n\n" + ProjectManager::saveElsewhereQuestion;
    }
    static fs::perms modeOf(const fs::path& file) { return fs::status(file).permissions() & fs::perms::all; }
    // The file the save chooser proposed last, or empty when none was asked.
    fs::path proposedByChooser() const
    {
        for (auto argv = asked.rbegin(); argv != asked.rend(); ++argv)
            if (std::find(argv->begin(), argv->end(), "--save") != argv->end())
                for (const auto& arg : *argv)
                    if (arg.rfind("--filename=", 0) == 0)
                        return fs::path(arg.substr(11));
        return {};
    }
    // The show: its groups' element counts, read under the project guard.
    std::vector<size_t> elementCounts()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<size_t> out;
        for (const auto& g : app->getTrackList()->getGroups(true))
            out.push_back(g->getTracks().at(0)->getElements().size());
        return out;
    }
};

// A FIFO without a writer (whose ordinary open waits for good), a folder and a device, each named
// as a show: given on the command line or chosen in File > Open, an alert says what is wrong at
// once, no load starts, the open show stays, and the quit ends.
TEST_F(ShowFileKindsRun, aPathThatIsNoRegularFileIsRefusedAtOnceOnTheCommandLineAndInFileOpen)
{
    const fs::path fifo = shows / "x.ksp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path olderFifo = shows / "old.zpp";
    ASSERT_EQ(::mkfifo(olderFifo.c_str(), 0600), 0);
    const fs::path folder = shows / "d.ksp";
    fs::create_directory(folder);
    const fs::path device = shows / "dev.ksp";
    fs::create_symlink("/dev/null", device);
    struct Case {
        fs::path path;
        std::string what;
    };
    const std::vector<Case> cases = {
        {fifo, "not a regular file"},
        {olderFifo, "not a regular file"},
        {folder, "a folder, not a file"},
        {device, "not a regular file"},
    };

    for (const Case& c : {cases[0], cases[1]}) {
        SCOPED_TRACE("command line: " + c.path.filename().string());
        startApp({"KsChoreon", c.path.string()});
        ASSERT_TRUE(framesUntil([&] { return dialogSaying(refusal(c.path.filename().string(), c.what)) != nullptr; }));
        EXPECT_FALSE(loading());
        EXPECT_TRUE(projectUntitled);
        // The quit ends: nothing waits on the FIFO.
        stop();
        forgetProcess();
    }

    startApp();
    const fs::path show = savedShow("show.ksp");
    const auto before = elementCounts();
    for (const Case& c : cases) {
        SCOPED_TRACE("File > Open: " + c.path.filename().string());
        answer = c.path;
        press(SDLK_o, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return dialogSaying(refusal(c.path.filename().string(), c.what)) != nullptr; }));
        EXPECT_FALSE(loading());
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return !anyDialogOpen(); }));
        EXPECT_EQ(projectPath, show);
        EXPECT_TRUE(projectSaved);
        EXPECT_EQ(elementCounts(), before);
    }
    answer.clear();
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// A show the user may not write (mode 444): Ctrl+S says so before anything is written and offers
// Save As, which proposes the show's file; chosen in Save As, the save refuses it and says so
// again; another file saves, and a show replaced by Save keeps its mode.
TEST_F(ShowFileKindsRun, aReadOnlyShowIsNotReplacedAndAReplacedShowKeepsItsMode)
{
    startApp();
    const fs::path show = savedShow("show.ksp");
    fs::permissions(show, fs::perms(0444));
    const std::string bytes = readFileBytes(show);
    const std::string why = asksBecause("show.ksp is read-only");

    deleteFirstElement();
    asked.clear();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return dialogSaying(why) != nullptr && savesEnded(); }));
    EXPECT_TRUE(asked.empty()) << "no chooser before the answer";
    EXPECT_EQ(readFileBytes(show), bytes);
    // The answer opens Save As on the show's file; cancelled, nothing is written.
    press(SDLK_RETURN);
    ASSERT_TRUE(framesUntil([&] { return dialogSaying(why) == nullptr && statusSays("Canceled"); }));
    EXPECT_EQ(proposedByChooser(), show);
    EXPECT_FALSE(projectSaved);

    // Chosen in Save As: the save looks at it again and refuses it.
    answer = show;
    press(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_TRUE(framesUntil([&] { return dialogSaying(why) != nullptr && savesEnded(); }));
    EXPECT_TRUE(statusSays("Error: Project not saved: show.ksp is read-only"));
    EXPECT_EQ(readFileBytes(show), bytes);
    EXPECT_EQ(modeOf(show), fs::perms(0444));
    EXPECT_FALSE(projectSaved);

    // The question's Save As, answered with another file: saved there.
    const fs::path copy = shows / "copy.ksp";
    answer = copy;
    // The question takes keys from the frame after the one that opened it.
    frame();
    press(SDLK_RETURN);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && savesEnded(); }));
    answer.clear();
    EXPECT_EQ(projectPath, copy);
    EXPECT_EQ(elementsInFile(copy), (std::vector<size_t>{2, 3}));
    EXPECT_EQ(readFileBytes(show), bytes);

    // Replaced by Save, a show keeps its mode (opened again: a change of mode is a change).
    fs::permissions(copy, fs::perms(0640));
    openWithKeys(copy);
    deleteFirstElement();
    saveWithKeys();
    EXPECT_EQ(elementsInFile(copy), (std::vector<size_t>{1, 3}));
    EXPECT_EQ(modeOf(copy), fs::perms(0640));
}

// A show saved through a link is written where the link points, the link staying a link; what a
// killed save left beside that file is swept by the next start. A link into a folder that is not
// there makes no folder: the save says why and offers Save As.
TEST_F(ShowFileKindsRun, aSaveThroughALinkIsSweptBesideItsFileAndADanglingLinkMakesNoFolder)
{
    const fs::path real = data.root() / "real";
    fs::create_directories(real);
    const fs::path link = shows / "link.ksp";
    fs::create_symlink(real / "data.show", link);

    startApp();
    savedShow("link.ksp");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(elementsInFile(real / "data.show"), (std::vector<size_t>{3, 3}));

    // What a save killed while it copied leaves, and what is no temporary of that file.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto left = [&past](const fs::path& file) {
        std::ofstream(file) << "left";
        fs::last_write_time(file, past);
        return file;
    };
    const fs::path abandoned = left(real / "data.show.tmp4242-7");
    const fs::path other = left(real / "notes.txt.tmp4242-7");
    restartApp();
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(real / "data.show"));

    // A dangling link into folders that are not there.
    const fs::path nowhere = data.root() / "nowhere";
    const fs::path dangling = shows / "gone.ksp";
    fs::create_symlink(nowhere / "deep" / "show.ksp", dangling);
    savedShow("first.ksp");
    deleteFirstElement();
    const std::string why = asksBecause("gone.ksp is a link to a folder that is not there");
    answer = dangling;
    press(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_TRUE(framesUntil([&] { return dialogSaying(why) != nullptr && savesEnded(); }));
    EXPECT_TRUE(statusSays("Error: Project not saved: gone.ksp is a link to a folder that is not there"));
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(projectSaved);
    // Ctrl+S asks the same before it writes anything.
    press(SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil([&] { return dialogSaying(why) == nullptr; }));
    asked.clear();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return dialogSaying(why) != nullptr && savesEnded(); }));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(fs::exists(nowhere));
    answer.clear();
}

// A show whose own name begins "Autosave-", also with an autosave's whole stamp, and one whose
// name is too long to go whole into an autosave name: each is autosaved, and after a kill the
// next start offers it with its own name, Restore brings it back into its own file, and Save
// writes there without asking.
TEST_F(ShowFileKindsRun, showsNamedLikeAutosavesOrVeryLongAreAutosavedAndOfferedBackAsThemselves)
{
    std::string longName(210, 'a');
    for (int i = 0; i < 4; ++i)
        longName += "\xC3\xA9"; // é
    longName += ".ksp";
    for (const std::string& name :
         {std::string("Autosave-party.ksp"), std::string("Autosave-2026.12.17-10.00-00.ksp"), longName}) {
        SCOPED_TRACE(name.substr(0, 30) + " (" + std::to_string(name.size()) + " bytes)");
        fs::remove_all(data.appData() / "autosave");
        startApp();
        const fs::path show = savedShow(name);
        deleteFirstElement();
        const auto files = [&] { return ProjectTree::listAutosaveFiles(data.appData() / "autosave"); };
        clock.advance(121.0);
        ASSERT_TRUE(framesUntil([&] { return files().size() == 1 && savesEnded(); }));
        const fs::path autosave = files()[0];
        EXPECT_LE(autosave.filename().string().size(), 223u);
        EXPECT_EQ(ProjectTree::autosaveShowTitle(autosave), name);
        killNow();

        startApp();
        const std::string offer =
            ProjectManager::restoreQuestion + "\n\n" + utils::replaceNonAscii(name, '?') + ", autosaved ";
        std::shared_ptr<ConfirmDialog> question;
        ASSERT_TRUE(framesUntil([&] {
            for (const auto& d : Dialog::openDialogs())
                if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open && c->text.starts_with(offer))
                    question = c;
            return question != nullptr;
        }));
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return !loading() && !anyDialogOpen() && projectPath == show; }));
        EXPECT_EQ(elementCounts(), (std::vector<size_t>{2, 3}));
        EXPECT_FALSE(projectSaved);
        asked.clear();
        saveWithKeys();
        EXPECT_TRUE(asked.empty()) << "no chooser";
        EXPECT_EQ(elementsInFile(show), (std::vector<size_t>{2, 3}));
        stop();
        forgetProcess();
    }
}

} // namespace
} // namespace ks::test
