// What the running application calls saved is what the file holds: an edit made while Ctrl+S or
// Ctrl+Shift+S writes the show stays unsaved (title, the exit's autosave, the next start's
// offer), and undoing back to the show the save wrote reads saved. Ctrl+S while the show given at
// start is still read says why nothing is saved. A start after a kill that took no autosave says
// which show's changes since its last save were lost, whatever the show's file is named.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "project/ProjectTree.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "support/WorkerGate.h"
#include "ui/ConfirmDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class SavedStateRun : public ShowFilesFixture {
protected:
    void TearDown() override
    {
        gate->release();
        ShowFilesFixture::TearDown();
    }

    bool titleUnsaved() { return app->getTitle().ends_with(" (unsaved)"); }

    // The open question or alert whose text begins with `start`.
    std::shared_ptr<ConfirmDialog> asking(const std::string& start)
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open && c->text.starts_with(start))
                return c;
        return nullptr;
    }

    bool statusShown(const std::string& text)
    {
        const auto& bar = app->getGui().statusMessageBar;
        const auto& waiting = bar.waiting();
        return bar.currentText() == text || std::find(waiting.begin(), waiting.end(), text) != waiting.end() ||
               readFileBytes(logFile).find("Status: " + text) != std::string::npos;
    }

    std::vector<size_t> elementCounts()
    {
        std::vector<size_t> counts;
        for (const auto& spans : showTimes())
            counts.push_back(spans.size());
        return counts;
    }

    std::shared_ptr<WorkerGate> gate = std::make_shared<WorkerGate>();
};

// Ctrl+S and Ctrl+Shift+S, each held just before it replaces the file while the first element is
// deleted: the file holds the show from before the delete, the title stays unsaved, Ctrl+Z reads
// saved and Ctrl+Y unsaved again; the quit's autosave keeps the delete and the next start offers it.
TEST_F(SavedStateRun, anEditWhileASaveRunsStaysUnsavedAndIsKeptAtTheQuit)
{
    options.project.beforeReplace = [gate = gate](const fs::path&) { gate->pass(); };
    startApp();
    const fs::path file = savedShow("show.ksp");
    ASSERT_EQ(elementsInFile(file), (std::vector<size_t>{3, 3}));

    struct Case {
        const char* name;
        uint16_t mod;
    };
    for (const Case& c : {Case{"Ctrl+S", KMOD_LCTRL}, Case{"Ctrl+Shift+S", KMOD_LCTRL | KMOD_LSHIFT}}) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> saved = elementCounts();
        answer = file;
        gate->hold();
        press(SDLK_s, c.mod);
        ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
        deleteFirstElement();
        const std::vector<size_t> edited = elementCounts();
        gate->release();
        ASSERT_TRUE(framesUntil([&] { return savesEnded(); }));
        frame();
        frame();
        answer.clear();
        EXPECT_EQ(elementsInFile(file), saved);
        EXPECT_FALSE(projectSaved);
        EXPECT_TRUE(titleUnsaved()) << app->getTitle();
        EXPECT_EQ(elementCounts(), edited);

        press(SDLK_z, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return elementCounts() == saved; }));
        EXPECT_FALSE(titleUnsaved()) << "the show the file holds: " << app->getTitle();
        press(SDLK_y, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return elementCounts() == edited; }));
        EXPECT_TRUE(titleUnsaved()) << app->getTitle();
    }
    const std::vector<size_t> last = elementCounts();

    stop();
    const auto autosaves = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
    ASSERT_FALSE(autosaves.empty()) << "the quit kept the unsaved show";
    EXPECT_EQ(elementsInFile(autosaves.back()), last);
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{2, 3}));

    restartApp();
    EXPECT_TRUE(framesUntil([&] { return !loading() && asking(ProjectManager::restoreQuestion) != nullptr; }));
}

// Ctrl+S while the show named on the command line is still read: nothing is written, no chooser
// offers "newProject.ksp", and the status line says why; once read, Ctrl+S saves it.
TEST_F(SavedStateRun, ctrlSWhileTheStartShowLoadsSaysWhyAndOffersNoChooser)
{
    options.project.beforeExtract = [gate = gate](const std::string&) { gate->pass(); };
    startApp();
    const fs::path file = savedShow("show.ksp");
    stop();
    forgetProcess();

    gate->hold();
    startApp({"KsChoreon", file.string()});
    ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
    asked.clear();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return statusShown(ProjectManager::saveWhileLoadingText); }));
    EXPECT_TRUE(asked.empty()) << "no chooser";
    EXPECT_EQ(savesEnded(), true);

    gate->release();
    ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file; }));
    frame();
    saveWithKeys();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{3, 3}));
}

// A run killed before it took any autosave: with an unsaved edit the next start says that show's
// changes since its last save were lost, whatever its file name holds (a line break is shown as
// "?"); with nothing unsaved it says nothing.
TEST_F(SavedStateRun, aStartAfterAKillWithoutAutosaveSaysWhatWasLost)
{
    const std::string lost = "Choreon was closed before it could autosave.";
    struct Case {
        std::string name;
        bool edited;
        // As the alert names the show.
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"show.ksp", true, "show.ksp"},
        {"two\nlines.ksp", true, "two?lines.ksp"},
        {"show.ksp", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown + (c.edited ? ": an unsaved edit" : ": nothing unsaved"));
        startApp();
        savedShow(c.name);
        if (c.edited)
            deleteFirstElement();
        frame();
        ASSERT_TRUE(ProjectTree::listAutosaveFiles(data.appData() / "autosave").empty());
        killNow();

        startApp();
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
        const auto alert = asking(lost);
        EXPECT_EQ(alert != nullptr, c.edited);
        if (alert) {
            EXPECT_TRUE(alert->text.starts_with(lost + "\n\nChanges made after the last save were lost:\n" + c.shown +
                                                ", changed since "))
                << alert->text;
            EXPECT_EQ(std::count(alert->text.begin(), alert->text.end(), '\n'), 3) << alert->text;
            press(SDLK_RETURN);
            frame();
        }
        EXPECT_FALSE(asking(ProjectManager::restoreQuestion)) << "nothing to restore";
        stop();
        forgetProcess();
        // The next start has no more to say.
        startApp();
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
        EXPECT_FALSE(asking(lost));
        stop();
        forgetProcess();
        fs::remove_all(shows / c.name);
    }
}

} // namespace
} // namespace ks::test
