// Editing a show in the running application with the mouse and the keyboard: the clipboard and
// undo, the shortcuts over a just-edited number field, the "(unsaved)" mark of the title, and a
// dragged selection that never cuts the elements it is dropped on.
#include "app/KsChoreon.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "elements/CrossfadeElement.h"
#include "elements/ImgElement.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "panels/ImgOptions.h"
#include "panels/OptionsWindow.h"
#include "props/DeviceConfig.h"
#include "support/AppFixture.h"
#include "support/ImageFixtures.h"
#include "support/OpenMenus.h"
#include "support/PresetIds.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "timeline/history/History.h"

#include "fw/Dialogs.h"
#include "fw/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;


class ShowEditRunTest : public AppFixture {
protected:
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }

    // The queued events, then one frame, as the main loop takes them.
    void input()
    {
        app->processEvents();
        frame();
    }

    // A press and release at one point, each in its own frame, well after any earlier click.
    void click(vec2 p)
    {
        const int x = static_cast<int>(p.x);
        const int y = static_cast<int>(p.y);
        clock.advance(1.0);
        sendMouseMove(x, y);
        input();
        sendMouseDown(x, y);
        input();
        sendMouseUp(x, y);
        input();
    }

    // A key held with modifiers: down and up in frames of their own.
    void chord(SDL_Keycode key, uint16_t mod)
    {
        sendKeyDown(key, mod);
        input();
        sendKeyUp(key, mod);
        input();
    }

    void moveTo(vec2 p)
    {
        sendMouseMove(static_cast<int>(p.x), static_cast<int>(p.y));
        input();
    }

    // Frames until `done` holds.
    bool framesUntil(const std::function<bool()>& done)
    {
        return waitFor([&] {
            app->stepFrame();
            return done();
        });
    }

    TrackList& show() { return *app->getTrackList(); }

    // The window point of a time in a track row.
    vec2 at(const TrackRef& track, int ms)
    {
        return vec2(track->getOffsetX() + utils::timeToPixels(ms), track->getRect().getCenter().y);
    }

    static bool unsaved() { return composeWindowTitle().ends_with(" (unsaved)"); }

    // Presses at `from`, drags in steps to `to` and lets go there, each step in a frame of its own.
    void dragMouse(vec2 from, vec2 to)
    {
        clock.advance(1.0);
        moveTo(from);
        sendMouseDown(static_cast<int>(from.x), static_cast<int>(from.y));
        input();
        for (int step = 1; step <= 8; ++step) {
            const vec2 p = from + (to - from) * (static_cast<float>(step) / 8.0f);
            sendMouseMove(static_cast<int>(p.x), static_cast<int>(p.y));
            input();
        }
        sendMouseUp(static_cast<int>(to.x), static_cast<int>(to.y));
        input();
    }

    std::shared_ptr<ImgElement> addPicture(const TrackRef& track, int start, int end)
    {
        const fs::path file = data.root() / "picture.png";
        if (!fs::exists(file))
            fw::writeImage(file, smoothPicture(40, 30));
        auto picture = std::make_shared<ImgElement>(show().imageBuffer.loadImg(file), false, show().imageBuffer, 1.0, 0.0);
        picture->setTimes(start, end);
        track->addElement(picture, false);
        track->deselectAll();
        return picture;
    }
};

TEST_F(ShowEditRunTest, oneUndoTakesBackTheDeleteOfAPastedElement)
{
    start();
    runToRunning();
    show().addNewGroup(DeviceConfig::getPreset(zavioPoi), true);
    frame();
    const TrackRef track = show().getTracks().at(0);
    for (int i = 0; i < 9; ++i)
        track->addElement(solid(i * 10000, i * 10000 + 5000), false);
    track->deselectAll();
    frames(2);

    click(at(track, 2500));
    chord(SDLK_c, KMOD_LCTRL);
    moveTo(at(track, 92000));
    chord(SDLK_v, KMOD_LCTRL);
    moveTo(at(track, 92500));
    click(at(track, 92500));
    ASSERT_EQ(show().getElementCount(), 10u);
    sendKeyPress(SDLK_DELETE);
    input();
    frames(2);
    ASSERT_EQ(show().getElementCount(), 9u);

    chord(SDLK_z, KMOD_LCTRL);
    frames(2);
    EXPECT_EQ(show().getElementCount(), 10u) << "the delete is undone at once";
    chord(SDLK_z, KMOD_LCTRL);
    frames(2);
    EXPECT_EQ(show().getElementCount(), 9u) << "and the next undo takes back the paste";
}

TEST_F(ShowEditRunTest, ctrlDigitScalesThePictureWhetherItsNumberFieldIsCommittedOrStillBeingTyped)
{
    start();
    runToRunning();
    show().addNewGroup(DeviceConfig::getPreset(zavioPoi), true);
    frame();
    const TrackRef track = show().getTracks().at(0);
    const auto picture = addPicture(track, 0, 20000);
    const DeviceSegment segment = track->getDeviceSegment();
    frames(2);
    click(at(track, 10000));
    auto panel = std::dynamic_pointer_cast<ImgOptions>(app->getGui().optionsWindow->mOptions.at(1));
    ASSERT_TRUE(panel);
    const auto field = panel->repeatsField;

    // Ten repeats typed into the field and committed with Return.
    click(vec2(field->rect.x2 - 5.0f, field->rect.getCenter().y));
    ASSERT_TRUE(field->focused);
    chord(SDLK_a, KMOD_LCTRL);
    sendKeyPress(SDLK_1);
    sendKeyPress(SDLK_0);
    sendKeyPress(SDLK_RETURN);
    input();
    frames(2);
    EXPECT_FALSE(field->focused) << "a committed field gives up the focus";
    EXPECT_NEAR(picture->calcScaleForLength(segment), 10.0, 0.01);

    // Over the timeline, Ctrl+3 is the shortcut: the picture at its original size, three times.
    moveTo(at(track, 30000));
    chord(SDLK_3, KMOD_LCTRL);
    frames(2);
    EXPECT_TRUE(picture->keepOrigSize);
    EXPECT_NEAR(picture->calcScaleForLength(segment), 3.0, 0.01);
    EXPECT_FALSE(field->focused);

    // While a number is still being typed, Ctrl+5 is the shortcut too, never a typed 5.
    click(vec2(field->rect.x2 - 5.0f, field->rect.getCenter().y));
    ASSERT_TRUE(field->focused);
    chord(SDLK_a, KMOD_LCTRL);
    sendKeyPress(SDLK_7);
    input();
    chord(SDLK_5, KMOD_LCTRL);
    frames(2);
    EXPECT_NEAR(picture->calcScaleForLength(segment), 5.0, 0.01);
    EXPECT_EQ(field->label.text, "5") << "the field shows the shortcut's result";
}

