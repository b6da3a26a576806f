// The restore offer after runs that ended with unsaved work lasts until it is answered: a show
// given at start opens and the offer still comes; a click beside the question, a kill or a quit
// before the answer leave it for the next start; several ended runs are offered in one list,
// newest first, and those not restored come back. Each run prunes only its own autosaves and
// names them with its id, so copies sharing the data folder never lose each other's shows.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "files/RunMarks.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/AppCopyProcess.h"
#include "support/LoadDialogButton.h"
#include "support/LogCapture.h"
#include "support/NewProcessFixture.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Unchangeable.h"
#include "support/WorkerGate.h"
#include "support/ZipEntries.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/ChoiceDialog.h"
#include "ui/ConfirmDialog.h"
#include "ui/ScrollableSelector.h"

#include "fw/FileLock.h"
#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* copyTest = "RestoreOfferRun.DISABLED_anotherCopy";

class RestoreOfferRun : public NewProcessFixture {
protected:
    // The shared one in a copy, which plays in a data folder of its own.
    fs::path autosaveFolder() const
    {
        return AppCopyProcess::role().empty() ? data.appData() / "autosave" : appDataDir / "autosave";
    }

    // The open restore question, if any.
    std::shared_ptr<ConfirmDialog> question()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                c && c->open && c->text.starts_with(ProjectManager::restoreQuestion))
                return c;
        return nullptr;
    }
    bool offered() { return question() != nullptr; }
    // Frames until the start is over: no load runs, and the question is up when `expectOffer`.
    void startSettled(bool expectOffer)
    {
        ASSERT_TRUE(framesUntil([&] { return !loading() && offered() == expectOffer; }));
        frame();
        frame();
        EXPECT_EQ(offered(), expectOffer);
    }
    // The centre of the question's button labelled `label`.
    static vec2 buttonCentre(const ConfirmDialog& dialog, const std::string& label)
    {
        for (const auto& c : dialog.content->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label)
                return b->rect.getCenter();
        ADD_FAILURE() << "no button " << label;
        return vec2(0.0f);
    }
    // The shows a list question offers, as its rows show them.
    static std::vector<std::string> listedShows(const ChoiceDialog& dialog)
    {
        std::vector<std::string> out;
        for (const auto& row : dialog.list->getItems())
            out.push_back(row->getTexts().at(0));
        return out;
    }
    // Return on the question, then frames until the show is read.
    void answerRestore()
    {
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return !loading() && !offered(); }));
        frame();
    }

    // The show: its groups' names, each with its element count, read under the project guard.
    std::vector<std::pair<std::string, size_t>> show()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<std::pair<std::string, size_t>> out;
        for (const auto& g : app->getTrackList()->getGroups(true))
            out.emplace_back(g->getName(), g->getTracks().at(0)->getElements().size());
        return out;
    }

    // A show of two groups named after `tag` ("<tag> hoop" with `elements` solids, "<tag> poi"
    // with three), saved as `file` with Ctrl+Shift+S.
    fs::path savedShow(const fs::path& file, const std::string& tag, int elements = 4)
    {
        {
            std::lock_guard guard(app->getProjectTree()->projectMutex);
            auto list = app->getTrackList();
            auto hoop = list->addGroupFromProject(DeviceConfig(136), tag + " hoop");
            for (int i = 0; i < elements; ++i)
                hoop->getTracks()[0]->addElements({solid(i * 1000, i * 1000 + 800)}, false);
            hoop->getTracks()[0]->deselectAll();
            auto poi = list->addGroupFromProject(DeviceConfig(136), tag + " poi");
            poi->getTracks()[0]->addElements({solid(0, 1000), solid(1000, 2500), solid(4000, 5000)}, false);
            poi->getTracks()[0]->deselectAll();
        }
        frame();
        fs::create_directories(file.parent_path());
        return saveAsWithKeys(file);
    }

    // This run's autosaves, oldest first, once every save has ended.
    std::vector<fs::path> ownAutosaves()
    {
        EXPECT_TRUE(framesUntil([&] { return app->getProjectTree()->getRunningSaves() == 0; }));
        std::vector<fs::path> out;
        for (const auto& file : ProjectTree::listAutosaveFiles(autosaveFolder()))
            if (foreign.count(file) == 0)
                out.emplace_back(file);
        return out;
    }

    // An edit, then two minutes: the frame loop autosaves it under a new name.
    fs::path autosavedEdit()
    {
        deleteFirstElement();
        const auto before = ProjectTree::listAutosaveFiles(autosaveFolder());
        clock.advance(121.0);
        fs::path made;
        EXPECT_TRUE(framesUntil([&] {
            if (app->getProjectTree()->getRunningSaves() != 0)
                return false;
            for (const auto& file : ProjectTree::listAutosaveFiles(autosaveFolder()))
                if (std::find(before.begin(), before.end(), file) == before.end())
                    made = file;
            return !made.empty();
        }));
        return made;
    }

    // A run that saved shows/left.ksp, autosaved an edit of it and was killed: that autosave.
    fs::path killedWithAnAutosave()
    {
        startApp();
        savedShow(shows / "left.ksp", "left");
        const fs::path autosave = autosavedEdit();
        EXPECT_FALSE(autosave.empty());
        killNow();
        return autosave;
    }

    // Autosaves of other copies, which this run must leave alone.
    std::set<std::string> foreign;
};

