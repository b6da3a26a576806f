// A performer's whole path through the running application, driven only by the mouse, the
// keyboard and dropped files, with devices on simulated ports: a first show from an empty start
// to a saved file opened again, music under the show, and an upload to a pixel prop and to two
// radio props behind a remote, whole and with a line dropped on the way. What is read back is
// what the performer sees: the show, the status line, the preview's pixels, the files on disk and
// what the simulated devices hold.
#include "app/KsChoreon.h"
#include "comm/DeviceHandle.h"
#include "comm/remote/SlaveDevice.h"
#include "core/ViewState.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "elements/CrossfadeElement.h"
#include "elements/ImgElement.h"
#include "elements/RqSolidElement.h"
#include "gui/Gui.h"
#include "gui/dialogs/UploadBanks.h"
#include "gui/dialogs/UploadDevices.h"
#include "gui/dialogs/UploadDialog.h"
#include "gui/dialogs/UploadTracks.h"
#include "library/LibraryTools.h"
#include "library/LocalImageLibrary.h"
#include "library/RqLibrary.h"
#include "library/Thumbnail.h"
#include "media/MediaPlayback.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "panels/MediaOptions.h"
#include "panels/OptionsWindow.h"
#include "panels/RqSolidOptions.h"
#include "preview/AnimatedMonitor.h"
#include "preview/Preview.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/ImageFixtures.h"
#include "support/NearProp.h"
#include "support/OpenMenus.h"
#include "support/PortSandbox.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "support/WavFiles.h"
#include "timeline/StatusBar.h"
#include "timeline/TimeRuler.h"
#include "timeline/TimelineWindow.h"
#include "timeline/edit/SelectionTimer.h"
#include "ui/ColorEdit.h"
#include "ui/ImgButton.h"
#include "ui/ScrollableWindow.h"
#include "upload/UploadManager.h"

