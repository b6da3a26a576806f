#pragma once
// The application with a folder of shows beside its data folder, and its file choosers answered
// as a user answers them: each question is kept in `asked`, and `answer` is chosen (empty: the
// chooser is cancelled). Shows are made, saved and opened with the keys a user presses.
#include "support/AppFixture.h"
#include "support/TrackFixtures.h"

#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "ui/Dialog.h"
#include "ui/LoadDialog.h"

#include "fw/Dialogs.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace ks::test {

class ShowFilesFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        shows = data.root() / "shows";
        std::filesystem::create_directories(shows);
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
    }

    // The loading dialog is up, or a load runs.
    bool loading()
    {
        for (const auto& d : Dialog::openDialogs())
            if (std::dynamic_pointer_cast<LoadDialog>(d) && d->open)
                return true;
        return app->getProjectTree()->loadRunning;
    }

    // Started and running, as after a start by the user.
    virtual void startApp(std::vector<std::string> args = {"KsChoreon"})
    {
        start(std::move(args));
        runToRunning();
    }

    // The next start is a new process: the show's bookkeeping starts as a fresh one does, only
    // the data folder (settings, autosaves) and the shows on disk carry over.
    void restartApp(std::vector<std::string> args = {"KsChoreon"})
    {
        stop();
        forgetProcess();
        startApp(std::move(args));
    }

    bool savesEnded() { return app->getProjectTree()->getRunningSaves() == 0; }

    // Element times per group, read under the project guard.
    std::vector<std::vector<Span>> showTimes()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<std::vector<Span>> out;
        for (const auto& g : app->getTrackList()->getGroups(true))
            out.push_back(spans(*g->getTracks().at(0)));
        return out;
    }

    // Ctrl+Shift+S answered with `file`, then frames until it is written.
    std::filesystem::path saveAsWithKeys(const std::filesystem::path& file)
    {
        answer = file;
        press(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
        EXPECT_TRUE(framesUntil([&] { return projectSaved && savesEnded(); }));
        frame();
        answer.clear();
        return file;
    }

    // `names` as groups of three solids each, nothing selected, saved as `name` with
    // Ctrl+Shift+S.
    std::filesystem::path savedShow(const std::string& name, const std::vector<std::string>& names = {"Hoop", "Poi"})
    {
        {
            std::lock_guard guard(app->getProjectTree()->projectMutex);
            auto list = app->getTrackList();
            for (const auto& group : names) {
                auto g = list->addGroupFromProject(DeviceConfig(136), group);
                g->getTracks()[0]->addElements({solid(0, 1000), solid(1000, 2500), solid(4000, 5000)}, false);
                g->getTracks()[0]->deselectAll();
            }
        }
        frame();
        return saveAsWithKeys(shows / name);
    }

    // Ctrl+S, then frames until the show is written.
    void saveWithKeys()
    {
        press(SDLK_s, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return projectSaved && savesEnded(); }));
        frame();
    }

    // Ctrl+O answered with `file`, then frames until it is read; whether it reads as saved is for
    // the test to check.
    void openWithKeys(const std::filesystem::path& file)
    {
        answer = file;
        press(SDLK_o, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file; }));
        frame();
        answer.clear();
    }

    // A click on the first element of the first track that has one, and Delete: the show is then
    // unsaved and the element gone.
    void deleteFirstElement()
    {
        const auto tracks = app->getTrackList()->getTracks();
        const auto it =
            std::find_if(tracks.begin(), tracks.end(), [](const TrackRef& t) { return !t->getElements().empty(); });
        ASSERT_NE(it, tracks.end());
        const TrackRef track = *it;
        const size_t before = track->getElements().size();
        const AbstractElementRef first = track->getElements().at(0);
        const int middle = (first->startTime + first->endTime) / 2;
        click(vec2(track->getOffsetX() + utils::timeToPixels(middle), track->getRect().getCenter().y));
        press(SDLK_DELETE);
        ASSERT_TRUE(framesUntil([&] { return !projectSaved && track->getElements().size() == before - 1; }));
    }

    std::filesystem::path shows;
    std::filesystem::path answer;
    std::vector<std::vector<std::string>> asked;
};

} // namespace ks::test
