// The device configurator in the running application, over a simulated RQ2 device on a
// pseudo-terminal: opened from the device's page of the service dialog behind the password, it
// loads the device's parameters;
// a name typed into its field and applied reaches the device; a saved configuration file loads
// back the same values over edits made since.
#include "gui/ConfigRig.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/remote/RqFactorySettings.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "gui/dialogs/ConfigDialog.h"
#include "gui/dialogs/ConfigParamContent.h"
#include "gui/dialogs/ServiceDetail.h"
#include "gui/dialogs/ServiceDetailRadio.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
#include "gui/dialogs/UploadDevices.h"
#include "gui/dialogs/UploadDialog.h"
#include "sim/RemoteSim.h"
#include "support/AppFixture.h"
#include "support/NearProp.h"
#include "support/OneGroupShow.h"
#include "support/PortSandbox.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/ConfirmDialog.h"
#include "ui/Fader.h"
#include "ui/TextArray.h"

#include "fw/Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ks::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture runs the application frame by frame on the test's own thread: input is queued as SDL
// events, a frame takes it, and results are read from the dialog's model, the simulator's
// parameters and command log, and the message lines gathered on the way. A test plugs its
// simulated device in before start(), then opens the configurator and works on what it shows.
class ConfigRunTest : public AppFixture {
protected:
    // Each round runs a frame, moves the test clock on by 1/60 s and gathers new messages before
    // asking the condition, so a condition that calls saw() already knows this frame's lines. A
    // plain frame() gathers nothing.
    bool framesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        return waitFor(
            [&] {
                frame();
                clock.advance(1.0 / 60.0);
                // The dialog may have no model yet, so both are checked. A text is kept once,
                // however often it is shown, and stays here even if the dialog's own list later
                // drops it.
                if (auto dialog = app->getGui().configDialog; dialog && dialog->model)
                    for (const auto& line : dialog->model->messages->getLines())
                        if (std::find(lines.begin(), lines.end(), line.text) == lines.end())
                            lines.push_back(line.text);
                return condition();
            },
            limit);
    }
    // Matches a whole line exactly and stays true for the rest of the test. Waiting for a message
    // that was already seen returns after one frame, so a repeated action needs another sign to
    // wait for.
    bool saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    void clickOn(const Rectf& rect)
    {
        // Apart from the click before, so that it is no double click.
        clock.advance(1.0);
        // Move, press and release are queued together and taken by one frame, at the place the
        // rectangle has when this is called.
        const auto at = rect.getCenter();
        sendMouseMove(int(at.x), int(at.y));
        sendMouseDown(int(at.x), int(at.y));
        sendMouseUp(int(at.x), int(at.y));
        frame();
    }
    void clickButton(const std::string& label)
    {
        // Only the configurator's menu is searched, by exact label. A missing button is a
        // non-fatal failure, so the test goes on to its next check.
        for (const auto& c : app->getGui().configDialog->menuContent->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label) {
                clickOn(b->rect);
                return;
            }
        ADD_FAILURE() << "no button " << label;
    }
    // Clicks into the field, types `text` over what it holds and presses Enter.
    void typeInto(const TextArray& field, const std::string& text)
    {
        clickOn(field.boxRect());
        // Backspace deletes what is before the cursor, so the cursor goes to the end first. The 40
        // presses clear at most 40 characters; a longer text would leave its beginning in the
        // field.
        sendKeyPress(SDLK_END);
        for (int i = 0; i < 40; ++i)
            sendKeyPress(SDLK_BACKSPACE);
        // SDL's key codes for lowercase letters and digits equal their character codes, which is
        // why the cast works. Capitals and shifted signs have no such key code, so `text` must do
        // without them.
        for (char c : text)
            sendKeyPress(static_cast<SDL_Keycode>(c));
        sendKeyPress(SDLK_RETURN);
        frame();
    }

    // From the service dialog: the RQ2 device's line, its page's "Device Config", the password;
    // returns once the configurator shows the device's parameters.
    void openRq2Configurator()
    {
        const auto dialog = app->getGui().configDialog;
        ASSERT_TRUE(dialog);
        const auto devices = dialog->deviceList;
        // Being listed is not enough: the handle must have got past the "Not init" name and its
        // port must be free before the configurator can be asked for.
        ASSERT_TRUE(framesUntil([&] {
            for (const auto& h : devices->getServiceHandles())
                if (h->isRq2Handle() && h->getName() != "Not init" && !h->isPortBusy())
                    return true;
            return false;
        })) << "the device is found";
        // Keys go to the pane under the mouse, so the pointer is put in place, and a frame takes
        // the move, before D is pressed.
        sendMouseMove(600, 600);
        frame();
        sendKeyPress(SDLK_d);
        const auto service = app->getGui().serviceDialog;
        ASSERT_TRUE(framesUntil([&] { return service->isOpen() && service->listContent->lines().size() == 1; }));
        clickOn(service->listContent->lines()[0]->rect);
        // The page's button is null at first, so it is waited for before its rectangle is read.
        ASSERT_TRUE(framesUntil([&] { return service->rq2Page->configButton != nullptr; }));
        clickOn(service->rq2Page->configButton->rect);
        std::shared_ptr<ConfirmDialog> gate;
        for (const auto& open : Dialog::openDialogs())
            if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(open); confirm && confirm->isOpen())
                gate = confirm;
        ASSERT_TRUE(gate && gate->passwordField) << "the password is asked";
        typeInto(*gate->passwordField, "quovimbel");
        // A model alone does not mean the read is done; its outputs are filled from the device's
        // parameters, so a non-empty list marks the load as complete.
        ASSERT_TRUE(framesUntil([&] { return dialog->isOpen() && dialog->model && !dialog->model->outputs.empty(); }))
            << "the parameters load";
    }

    // Types the configuration password when the gate asks for it.
    void passGate()
    {
        // With no password dialog open this does nothing and reports nothing; the caller's next
        // wait shows whether the configurator opened. It returns after typing, since the frames
        // run there can change the open dialogs.
        for (const auto& open : Dialog::openDialogs())
            if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(open);
                confirm && confirm->isOpen() && confirm->passwordField) {
                typeInto(*confirm->passwordField, "quovimbel");
                return;
            }
    }

    PortSandbox ports;
    OneGroupShow show;
    // The distinct message texts in the order first seen, filled by framesUntil() and searched by
    // saw().
    std::vector<std::string> lines;
};