// Another copy for the tests below, in a process of its own (AppCopyProcess); skipped when run on
// its own. Roles: "autosaved:<tag>" saves shows/<tag>/<tag>.ksp and leaves an edit of it in an
// autosave; "offers" starts and says whether a restore question came; "same" saves
// shows/copy/same.ksp, edits it and, told "autosave-now", autosaves it at once.
TEST_F(RestoreOfferRun, DISABLED_anotherCopy)
{
    const std::string role = AppCopyProcess::role();
    if (role.empty())
        GTEST_SKIP() << "started by the tests of several copies";
    AppCopyProcess::joinSharedFolder();
    shows = AppCopyProcess::sharedRoot() / "shows";
    startApp();
    if (role == "offers") {
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
        AppCopyProcess::readyAndWait(offered() ? "offered" : "none");
    }
    if (role.starts_with("autosaved:")) {
        const std::string tag = role.substr(10);
        savedShow(shows / tag / (tag + ".ksp"), tag);
        ASSERT_FALSE(autosavedEdit().empty());
    }
    if (role == "same") {
        savedShow(shows / "copy" / "same.ksp", "copy");
        deleteFirstElement();
        const auto before = ProjectTree::listAutosaveFiles(autosaveFolder());
        AppCopyProcess::mark("waiting", "waiting");
        ASSERT_TRUE(framesUntil([&] { return AppCopyProcess::told("autosave-now"); }, std::chrono::seconds(300)));
        clock.advance(121.0);
        ASSERT_TRUE(framesUntil([&] {
            return app->getProjectTree()->getRunningSaves() == 0 &&
                   ProjectTree::listAutosaveFiles(autosaveFolder()).size() > before.size();
        }));
    }
    AppCopyProcess::readyAndWait();
}

