// Where undo stops in the running application: a show given on the command line, opened with
// Ctrl+O, restored from an autosave or made new is the first undo step, so Ctrl+Z (with the
// pointer over the tracks) keeps it and a save after it writes it whole; Ctrl+A, Delete and
// Ctrl+Z in turns end on the opened show. A read that is cancelled brings back the show from
// before it. An opened show starts scrolled to its first group.
#include "app/KsChoreon.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "gui/MainMenu.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/LoadDialogButton.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "support/WorkerGate.h"
#include "timeline/TimelineWindow.h"
#include "timeline/history/History.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/LoadDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class UndoAfterOpenRun : public ShowFilesFixture {
protected:
    // A point over the first track, after its last element; in the rows' area when there is none.
    vec2 overTheTracks()
    {
        const auto tracks = app->getTrackList()->getTracks();
        if (tracks.empty())
            return app->getGui().timelineWindow->compositionRect.getCenter();
        return vec2(tracks[0]->getOffsetX() + utils::timeToPixels(6000), tracks[0]->getRect().getCenter().y);
    }

    // Ctrl+Z with the pointer over the tracks, and the frames that run it.
    void undoWithKeys()
    {
        moveTo(overTheTracks());
        press(SDLK_z, KMOD_LCTRL);
        frame();
        frame();
    }

    bool titleUnsaved() { return app->getTitle().ends_with(" (unsaved)"); }
};

// The path: a show on the command line, Ctrl+Z over the tracks, Ctrl+S. Then the same
// after Ctrl+O over another show.
TEST_F(UndoAfterOpenRun, ctrlZRightAfterAnOpenKeepsTheShowAndSaveWritesItWhole)
{
    startApp();
    const fs::path file = savedShow("show.ksp");
    const auto whole = showTimes();
    ASSERT_EQ(whole.size(), 2u);

    restartApp({"KsChoreon", file.string()});
    ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file && showTimes() == whole; }));
    frame();
    undoWithKeys();
    EXPECT_EQ(showTimes(), whole);
    EXPECT_FALSE(titleUnsaved()) << app->getTitle();
    press(SDLK_y, KMOD_LCTRL);
    frame();
    EXPECT_EQ(showTimes(), whole) << "nothing to redo either";
    saveWithKeys();
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{3, 3}));

    // Ctrl+O over a show of its own: undo stops at the opened show, not at the one before.
    savedShow("other.ksp", {"Fan"});
    openWithKeys(file);
    EXPECT_EQ(showTimes(), whole);
    undoWithKeys();
    undoWithKeys();
    EXPECT_EQ(showTimes(), whole);
    EXPECT_FALSE(titleUnsaved()) << app->getTitle();
    saveWithKeys();
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{3, 3}));
}

// Ctrl+A, then Delete and Ctrl+Z in turns about 0.3 s apart: each Ctrl+Z brings the show back,
// Ctrl+Z pressed on past the deletes ends on the opened show, and a save writes it whole.
TEST_F(UndoAfterOpenRun, deleteAndUndoInTurnsEndOnTheOpenedShow)
{
    startApp();
    const fs::path file = savedShow("show.ksp", {"Hoop", "Poi", "Fan"});
    const auto whole = showTimes();
    restartApp({"KsChoreon", file.string()});
    ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file && showTimes() == whole; }));
    frame();
    moveTo(overTheTracks());
    press(SDLK_a, KMOD_LCTRL);
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        clock.advance(0.3);
        press(SDLK_DELETE);
        frame();
        EXPECT_TRUE(showTimes() == std::vector<std::vector<Span>>(3)) << "everything selected is deleted";
        clock.advance(0.3);
        press(SDLK_z, KMOD_LCTRL);
        frame();
        frame();
        EXPECT_EQ(showTimes(), whole);
    }
    for (int more = 0; more < 3; ++more) {
        clock.advance(0.3);
        press(SDLK_z, KMOD_LCTRL);
        frame();
        frame();
    }
    EXPECT_EQ(showTimes(), whole);
    saveWithKeys();
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{3, 3, 3}));
}

// A restored autosave and a new show are first steps too.
TEST_F(UndoAfterOpenRun, undoStopsAtARestoredAndAtANewShow)
{
    startApp();
    savedShow("show.ksp");
    // A click on the first element and Delete.
    const TrackRef track = app->getTrackList()->getTracks().at(0);
    click(vec2(track->getOffsetX() + utils::timeToPixels(500), track->getRect().getCenter().y));
    press(SDLK_DELETE);
    ASSERT_TRUE(framesUntil([&] { return !projectSaved; }));
    const auto edited = showTimes();
    ASSERT_EQ(edited.at(0).size(), 2u);
    // Eleven changes make the next frame autosave.
    app->getHistory()->changedSteps = 11;
    MainMenu& menu = *app->getGui().mainMenu;
    ASSERT_TRUE(framesUntil([&] { return menu.autosaveRow->submenu && !menu.autosaveRow->submenu->items.empty(); }));

    projectSaved = true;
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return showTimes().empty(); }));
    undoWithKeys();
    EXPECT_TRUE(showTimes().empty()) << "undo stops at the new show";

    menu.autosaveRow->submenu->items.front()->activate();
    ASSERT_TRUE(framesUntil([&] { return !loading() && showTimes() == edited; }));
    frame();
    undoWithKeys();
    EXPECT_EQ(showTimes(), edited);
}

