// Copies of the application saving one show file: a save looks at the file once more just before
// it replaces it, under a lock every copy takes, so another copy's save that ended while this one
// copied its archive beside the file is never replaced unseen, nor by a second Ctrl+S given
// meanwhile; a copy killed while it holds that lock keeps nobody waiting. A show opened through a
// link is saved into the file the link names.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "ui/ConfirmDialog.h"

#include "fw/Dialogs.h"
#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// This test program started again as another copy of the application sharing the data folder
// and the shows under `root`: it plays `role` (the test SaveAcrossCopiesRun.DISABLED_anotherCopy)
// and marks each step with a file "<role>.<step>" beside the data folder; it is killed at the end.
class OtherCopy {
public:
    OtherCopy(const fs::path& root, const std::string& role) : root(root), role(role), output(root / (role + ".log"))
    {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--gtest_filter=SaveAcrossCopiesRun.DISABLED_anotherCopy",
                                         "--gtest_also_run_disabled_tests"};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Without the test runner's settings: a shard of a whole run would skip the one test
        // asked for, and a report file would be written over.
        std::vector<std::string> variables = {"KS_COPY_ROLE=" + role, "KS_COPY_ROOT=" + root.string()};
        for (char** entry = environ; *entry; ++entry)
            if (!std::string(*entry).starts_with("GTEST_"))
                variables.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~OtherCopy() { kill(); }

    // Until the copy marked `step`; false when it ended first. A sanitizer build on a loaded
    // machine takes its time to start.
    bool waitFor(const std::string& step)
    {
        const fs::path mark = root / (role + "." + step);
        bool ended = pid < 0;
        test::waitFor(
            [&] {
                ended = ended || ::waitpid(pid, nullptr, WNOHANG) == pid;
                return ended || fs::exists(mark);
            },
            std::chrono::seconds(300));
        if (ended)
            pid = -1;
        return fs::exists(mark);
    }
    // Lets the copy go on with its next step.
    void tell(const std::string& step) { std::ofstream(root / (role + "." + step)) << step; }
    void kill()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    std::string log() const { return readFileBytes(output); }

private:
    fs::path root;
    std::string role;
    fs::path output;
    pid_t pid = -1;
};

class SaveAcrossCopiesRun : public ShowFilesFixture {
protected:
    void SetUp() override
    {
        ShowFilesFixture::SetUp();
        // The temporary folders of killed copies go with this test's folder.
        setenv("TMPDIR", data.root().c_str(), 1);
        options.project.beforeReplace = [this](const fs::path& target) {
            if (atReplace)
                atReplace(target);
        };
    }

    void startApp()
    {
        start();
        runToRunning();
    }

    bool savesEnded() { return app->getProjectTree()->getRunningSaves() == 0; }

    std::string saveQuestion()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                c && c->open && c->text.ends_with("\n\n" + ProjectManager::saveElsewhereQuestion))
                return c->text;
        return {};
    }
    size_t openQuestions()
    {
        size_t n = 0;
        for (const auto& d : Dialog::openDialogs())
            n += std::dynamic_pointer_cast<ConfirmDialog>(d) && d->open ? 1 : 0;
        return n;
    }

    // Two groups of three solids, saved as `name` with Ctrl+Shift+S.
    fs::path savedShow(const std::string& name)
    {
        {
            std::lock_guard guard(app->getProjectTree()->projectMutex);
            auto list = app->getTrackList();
            for (const char* group : {"Hoop", "Poi"}) {
                auto g = list->addGroupFromProject(DeviceConfig(136), group);
                g->getTracks()[0]->addElements({solid(0, 1000), solid(1000, 2500), solid(4000, 5000)}, false);
                g->getTracks()[0]->deselectAll();
            }
        }
        frame();
        const fs::path file = shows / name;
        answer = file;
        press(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
        EXPECT_TRUE(framesUntil([&] { return projectSaved && savesEnded(); }));
        frame();
        answer.clear();
        return file;
    }

    // Ctrl+O answered with `file`, then frames until it is read.
    void openWithKeys(const fs::path& file)
    {
        answer = file;
        press(SDLK_o, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file && projectSaved; }));
        frame();
        answer.clear();
    }

    // A click on the first element of the first group and Delete: the show is then unsaved.
    void deleteFirstElement()
    {
        const TrackRef track = app->getTrackList()->getTracks().at(0);
        const AbstractElementRef first = track->getElements().at(0);
        const int middle = (first->startTime + first->endTime) / 2;
        click(vec2(track->getOffsetX() + utils::timeToPixels(middle), track->getRect().getCenter().y));
        press(SDLK_DELETE);
        ASSERT_TRUE(framesUntil([&] { return !projectSaved; }));
    }

    // The files a save left beside `file` while it copied.
    static std::vector<std::string> leftBeside(const fs::path& file)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(file.filename().string() + ".tmp"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Runs on this copy's save threads, once the archive waits beside the file.
    std::function<void(const fs::path&)> atReplace;
};