// Killed with an autosave newer than its save; the next start is given another show: it opens,
// and the offer still comes. A kill and a quit before the answer leave the offer; Restore brings
// the autosaved show back into its own file, and then nothing is offered any more.
TEST_F(RestoreOfferRun, aShowGivenAtStartOpensAndTheOfferLastsUntilItIsAnswered)
{
    startApp();
    const fs::path given = savedShow(shows / "given.ksp", "given");
    const auto givenShow = show();
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return show().empty(); }));
    const fs::path left = savedShow(shows / "left.ksp", "left");
    const fs::path autosave = autosavedEdit();
    ASSERT_FALSE(autosave.empty());
    const auto edited = show();
    killNow();

    startApp({"KsChoreon", given.string()});
    ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == given && offered(); }));
    EXPECT_EQ(show(), givenShow);
    EXPECT_EQ(question()->text, ProjectManager::restoreQuestion + "\n\n" + ProjectTree::describeAutosave(autosave));

    // Killed with the question open, then quit with it open: it comes back each time.
    killNow();
    startApp();
    startSettled(true);
    restartApp();
    startSettled(true);

    answerRestore();
    EXPECT_EQ(show(), edited);
    EXPECT_EQ(projectPath, left);
    EXPECT_FALSE(projectSaved);
    saveWithKeys();
    EXPECT_EQ(elementsInFile(left), (std::vector<size_t>{3, 3}));

    restartApp();
    startSettled(false);
}

// A click beside the question leaves it open; Cancel, or Escape, answers it: the next start
// offers nothing, and the autosave is still in the autosave folder.
TEST_F(RestoreOfferRun, aClickBesideTheQuestionLeavesItAndOnlyAnAnswerEndsTheOffer)
{
    startApp();
    savedShow(shows / "left.ksp", "left");
    for (const bool withEscape : {false, true}) {
        SCOPED_TRACE(withEscape ? "Escape" : "Cancel");
        const fs::path autosave = autosavedEdit();
        ASSERT_FALSE(autosave.empty());
        killNow();
        startApp();
        startSettled(true);
        const auto asked = question();
        const Rectf box = asked->rect;
        click(vec2(box.x1 - 40.0f, box.y1 + 10.0f));
        click(vec2(box.getCenter().x, box.y2 + 40.0f));
        EXPECT_TRUE(asked->open) << "a click beside it";
        EXPECT_TRUE(offered());
        if (withEscape)
            press(SDLK_ESCAPE);
        else
            click(buttonCentre(*asked, "Cancel"));
        frame();
        EXPECT_FALSE(asked->open);
        EXPECT_TRUE(show().empty()) << "Cancel keeps the new show";

        restartApp();
        startSettled(false);
        EXPECT_TRUE(fs::exists(autosave));
        // The next round starts from the saved show again.
        answer = shows / "left.ksp";
        press(SDLK_o, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == shows / "left.ksp"; }));
        frame();
    }
}

// Two copies killed after each autosaved its own show: the next start offers both in one list,
// the newest first. The one restored is settled; the other comes back at the next start.
TEST_F(RestoreOfferRun, everyEndedRunIsOfferedNewestFirstAndThoseNotRestoredComeBack)
{
    {
        AppCopyProcess older(data.root(), copyTest, "autosaved:older");
        ASSERT_TRUE(older.waitReady()) << older.log();
        // Autosaves are stamped to the second: the second copy's is newer by its stamp.
        const auto next = std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::now());
        ASSERT_TRUE(waitFor([&] { return std::chrono::system_clock::now() >= next; }));
        AppCopyProcess newer(data.root(), copyTest, "autosaved:newer");
        ASSERT_TRUE(newer.waitReady()) << newer.log();
    }
    ASSERT_EQ(ProjectTree::listAutosaveFiles(autosaveFolder()).size(), 2u);

    startApp();
    startSettled(true);
    auto list = std::dynamic_pointer_cast<ChoiceDialog>(question());
    ASSERT_TRUE(list);
    EXPECT_EQ(listedShows(*list), (std::vector<std::string>{"newer.ksp", "older.ksp"}));
    press(SDLK_DOWN);
    EXPECT_EQ(list->chosen(), 1u);
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"older hoop", 3}, {"older poi", 3}}));
    EXPECT_EQ(projectPath, shows / "older" / "older.ksp");
    saveWithKeys();

    restartApp();
    startSettled(true);
    ASSERT_FALSE(std::dynamic_pointer_cast<ChoiceDialog>(question()));
    EXPECT_NE(question()->text.find("newer.ksp, autosaved "), std::string::npos) << question()->text;
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"newer hoop", 3}, {"newer poi", 3}}));
}

