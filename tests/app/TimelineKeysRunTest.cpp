// Keys over the timeline of the running application: the zoom keys only zoom, and the F1 help says
// what the picture keys do.
#include "app/KsChoreon.h"
#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "gui/dialogs/HelpDialog.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "panels/ImgOptions.h"
#include "panels/OptionsWindow.h"
#include "props/DeviceConfig.h"
#include "support/AppFixture.h"
#include "support/ImageFixtures.h"
#include "support/PresetIds.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "ui/ImgButton.h"
#include "ui/TextArrayNumeric.h"

#include "fw/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;


// Drives the running application with synthetic key presses and clicks, then reads the outcome
// from its track list, zoom level, options panel and help dialog. Both tests start the
// application, add groups from presets and click an element in a track, so that the keys have a
// selection to act on. Frames run after a key press before its result is checked. One helper turns
// a track and a time into the point to click; another picks the description of one key out of the
// help text, so that the wording can be checked row by row.
class TimelineKeysRunTest : public AppFixture {
protected:
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }

    TrackList& show() { return *app->getTrackList(); }

    // The window point of a time in a track row.
    vec2 at(const TrackRef& track, int ms)
    {
        return vec2(track->getOffsetX() + utils::timeToPixels(ms), track->getRect().getCenter().y);
    }

    // The help's description of the row whose keys column names `keys`, empty when none does;
    // a description carried on to the next line is joined to it.
    static std::string helpFor(const std::string& text, const std::string& keys)
    {
        std::istringstream lines(text);
        std::string found;
        // True while the lines being read still belong to the matched row; a blank line or the
        // start of another row ends it.
        bool inRow = false;
        for (std::string line; std::getline(lines, line);) {
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos) {
                inRow = false;
                continue;
            }
            // Rows are indented by at most two spaces, so after a match a deeper indent marks a
            // continuation. It is joined with one space, and the names column is not looked for in
            // it.
            if (inRow && first > 2) {
                found += " " + line.substr(first);
                continue;
            }
            inRow = false;
            // Two spaces in a row end the names column; single spaces may occur inside it, as in
            // "Ctrl+1 ... Ctrl+9". A line without such a gap, like a heading, has no description.
            const size_t gap = line.find("  ", first);
            if (gap == std::string::npos)
                continue;
            std::istringstream names(line.substr(first, gap - first));
            for (std::string name; std::getline(names, name, ',');) {
                // The whole name has to match, not a part of it: "M" is not found in a row for
                // "Ctrl+M". Only leading spaces are dropped, so "A, B" yields "A" and "B".
                if (name.substr(name.find_first_not_of(' ')) == keys) {
                    // Assigned rather than appended, so if two rows name the same keys, the later
                    // one is returned.
                    found = line.substr(line.find_first_not_of(' ', gap));
                    inRow = true;
                }
            }
        }
        return found;
    }
};

