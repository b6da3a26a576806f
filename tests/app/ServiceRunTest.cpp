// The service dialog in the running application: the D key, the menu bar's "Devices" button and
// a click on the status bar's device indicator each open it; the devices connected on simulated
// ports are listed, a click on a line marks that device and shows its page, and the two-chip
// remote's "Upload Audio" opens the music dialog above the service dialog; a rename shows in the
// page's heading.
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "gui/DeviceIndicator.h"
#include "gui/MainMenu.h"
#include "gui/dialogs/MusicDialog.h"
#include "gui/dialogs/ServiceDetailRadio.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/NearProp.h"
#include "support/PortSandbox.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "timeline/StatusBar.h"
#include "ui/Button.h"
#include "ui/TextArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// Runs the whole application frame by frame against simulated devices and operates it through
// synthetic mouse and key events. Each test plugs its simulators in before start(), waits for the
// running state, parks the mouse at (600, 600) and only then sends D. What follows takes an
// unknown number of frames, so the tests poll with framesUntil, which also moves the clock they
// share with the click helpers. Results are read at both ends: in the dialog's lines, pages and
// heading, and in the commands the simulators recorded.
class ServiceRunTest : public AppFixture {
protected:
    bool framesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        // Each poll runs a frame, moves the clock by a sixtieth of a second and only then reads
        // the condition, so 60 polls make one second of application time, however fast the machine
        // is.
        return waitFor(
            [&] {
                frame();
                clock.advance(1.0 / 60.0);
                return condition();
            },
            limit);
    }
    void clickAt(vec2 at)
    {
        // Apart from the click before, so that it is no double click.
        clock.advance(1.0);
        // The move gets a frame of its own, so the pointer is already over the target when press
        // and release arrive together in the next one. The casts drop fractions: 12.7 becomes 12.
        sendMouseMove(int(at.x), int(at.y));
        frame();
        sendMouseDown(int(at.x), int(at.y));
        sendMouseUp(int(at.x), int(at.y));
        frame();
    }
    // Needs a dialog with no name being edited: Escape would then end the edit and leave the
    // dialog open.
    void closeDialog()
    {
        sendKeyPress(SDLK_ESCAPE);
        frame();
        // A failed ASSERT returns from this helper only; the calling test runs on, marked as
        // failed.
        ASSERT_FALSE(app->getGui().serviceDialog->isOpen());
        // Keys go to the window under the mouse: the timeline, away from every field.
        sendMouseMove(600, 600);
        frame();
    }
    DeviceIndicator& statusBarIndicator()
    {
        // The bar is found by position, as the first content of window 7, so a changed window
        // order shows up here as a failed cast. The reference returned stays valid only while the
        // bar keeps its indicator.
        auto bar = std::dynamic_pointer_cast<StatusBar>(app->getGui().windows[7]->contents.get(0));
        EXPECT_TRUE(bar);
        auto indicator = std::dynamic_pointer_cast<DeviceIndicator>(bar->deviceIndicator);
        EXPECT_TRUE(indicator);
        return *indicator;
    }

    // A member of the fixture, so it exists before a test body creates its simulators and outlives
    // them, as they are locals of that body.
    PortSandbox ports;
};

TEST_F(ServiceRunTest, theKeyTheDevicesButtonAndTheIndicatorOpenTheListOfConnectedDevices)
{
    sim::ZpoiSim prop;
    prop.plugIn();
    sim::RemoteSim remote;
    remote.plugIn();
    start();
    runToRunning();
    sendMouseMove(600, 600);
    frame();
    const auto dialog = app->getGui().serviceDialog;
    ASSERT_TRUE(dialog);
    ASSERT_FALSE(dialog->isOpen());

    sendKeyPress(SDLK_d);
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); })) << "D opens it";
    ASSERT_TRUE(framesUntil([&] {
        // The size is tested first, so neither index is read on a shorter list. Two lines alone
        // are not enough: the first may still be called "Not init".
        const auto lines = dialog->listContent->lines();
        return lines.size() == 2 && lines[0]->handle->getName() != "Not init" && lines[1]->handle->isMasterHandle();
    })) << "both devices are listed";
    const auto propLine = dialog->listContent->lines()[0];
    EXPECT_TRUE(propLine->handle->isZpoiHandle());
    // 300 to the right keeps clear of the name, which the rename tests double-click at 30. A line
    // starting at (100, 200) is clicked at (400, 215).
    clickAt(propLine->rect.getUpperLeft() + vec2(300.0f, 15.0f));
    frame();
    EXPECT_TRUE(dialog->deviceList->getMarkedHandle() && dialog->deviceList->getMarkedHandle()->isZpoiHandle());
    closeDialog();

    // The dialog was closed just before, so its being open can only come from this click.
    clickAt(app->getGui().mainMenu->devicesButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); })) << "the Devices button opens it";
    closeDialog();

    clickAt(statusBarIndicator().rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); })) << "the device indicator opens it";
}