TEST_F(ConfigRunTest, loadsAppliesAndSavesTheMarkedDevicesParameters)
{
    sim::Rq2Sim rq2;
    // The parameters are set before the device is plugged in, so the first read finds them.
    rq2.setParams(rq2ConfigParams());
    rq2.plugIn();
    start();
    runToRunning();
    openRq2Configurator();
    // A failed ASSERT in a helper returns from the helper alone. Without this check the test would
    // go on and use a model that may be null.
    if (HasFatalFailure())
        return;
    const auto dialog = app->getGui().configDialog;
    const auto model = dialog->model;
    EXPECT_EQ(model->deviceName, "Bob");
    EXPECT_EQ(model->bufferSize, 100);
    ASSERT_EQ(model->outputs.size(), 1u);
    // The end of a segment is inclusive: with a buffer of 100 the last position is 99.
    EXPECT_EQ(model->outputs[0]->segments[0]->to, 99);
    EXPECT_EQ(model->configFileText, "Config file:    Device");

    // A new name typed and applied reaches the device.
    ASSERT_TRUE(dialog->paramContent->deviceNameField);
    typeInto(*dialog->paramContent->deviceNameField, "ann");
    // Enter changes the model and the edited parameter text together; the device gets the name
    // with Apply.
    EXPECT_EQ(model->deviceName, "ann");
    EXPECT_EQ(model->factorySettings->getParamText("ustr", true), "ann");
    clickButton("Apply to device");
    // Either outcome ends the wait, so a failed upload is reported at once with the messages and
    // commands instead of after the full limit. The next check tells which one it was.
    ASSERT_TRUE(framesUntil([&] { return saw("Config is correctly uploaded") || saw("Error, upload failed"); }))
        << testing::PrintToString(lines) << testing::PrintToString(rq2.commands());
    EXPECT_TRUE(saw("Config is correctly uploaded"));
    EXPECT_EQ(rq2.params().at("ustr"), "ann");

    // Saved, edited again, loaded back: the saved values return.
    const fs::path chosen = data.root() / "bench";
    // Stands in for the file chooser: code 0 and the path with a line end is a made choice. The
    // name is given without an extension, and the file is expected as bench.fcfg.
    fw::dialogs::setRunner([&](const std::vector<std::string>&) {
        return fw::dialogs::RunResult{0, chosen.string() + "\n"};
    });
    clickButton("Save to file");
    const fs::path saved = data.root() / "bench.fcfg";
    ASSERT_TRUE(framesUntil([&] { return saw("bench.fcfg saved"); }));
    // Taken while the name is "ann", before the edit to "zed", to compare the whole set of
    // parameters after loading and not just the name.
    const auto savedParams = model->factorySettings->getEditedParams();
    {
        // Binary mode keeps line ends as they are, so the comparison with the export is byte for
        // byte.
        std::ifstream in(saved, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), model->factorySettings->exportParams());
    }
    typeInto(*dialog->paramContent->deviceNameField, "zed");
    EXPECT_EQ(model->factorySettings->getParamText("ustr", true), "zed");
    fw::dialogs::setRunner([&](const std::vector<std::string>&) {
        return fw::dialogs::RunResult{0, saved.string() + "\n"};
    });
    clickButton("Load from file");
    ASSERT_TRUE(framesUntil([&] { return saw("bench.fcfg loaded"); }));
    frame();
    // Read through the dialog again rather than through `model`, so the checks hold for whatever
    // model the dialog shows after the load.
    EXPECT_EQ(dialog->model->deviceName, "ann");
    EXPECT_EQ(dialog->model->factorySettings->getEditedParams(), savedParams);
    EXPECT_EQ(dialog->model->configFileText, "Config file:    bench.fcfg");
    // The runner before this one refers to the local `saved`, so it is replaced before the test
    // ends. Code 1 with no output is a cancelled chooser.
    fw::dialogs::setRunner([](const std::vector<std::string>&) { return fw::dialogs::RunResult{1, ""}; });
}