// While one start's question is open, a copy started meanwhile offers nothing: each ended run is
// offered by one start at a time.
TEST_F(RestoreOfferRun, aCopyStartedWhileTheOfferIsOpenOffersNothing)
{
    {
        AppCopyProcess killed(data.root(), copyTest, "autosaved:left");
        ASSERT_TRUE(killed.waitReady()) << killed.log();
    }
    startApp();
    startSettled(true);
    AppCopyProcess second(data.root(), copyTest, "offers");
    ASSERT_TRUE(second.waitReady()) << second.log();
    EXPECT_EQ(second.said(), "none");
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"left hoop", 3}, {"left poi", 3}}));
}

// A busy copy autosaving again and again keeps the autosave of a quiet copy, running or killed,
// and keeps ten of its own; the quiet copy's show is offered once it was killed.
TEST_F(RestoreOfferRun, aBusyCopyPrunesOnlyItsOwnAutosaves)
{
    AppCopyProcess quiet(data.root(), copyTest, "autosaved:quiet");
    ASSERT_TRUE(quiet.waitReady()) << quiet.log();
    const auto quietFiles = ProjectTree::listAutosaveFiles(autosaveFolder());
    ASSERT_EQ(quietFiles.size(), 1u);
    foreign.insert(quietFiles.begin(), quietFiles.end());

    startApp();
    savedShow(shows / "busy.ksp", "busy", 16);
    for (int i = 0; i < 14; ++i) {
        if (i == 12)
            quiet.kill();
        ASSERT_FALSE(autosavedEdit().empty()) << i;
        EXPECT_TRUE(fs::exists(quietFiles[0])) << "after autosave " << i;
        EXPECT_LE(ownAutosaves().size(), 10u);
    }
    EXPECT_EQ(ownAutosaves().size(), 10u);
    saveWithKeys();

    restartApp();
    startSettled(true);
    EXPECT_NE(question()->text.find("quiet.ksp, autosaved "), std::string::npos) << question()->text;
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"quiet hoop", 3}, {"quiet poi", 3}}));
}

// Two copies autosave shows named same.ksp (in two folders) in the same second: both autosaves
// stay, each with its own show, and the killed copy's comes back.
TEST_F(RestoreOfferRun, twoCopiesAutosavingOneShowNameAtOnceKeepBoth)
{
    AppCopyProcess copy(data.root(), copyTest, "same");
    startApp();
    savedShow(shows / "mine" / "same.ksp", "mine");
    deleteFirstElement();
    ASSERT_TRUE(copy.waitMark("waiting")) << copy.log();
    const auto before = ProjectTree::listAutosaveFiles(autosaveFolder());

    // Both autosave early in one wall-clock second, as the stamps in the names count seconds.
    const auto now = std::chrono::system_clock::now();
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(50));
    copy.tell("autosave-now");
    clock.advance(121.0);
    ASSERT_TRUE(framesUntil([&] {
        return app->getProjectTree()->getRunningSaves() == 0 &&
               ProjectTree::listAutosaveFiles(autosaveFolder()).size() > before.size();
    }));
    ASSERT_TRUE(copy.waitReady()) << copy.log();

    std::vector<std::string> same;
    for (const auto& file : ProjectTree::listAutosaveFiles(autosaveFolder()))
        if (file.ends_with("-same.ksp"))
            same.push_back(file);
    ASSERT_EQ(same.size(), 2u);
    std::vector<std::vector<size_t>> held;
    for (const auto& file : same)
        held.push_back(elementsInFile(file));
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::vector<size_t>>{{3, 3}, {3, 3}}));
    std::set<std::string> groups;
    for (const auto& file : same)
        for (const auto& entry : readZipEntries(file))
            if (entry.first == "project.ks3")
                groups.insert(entry.second.find("\"mine hoop\"") != std::string::npos ? "mine" : "copy");
    EXPECT_EQ(groups, (std::set<std::string>{"copy", "mine"}));

    copy.kill();
    saveWithKeys();
    restartApp();
    startSettled(true);
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"copy hoop", 3}, {"copy poi", 3}}));
}