#include "fw/Audio.h"
#include "fw/Dialogs.h"
#include "fw/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PerformerScenario : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        fw::audio::testing::setOutputDevices({{"Speakers", "spk", 48000}}, "spk");
        // The file choosers answer with what the test put in `answer`; empty is a cancel.
        fw::dialogs::setRunner([this](const std::vector<std::string>&) {
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
    }

    void TearDown() override
    {
        AppFixture::TearDown();
        fw::audio::testing::clearOutputDevices();
    }

    void startRunning()
    {
        start();
        runToRunning();
    }

    Gui& gui() { return app->getGui(); }
    TrackList& show() { return *app->getTrackList(); }

    // One frame, with the clock a frame on; every text the status line shows is kept.
    void step()
    {
        frame();
        clock.advance(1.0 / 60.0);
        if (const std::string shown = gui().statusMessageBar.visibleText(); !shown.empty())
            statusTexts.insert(shown);
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }

    bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s)
    {
        return waitFor(
            [&] {
                step();
                return done();
            },
            limit);
    }

    bool sawStatus(const std::string& text) const { return statusTexts.count(text) > 0; }

    // The status line shows the text, or has it waiting, or showed it.
    bool statusLineHolds(const std::string& text)
    {
        const auto& waiting = gui().statusMessageBar.waiting();
        return sawStatus(text) || gui().statusMessageBar.currentText() == text ||
               std::find(waiting.begin(), waiting.end(), text) != waiting.end();
    }

    // ---- input ----

    static int px(float v) { return static_cast<int>(std::lround(v)); }

    void moveTo(vec2 p, uint16_t mod = KMOD_NONE)
    {
        sendMouseMove(px(p.x), px(p.y), mod);
        step();
    }

    // A press and release apart from any earlier press, so that it is no double click.
    void click(vec2 p, uint16_t mod = KMOD_NONE)
    {
        clock.advance(1.0);
        moveTo(p, mod);
        sendMouseDown(px(p.x), px(p.y), SDL_BUTTON_LEFT, mod);
        step();
        sendMouseUp(px(p.x), px(p.y), SDL_BUTTON_LEFT, mod);
        step();
    }

    // Pressed at `from`, moved in steps to `to` and let go there.
    void drag(vec2 from, vec2 to, uint16_t mod = KMOD_NONE)
    {
        clock.advance(1.0);
        moveTo(from, mod);
        sendMouseDown(px(from.x), px(from.y), SDL_BUTTON_LEFT, mod);
        step();
        for (int i = 1; i <= 10; ++i)
            moveTo(from + (to - from) * (static_cast<float>(i) / 10.0f), mod);
        sendMouseUp(px(to.x), px(to.y), SDL_BUTTON_LEFT, mod);
        step();
    }

    void chord(SDL_Keycode key, uint16_t mod = KMOD_NONE)
    {
        sendKeyDown(key, mod);
        step();
        sendKeyUp(key, mod);
        step();
    }

    // Typed as a keyboard types it: each key with its text.
    void type(const std::string& text)
    {
        for (char c : text)
            sendKeyPress(static_cast<SDL_Keycode>(c));
        step();
    }

    // Through the open menu's rows: the mouse rests on each row of `path` until its submenu
    // opens, and clicks the last.
    void chooseInOpenMenu(const std::vector<std::string>& path)
    {
        for (size_t i = 0; i < path.size(); ++i) {
            const auto row = openMenuRow(path[i]);
            ASSERT_TRUE(row) << path[i];
            if (i + 1 < path.size()) {
                moveTo(row->rect.getCenter());
                ASSERT_TRUE(framesUntil([&] { return openMenuRow(path[i + 1]) != nullptr; })) << path[i + 1];
            } else {
                click(row->rect.getCenter());
            }
        }
    }

    // ---- the timeline ----

    // A track group for a pixel poi pair, from the Track menu's shortcut over the timeline; it
    // becomes the selected group. Once a kind was chosen, the shortcut adds one more of it at once.
    void addPoiGroup()
    {
        const size_t before = show().getGroupCount(true);
        moveTo(vec2(700.0f, 650.0f));
        chord(SDLK_t, KMOD_LCTRL);
        if (before == 0)
            chooseInOpenMenu({"Zavio Poi", DeviceConfig::getPreset(136).getName()});
        ASSERT_EQ(show().getGroupCount(true), before + 1);
        EXPECT_EQ(show().getSelectedGroup()->getDeviceConfig().getType(), 136);
        steps(2);
    }

    TrackRef selectedTrack() { return show().getSelectedGroup()->getTracks().at(0); }

    // The window point of a time in a track row.
    vec2 at(const Track& track, int ms) const
    {
        return vec2(track.getOffsetX() + utils::timeToPixels(ms), track.getRect().getCenter().y);
    }

    // A library tile pressed, dragged onto the track at `drop` and let go; the new element
    // follows the mouse to `end`, where a click ends it.
    void dragTile(const Thumbnail& tile, vec2 drop, vec2 end)
    {
        const vec2 from = tile.position + vec2(40.0f);
        drag(from, drop);
        for (int i = 1; i <= 4; ++i)
            moveTo(drop + (end - drop) * (static_cast<float>(i) / 4.0f));
        click(end);
    }

    // The mouse wheel over the library until the whole tile is in sight.
    bool scrollLibraryTo(const Thumbnail& tile)
    {
        const Rectf& pane = gui().libraryRect;
        moveTo(vec2(pane.getCenter().x, pane.y2 - 20.0f));
        for (int i = 0; i < 40; ++i) {
            if (tile.position.y >= pane.y1 && tile.position.y + 110.0f <= pane.y2)
                return true;
            sendMouseWheel(tile.position.y < pane.y1 ? 1.0f : -1.0f, px(pane.getCenter().x), px(pane.y2 - 20.0f));
            steps(3);
        }
        return false;
    }

    void showLibraryTab(size_t index) { click(gui().libraryTools->components.at(index)->rect.getCenter()); }

    const Thumbnail* imageTile(const std::string& name)
    {
        for (const auto& t : gui().imageLibrary->thumbs)
            if (t->getName() == name)
                return t.get();
        return nullptr;
    }

    // The show as a list of lines: every group with its model, every element with its kind,
    // times and what it shows.
    std::string describeShow()
    {
        std::ostringstream out;
        for (const auto& group : show().getGroups(true)) {
            out << "group " << group->getName() << " model " << group->getDeviceConfig().getType() << "\n";
            for (const auto& track : group->getTracks()) {
                out << " track\n";
                for (const auto& e : track->elements) {
                    out << "  " << static_cast<int>(e->type) << " " << e->startTime << "-" << e->endTime;
                    if (auto image = std::dynamic_pointer_cast<ImgElement>(e))
                        out << " picture " << fs::path(image->getName()).filename().string();
                    if (auto solid = std::dynamic_pointer_cast<RqSolidElement>(e))
                        out << " colour " << px(solid->color.r * 255) << "," << px(solid->color.g * 255) << ","
                            << px(solid->color.b * 255);
                    if (auto fade = std::dynamic_pointer_cast<CrossfadeElement>(e))
                        out << " between " << (fade->getPrevious() ? fade->getPrevious()->startTime : -1) << " and "
                            << (fade->getNext() ? fade->getNext()->startTime : -1);
                    out << "\n";
                }
            }
        }
        return out.str();
    }

    // ---- the preview ----

    using Picture = std::vector<uint8_t>;

    // The animated monitor's square as the preview pane drew it into its own picture.
    Picture previewSquare()
    {
        app->draw();
        const auto& pane = gui().windows.at(2);
        const Rectf r = gui().preview->animatedMonitor->rect.getOffset(-gui().previewRect.getUpperLeft());
        const float s = ViewStack::getContentScale();
        const fw::Area area(px(r.x1 * s), px(r.y1 * s), px(r.x2 * s), px(r.y2 * s));
        const fw::Surface pixels = pane->fbo->readPixels8u(area);
        const auto* data = pixels.getData();
        return Picture(data, data + static_cast<size_t>(pixels.getWidth() * pixels.getHeight() * 4));
    }

    // Pixels with some light in them.
    static int litPixels(const Picture& p)
    {
        int n = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            if (std::max({p[i], p[i + 1], p[i + 2]}) > 80)
                ++n;
        return n;
    }

    // Pixels of a clear green, in whatever brightness the prop's trail draws it.
    static int greenPixels(const Picture& p)
    {
        int n = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            if (p[i + 1] > 100 && p[i + 1] - std::max(p[i], p[i + 2]) > 80)
                ++n;
        return n;
    }

    // Pixels in the music row's teal (the waveform's and its load button's) between two times of
    // the show.
    int waveformPixels(int fromMs, int toMs)
    {
        app->draw();
        const TimelineWindow& timeline = *gui().timelineWindow;
        const float s = ViewStack::getContentScale();
        const auto column = [&](int ms) {
            return px((timeline.contentRect.x1 + utils::timeToPixels(ms) - timeline.audioRect.x1) * s);
        };
        const auto& fbo = timeline.audioFbo;
        const fw::Area area(std::max(0, column(fromMs)), 0, std::min(fbo->getWidth(), column(toMs)), fbo->getHeight());
        const fw::Surface pixels = fbo->readPixels8u(area);
        const auto* p = pixels.getData();
        const size_t count = static_cast<size_t>(pixels.getWidth() * pixels.getHeight());
        int n = 0;
        for (size_t i = 0; i < count; ++i, p += 4)
            if (p[1] > 100 && p[1] - p[0] > 80 && p[2] > 80)
                ++n;
        return n;
    }

    // The status line shows, or has waiting, or showed, a text that begins with `prefix`.
    bool statusLineHoldsStart(const std::string& prefix)
    {
        std::vector<std::string> texts(statusTexts.begin(), statusTexts.end());
        const auto& waiting = gui().statusMessageBar.waiting();
        texts.insert(texts.end(), waiting.begin(), waiting.end());
        texts.push_back(gui().statusMessageBar.currentText());
        return !startingWith(texts, prefix).empty();
    }

    fs::path answer;
    std::set<std::string> statusTexts;
};