TEST_F(ShowEditRunTest, aNewShowIsMarkedUnsavedFromItsFirstNewTrack)
{
    start();
    runToRunning();
    frames(2);
    EXPECT_FALSE(unsaved());

    // "New track" of the timeline tools, the plain custom prop row.
    chord(SDLK_t, KMOD_LCTRL | KMOD_LSHIFT);
    const auto row = openMenuRow("RQ2 custom");
    ASSERT_TRUE(row);
    click(row->rect.getCenter());
    frames(2);
    ASSERT_EQ(show().getGroupCount(true), 1u);
    EXPECT_TRUE(unsaved()) << "the first change of a new show";
    EXPECT_TRUE(windowTitle.ends_with(" (unsaved)")) << windowTitle;

    chord(SDLK_t, KMOD_LCTRL);
    frames(2);
    ASSERT_EQ(show().getGroupCount(true), 2u);
    EXPECT_TRUE(unsaved());
}

TEST_F(ShowEditRunTest, exportingAndSelectingTracksLeaveAnOpenedProjectSaved)
{
    start();
    runToRunning();
    show().addNewGroup(DeviceConfig::getPreset(zavioHoop), true);
    show().addNewGroup(DeviceConfig::getPreset(zavioPoi), true);
    frame();
    for (const auto& track : show().getTracks()) {
        track->addElement(solid(0, 2000), false);
        addPicture(track, 3000, 7000);
    }
    const fs::path file = data.root() / "show.ksp";
    const fs::path folder = data.root() / "exports";
    fs::create_directories(folder);
    fs::path answer = file;
    fw::dialogs::setRunner([&answer](const std::vector<std::string>&) {
        return fw::dialogs::RunResult{0, answer.string() + "\n"};
    });
    postAction(action::SaveAs);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && fs::exists(file); }));

    // Open it again, as a performer would start the day.
    chord(SDLK_n, KMOD_LCTRL);
    ASSERT_EQ(show().getGroupCount(true), 0u);
    sendFileDrop({file});
    ASSERT_TRUE(framesUntil([&] { return projectPath == file && show().getGroupCount(true) == 2; }));
    frames(3);
    EXPECT_FALSE(unsaved()) << "just opened";

    answer = folder;
    for (int id : {action::ExportQsf, action::ExportZpoi0, action::ExportZpoi1}) {
        postAction(id);
        frames(3);
    }
    ASSERT_TRUE(framesUntil([&] { return !fs::is_empty(folder); }));
    for (const auto& group : show().getGroups(true)) {
        const Rectf handle = group->getTrackHandle()->rect;
        click(vec2(handle.x1 + 20.0f, handle.getCenter().y));
        frames(2);
        ASSERT_TRUE(group->isSelected());
    }
    EXPECT_FALSE(unsaved()) << "exports and a selection change nothing of the show";

    const size_t elements = show().getElementCount();
    click(at(show().getTracks().at(0), 1000));
    sendKeyPress(SDLK_DELETE);
    input();
    frames(2);
    ASSERT_EQ(show().getElementCount(), elements - 1);
    EXPECT_TRUE(unsaved());
}

// A crossfade dragged onto the solid before it: the solid stays whole and the crossfade lands
// beside it; dragged within the free space it goes where it is dropped.
TEST_F(ShowEditRunTest, aDraggedSelectionNeverCutsTheElementsItIsDroppedOn)
{
    start();
    runToRunning();
    show().addNewGroup(DeviceConfig::getPreset(zavioHoop), true);
    frame();
    const TrackRef track = show().getTracks().at(0);
    track->addElement(solid(0, 5001), false);
    auto crossfade = std::make_shared<CrossfadeElement>();
    crossfade->setTimes(8000, 10000);
    track->addElement(crossfade, false);
    track->deselectAll();
    frames(2);
    const auto times = [&] { return spans(*track); };
    ASSERT_EQ(times(), (std::vector<Span>{{0, 5001}, {8000, 10000}}));

    // Pressed at 9000 and dropped at 3000: the crossfade would cover 2000-4000.
    click(at(track, 9000));
    dragMouse(at(track, 9000), at(track, 3000));
    frames(2);
    EXPECT_EQ(times(), (std::vector<Span>{{0, 5001}, {5001, 7001}})) << "it stops at the solid";

    // Into free time it moves as dropped (give or take a snap to a nearby time).
    dragMouse(at(track, 6000), at(track, 12000));
    frames(2);
    const auto after = times();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], (Span{0, 5001}));
    EXPECT_EQ(after[1].second - after[1].first, 2000);
    EXPECT_NEAR(after[1].first, 11001, 500);
}

} // namespace
} // namespace ks::test