TEST_F(ServiceRunTest, eachLineShowsItsPageAndTheTwoChipRemoteUploadsAudioThroughTheMusicDialog)
{
    sim::ZpoiSim prop;
    prop.plugIn();
    sim::RemoteSim remote;
    sim::RemoteSim::State state;
    state.hardware = "radu-1";
    remote.setState(state);
    // Plugs in as the two-chip remote, unlike plugIn() in the other tests; the state is set first,
    // so it holds from the start.
    remote.plugInPro();
    start();
    runToRunning();
    sendMouseMove(600, 600);
    frame();
    const auto dialog = app->getGui().serviceDialog;
    sendKeyPress(SDLK_d);
    ASSERT_TRUE(framesUntil([&] {
        const auto lines = dialog->listContent->lines();
        return dialog->isOpen() && lines.size() == 2 && lines[0]->handle->getName() != "Not init" &&
               lines[1]->handle->isMasterHandle() && lines[1]->handle->isInRange();
    })) << "both devices are listed";

    clickAt(dialog->listContent->lines()[0]->rect.getUpperLeft() + vec2(300.0f, 15.0f));
    ASSERT_TRUE(framesUntil([&] { return dialog->shownPage() == ServiceDialog::zpoiPageIndex; }));
    // The lines are fetched anew, because the click before may have rebuilt the list and moved or
    // replaced them.
    clickAt(dialog->listContent->lines()[1]->rect.getUpperLeft() + vec2(300.0f, 15.0f));
    ASSERT_TRUE(framesUntil([&] { return dialog->shownPage() == ServiceDialog::masterPageIndex; }));
    const auto page = dialog->masterPage;
    // The button may still be absent, hidden or inactive when the page appears, so the click waits
    // until it can be pressed.
    ASSERT_TRUE(framesUntil([&] {
        return page->uploadAudioButton && !page->uploadAudioButton->hidden && !page->uploadAudioButton->isInactive();
    }));

    const auto music = app->getGui().musicDialog;
    ASSERT_FALSE(music->isOpen());
    clickAt(page->uploadAudioButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return music->isOpen(); })) << "Upload Audio opens the music dialog";
    // Above the service dialog, so that it takes the input.
    const auto& open = Dialog::openDialogs();
    // The position in the list of open dialogs, where a lower one is nearer the top: music at 0
    // and service at 1 passes. A music dialog not in the list gets the list's size and fails.
    const auto at = [&](const std::shared_ptr<Dialog>& d) { return std::find(open.begin(), open.end(), d) - open.begin(); };
    EXPECT_LT(at(music), at(dialog));
}

TEST_F(ServiceRunTest, aDoubleClickOnARadioPropsNameRenamesItOnceTheRemoteConfirms)
{
    sim::RemoteSim remote;
    remote.setState({});
    sim::RemoteSim::Prop prop = nearProp();
    remote.addProp(prop);
    remote.plugIn();
    start();
    runToRunning();
    sendMouseMove(600, 600);
    frame();
    const auto dialog = app->getGui().serviceDialog;
    sendKeyPress(SDLK_d);
    // Looked up at every use, since clicks rebuild the list; null while no prop is listed.
    const auto propLine = [&]() -> std::shared_ptr<ServiceListLine> {
        for (const auto& line : dialog->listContent->lines())
            if (line->handle->isSlaveHandle())
                return line;
        return nullptr;
    };
    ASSERT_TRUE(framesUntil([&] {
        const auto line = propLine();
        return dialog->isOpen() && line && line->handle->getName() == "Near" && line->handle->isInRange();
    })) << "the prop is listed";

    // A double click on the name, a new name typed over it and Enter.
    const auto rename = [&](const std::string& name, SDL_Keycode end) {
        const vec2 at = propLine()->rect.getUpperLeft() + vec2(30.0f, 15.0f);
        clock.advance(1.0);
        sendMouseMove(int(at.x), int(at.y));
        frame();
        // The second press carries click count 2, which makes it the double click. Here each press
        // gets its own frame.
        for (uint8_t clicks : {1, 2}) {
            sendMouseDown(int(at.x), int(at.y), SDL_BUTTON_LEFT, KMOD_NONE, clicks);
            sendMouseUp(int(at.x), int(at.y), SDL_BUTTON_LEFT, KMOD_NONE, clicks);
            frame();
        }
        const auto line = propLine();
        ASSERT_TRUE(line && line->isEditing()) << "the name is editable";
        // SDL's key codes for lower-case letters equal their character codes, so 'f' is SDLK_f.
        // Names passed in must therefore be plain lower-case letters.
        for (char c : name)
            sendKeyPress(static_cast<SDL_Keycode>(c));
        sendKeyPress(end);
        frame();
    };
    rename("far", SDLK_RETURN);
    ASSERT_TRUE(framesUntil([&] { return remote.countCommands("gname 0x2a,far") == 1; })) << "the rename is sent";
    ASSERT_TRUE(framesUntil([&] { return propLine() && propLine()->nameField->getText() == "far"; }))
        << "the list shows the name the remote confirms";

    // Escape drops an edit: nothing is sent, the name stays and the dialog too.
    rename("zed", SDLK_ESCAPE);
    // A command that must not come can't be waited for, so thirty frames give it the chance to
    // show up before the count is read.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_TRUE(dialog->isOpen());
    ASSERT_TRUE(propLine());
    EXPECT_FALSE(propLine()->isEditing());
    EXPECT_EQ(propLine()->nameField->getText(), "far");
    EXPECT_EQ(remote.countCommands("gname 0x2a,zed"), 0);
}