// A thousand ended runs: one list, newest first, that the keys walk to its end; the run restored
// is settled and the others come back.
TEST_F(RestoreOfferRun, aThousandEndedRunsAreOfferedInOneList)
{
    startApp();
    savedShow(shows / "base.ksp", "base");
    const fs::path autosave = autosavedEdit();
    ASSERT_FALSE(autosave.empty());
    killNow();
    const fs::path runs = data.appData() / "runs";
    for (int i = 0; i < 999; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "T%09d", i);
        char name[96];
        std::snprintf(name, sizeof name, "Autosave-2023.%02d.%02d-%02d.%02d-%02d.%s-show%03d.ksp", 1 + i / 400,
                      1 + (i / 20) % 20, i % 20, i % 60, (i * 7) % 60, id, i);
        fs::copy_file(autosave, autosaveFolder() / name);
        std::ofstream(runs / (std::string(id) + ".run")).close();
    }

    startApp();
    startSettled(true);
    auto list = std::dynamic_pointer_cast<ChoiceDialog>(question());
    ASSERT_TRUE(list);
    const auto shown = listedShows(*list);
    ASSERT_EQ(shown.size(), 1000u);
    EXPECT_EQ(shown.front(), "base.ksp");
    std::vector<std::string> stamps;
    for (const auto& row : list->list->getItems())
        stamps.push_back(row->getTexts().at(1));
    EXPECT_TRUE(std::is_sorted(stamps.rbegin(), stamps.rend())) << "newest first";
    press(SDLK_END);
    EXPECT_EQ(list->chosen(), 999u);
    EXPECT_GT(list->list->topRow, 900) << "the list scrolled to the chosen row";
    const std::string oldest = shown.back();
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"base hoop", 3}, {"base poi", 3}}));

    // Quit with the restored show unsaved: the next start offers its autosave and the 999 others.
    restartApp();
    startSettled(true);
    list = std::dynamic_pointer_cast<ChoiceDialog>(question());
    ASSERT_TRUE(list);
    const auto left = listedShows(*list);
    EXPECT_EQ(left.size(), 1000u);
    EXPECT_EQ(std::count(left.begin(), left.end(), oldest), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "base.ksp"), 2);
}


// Copy A autosaves its edit of a show and is killed after copy B saved the same show later with
// edits of its own: B's save holds none of A's work, so the next start still offers A's autosave,
// and Save then asks before it replaces B's newer file.
TEST_F(RestoreOfferRun, anotherCopysLaterSaveLeavesAKilledCopysAutosaveOffered)
{
    AppCopyProcess copyA(data.root(), copyTest, "autosaved:shared");
    ASSERT_TRUE(copyA.waitReady()) << copyA.log();
    const fs::path file = shows / "shared" / "shared.ksp";
    startApp();
    startSettled(false);
    openWithKeys(file);
    deleteFirstElement();
    deleteFirstElement();
    saveWithKeys();
    ASSERT_EQ(elementsInFile(file), (std::vector<size_t>{2, 3}));
    copyA.kill();

    restartApp();
    startSettled(true);
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"shared hoop", 3}, {"shared poi", 3}}));
    EXPECT_EQ(projectPath, file);
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                c && c->open && c->text.find("shared.ksp was saved after this autosave was taken") != std::string::npos)
                return true;
        return false;
    }));
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{2, 3})) << "B's save is not replaced unasked";
}