// An empty start to a first show of a picture, a crossfade and a solid colour on a pixel poi
// pair, edited, undone and redone, played in the preview, saved, and opened again after New.
TEST_F(PerformerScenario, anEmptyStartToASavedShowThatOpensTheSame)
{
    const fs::path desk = data.root() / "desk";
    fs::create_directories(desk);
    fw::writeImage(desk / "sunrise.png", smoothPicture(60, 136));
    startRunning();
    ASSERT_EQ(show().getGroupCount(true), 0u);

    // A track group for the poi, from the Track menu's shortcut.
    ASSERT_NO_FATAL_FAILURE(addPoiGroup());
    EXPECT_EQ(show().getGroups(true).front()->getDeviceConfig().getType(), 136);
    const TrackRef track = show().getTracks().at(0);

    // The picture dropped on the window lands in the image library with a tile of its own.
    // It comes in off the main thread; the status line takes the import's word on the frame after.
    sendFileDrop({desk / "sunrise.png"});
    ASSERT_TRUE(waitFor([&] {
        step();
        return imageTile("sunrise.png") != nullptr && statusLineHolds("Image imported.");
    }));
    EXPECT_TRUE(fs::exists(gui().imageLibrary->getCurrentFolder() / "sunrise.png"));
    const Thumbnail* sunrise = imageTile("sunrise.png");
    ASSERT_TRUE(sunrise);
    // Below the default library's pictures: the wheel scrolls it into sight.
    ASSERT_TRUE(scrollLibraryTo(*sunrise));

    // Its tile onto the track from 0 to 20 s, the solid tile from 30 to 50 s.
    dragTile(*sunrise, at(*track, 0) + vec2(3.0f, 0.0f), at(*track, 20000));
    ASSERT_EQ(track->elements.size(), 1u);
    const auto picture = std::dynamic_pointer_cast<ImgElement>(track->elements[0]);
    ASSERT_TRUE(picture);
    showLibraryTab(1);
    const Thumbnail& solidTile = *gui().effectsLibrary->thumbs.at(0);
    ASSERT_EQ(solidTile.getName(), "Solid");
    dragTile(solidTile, at(*track, 30000), at(*track, 50000));
    ASSERT_EQ(track->elements.size(), 2u);
    const auto solid = std::dynamic_pointer_cast<RqSolidElement>(track->elements[1]);
    ASSERT_TRUE(solid);

    // With Shift held, a crossfade pulled out of the picture's end over to the solid's start.
    sendKeyDown(SDLK_LSHIFT, KMOD_LSHIFT);
    step();
    drag(at(*track, picture->endTime), at(*track, solid->startTime), KMOD_LSHIFT);
    sendKeyUp(SDLK_LSHIFT);
    step();
    ASSERT_EQ(track->elements.size(), 3u) << describeShow();
    const auto fade = std::dynamic_pointer_cast<CrossfadeElement>(track->elements[1]);
    ASSERT_TRUE(fade) << describeShow();
    EXPECT_EQ(fade->startTime, picture->endTime);
    EXPECT_EQ(fade->endTime, solid->startTime);
    EXPECT_EQ(fade->getPrevious(), picture);
    EXPECT_EQ(fade->getNext(), solid);

    // The solid's panel: a hue of 120 degrees typed into "Hue:" turns it green.
    click(at(*track, 40000));
    auto panel = std::dynamic_pointer_cast<RqSolidOptions>(gui().optionsWindow->mOptions.at(2));
    ASSERT_TRUE(panel);
    ASSERT_EQ(gui().optionsWindow->activeContent, panel);
    const Color before = solid->color;
    const auto hue = panel->mColorEdit->hueField;
    click(vec2(hue->rect.x2 - 4.0f, hue->rect.getCenter().y));
    ASSERT_TRUE(hue->focused);
    chord(SDLK_a, KMOD_LCTRL);
    type("120");
    chord(SDLK_RETURN);
    steps(2);
    EXPECT_FALSE(hue->focused);
    const Color green = solid->color;
    EXPECT_NEAR(green.r, 0.0f, 0.02f);
    EXPECT_GT(green.g, 0.9f);
    EXPECT_NEAR(green.b, 0.0f, 0.02f);

    // Undo brings the first colour back, redo the green; both put back whole copies of the show.
    const auto solidNow = [&] {
        const auto& elements = show().getTracks().at(0)->elements;
        return elements.size() == 3 ? std::dynamic_pointer_cast<RqSolidElement>(elements[2]) : nullptr;
    };
    moveTo(at(*track, 60000));
    chord(SDLK_z, KMOD_LCTRL);
    steps(2);
    ASSERT_TRUE(solidNow());
    EXPECT_EQ(solidNow()->color, before);
    chord(SDLK_y, KMOD_LCTRL);
    steps(2);
    ASSERT_TRUE(solidNow());
    EXPECT_EQ(solidNow()->color, green);
    const std::string edited = describeShow();

    // A click on the time ruler early in the picture ends the looped selection: the preview
    // shows the picture there. Played on, once the time is in the solid, the prop turns green.
    const Rectf& ruler = gui().timelineWindow->getTimeRuler()->getRulerRect();
    click(vec2(at(*track, 5000).x, ruler.y1 + 8.0f));
    ASSERT_NEAR(currentTime, 5000, 20);
    ASSERT_FALSE(SelectionTimer::get()->running);
    const Picture inPicture = previewSquare();
    EXPECT_GT(litPixels(inPicture), 2000);
    EXPECT_LT(greenPixels(inPicture), 50);
    chord(SDLK_SPACE);
    ASSERT_TRUE(isPlaying);
    ASSERT_TRUE(framesUntil([&] {
        clock.advance(0.5);
        return currentTime > 40000;
    }));
    const Picture inSolid = previewSquare();
    EXPECT_GT(greenPixels(inSolid), 2000);
    chord(SDLK_SPACE);
    ASSERT_FALSE(isPlaying);

    // Saved under a name, a new show, and the file opened again.
    const fs::path file = data.root() / "first show.ksp";
    answer = file;
    chord(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && fs::exists(file) && projectPath == file; }));
    EXPECT_TRUE(framesUntil([&] { return sawStatus("Saved first show.ksp"); }));
    answer.clear();
    chord(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return show().getGroupCount(true) == 0; }));
    answer = file;
    chord(SDLK_o, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return projectPath == file && show().getGroupCount(true) == 1; }));
    steps(3);
    EXPECT_EQ(describeShow(), edited);
    EXPECT_NE(edited.find(" picture sunrise.png"), std::string::npos) << edited;
    EXPECT_TRUE(projectSaved);
}

