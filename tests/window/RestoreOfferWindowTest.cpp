// The restore offer after a killed run, through the window system: a show given on the command
// line opens and the offer still comes; a click beside the question leaves it open; the answer,
// by a key or a click on its button, restores the autosaved show, and Ctrl+S saves it into its
// own file. A show of the user's named like an autosave is autosaved, offered and saved as itself.
#include "project/ProjectTree.h"
#include "project/SaveNote.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/Waiting.h"
#include "support/WindowSteps.h"
#include "support/WindowSession.h"
#include "support/ZipEntries.h"

#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// One RQ group named `name` whose track holds `elements` solids.
std::string showDocument(const std::string& name, int elements)
{
    std::string list;
    for (int i = 0; i < elements; ++i)
        list += std::string(i ? "," : "") + R"({"type": 2, "startTime": )" + std::to_string(i * 1000) +
                R"(, "endTime": )" + std::to_string(i * 1000 + 800) + R"(, "color": {"r": 1, "g": 0, "b": 0}})";
    return R"({"trackGroups": [{"name": ")" + name +
           R"(", "deviceConfig": {"formatVersion": 3, "type": 1}, "tracks": [{"elements": [)" + list +
           R"(]}]}], "images": {}, "music": {}, "video": {}, "markers": {},
           "solution": {"start": 0, "end": 5000, "repeat": false}, "appVersion": "4.5", "formatVersion": 5})";
}

const std::string restoreAsked =
    "^Choreon was closed without saving\\.\\s+Restore autosaved project\\?\\s+left\\.ksp, autosaved .*\\[Cancel\\|Restore\\]$";

class RestoreOfferWindow : public ::testing::Test {
protected:
    // left.ksp (four elements) and given.ksp on disk; a run started on left.ksp and killed, and the
    // autosave it took of left.ksp with one element left, under its id and with its note, as the
    // application writes one.
    void killedRunWithAnAutosave()
    {
        left = app.folder() / "left.ksp";
        given = app.folder() / "given.ksp";
        ASSERT_TRUE(writeZipEntries(left, {{"project.ks3", showDocument("Left hoop", 4)}}));
        ASSERT_TRUE(writeZipEntries(given, {{"project.ks3", showDocument("Given hoop", 2)}}));
        ASSERT_TRUE(app.start({left.string()}));
        ASSERT_TRUE(app.waitForWindow(" - left\\.ksp$"));
        app.kill();

        std::vector<std::string> runs;
        for (const auto& entry : fs::directory_iterator(app.dataFolder() / "runs"))
            if (entry.path().extension() == ".run")
                runs.push_back(entry.path().stem().string());
        ASSERT_EQ(runs.size(), 1u);
        SaveNote note;
        note.takenMs = saveNoteNow();
        note.source = left.string();
        note.run = runs[0];
        fs::create_directories(app.dataFolder() / "autosave");
        const fs::path autosave =
            app.dataFolder() / "autosave" / ProjectTree::autosaveName(left, std::chrono::system_clock::now(), runs[0]);
        ASSERT_TRUE(writeZipEntries(autosave, {{"project.ks3", showDocument("Left hoop edited", 1)},
                                               {saveNoteEntry, saveNoteText(note)}}));
    }

    // Ctrl+S once the window takes input again, then what left.ksp holds.
    void saveAndCheckLeft()
    {
        ASSERT_TRUE(waitForMainWindowInput(app)) << "the window takes no input";
        const size_t mark = app.logMark();
        ASSERT_TRUE(app.key("ctrl+s"));
        ASSERT_TRUE(app.waitForStatus("^Saved left\\.ksp$", mark));
        EXPECT_EQ(groupNamesIn(left), std::vector<std::string>{"Left hoop edited"});
        EXPECT_EQ(elementsInFile(left), std::vector<size_t>{1});
        EXPECT_EQ(groupNamesIn(given), std::vector<std::string>{"Given hoop"});
        const auto exit = app.quit();
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->clean()) << exit->describe();
    }

    WindowSession app;
    fs::path left;
    fs::path given;
};

TEST_F(RestoreOfferWindow, aShowGivenOnTheCommandLineAfterAKillOpensAndTheOfferStillComes)
{
    killedRunWithAnAutosave();
    if (HasFatalFailure())
        return;
    const size_t mark = app.logMark();
    ASSERT_TRUE(app.start({given.string()}));
    ASSERT_TRUE(app.waitForWindow(" - given\\.ksp$")) << "the show given opens";
    ASSERT_TRUE(app.waitForAsked(restoreAsked, mark)) << "and the offer comes";
    ASSERT_TRUE(waitForRestoreQuestion(app));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForWindow(" - left\\.ksp \\(unsaved\\)$")) << "restored";
    saveAndCheckLeft();
}