TEST_F(ServiceRunTest, aDoubleClickOneSlowFrameTakesWholeOpensTheNameAndTheNewNameWaitsForTheClicksBlink)
{
    sim::ZpoiSim poi;
    poi.setDeviceName("Poi");
    poi.plugIn();
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearProp());
    remote.plugIn();
    start();
    runToRunning();
    sendMouseMove(600, 600);
    frame();
    const auto dialog = app->getGui().serviceDialog;
    sendKeyPress(SDLK_d);
    // Finds a line by its present name, so after a rename the old name gives null.
    const auto lineOf = [&](const std::string& name) -> std::shared_ptr<ServiceListLine> {
        for (const auto& line : dialog->listContent->lines())
            if (line->handle->getName() == name)
                return line;
        return nullptr;
    };
    // The poi's port must be idle too, so that earlier traffic does not mix with the click's
    // blink.
    ASSERT_TRUE(framesUntil([&] {
        const auto near = lineOf("Near");
        return dialog->isOpen() && lineOf("Poi") && near && near->handle->isInRange() && !lineOf("Poi")->handle->isPortBusy();
    })) << "the props are listed";

    // Both presses of the double click and the typing reach the application before its next
    // frame, as on a busy machine: the first press's rebuild of the list must not drop the name
    // the second opened, and the prop still blinking for the first press takes the name after.
    const auto renameInOneFrame = [&](const std::string& line, const std::string& name) {
        const vec2 at = lineOf(line)->rect.getUpperLeft() + vec2(30.0f, 15.0f);
        clock.advance(1.0);
        sendMouseMove(int(at.x), int(at.y));
        frame();
        // No frame runs between the presses, so the single frame after the loop takes all four
        // events.
        for (uint8_t clicks : {1, 2}) {
            sendMouseDown(int(at.x), int(at.y), SDL_BUTTON_LEFT, KMOD_NONE, clicks);
            sendMouseUp(int(at.x), int(at.y), SDL_BUTTON_LEFT, KMOD_NONE, clicks);
        }
        frame();
        ASSERT_TRUE(lineOf(line) && lineOf(line)->isEditing()) << line << "'s name is editable";
        for (char c : name)
            sendKeyPress(static_cast<SDL_Keycode>(c));
        sendKeyPress(SDLK_RETURN);
        frame();
    };
    renameInOneFrame("Near", "far");
    EXPECT_TRUE(framesUntil([&] { return remote.countCommands("gname 0x2a,far") == 1; })) << "the rename is sent";
    // Read once the rename has arrived, when a ping for the second press would have been counted
    // as well.
    EXPECT_EQ(remote.countCommands("gping 0x2a"), 1) << "one click, one ping";
    EXPECT_TRUE(framesUntil([&] { return dialog->pageTitle == "far"; })) << "the heading follows: " << dialog->pageTitle;

    renameInOneFrame("Poi", "bo");
    EXPECT_TRUE(framesUntil([&] { return poi.deviceName() == "bo"; })) << poi.deviceName();
    EXPECT_TRUE(framesUntil([&] { return dialog->pageTitle == "bo"; })) << "the heading follows: " << dialog->pageTitle;
    const auto commands = poi.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "l0x0f0f0f"), 1) << "one click, one blink: " << testing::PrintToString(commands);
    // The blink's end must come before the new name: l0x0f0f0f, l0x000000, jbo passes. If the end
    // were never sent, find would give end() and the check would fail; that jbo was sent follows
    // from the name checked above.
    EXPECT_LT(std::find(commands.begin(), commands.end(), "l0x000000"), std::find(commands.begin(), commands.end(), "jbo"));
}

} // namespace
} // namespace ks::test