TEST_F(TimelineKeysRunTest, altUpAndAltDownZoomAndLeaveTheSelectionAndThePreviewAlone)
{
    start();
    runToRunning();
    for (int32_t preset : {zavioPoi, zavioHoop, zavioPoi})
        show().addNewGroup(DeviceConfig::getPreset(preset), true);
    frame();
    ASSERT_EQ(show().getGroupCount(true), 3u);
    // Every track gets an element from 0 to 5000 and nothing stays selected, so the click below at
    // 2500 lands in the middle of one and makes the only selection.
    for (const auto& track : show().getTracks()) {
        track->addElement(solid(0, 5000), false);
        track->deselectAll();
    }
    frames(2);
    const auto tracks = show().getTracks();
    ASSERT_GE(tracks.size(), 3u);
    // An element in a middle track, so that either arrow could move to another prop.
    const TrackRef picked = tracks.at(tracks.size() / 2);
    click(at(picked, 2500));
    const auto main = show().getMainElement();
    ASSERT_TRUE(main);
    const int track = show().getSelectedTrackIndex();
    const auto group = show().getSelectedGroup();
    ASSERT_TRUE(group);
    const size_t selected = show().getSelectedElements().size();

    struct Case {
        SDL_Keycode key;
        float factor;
    };
    // The selection is compared after every single press. Checked only at the end, an Up and a
    // Down that each moved it would cancel out and go unnoticed.
    for (const Case c : {Case{SDLK_UP, 1.8f}, Case{SDLK_DOWN, 0.6f}, Case{SDLK_UP, 1.8f}, Case{SDLK_DOWN, 0.6f}}) {
        SCOPED_TRACE(c.key == SDLK_UP ? "Alt+Up" : "Alt+Down");
        // Read anew in each turn because the factors are not inverses: Up then Down leaves 1.8 *
        // 0.6 = 1.08 times the zoom from before.
        const float zoom = timelineZoom;
        press(c.key, KMOD_LALT);
        frames(2);
        EXPECT_FLOAT_EQ(timelineZoom, zoom * c.factor);
        EXPECT_EQ(show().getMainElement().get(), main.get());
        EXPECT_EQ(show().getSelectedElements().size(), selected);
        EXPECT_EQ(show().getSelectedTrackIndex(), track);
        EXPECT_EQ(show().getSelectedGroup().get(), group.get()) << "the preview shows the selected prop";
    }

    // The plain arrow still moves the selection to the next track.
    press(SDLK_DOWN);
    frames(2);
    // Shows that the checks above mean something: without Alt, the same key does move the
    // selection from here.
    EXPECT_EQ(show().getSelectedTrackIndex(), track + 1);
}

TEST_F(TimelineKeysRunTest, theHelpSaysWhatCtrlDigitsMarkersAndTheClipboardKeysDo)
{
    start();
    runToRunning();
    show().addNewGroup(DeviceConfig::getPreset(zavioPoi), true);
    frame();
    const TrackRef track = show().getTracks().at(0);
    const fs::path file = data.root() / "picture.png";
    fw::writeImage(file, smoothPicture(40, 30));
    auto picture = std::make_shared<ImgElement>(show().imageBuffer.loadImg(file), false, show().imageBuffer, 1.0, 0.0);
    // The picture spans 0 to 20000, so the click at 10000 falls inside it and selects it for the
    // panel and for Ctrl+4.
    picture->setTimes(0, 20000);
    track->addElement(picture, false);
    track->deselectAll();
    frames(2);
    click(at(track, 10000));
    // The panel is taken by its position in the options list. If another panel stands there, the
    // cast gives null and the test stops before using it.
    auto panel = std::dynamic_pointer_cast<ImgOptions>(app->getGui().optionsWindow->mOptions.at(1));
    ASSERT_TRUE(panel);

    // What Ctrl+4 does, as the picture's panel shows it.
    press(SDLK_4, KMOD_LCTRL);
    frames(2);
    EXPECT_EQ(panel->repeatsField->label.text, "4");
    EXPECT_TRUE(*panel->repeatsLockToggle->boundValue) << "the number of repeats is locked";

    press(SDLK_F1);
    frames(2);
    const auto help = app->getGui().helpDialog;
    ASSERT_TRUE(help->isOpen());
    const std::string& text = help->content->helpText;
    EXPECT_EQ(text.find("Zoom level"), std::string::npos);
    struct Row {
        const char* keys;
        std::vector<const char*> words;
    };
    // The keys must equal an entry of the names column, and the words are searched with their
    // case. A row missing from the help gives an empty description, so each of its words fails.
    const Row rows[] = {
        {"Ctrl+1 ... Ctrl+9", {"Repeat", "1 to 9 times", "lock"}},
        {"M", {"marker"}},
        {"Ctrl+C", {"Copy"}},
        {"Ctrl+X", {"Cut"}},
        {"Ctrl+V", {"Paste"}},
        {"K", {"resolution"}},
        {"L", {"Lock the number of repeats"}},
    };
    for (const Row& row : rows) {
        const std::string says = helpFor(text, row.keys);
        for (const char* word : row.words)
            EXPECT_TRUE(says.find(word) != std::string::npos) << row.keys << ": \"" << says << "\"";
    }
    EXPECT_LE(help->content->size.x, help->window->viewRect.getWidth()) << "every line fits the dialog";
}

} // namespace
} // namespace ks::test
