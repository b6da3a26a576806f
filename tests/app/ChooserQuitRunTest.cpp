// A quit while a file chooser is up: the application waits in the middle of a frame for the
// chooser's answer, so a quit from the system (SIGTERM, a hang-up, or the session's quit event)
// closes the chooser, ends the frame and quits through the normal cleanup, whose exit autosave
// keeps the unsaved show. The window's close does the same, asked at the frame after the chooser's.
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/StandInChooser.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"

#include "project/ProjectTree.h"

#include "fw/Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class ChooserQuitRun : public ShowFilesFixture {};

TEST_F(ChooserQuitRun, aQuitClosesTheOpenChooserAndTheExitAutosaveKeepsTheUnsavedShow)
{
    struct Case {
        const char* name;
        SDL_Keycode key;
        uint16_t mod;
        // Given the main window's id.
        std::function<void(Uint32)> quit;
        // The frame that waited for the chooser ends with the quit; otherwise the next one asks.
        bool quitsWithTheFrame;
    };
    const Case cases[] = {
        {"Save As, SIGTERM", SDLK_s, KMOD_LCTRL | KMOD_LSHIFT, [](Uint32) { kill(getpid(), SIGTERM); }, true},
        {"Open, the session's quit", SDLK_o, KMOD_LCTRL, [](Uint32) { sendQuit(); }, true},
        {"Save As, SIGHUP", SDLK_s, KMOD_LCTRL | KMOD_LSHIFT, [](Uint32) { kill(getpid(), SIGHUP); }, true},
        {"Open, the window's close", SDLK_o, KMOD_LCTRL, [](Uint32 window) { sendWindowClose(window); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startApp();
        const fs::path file = savedShow("show.ksp");
        deleteFirstElement();
        ASSERT_FALSE(projectSaved);
        const std::vector<size_t> edited = {2, 3};
        const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());

        // Signals reach the application only through its handlers (SDL's, and its own for SIGHUP).
        for (const int signal : {SIGTERM, SIGHUP}) {
            struct sigaction handling {};
            sigaction(signal, nullptr, &handling);
            ASSERT_TRUE(handling.sa_handler != SIG_DFL && handling.sa_handler != SIG_IGN)
                << "signal " << signal << " is not handled here";
        }

        fw::dialogs::setRunner({});
        const StandInChooser chooser(data.root());
        const auto before = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
        std::optional<StandInChooser::Pids> pids;
        std::atomic<bool> frameEnded{false};
        std::thread user([&] {
            pids = chooser.waitUntilUp();
            c.quit(window);
            // A quit that went unnoticed would leave the frame waiting for good: the chooser goes
            // then, and the test fails rather than hangs.
            if (!waitFor([&] { return frameEnded.load(); }) && pids)
                kill(pids->chooser, SIGKILL);
        });
        sendKeyDown(c.key, c.mod);
        // The frame that takes the key opens the chooser and waits in it.
        const bool running = app->stepFrame();
        frameEnded = true;
        user.join();
        ASSERT_TRUE(pids) << "the chooser never came up";
        if (c.quitsWithTheFrame)
            EXPECT_FALSE(running) << "the frame ended without the quit";
        else
            EXPECT_FALSE(running && app->stepFrame()) << "the close was not asked at the next frame";
        EXPECT_TRUE(app->isQuitRequested());
        EXPECT_TRUE(StandInChooser::gone(pids->chooser)) << "the chooser was not ended and reaped";
        EXPECT_TRUE(waitFor([&] { return StandInChooser::ended(pids->helper); }));

        stop();
        forgetProcess();
        std::vector<std::string> made;
        for (const auto& name : ProjectTree::listAutosaveFiles(data.appData() / "autosave"))
            if (std::find(before.begin(), before.end(), name) == before.end())
                made.push_back(name);
        ASSERT_EQ(made.size(), 1u) << "no exit autosave";
        EXPECT_EQ(elementsInFile(made[0]), edited);
        EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{3, 3})) << "the saved file stays as saved";
        // The next case starts as a first run: no autosave and no ended run to tell of.
        fs::remove_all(data.appData() / "autosave");
        fs::remove_all(data.appData() / "runs");
        fs::remove(file);
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
    }
}

} // namespace
} // namespace ks::test