// A copy started while a restore reads the autosave does not offer it again; the restoring run
// killed before it kept the restored work leaves it offered to the next start, and once a save
// kept it, it is settled.
TEST_F(RestoreOfferRun, aRestoredRunStaysOfferedUntilTheRestoringRunKeptItsWork)
{
    {
        AppCopyProcess killed(data.root(), copyTest, "autosaved:left");
        ASSERT_TRUE(killed.waitReady()) << killed.log();
    }
    // The restore's read waits until the copy started meanwhile has answered.
    std::atomic<bool> copyAnswered{false};
    options.project.beforeDocumentRead = [&](const fs::path& path) {
        if (path.parent_path().filename() == "autosave")
            waitFor([&] { return copyAnswered.load(); }, std::chrono::seconds(300));
    };
    startApp();
    startSettled(true);
    press(SDLK_RETURN);
    {
        AppCopyProcess second(data.root(), copyTest, "offers");
        ASSERT_TRUE(second.waitReady()) << second.log();
        EXPECT_EQ(second.said(), "none");
    }
    copyAnswered = true;
    ASSERT_TRUE(framesUntil([&] { return !loading() && !offered(); }));
    frame();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"left hoop", 3}, {"left poi", 3}}));
    options.project.beforeDocumentRead = {};
    killNow();

    startApp();
    startSettled(true);
    EXPECT_NE(question()->text.find("left.ksp, autosaved "), std::string::npos) << question()->text;
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"left hoop", 3}, {"left poi", 3}}));
    saveWithKeys();
    {
        AppCopyProcess third(data.root(), copyTest, "offers");
        ASSERT_TRUE(third.waitReady()) << third.log();
        EXPECT_EQ(third.said(), "none");
    }
    restartApp();
    startSettled(false);
}

// An autosave that reads with changes (an element of a kind this version does not know is left
// out) is restored as a whole one is: once a save kept the restored work, it is offered no more.
TEST_F(RestoreOfferRun, aRestoreThatReadWithChangesIsSettledOnceItsWorkIsKept)
{
    startApp();
    startSettled(false);
    savedShow(shows / "odd" / "odd.ksp", "odd");
    const fs::path autosave = autosavedEdit();
    ASSERT_FALSE(autosave.empty());
    killNow();
    ZipEntries entries = readZipEntries(autosave);
    for (auto& [name, bytes] : entries) {
        if (name != "project.ks3")
            continue;
        fw::JsonTree doc = fw::JsonTree::parse(bytes);
        auto& poi = doc.getChild("trackGroups").getChild(1).getChild("tracks").getChild(0).getChild("elements");
        poi.getChild(0).getChild("type") = fw::JsonTree("type", 42);
        bytes = doc.serialize();
    }
    fs::remove(autosave);
    ASSERT_TRUE(writeZipEntries(autosave, entries));

    startApp();
    startSettled(true);
    answerRestore();
    EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"odd hoop", 3}, {"odd poi", 2}}));
    saveAsWithKeys(shows / "kept.ksp");
    restartApp();
    startSettled(false);
}

// A quit after a Restore whose exit autosave cannot reach its file (a file stands where the
// autosave folder was) leaves the restored run marked and offered again; once a quit's autosave
// kept the work, the run is settled.
TEST_F(RestoreOfferRun, aRestoredRunStaysOfferedWhenTheExitAutosaveWasNotWritten)
{
    startApp();
    startSettled(false);
    savedShow(shows / "quit" / "quit.ksp", "quit");
    const fs::path autosave = autosavedEdit();
    ASSERT_FALSE(autosave.empty());
    killNow();
    // The killed run's mark: it goes once the run is settled.
    const auto marked = [&, run = ProjectTree::autosaveRun(autosave)] {
        for (const auto& entry : fs::directory_iterator(data.appData() / "runs"))
            if (entry.path().extension() == ".run" && entry.path().stem().string() == run)
                return true;
        return false;
    };
    ASSERT_TRUE(marked());

    const fs::path folder = autosaveFolder();
    const fs::path away = folder.string() + ".away";
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "written" : "not written");
        startApp();
        startSettled(true);
        answerRestore();
        EXPECT_EQ(show(), (std::vector<std::pair<std::string, size_t>>{{"quit hoop", 3}, {"quit poi", 3}}));
        // The quit before took no autosave: what it lost is said, and Ok closes the word.
        const auto lostSaid = [] {
            for (const auto& d : Dialog::openDialogs())
                if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                    c && c->open && c->text.starts_with("Choreon was closed before it could autosave"))
                    return true;
            return false;
        };
        EXPECT_EQ(lostSaid(), written);
        if (lostSaid()) {
            press(SDLK_RETURN);
            ASSERT_TRUE(framesUntil([&] { return !lostSaid(); }));
        }
        deleteFirstElement();
        if (!written) {
            fs::rename(folder, away);
            std::ofstream(folder) << "not a folder";
        }
        stop();
        forgetProcess();
        if (!written) {
            fs::remove(folder);
            fs::rename(away, folder);
        }
        EXPECT_EQ(marked(), !written);
    }
}