// Cancel while the archive is unpacked, after the show on screen was given up: the show from
// before comes back, and Ctrl+Z leaves it.
TEST_F(UndoAfterOpenRun, aCancelledOpenBringsBackTheShowFromBeforeIt)
{
    auto gate = std::make_shared<WorkerGate>();
    gate->hold();
    options.project.beforeExtract = [gate](const std::string&) { gate->pass(); };
    startApp();
    const fs::path file = savedShow("show.ksp");
    press(SDLK_n, KMOD_LCTRL);
    const fs::path before = savedShow("before.ksp", {"Fan", "Wand", "Staff"});
    const auto shown = showTimes();
    gate->hold();

    answer = file;
    press(SDLK_o, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
    frame();
    const auto cancel = loadDialogButton(*app->getProjectTree(), "Cancel");
    ASSERT_TRUE(cancel);
    click(cancel->rect.getCenter());
    gate->release();
    ASSERT_TRUE(framesUntil([&] { return !loading() && showTimes() == shown; }));
    frame();
    undoWithKeys();
    EXPECT_EQ(showTimes(), shown);
    EXPECT_NE(projectPath, file);
    (void)before;
}

// Ctrl+Z and Ctrl+Y pressed while a show is opened, as its archive is checked and as it is read:
// the status line says at once that the opened show starts a new undo history, never that undo
// follows; once read, the show is the opened one and undo keeps it.
TEST_F(UndoAfterOpenRun, undoPressedWhileAShowIsOpenedSaysTheOpenStartsANewHistory)
{
    auto checked = std::make_shared<WorkerGate>();
    auto read = std::make_shared<WorkerGate>();
    options.project.beforeDocumentRead = [checked](const fs::path&) { checked->pass(); };
    options.project.beforeExtract = [read](const std::string&) { read->pass(); };
    startApp();
    const fs::path file = savedShow("show.ksp");
    const auto opened = showTimes();
    const std::string told = "an opened project starts a new undo history";
    for (const auto& step : {std::pair{"as the archive is checked", checked}, std::pair{"as it is read", read}}) {
        // Not a structured binding: Debian's clang 14 does not let a lambda capture one.
        const auto& gate = step.second;
        SCOPED_TRACE(step.first);
        press(SDLK_n, KMOD_LCTRL);
        savedShow("before.ksp", {"Fan"});
        deleteFirstElement();
        gate->hold();
        answer = file;
        press(SDLK_o, KMOD_LCTRL);
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
        answer.clear();
        frame();
        const size_t mark = readFileBytes(logFile).size();
        moveTo(overTheTracks());
        press(SDLK_z, KMOD_LCTRL);
        press(SDLK_y, KMOD_LCTRL);
        const std::string logged = readFileBytes(logFile).substr(mark);
        EXPECT_NE(logged.find("Status: Not undone: " + told), std::string::npos) << logged;
        EXPECT_NE(logged.find("Status: Not redone: " + told), std::string::npos) << logged;
        gate->release();
        ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file; }));
        frame();
        EXPECT_EQ(showTimes(), opened);
        undoWithKeys();
        EXPECT_EQ(showTimes(), opened);
        EXPECT_EQ(readFileBytes(logFile).substr(mark).find("follows once the project is loaded"), std::string::npos);
    }
}

// Four props of three elements each: the first group's row is on screen right after the open,
// in the default window and in a larger one.
TEST_F(UndoAfterOpenRun, anOpenedShowStartsAtItsFirstGroup)
{
    fw::Display::overrideDisplays(std::vector{fw::Display(0, {0, 0}, {2560, 1440})});
    startApp();
    const fs::path file = savedShow("four.ksp", {"Hoop", "Poi", "Fan", "Staff"});
    Gui& gui = app->getGui();
    for (const ivec2& size : {ivec2(1280, 800), ivec2(1920, 1050)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        app->setWindowSize(size);
        for (int i = 0; i < 4; ++i)
            frame();
        ASSERT_EQ(app->getWindowSize(), size);
        press(SDLK_n, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return showTimes().empty(); }));
        openWithKeys(file);
        for (int i = 0; i < 30; ++i)
            frame();
        const auto groups = app->getTrackList()->getGroups(true);
        ASSERT_EQ(groups.size(), 4u);
        const Rectf rows = gui.timelineWindow->compositionRect;
        const Rectf first = groups.front()->getBounds();
        EXPECT_GE(first.y1, rows.y1) << "the first group begins in the visible rows";
        EXPECT_LT(first.y1 + 20.0f, rows.y2);
        EXPECT_EQ(gui.timelineWindow->verticalBar.getOffset(), 0.0f);
    }
}

} // namespace
} // namespace ks::test
