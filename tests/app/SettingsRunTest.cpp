// The crash flag and the run's mark across real runs of the application: a run that is killed
// leaves "appCrashed" true and its mark unheld, and the next start offers what it autosaved.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "files/RunFolders.h"
#include "fw/JsonTree.h"
#include "support/AppFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace ks {
namespace {

namespace fs = std::filesystem;

class SettingsRunTest : public test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A killed run cannot delete its temporary folder: it goes with this test's folder.
        setenv("TMPDIR", data.root().c_str(), 1);
    }

    fs::path settingsFile() const { return data.appData() / "setting.json"; }
    bool crashFlag() const { return fw::JsonTree::load(settingsFile()).getValueForKey<bool>("appCrashed"); }

    // The id of the one run mark in the data folder.
    std::string endedRunId() const
    {
        std::vector<std::string> ids;
        for (const auto& entry : fs::directory_iterator(data.appData() / "runs"))
            if (entry.path().extension() == ".run")
                ids.push_back(entry.path().stem().string());
        EXPECT_EQ(ids.size(), 1u);
        return ids.empty() ? std::string() : ids[0];
    }

    // Runs the application in this process up to the end of its start-up; false when 38 is not pending.
    bool startOffersAutosave(std::vector<std::string> args = {"KsChoreon"})
    {
        pendingActions().clear();
        start(std::move(args));
        app->stepFrame(); // splash
        app->stepFrame(); // post-setup
        const auto& p = pendingActions();
        bool offered = std::find(p.begin(), p.end(), action::OpenAutosave) != p.end();
        stop();
        return offered;
    }

    // Starts the application binary with this test's data folder, waits until it has written
    // its settings as running (and `ready` holds), then ends it with `signal`.
    void runAndEnd(int signal, const std::function<bool()>& ready = {})
    {
        // A local version document keeps the update check off the network.
        fs::create_directories(data.appData());
        std::ofstream(data.appData() / "version.json") << R"({"stable": {"version": "4.5"}, "dev": {"version": "4.5"}})";
        const char* binary = KS_APP_BINARY;
        std::vector<char*> argv = {const_cast<char*>(binary), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, binary, nullptr, nullptr, argv.data(), environ), 0);
        // A sanitizer build on a loaded machine takes its time to start: the wait ends when it did.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool running = false;
        while (!running && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::error_code ec;
            running = fs::exists(settingsFile(), ec) && crashFlag() && (!ready || ready());
        }
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(running) << "the application never wrote its settings";
        if (signal == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status));
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << status;
        }
    }
};

TEST_F(SettingsRunTest, killedRunIsOfferedItsAutosaveAndCleanExitIsNot)
{
    runAndEnd(SIGKILL);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(crashFlag());
    // What the killed run would have autosaved, under its id.
    const fs::path autosave = data.appData() / "autosave" / ("Autosave-2024.03.07-09.05-02." + endedRunId() + "-show.ksp");
    fs::create_directories(autosave.parent_path());
    std::ofstream(autosave) << "autosaved";
    EXPECT_TRUE(startOffersAutosave());
    EXPECT_FALSE(crashFlag()) << "this start ended through cleanup";
    // Unanswered: offered again, until the killed run has nothing left to offer.
    EXPECT_TRUE(startOffersAutosave());
    fs::remove(autosave);

    // SIGTERM reaches the application as a quit request: cleanup records a clean exit.
    runAndEnd(SIGTERM);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(crashFlag());
    EXPECT_FALSE(startOffersAutosave());
}

// A killed run cannot delete its temporary folder: the next start does, and keeps its own.
TEST_F(SettingsRunTest, theNextStartRemovesTheTemporaryFolderOfAKilledRun)
{
    auto runFolders = [this] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(data.root()))
            if (isRunFolderName(entry.path().filename().string()))
                found.push_back(entry.path());
        return found;
    };
    // Killed once its folder is there for its pictures.
    runAndEnd(SIGKILL, [&] {
        const auto found = runFolders();
        std::error_code ec;
        return found.size() == 1 && fs::is_directory(found[0] / "images", ec);
    });
    if (HasFatalFailure())
        return;
    const std::vector<fs::path> left = runFolders();
    ASSERT_EQ(left.size(), 1u);

    start();
    app->stepFrame(); // splash
    app->stepFrame(); // post-setup
    EXPECT_FALSE(fs::exists(left[0]));
    EXPECT_FALSE(fs::exists(RunFolderLock::lockFileOf(left[0])));
    EXPECT_EQ(runFolders(), std::vector<fs::path>{globTmpDir});
    stop();
    EXPECT_TRUE(runFolders().empty());
}

TEST_F(SettingsRunTest, filesOnTheCommandLineKeepTheOffer)
{
    ASSERT_FALSE(startOffersAutosave());
    ASSERT_FALSE(crashFlag());
    // The mark of a run that ended without its clean exit (nobody holds it), and its autosave.
    std::ofstream(data.appData() / "runs" / "a1B2c3D4e5.run").close();
    fs::create_directories(data.appData() / "autosave");
    std::ofstream(data.appData() / "autosave" / "Autosave-2024.03.07-09.05-02.a1B2c3D4e5-show.ksp") << "autosaved";
    EXPECT_TRUE(startOffersAutosave({"KsChoreon", (data.root() / "notes.txt").string()}));
    EXPECT_TRUE(startOffersAutosave());
}

} // namespace
} // namespace ks