// Music under the show: a dropped music file fills the music row with its waveform, the status
// bar's toggle hides and shows the row, its offset is moved by dragging the unlocked row and
// taken back and given again with undo and redo, and played, the music waits for its offset and
// then sounds from where the time stands.
TEST_F(PerformerScenario, droppedMusicIsDrawnMovedInTimeUndoneAndPlayedWithTheShow)
{
    const fs::path song = writeWav(data.root() / "song.wav", 8000, 2, 8.0);
    startRunning();
    Waveform& music = app->getMediaPlayback()->getAudioPlayer();
    ASSERT_FALSE(music.isMusicLoaded());

    sendFileDrop({song});
    ASSERT_TRUE(framesUntil([&] {
        return music.getPlayerNode() && music.getPeakDetector().getState() == PeakDetector::Finished && !music.isBusy();
    }));
    steps(2);
    EXPECT_EQ(music.getFileName(), "song.wav");
    EXPECT_EQ(showEndTime, 8000) << "the show is as long as the music";
    EXPECT_GT(waveformPixels(1000, 7000), 500);

    // The status bar's music toggle hides the row and shows it again, waveform and all.
    const TimelineWindow& timeline = *gui().timelineWindow;
    auto bar = std::dynamic_pointer_cast<StatusBar>(gui().windows.at(7)->contents.get(0));
    ASSERT_TRUE(bar);
    const vec2 musicToggle = bar->components.at(0)->rect.getCenter();
    ASSERT_TRUE(bar->audioOn);
    click(musicToggle);
    ASSERT_TRUE(framesUntil([&] { return timeline.audioRect.getHeight() < 1.0f; }));
    EXPECT_FALSE(bar->audioOn);
    click(musicToggle);
    ASSERT_TRUE(framesUntil([&] { return timeline.audioRect.getHeight() >= TimelineWindow::mediaTrackHeight - 1.0f; }));
    EXPECT_TRUE(bar->audioOn);
    steps(2);
    EXPECT_GT(waveformPixels(1000, 7000), 500);

    // A click on the row opens the music panel; its lock lets the row move, and a drag of 2 s
    // puts the music 2 s later in the show.
    const auto rowAt = [&](int ms) {
        return vec2(timeline.contentRect.x1 + utils::timeToPixels(ms), timeline.audioRect.getCenter().y);
    };
    click(rowAt(500));
    auto panel = std::dynamic_pointer_cast<AudioOptions>(gui().optionsWindow->activeContent);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(music.offsetLocked);
    click(panel->lockToggle->rect.getCenter());
    ASSERT_FALSE(music.offsetLocked);
    drag(rowAt(1000), rowAt(3000));
    steps(2);
    ASSERT_NEAR(music.offset, 2000, 50);
    const int moved = music.offset;
    EXPECT_LT(waveformPixels(0, 1900), 20) << "nothing sounds before the offset";

    moveTo(rowAt(9000));
    chord(SDLK_z, KMOD_LCTRL);
    steps(2);
    EXPECT_EQ(music.offset, 0);
    chord(SDLK_y, KMOD_LCTRL);
    steps(2);
    EXPECT_EQ(music.offset, moved);

    // Played from the start: the time runs on the clock, the music waits for its offset and
    // then plays from the time less the offset.
    const Rectf& ruler = timeline.getTimeRuler()->getRulerRect();
    click(vec2(rowAt(0).x + 1.0f, ruler.y1 + 8.0f));
    ASSERT_LT(currentTime, 20);
    const auto& node = music.getPlayerNode();
    chord(SDLK_SPACE);
    ASSERT_TRUE(isPlaying);
    ASSERT_TRUE(framesUntil([&] { return currentTime > 1000; }));
    EXPECT_FALSE(node->isEnabled()) << "silent before its offset";
    // The output reads on in real time from the frame that started it: what it read since is
    // bounded by the wall time of that frame.
    auto frameStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] {
        clock.advance(0.05);
        frameStart = std::chrono::steady_clock::now();
        step();
        return node->isEnabled();
    }));
    const int timeWhenStarted = currentTime;
    const auto startFrame = static_cast<int64_t>(node->getReadPosition());
    const std::chrono::duration<double> sinceStart = std::chrono::steady_clock::now() - frameStart;
    EXPECT_GE(timeWhenStarted, moved);
    const double heard = static_cast<double>(startFrame) / static_cast<double>(node->getSampleRate());
    EXPECT_GE(heard, (timeWhenStarted - moved) / 1000.0 - 0.001);
    EXPECT_LE(heard, (timeWhenStarted - moved) / 1000.0 + sinceStart.count() + 0.05);
    // The output takes the music on from there.
    EXPECT_TRUE(framesUntil([&] { return static_cast<int64_t>(node->getReadPosition()) > startFrame + 2000; }));
    chord(SDLK_SPACE);
    ASSERT_FALSE(isPlaying);
    EXPECT_FALSE(node->isEnabled());
}

