#pragma once
// The application started in this process: the offscreen video driver, one 1920 x 1080 display,
// a throwaway data folder and a clock the test moves by hand; input is given as SDL events, the
// way a user gives it.
#include "app/KsChoreon.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "gui/Gui.h"
#include "gui/MainMenu.h"
#include "ui/ToolbarMenu.h"
#include "library/LocalImageLibrary.h"
#include "library/PaviraImageLibrary.h"
#include "project/ProjectTree.h"
#include "support/FakeClock.h"
#include "support/OpenMenus.h"
#include "support/ReadFile.h"
#include "support/SyntheticInput.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"

#include "fw/JsonTree.h"
#include "fw/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks::test {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        fw::Display::overrideDisplays(std::vector{fw::Display(0, {0, 0}, {1920, 1080})});
    }

    void TearDown() override { stop(); }

    // Makes and starts the application; its first frame draws the splash.
    void start(std::vector<std::string> args = {"KsChoreon"})
    {
        app = std::make_unique<KsChoreon>(options);
        app->setClock(clock.fn());
        ASSERT_TRUE(app->startUp("KsChoreon", std::move(args), KsChoreon::prepareSettings));
        logFile = fw::log::currentLogFile();
    }

    // Shuts the application down through its cleanup, as a quit does.
    void stop()
    {
        if (app)
            app->shutDown();
        app.reset();
    }

    // A new process: only the data folder and the shows on disk carry over.
    static void forgetProcess()
    {
        projectSaved = true;
        projectUntitled = true;
        projectPath.clear();
        lastSaveTime = 0.0;
        lastAutosaveTime = -1.0;
    }

    // The application ends as a kill ends it: "setting.json" still says the run is going on, the
    // run's mark (and those of ended runs it has not settled) stay with nobody holding them, and
    // no last autosave is written.
    void killNow()
    {
        const std::filesystem::path settings = data.appData() / "setting.json";
        const std::string left = readFileBytes(settings);
        ASSERT_TRUE(fw::JsonTree::parse(left).getValueForKey<bool>("appCrashed")) << left;
        // Each mark with what its run wrote into it.
        std::vector<std::pair<std::filesystem::path, std::string>> marks;
        for (const auto& entry : std::filesystem::directory_iterator(data.appData() / "runs"))
            if (entry.path().extension() == ".run")
                marks.emplace_back(entry.path(), readFileBytes(entry.path()));
        ASSERT_FALSE(marks.empty());
        const auto autosaves = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
        stop();
        forgetProcess();
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << left;
        for (const auto& [mark, text] : marks)
            std::ofstream(mark, std::ios::binary | std::ios::trunc) << text;
        for (const auto& file : ProjectTree::listAutosaveFiles(data.appData() / "autosave"))
            if (std::find(autosaves.begin(), autosaves.end(), file) == autosaves.end())
                std::filesystem::remove(file);
    }

    void frame() { ASSERT_TRUE(app->stepFrame()); }

    // Splash, post-setup, the wait, the sizing frames and one running frame. The image library's
    // notice of the folder it opened at start is left out of the status line, and the image pages
    // finish loading, so that the status line holds and the frames show only what a test causes.
    void runToRunning()
    {
        frame();
        frame();
        clock.advance(1.6);
        while (app->getStartupState() != KsChoreon::StateRunning)
            frame();
        for (const auto& message : takeStatusMessages())
            if (message.text != "Image library opened")
                pushStatusMessage(message.text, message.replace);
        frame();
        const Gui& gui = app->getGui();
        ASSERT_TRUE(waitFor([&] {
            frame();
            return gui.imageLibrary && !gui.imageLibrary->loading && gui.onlineLibrary && !gui.onlineLibrary->isBusy();
        }));
        frame();
    }

    // ---- input as a user gives it; each step is taken by the frame after it ----

    // The queued events, then one frame, as the main loop takes them.
    void input()
    {
        app->processEvents();
        frame();
    }
    void moveTo(vec2 p)
    {
        sendMouseMove(static_cast<int>(p.x), static_cast<int>(p.y));
        input();
    }
    // Move, press and release at one point, each in a frame of its own, well after any earlier
    // press (no double click).
    void click(vec2 p, uint8_t button = SDL_BUTTON_LEFT)
    {
        const int x = static_cast<int>(p.x);
        const int y = static_cast<int>(p.y);
        clock.advance(1.0);
        sendMouseMove(x, y);
        input();
        sendMouseDown(x, y, button);
        input();
        sendMouseUp(x, y, button);
        input();
    }
    // A key with its modifiers held, down and up in frames of their own; a plain letter or
    // digit also types itself.
    void press(SDL_Keycode key, uint16_t mod = KMOD_NONE)
    {
        if (mod == KMOD_NONE) {
            sendKeyPress(key);
            input();
            return;
        }
        sendKeyDown(key, mod);
        input();
        sendKeyUp(key, mod);
        input();
    }
    // Alt and `key` open the main menu `menu`, and the mouse clicks its row `label`.
    void chooseMenuRow(SDL_Keycode key, const std::string& menu, const std::string& label)
    {
        sendKeyPress(key, KMOD_LALT);
        app->processEvents();
        frame();
        const auto menuRow = rowLabelled(app->getGui().mainMenu->bar, menu);
        ASSERT_TRUE(menuRow) << menu;
        const auto row = rowLabelled(menuRow->getSubmenu(), label);
        ASSERT_TRUE(row) << label;
        const auto x = static_cast<int>(row->rect.getCenter().x);
        const auto y = static_cast<int>(row->rect.getCenter().y);
        sendMouseMove(x, y);
        sendMouseDown(x, y);
        sendMouseUp(x, y);
        app->processEvents();
    }
    // Frames until `done` holds.
    bool framesUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(60000))
    {
        return waitFor(
            [&] {
                frame();
                return done();
            },
            limit);
    }

    // The names of the show's groups. An open or import worker may be changing the show: read it
    // as the frame does, under the project's lock.
    std::vector<std::string> groupNames()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<std::string> names;
        for (const auto& g : app->getTrackList()->getGroups(true))
            names.push_back(g->getName());
        return names;
    }

    TempDataDir data;
    FakeClock clock{1.0};
    // The update check stays on this machine: nothing listens on port 1, so it fails at once.
    KsChoreon::Options options = [] {
        KsChoreon::Options o;
        o.updateCheck.url = "http://127.0.0.1:1/ksupdate/version.json";
        return o;
    }();
    std::unique_ptr<KsChoreon> app;
    // The log file of this run.
    std::filesystem::path logFile;
};

} // namespace ks::test