// Another copy opened the show this copy saved. This copy's save copies its archive beside the
// file; meanwhile the other copy saves its own edit, and a second Ctrl+S is given here. Neither
// save of this copy replaces the other copy's show: one question says why, and its answer leads
// to Save As. Chosen there, the file is written once a third copy, killed while it held the
// lock every copy takes to replace the file, is gone.
TEST_F(SaveAcrossCopiesRun, aSaveByAnotherCopyEndingWhileThisSaveRunsIsNeverReplacedUnseen)
{
    startApp();
    const fs::path live = savedShow("live.ksp");
    OtherCopy other(data.root(), "saver");
    ASSERT_TRUE(other.waitFor("opened")) << other.log();

    std::atomic<int> reachedReplace{0};
    std::string othersShow;
    atReplace = [&](const fs::path&) {
        if (++reachedReplace > 1)
            return;
        // The first save's archive waits beside the file: the other copy saves now.
        other.tell("go");
        ASSERT_TRUE(other.waitFor("saved")) << other.log();
        othersShow = readFileBytes(live);
    };
    deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return reachedReplace > 0; }));
    deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && reachedReplace == 2; })) << other.log();
    // The saves' ends are told in this frame's update; the question they ask takes input from
    // the next frame on, as the window shows it.
    frame();
    frame();

    EXPECT_EQ(elementsInFile(live), (std::vector<size_t>{0, 3})) << "the other copy's edit";
    EXPECT_EQ(readFileBytes(live), othersShow);
    EXPECT_FALSE(projectSaved);
    EXPECT_EQ(saveQuestion(), "live.ksp changed on disk since it was opened or saved here.\n\n" +
                                  ProjectManager::saveElsewhereQuestion);
    EXPECT_EQ(openQuestions(), 1u) << "one question for both saves";
    EXPECT_TRUE(leftBeside(live).empty()) << ::testing::PrintToString(leftBeside(live));

    // A third copy holds the lock and is killed: this copy's save, chosen in Save As, waits for
    // the lock and then writes the file.
    OtherCopy locker(data.root(), "locker");
    ASSERT_TRUE(locker.waitFor("locked")) << locker.log();
    std::atomic<bool> staged{false};
    atReplace = [&](const fs::path&) { staged = true; };
    answer = live;
    asked.clear();
    press(SDLK_RETURN);
    ASSERT_TRUE(framesUntil([&] { return staged.load(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--confirm-overwrite"), asked[0].end());
    EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--filename=" + live.string()), asked[0].end());
    frame();
    EXPECT_FALSE(savesEnded()) << "the lock is held";
    EXPECT_EQ(readFileBytes(live), othersShow);
    locker.kill();
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && projectSaved; }));
    EXPECT_EQ(elementsInFile(live), (std::vector<size_t>{1, 3})) << "this copy's two edits";
    EXPECT_TRUE(leftBeside(live).empty()) << ::testing::PrintToString(leftBeside(live));
    EXPECT_TRUE(saveQuestion().empty());
}

// Opened through a link, the show is saved into the file the link names: the link stays a link,
// and the file holds the saved show.
TEST_F(SaveAcrossCopiesRun, aShowOpenedThroughALinkIsSavedIntoTheFileItNames)
{
    startApp();
    fs::create_directories(shows / "real");
    const fs::path real = savedShow("real/big.ksp");
    const fs::path link = shows / "big.ksp";
    fs::create_symlink(fs::path("real") / "big.ksp", link);
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return app->getTrackList()->getGroups(true).empty(); }));

    openWithKeys(link);
    deleteFirstElement();
    asked.clear();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && projectSaved; }));
    frame();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(saveQuestion().empty());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(elementsInFile(real), (std::vector<size_t>{2, 3}));
    EXPECT_TRUE(leftBeside(real).empty());
    EXPECT_TRUE(leftBeside(link).empty());

    // And again: the file written through the link is the one this copy knows.
    deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && projectSaved; }));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(elementsInFile(real), (std::vector<size_t>{1, 3}));
    EXPECT_TRUE(fs::is_symlink(link));
}

// The other copy for the test above, in a process of its own (OtherCopy); skipped when run on its
// own. Roles: "saver" opens live.ksp, and on "go" deletes three elements and saves; "locker" holds
// the lock a save takes to replace a file of the shows folder until it is killed.
TEST_F(SaveAcrossCopiesRun, DISABLED_anotherCopy)
{
    const char* role = std::getenv("KS_COPY_ROLE");
    const char* root = std::getenv("KS_COPY_ROOT");
    if (!role || !root)
        GTEST_SKIP() << "started by the tests of several copies";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::string played = role;
    const auto mark = [&](const std::string& step) {
        std::ofstream(fs::path(root) / (played + "." + step)) << step;
    };
    shows = fs::path(root) / "shows";
    if (played == "locker") {
        fw::ReplaceLock lock(shows);
        ASSERT_TRUE(lock.held());
        mark("locked");
        for (;;)
            ::pause();
    }
    setenv("HOME", (fs::path(root) / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (fs::path(root) / "data").c_str(), 1);
    startApp();
    openWithKeys(shows / "live.ksp");
    mark("opened");
    ASSERT_TRUE(framesUntil([&] { return fs::exists(fs::path(root) / (played + ".go")); }, std::chrono::seconds(300)));
    for (int i = 0; i < 3; ++i)
        deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && savesEnded(); }));
    mark("saved");
    for (;;)
        ::pause();
}

} // namespace
} // namespace ks::test