// A run whose mark cannot be removed is said once when its offer is answered (Cancel, or Restore
// and a save), and is not offered again.
TEST_F(RestoreOfferRun, aRunWhoseMarkCannotBeRemovedIsOfferedNoMoreOnceAnswered)
{
    options.removeRunMark = [](const fs::path&) {
        errno = EPERM;
        return false;
    };
    startApp();
    const fs::path left = savedShow(shows / "left.ksp", "left");
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "Restore" : "Cancel");
        ASSERT_FALSE(autosavedEdit().empty());
        killNow();
        test::LogCapture log;
        startApp();
        startSettled(true);
        if (restore) {
            answerRestore();
            saveWithKeys();
        } else {
            press(SDLK_ESCAPE);
            frame();
        }
        restartApp();
        startSettled(false);
        EXPECT_EQ(log.count("Could not remove the mark "), 1) << log.text();
        restartApp();
        startSettled(false);
        openWithKeys(left);
    }
}

// A restored run whose mark cannot be held (another process holds it) is settled only once its
// work is kept, as a held one is: a read that is cancelled, or a kill after the read, leaves it
// offered to the next start.
TEST_F(RestoreOfferRun, aRestoredRunWhoseMarkCannotBeHeldStaysOfferedUntilItsWorkIsKept)
{
    const fs::path autosave = killedWithAnAutosave();
    ASSERT_FALSE(autosave.empty());
    const std::vector<std::pair<std::string, size_t>> edited = {{"left hoop", 3}, {"left poi", 3}};
    const fs::path mark = data.appData() / "runs" / (ProjectTree::autosaveRun(autosave) + ".run");
    ASSERT_TRUE(fs::exists(mark));
    const auto gate = std::make_shared<WorkerGate>();
    options.project.beforeExtract = [gate](const std::string&) { gate->pass(); };
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "the read cancelled" : "killed after the read");
        startApp();
        startSettled(true);
        fw::FileLock elsewhere(mark, fw::FileLock::Open::Existing, fw::FileLock::Wait::No);
        ASSERT_TRUE(elsewhere.held());
        if (cancelled) {
            gate->hold();
            press(SDLK_RETURN);
            ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
            const auto cancel = loadDialogButton(*app->getProjectTree(), "Cancel");
            ASSERT_TRUE(cancel);
            click(cancel->rect.getCenter());
            gate->release();
            ASSERT_TRUE(framesUntil([&] { return !loading() && !offered(); }));
            frame();
        } else {
            answerRestore();
            EXPECT_EQ(show(), edited);
        }
        elsewhere.release();
        EXPECT_TRUE(fs::exists(mark)) << "settled before its work was kept";
        killNow();
    }
    // Restored while another holds the mark, then saved: settled.
    startApp();
    startSettled(true);
    fw::FileLock elsewhere(mark, fw::FileLock::Open::Existing, fw::FileLock::Wait::No);
    ASSERT_TRUE(elsewhere.held());
    answerRestore();
    EXPECT_EQ(show(), edited);
    saveWithKeys();
    elsewhere.release();
    EXPECT_FALSE(fs::exists(mark));
    restartApp();
    startSettled(false);
}