TEST_F(ConfigRunTest, onlyReportedParametersAreOfferedAndAWriteTheDeviceRefusesIsNamed)
{
    sim::Rq2Sim rq2;
    auto params = rq2ConfigParams();
    // Removed before the device is plugged in, so the configurator's first read never sees it.
    params.erase("brcfg");
    rq2.setParams(params);
    rq2.plugIn();
    start();
    runToRunning();
    openRq2Configurator();
    if (HasFatalFailure())
        return;
    const auto dialog = app->getGui().configDialog;
    const auto& page = *dialog->paramContent;
    EXPECT_FALSE(page.brightnessFader) << "no brightness on a device that has none";
    EXPECT_TRUE(page.deviceNameField);

    // It has one now, at half, and refuses its first write.
    rq2.setParam("brcfg", "0x00001C38");
    rq2.errorReplyTo("cw brcfg", 2);
    clickButton("Load from device");
    // The change in the simulator shows only after a new read: the fader, null until then, appears
    // with the value 50.
    ASSERT_TRUE(framesUntil([&] { return page.brightnessFader && dialog->model->brightness == 50.0; }));
    // 150 is more than the field takes: 100.
    typeInto(*page.brightnessFader->textField, "150");
    // The typed 150 ends as 100, which differs from the 50 that was read, so Apply has a
    // brightness to write and the refusal is met.
    EXPECT_EQ(dialog->model->brightness, 100.0);
    clickButton("Apply to device");
    ASSERT_TRUE(framesUntil([&] { return saw("Config is correctly uploaded") || saw("Error, upload failed"); }))
        << testing::PrintToString(lines);
    EXPECT_FALSE(saw("Config is correctly uploaded"));
    EXPECT_TRUE(saw("Not written: brcfg")) << testing::PrintToString(lines);
}

TEST_F(ConfigRunTest, afterAFailedReadTheValuesAreMarkedUnconfirmedAndApplyWaitsForARead)
{
    sim::Rq2Sim rq2;
    rq2.setParams(rq2ConfigParams());
    rq2.plugIn();
    start();
    runToRunning();
    openRq2Configurator();
    if (HasFatalFailure())
        return;
    const auto dialog = app->getGui().configDialog;
    const auto& menu = *dialog->menuContent;
    // Apply must be free at first, so that the hold seen later can only come from the failed read.
    ASSERT_TRUE(framesUntil([&] { return !menu.applyHeld; }));
    EXPECT_EQ(dialog->noticeText(), "");

    // Changed on the device behind the configurator's back, then a read that does not come.
    rq2.setParam("ustr", "Eve");
    rq2.dropReplyTo("cp", 1);
    clickButton("Load from device");
    ASSERT_TRUE(framesUntil([&] { return saw("Loading configuration failed"); })) << testing::PrintToString(lines);
    ASSERT_TRUE(framesUntil([&] { return menu.applyHeld; }));
    EXPECT_EQ(dialog->noticeText(), ConfigDialog::unconfirmedText);
    EXPECT_TRUE(menu.applyButton->isInactive());

    // An edit is kept, but Apply sends nothing worked out against the old values.
    typeInto(*dialog->paramContent->deviceNameField, "ann");
    // Counts the write commands that reached the simulator, whatever parameter they name.
    const auto writes = [&] { return rq2.commandsStartingWith("cw ").size(); };
    const size_t before = writes();
    clickButton("Apply to device");
    // A write that must not happen gives nothing to wait for, so 30 frames are run in which it
    // would show up.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(rq2.params().at("ustr"), "Eve");

    // A read that succeeds shows the device's values and lets Apply go again.
    clickButton("Load from device");
    // The wait is on the state, not on a message. The read replaces the kept edit "ann" with the
    // device's "Eve", which is why the name is typed again below.
    ASSERT_TRUE(framesUntil([&] { return !menu.applyHeld && dialog->model->deviceName == "Eve"; }))
        << dialog->model->deviceName;
    EXPECT_EQ(dialog->noticeText(), "");
    typeInto(*dialog->paramContent->deviceNameField, "ann");
    clickButton("Apply to device");
    ASSERT_TRUE(framesUntil([&] { return saw("Config is correctly uploaded"); })) << testing::PrintToString(lines);
    EXPECT_EQ(rq2.params().at("ustr"), "ann");
}