// A show uploaded from the upload dialog to a pixel prop and to two radio props behind a remote,
// everything chosen with the keyboard and the mouse: each device holds the show in bank 2 and
// keeps what it held, and the status line tells that the upload finished. Uploaded again to bank
// 3 with the pixel prop's line dropped on the way: the radio props take the show, the status line
// names the failure and the prop's row shows it failed.
TEST_F(PerformerScenario, aShowUploadedToPropsLandsInTheChosenBankAndALostLineIsShown)
{
    PortSandbox ports;
    sim::ZpoiSim pixelProp;
    pixelProp.setDeviceName("Poi");
    pixelProp.addShow(1, 1, "Old", {});
    pixelProp.plugIn();
    sim::RemoteSim remote;
    remote.setState({});
    const std::vector<std::string> oldBank = {"1:abcd1234 400 0 [Old]"};
    for (const auto& [id, name] : {std::pair<std::string, std::string>{"2a", "Left"}, {"2b", "Right"}})
        remote.addProp(radioProp(id, name, oldBank));
    remote.plugIn();
    startRunning();

    // Two groups, each with a solid colour over its first five seconds.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(addPoiGroup());
        if (i == 0)
            showLibraryTab(1);
        const Thumbnail& solidTile = *gui().effectsLibrary->thumbs.at(0);
        const TrackRef track = selectedTrack();
        dragTile(solidTile, at(*track, 0) + vec2(3.0f, 0.0f), at(*track, 5000));
        ASSERT_EQ(track->elements.size(), 1u) << describeShow();
    }
    const TrackGroupRef first = show().getGroups(true).at(0);
    const std::string showName = first->getName();
    const std::string edited = describeShow();

    // U over the timeline opens the dialog, once the three devices are found and ready.
    moveTo(vec2(700.0f, 650.0f));
    chord(SDLK_u);
    auto dialog = gui().uploadDialog;
    const auto rowNamed = [&](const std::string& name) -> std::shared_ptr<UploadSelectDevice> {
        for (const auto& row : dialog->devicesPage->getDeviceRows())
            if (row->handle->getName() == name)
                return row;
        return nullptr;
    };
    // Offered, known, with its banks read and free to take an upload (a busy one takes none).
    const auto ready = [&] {
        for (const char* name : {"Poi", "Left", "Right"}) {
            const auto row = rowNamed(name);
            if (!row || row->handle->getModelType() <= 0 || row->handle->isPortBusy() || row->handle->isBusy() ||
                row->handle->isWaiting())
                return false;
            if (row->handle->isSlaveHandle() && !row->handle->getSlaveDevice()->banksLoaded)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen() && ready(); })) << "the devices are offered";

    // The track with the arrow keys: the first group.
    const auto chosenGroup = [&] {
        auto& manager = *dialog->tracksPage->uploadManager;
        return manager.hasSelection() ? manager.getSelectedItem().group : nullptr;
    };
    for (int i = 0; i < 2 && chosenGroup() != first; ++i)
        chord(SDLK_UP);
    ASSERT_EQ(chosenGroup(), first);

    // The props with the mouse: a click on the pixel prop, Ctrl and a click on each radio prop.
    click(rowNamed("Poi")->rect.getCenter());
    click(rowNamed("Left")->rect.getCenter(), KMOD_LCTRL);
    click(rowNamed("Right")->rect.getCenter(), KMOD_LCTRL);
    for (const char* name : {"Poi", "Left", "Right"})
        ASSERT_TRUE(rowNamed(name)->isSelected()) << name;
    // A click makes the prop blink, which holds its port a moment, and a busy prop takes no
    // upload: on a loaded machine the blink can outlast the clicks that follow it.
    ASSERT_TRUE(framesUntil(ready)) << "the props have blinked";
    // Bank 2's row, shown for the primary prop once its banks are read.
    const auto& bank2 = dialog->banksPage->bankRows.at(1);
    ASSERT_TRUE(framesUntil([&] { return bank2->isVisible(); }));
    click(bank2->labelRect.getCenter());

    const auto describeProps = [&] {
        std::ostringstream out;
        for (const char* address : {"0x2a", "0x2b"}) {
            const auto prop = remote.prop(address);
            out << address << ": bank " << prop->fileBank << " closed " << prop->fileClosed << " name " << prop->fileName
                << "; ";
        }
        out << "uploads running " << dialog->tracksPage->uploadManager->getRelations().size();
        return out.str();
    };
    const auto holds = [&](const std::string& address, int bank) {
        const auto prop = remote.prop(address);
        return prop && prop->fileClosed && prop->fileBank == bank && prop->fileName == showName;
    };
    ASSERT_TRUE(framesUntil([&] {
        return pixelProp.showOf(2).name == showName && holds("0x2a", 2) && holds("0x2b", 2) &&
               dialog->tracksPage->uploadManager->getRelations().empty() && statusLineHoldsStart("Upload finished ");
    })) << "status line texts: " << testing::PrintToString(statusTexts) << "; " << describeProps();
    // Nothing else changed: the old shows stay in bank 1, banks 3 and 4 are empty, the show is
    // as it was.
    EXPECT_EQ(pixelProp.showOf(1).name, "Old");
    EXPECT_EQ(pixelProp.showOf(3).uid, 0u);
    EXPECT_EQ(pixelProp.showOf(4).uid, 0u);
    for (const char* address : {"0x2a", "0x2b"}) {
        const auto lines = remote.prop(address)->bankLines;
        ASSERT_EQ(lines.size(), 2u) << address;
        EXPECT_EQ(lines[0], oldBank[0]);
        EXPECT_TRUE(lines[1].starts_with("2:") && lines[1].ends_with(" [" + showName + "]")) << lines[1];
    }
    EXPECT_EQ(describeShow(), edited);

    // Again, to bank 3 with its key, once every device has finished; the pixel prop's line goes
    // the moment the show reaches it.
    ASSERT_TRUE(framesUntil(ready));
    pixelProp.dropReplyTo("O", 1000);
    const int opened = pixelProp.countCommands("O");
    std::atomic<bool> dropped = false;
    std::jthread lineCutter([&](std::stop_token stop) {
        while (!stop.stop_requested() && pixelProp.countCommands("O") == opened)
            std::this_thread::sleep_for(1ms);
        if (!stop.stop_requested()) {
            pixelProp.peer().vanish();
            dropped = true;
        }
    });
    const auto poiRow = rowNamed("Poi");
    chord(SDLK_3);
    ASSERT_TRUE(framesUntil([&] { return dropped.load(); })) << "the upload reaches the prop";

    const std::string failure = "Upload to Bank 3 failed: disconnected";
    ASSERT_TRUE(framesUntil([&] {
        return statusLineHolds(failure) && holds("0x2a", 3) && holds("0x2b", 3) &&
               dialog->tracksPage->uploadManager->getRelations().empty();
    })) << "status line texts: " << testing::PrintToString(statusTexts) << "; " << describeProps();
    const auto departed = dialog->devicesPage->getDepartedRows();
    ASSERT_EQ(departed.size(), 1u);
    EXPECT_EQ(departed.front(), poiRow);
    EXPECT_EQ(poiRow->getBoxPicture(), UiTextures::handleWarning);
    EXPECT_EQ(poiRow->getDepartureText(), failure);
    EXPECT_EQ(pixelProp.showOf(3).uid, 0u);
}

} // namespace
} // namespace ks::test