// A runs folder that takes no new mark: the start says at once that this run's unsaved work will
// not be offered after a crash, and still offers what ended runs left. The mark of such a run,
// which can neither go nor change, is offered until answered: after Cancel, never again.
TEST_F(RestoreOfferRun, aRunsFolderThatRefusesIsToldAndAnAnsweredMarkThatCannotChangeIsNotOfferedAgain)
{
    const fs::path autosave = killedWithAnAutosave();
    ASSERT_FALSE(autosave.empty());
    const fs::path runs = data.appData() / "runs";
    const auto told = [&] {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                c && c->open && c->text == KsChoreon::runUnmarkedAlert)
                return c;
        return std::shared_ptr<ConfirmDialog>();
    };
    {
        Unchangeable mark(runs / (ProjectTree::autosaveRun(autosave) + ".run"));
        Unchangeable folder(runs);
        if (!mark.holds() || !folder.holds())
            GTEST_SKIP() << "no way to keep a folder from changing here";
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "the first start" : "the next start");
            test::LogCapture log;
            startApp();
            startSettled(first);
            ASSERT_TRUE(told()) << "no mark: said at start";
            EXPECT_TRUE(log.contains("Could not mark this run in " + runs.string())) << log.text();
            if (first) {
                press(SDLK_ESCAPE);
                ASSERT_TRUE(framesUntil([&] { return !offered(); }));
            }
            const auto alert = told();
            ASSERT_TRUE(alert);
            press(SDLK_RETURN);
            ASSERT_TRUE(framesUntil([&] { return !alert->open; }));
            stop();
            forgetProcess();
        }
    }
    // Marked again: nothing to say, nothing offered.
    startApp();
    startSettled(false);
    EXPECT_FALSE(told());
    EXPECT_TRUE(fs::exists(autosave));
}

// A folder named as the claim's lock locks as well as a file: the offer comes. When the claim
// cannot be locked at all (a link has its name), the start says the restore could not be
// checked; once it can, the offer comes again.
TEST_F(RestoreOfferRun, aStartThatCannotCheckForEndedRunsSaysSo)
{
    startApp();
    savedShow(shows / "left.ksp", "left");
    ASSERT_FALSE(autosavedEdit().empty());
    killNow();
    const fs::path lock = data.appData() / "runs" / "offer.lock";
    const auto alertOpen = [&] {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                c && c->open && c->text == ProjectManager::restoreUncheckedAlert)
                return true;
        return false;
    };
    fs::remove(lock);
    fs::create_directories(lock);
    startApp();
    startSettled(true);
    killNow();

    fs::remove(lock);
    fs::create_symlink(data.root() / "elsewhere", lock);
    startApp();
    ASSERT_TRUE(framesUntil([&] { return !loading() && alertOpen(); }));
    EXPECT_FALSE(offered());
    killNow();
    fs::remove(lock);
    startApp();
    startSettled(true);
    EXPECT_FALSE(alertOpen());
}

// Ten thousand ended runs that took no autosave: settled at one start, which logs a few of them
// by name and a count, not a line or two for each.
TEST_F(RestoreOfferRun, tenThousandEndedRunsWithoutAutosavesLogAFewLines)
{
    const fs::path runs = data.appData() / "runs";
    fs::create_directories(runs);
    for (int i = 0; i < 10000; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "N%09d", i);
        std::ofstream(runs / (std::string(id) + ".run")).close();
    }
    test::LogCapture log;
    startApp();
    startSettled(false);
    EXPECT_EQ(log.count("took no autosave"), 21);
    EXPECT_EQ(log.count("10000 runs that ended took no autosave"), 1);
    EXPECT_EQ(log.count("did not end cleanly"), 21);
    EXPECT_LT(log.text().size(), 64u * 1024u);
    EXPECT_EQ(markedRuns(runs).size(), 1u) << "only this run's own mark is left";
}

} // namespace
} // namespace ks::test