TEST_F(RestoreOfferWindow, aClickBesideTheQuestionLeavesItOpenAndItsButtonRestores)
{
    killedRunWithAnAutosave();
    if (HasFatalFailure())
        return;
    const size_t mark = app.logMark();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAsked(restoreAsked, mark));
    const std::optional<glm::ivec2> button = waitForRestoreQuestion(app);
    ASSERT_TRUE(button) << "the question's Restore button";

    // Beside the question, over the tracks, then on its Restore button: it lights up under the
    // pointer only while the question is still there.
    const glm::ivec2 edge = aboveLabel(*button);
    const fw::Area onEdge(edge.x, edge.y, edge.x + 1, edge.y + 1);
    ASSERT_TRUE(app.click({200, 300}));
    ASSERT_FALSE(app.waitForPicture(onEdge, [](const fw::Surface& now) { return !litButton(now); }).empty())
        << "the button stays lit with the pointer away";
    ASSERT_TRUE(app.moveTo(*button));
    ASSERT_FALSE(app.waitForPicture(onEdge, litButton).empty())
        << "the question closed on a click beside it";
    // A point beside the one the pointer is at: xdotool's synced move waits long for a move to
    // where the pointer already is.
    ASSERT_TRUE(app.click(*button + glm::ivec2(1, 0)));
    ASSERT_TRUE(app.waitForWindow(" - left\\.ksp \\(unsaved\\)$")) << "restored";
    saveAndCheckLeft();
}

// A show whose file name is an autosave's, stamp and all, outside the autosave folder: eleven edits
// (each but the last taken back by Ctrl+Z) autosave it, and after a kill the offer names the show,
// Restore brings it back as that show, and Ctrl+S writes into its file without a chooser.
TEST_F(RestoreOfferWindow, aShowNamedLikeAnAutosaveIsOfferedAndSavedAsItselfAfterAKill)
{
    const std::string name = "Autosave-2026.12.17-10.00-00.ksp";
    const std::string title = "Autosave-2026\\.12\\.17-10\\.00-00\\.ksp";
    const fs::path show = app.folder() / name;
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", showDocument("Stamped hoop", 4)}}));
    const std::string bytes = readFileBytes(show);
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - " + title + "$"));
    ASSERT_FALSE(app.waitForPicture(kLoadingBar, noLoadingBar).empty());

    const fs::path autosaves = app.dataFolder() / "autosave";
    // The options panel as Escape leaves it, with nothing selected: each edit starts from it.
    ASSERT_FALSE(app.waitForPicture(kOptionsPanel, [](const fw::Surface& now) { return !WindowSession::isPlain(now); })
                     .empty());
    ASSERT_TRUE(app.key("Escape"));
    const fw::Surface nothingSelected = app.waitForStill(kOptionsPanel);
    ASSERT_FALSE(nothingSelected.empty());
    size_t mark = app.logMark();
    ASSERT_TRUE(selectAllAndDelete(app, nothingSelected));
    for (int edit = 1;; ++edit) {
        ASSERT_TRUE(app.waitForWindow(" - " + title + " \\(unsaved\\)$")) << "edit " << edit;
        if (edit == 11)
            break;
        const size_t undoMark = app.logMark();
        ASSERT_TRUE(app.key("ctrl+z"));
        ASSERT_TRUE(app.waitForLog("Undo, ", undoMark));
        ASSERT_TRUE(app.waitForWindow(" - " + title + "$")) << "the show the file holds, after edit " << edit;
        // The undo may bring the elements back selected (Ctrl+A would then take the selection away).
        ASSERT_TRUE(app.key("Escape"));
        ASSERT_TRUE(selectAllAndDelete(app, nothingSelected));
    }
    ASSERT_TRUE(app.waitForLog("Saving project: .*/autosave/Autosave-", mark)) << "the eleventh change autosaves";
    ASSERT_TRUE(waitFor([&] { return !ProjectTree::listAutosaveFiles(autosaves).empty(); }, WindowSession::kWaitLimit));
    app.kill();
    const auto taken = ProjectTree::listAutosaveFiles(autosaves);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(fs::path(taken[0]).filename().string().ends_with("-" + name)) << taken[0];
    EXPECT_EQ(readFileBytes(show), bytes);

    mark = app.logMark();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAsked("^Choreon was closed without saving\\.\\s+Restore autosaved project\\?\\s+" + title +
                                     ", autosaved .*\\[Cancel\\|Restore\\]$",
                                 mark))
        << ::testing::PrintToString(app.askedTexts(mark));
    ASSERT_TRUE(waitForRestoreQuestion(app));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForWindow(" - " + title + " \\(unsaved\\)$")) << "restored as the show";
    ASSERT_TRUE(waitForMainWindowInput(app)) << "the window takes no input";
    mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saved " + title + "$", mark));
    EXPECT_TRUE(app.findWindows("^Save Project As$").empty()) << "no chooser";
    EXPECT_EQ(groupNamesIn(show), std::vector<std::string>{"Stamped hoop"});
    EXPECT_EQ(elementsInFile(show), std::vector<size_t>{0});
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