TEST_F(ConfigRunTest, aLoadThatFailsThroughTheRemoteKeepsWhatWasKnownOfTheProp)
{
    sim::RemoteSim remote;
    remote.setState({});
    sim::RemoteSim::Prop prop = nearProp("R101", "RQ2-1", ";NM:Near;SZ:120");
    // Its parameter list never comes whole: every read lacks what a list holds.
    remote.addProp(prop);
    remote.plugIn();
    start();
    runToRunning();
    sendMouseMove(600, 600);
    frame();
    sendKeyPress(SDLK_d);
    const auto service = app->getGui().serviceDialog;
    // Two lines are expected, the remote first and the prop behind it second. Waiting for "120",
    // the SZ value given above, makes sure the prop's details are known before the load fails.
    ASSERT_TRUE(framesUntil([&] {
        const auto found = service->listContent->lines();
        return service->isOpen() && found.size() == 2 && found[1]->handle->isSlaveHandle() &&
               found[1]->handle->isInRange() && found[1]->handle->getPixelCountText() == "120";
    })) << "the prop is listed with its pixels";
    clickOn(service->listContent->lines()[1]->rect);
    const auto page = service->slavePage;
    ASSERT_TRUE(framesUntil([&] {
        return service->shownPage() == ServiceDialog::slavePageIndex && page->configButton &&
               page->deviceText == "Device: Near" && page->hardwareText == "No. of pixels: 120";
    })) << page->deviceText << " / " << page->hardwareText;

    clickOn(page->configButton->rect);
    passGate();
    const auto dialog = app->getGui().configDialog;
    // The load has to run into its failure by itself, so it gets three times the usual limit.
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen() && saw("Loading configuration failed"); }, 180s))
        << testing::PrintToString(lines);
    // The prop's page, under the configurator, still shows what was known of it.
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(page->deviceText, "Device: Near");
    EXPECT_EQ(page->hardwareText, "No. of pixels: 120");
    // The configurator lies over the service dialog, so Escape is sent again each frame while
    // either is open.
    ASSERT_TRUE(framesUntil([&] {
        if (dialog->isOpen() || service->isOpen())
            sendKeyPress(SDLK_ESCAPE);
        return !dialog->isOpen() && !service->isOpen();
    }));

    // The prop still takes an upload.
    show.addTo(*app);
    sendMouseMove(600, 600);
    sendKeyPress(SDLK_u);
    const auto upload = app->getGui().uploadDialog;
    ASSERT_TRUE(framesUntil([&] { return upload->isOpen() && upload->devicesPage->getDeviceRows().size() == 1; }));
    clickOn(upload->devicesPage->getDeviceRows()[0]->rect);
    // The rows are fetched anew each frame. The upload key waits until the clicked row is the
    // primary one and its port is no longer busy.
    ASSERT_TRUE(framesUntil([&] {
        const auto rows = upload->devicesPage->getDeviceRows();
        return upload->isOpen() && rows.size() == 1 && rows[0]->isPrimary() && !rows[0]->handle->isPortBusy();
    }));
    EXPECT_GT(upload->devicesPage->getDeviceRows()[0]->handle->getModelType(), 0);
    sendKeyPress(SDLK_1);
    EXPECT_TRUE(framesUntil([&] {
        // Kept in a local so that both iterators come from the same list. The first command
        // starting with this prefix is enough; the end of the upload is not awaited.
        const auto commands = remote.commands();
        return std::any_of(commands.begin(), commands.end(),
                           [](const auto& c) { return c.rfind("hswr 0x2a", 0) == 0; });
    })) << "the show reaches the prop";
}

} // namespace
} // namespace ks::test
