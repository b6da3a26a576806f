// Devices in the running application, on simulated ports: an upload cut off by unplugging the
// prop or the remote ends as failed on the status line and on the upload dialog's row, a remote
// counts as connected in the status bar only while it answers (a silent one is noticed within
// seconds, an answer counts it again at once) and a live command it does not answer says so, a remote replugged under the same port name is opened again, the radio props of
// a remote too old for them say to update it, the firmware warning's
// tooltip names the devices it is about, a classic remote brings the warning with its upgrade
// note, and the bank page tells when the chosen radio prop is out of range.
#include "app/Cursor.h"
#include "app/KsChoreon.h"
#include "comm/ConnectHints.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/ViewState.h"
#include "draw/FitText.h"
#include "draw/UiTextures.h"
#include "elements/RqSolidElement.h"
#include "gui/DeviceIndicator.h"
#include "gui/dialogs/LiveControlDialog.h"
#include "gui/dialogs/LiveControlDialog.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/UploadBanks.h"
#include "gui/dialogs/UploadDevices.h"
#include "gui/dialogs/UploadDialog.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlVariables.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/NearProp.h"
#include "support/OneGroupShow.h"
#include "support/PortSandbox.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "timeline/StatusBar.h"
#include "ui/Button.h"
#include "ui/ColorEdit.h"
#include "ui/ColorWheel.h"
#include "ui/ConfirmDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

class DevicesRunTest : public AppFixture {
protected:
    void startRunning()
    {
        start();
        runToRunning();
        // Keys go to the window under the mouse: the timeline, away from every field.
        sendMouseMove(600, 600);
        frame();
    }

    // A three-second show of one group for the upload dialog to offer.
    void addShow() { show.addTo(*app); }

    // Opens the upload dialog once the one device the test plugged in is listed, and clicks its
    // row: an opening chooses no device.
    void openUploadAndChooseTheDevice()
    {
        const auto dialog = app->getGui().uploadDialog;
        ASSERT_TRUE(framesUntil([&] { return dialog->deviceList->getDeviceHandles().size() == 1; }));
        sendMouseMove(600, 600);
        frame();
        sendKeyPress(SDLK_u);
        ASSERT_TRUE(framesUntil([&] { return dialog->isOpen() && dialog->devicesPage->getDeviceRows().size() == 1; }));
        const vec2 at = dialog->devicesPage->getDeviceRows().front()->rect.getCenter();
        clock.advance(1.0);
        sendMouseMove(static_cast<int>(at.x), static_cast<int>(at.y));
        frame();
        sendMouseDown(static_cast<int>(at.x), static_cast<int>(at.y));
        sendMouseUp(static_cast<int>(at.x), static_cast<int>(at.y));
        frame();
    }

    DeviceIndicator& statusBarIndicator()
    {
        auto bar = std::dynamic_pointer_cast<StatusBar>(app->getGui().windows[7]->contents.get(0));
        EXPECT_TRUE(bar);
        auto indicator = std::dynamic_pointer_cast<DeviceIndicator>(bar->deviceIndicator);
        EXPECT_TRUE(indicator);
        return *indicator;
    }

    std::shared_ptr<DeviceList> devices() { return app->getGui().uploadDialog->deviceList; }

    // The one remote, found, read and with nothing left to send.
    bool remoteIdle()
    {
        const auto remotes = devices()->getRemoteDevices();
        return remotes.size() == 1 && remotes.front()->isInitialized() && remotes.front()->isIdle();
    }

    // A hue picked on the live control's colour wheel (J opens it), `turns` of the way round; the
    // line the remote is sent for it.
    std::string pickLiveHue(float turns)
    {
        auto live = app->getGui().liveControlDialog;
        if (!live->isOpen()) {
            sendMouseMove(600, 600);
            sendKeyPress(SDLK_j);
            EXPECT_TRUE(framesUntil([&] { return live->isOpen(); }));
        }
        const auto& wheel = *live->content->colorEdit->wheel;
        const float radius = (wheel.innerRadius + wheel.outerRadius) / 2.0f;
        const float angle = 2.0f * 3.14159265f * turns;
        const vec2 at = wheel.center + radius * vec2(std::cos(angle), std::sin(angle));
        clock.advance(1.0);
        sendMouseMove(static_cast<int>(at.x), static_cast<int>(at.y));
        sendMouseDown(static_cast<int>(at.x), static_cast<int>(at.y));
        sendMouseUp(static_cast<int>(at.x), static_cast<int>(at.y));
        frame();
        return "lprog 0," + app->getLiveControlVariables()->buildProgramCommand();
    }

    // Frames until `condition` holds; every text the status line shows meanwhile is kept.
    bool framesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        return waitFor(
            [&] {
                frame();
                clock.advance(1.0 / 60.0);
                if (const std::string shown = app->getGui().statusMessageBar.visibleText(); !shown.empty())
                    statusTexts.insert(shown);
                return condition();
            },
            limit);
    }

    PortSandbox ports;
    OneGroupShow show;
    std::set<std::string> statusTexts;
};

// How each kind of device is plugged in, made to hold the upload in the middle, unplugged, and
// plugged in again.
struct Unplug {
    // Plugs the device in; its upload then waits for an answer that does not come.
    std::function<void()> plug;
    // The upload has reached the device.
    std::function<bool()> midTransfer;
    std::function<void()> pull;
    // The prop comes back, and takes uploads again.
    std::function<void()> back;
    // The prop holds a show in bank `bank` (1..4).
    std::function<bool(int bank)> holds;
};

struct UnplugCase {
    const char* name;
    // The prop's simulator, the one it comes back as (the same prop: its serial number and
    // name), and the remote.
    std::function<Unplug(sim::ZpoiSim&, sim::ZpoiSim&, sim::RemoteSim&)> make;
};

void PrintTo(const UnplugCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnpluggedUpload : public DevicesRunTest, public testing::WithParamInterface<UnplugCase> {
protected:
    // Plugs the device in, chooses it in the upload dialog and presses 1; the device is pulled the
    // moment the upload reaches it, however slowly frames come on a loaded machine (it would give
    // up waiting on its own after a few seconds). Sets `row` to the device's row as it was chosen.
    void pullMidUpload(const Unplug& device, std::shared_ptr<UploadSelectDevice>& row)
    {
        device.plug();
        startRunning();
        addShow();
        openUploadAndChooseTheDevice();
        const auto dialog = app->getGui().uploadDialog;
        ASSERT_TRUE(framesUntil([&] {
            const auto rows = dialog->devicesPage->getDeviceRows();
            return dialog->isOpen() && rows.size() == 1 && rows[0]->handle->getModelType() > 0 &&
                   !rows[0]->handle->isPortBusy() && rows[0]->isPrimary();
        })) << "the device is offered";
        row = dialog->devicesPage->getDeviceRows().front();

        std::atomic<bool> pulled = false;
        std::jthread puller([&](std::stop_token stop) {
            while (!stop.stop_requested() && !device.midTransfer())
                std::this_thread::sleep_for(1ms);
            if (!stop.stop_requested()) {
                device.pull();
                pulled = true;
            }
        });
        sendKeyPress(SDLK_1);
        ASSERT_TRUE(framesUntil([&] { return pulled.load(); })) << "the upload reaches the device";
    }
};

TEST_P(UnpluggedUpload, endsAsFailedOnTheStatusLineAndOnTheDevicesRow)
{
    sim::ZpoiSim prop;
    sim::ZpoiSim twin;
    sim::RemoteSim remote;
    const Unplug device = GetParam().make(prop, twin, remote);
    std::shared_ptr<UploadSelectDevice> row;
    ASSERT_NO_FATAL_FAILURE(pullMidUpload(device, row));
    const std::string name = row->handle->getName();
    auto dialog = app->getGui().uploadDialog;

    const std::string failure = "Upload to Bank 1 failed: disconnected";
    ASSERT_TRUE(framesUntil([&] {
        return statusTexts.count(failure) && dialog->devicesPage->getDeviceRows().empty() &&
               dialog->banksPage->getShownMessage() == failure;
    })) << "status line texts: " << testing::PrintToString(statusTexts)
        << ", bank page: " << dialog->banksPage->getShownMessage();
    // The status line shows 225 points of a text: all of this one.
    EXPECT_EQ(utils::fitText(failure, true, 225.0f, 13.0f), failure);

    // The row stays, with the warning, and tells what became of the upload.
    ASSERT_EQ(dialog->devicesPage->components.size(), 1u);
    EXPECT_EQ(dialog->devicesPage->components.front(), row);
    EXPECT_TRUE(row->handle->isDisconnected());
    EXPECT_EQ(row->getBoxPicture(), UiTextures::handleWarning);
    EXPECT_EQ(row->getDepartureText(), failure);
    tooltipRequest = TooltipRequest();
    sendMouseMove(static_cast<int>(row->rect.x1) + 60, static_cast<int>(row->rect.y1) + 8);
    frame();
    EXPECT_EQ(Cursor::get()->getTooltipText(), name + "\n" + failure);

    // A click on it changes nothing; opening the dialog again lets it go.
    const bool wasSelected = row->handle->isSelected();
    row->handle->setUploadSelected(false);
    sendMouseDown(static_cast<int>(row->rect.x1) + 60, static_cast<int>(row->rect.y1) + 8);
    sendMouseUp(static_cast<int>(row->rect.x1) + 60, static_cast<int>(row->rect.y1) + 8);
    frame();
    EXPECT_EQ(row->handle->isSelected(), wasSelected);
    EXPECT_FALSE(row->isPrimary());
    sendKeyPress(SDLK_ESCAPE);
    frame();
    sendMouseMove(600, 600);
    sendKeyPress(SDLK_u);
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); }));
    EXPECT_TRUE(dialog->devicesPage->components.empty());
}

// A prop lost at an upload that comes back while the dialog is open is listed once: its live
// row takes the lost row's place and its choice, and the next bank key writes into it.
TEST_P(UnpluggedUpload, aPropThatComesBackWhileTheDialogIsOpenIsListedOnceAndStaysChosen)
{
    sim::ZpoiSim prop;
    sim::ZpoiSim twin;
    sim::RemoteSim remote;
    const Unplug device = GetParam().make(prop, twin, remote);
    std::shared_ptr<UploadSelectDevice> lost;
    ASSERT_NO_FATAL_FAILURE(pullMidUpload(device, lost));
    const std::string name = lost->handle->getName();
    lost.reset();
    auto dialog = app->getGui().uploadDialog;
    const auto page = dialog->devicesPage;
    ASSERT_TRUE(framesUntil([&] { return page->getDeviceRows().empty() && page->getDepartedRows().size() == 1; }));
    ASSERT_TRUE(page->getDepartedRows().front()->isPrimary());

    // Back: one row, the live one, chosen and primary.
    device.back();
    ASSERT_TRUE(framesUntil([&] {
        const auto rows = page->getDeviceRows();
        return rows.size() == 1 && rows[0]->handle->getName() == name && rows[0]->handle->getModelType() > 0 &&
               !rows[0]->handle->isPortBusy() && !rows[0]->handle->isBusy();
    }));
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_TRUE(page->getDepartedRows().empty());
    EXPECT_EQ(page->components.size(), 1u);
    const auto row = page->getDeviceRows().front();
    EXPECT_TRUE(row->isSelected());
    EXPECT_TRUE(row->isPrimary());
    EXPECT_EQ(dialog->banksPage->primary->getName(), name);

    // Bank 2 goes into the prop that came back.
    statusTexts.clear();
    sendKeyPress(SDLK_2);
    EXPECT_TRUE(framesUntil([&] {
        return device.holds(2) && std::any_of(statusTexts.begin(), statusTexts.end(), [](const std::string& t) {
                   return t.rfind("Upload finished ", 0) == 0;
               });
    })) << testing::PrintToString(statusTexts);
}

INSTANTIATE_TEST_SUITE_P(
    DevicesRunTest, UnpluggedUpload,
    testing::Values(
        UnplugCase{"pixelProp",
                   [](sim::ZpoiSim& prop, sim::ZpoiSim& twin, sim::RemoteSim&) {
                       return Unplug{[&prop, &twin] {
                                         prop.setDeviceName("Poi");
                                         // The first file of the show is opened, never confirmed.
                                         prop.dropReplyTo("O", 1000);
                                         prop.plugIn();
                                         twin.setDeviceName("Poi");
                                         twin.setUsbSerial(prop.usbSerial());
                                     },
                                     [&prop] { return prop.countCommands("O") > 0; },
                                     [&prop] { prop.peer().vanish(); },
                                     [&twin] { twin.plugIn(); },
                                     [&twin](int bank) { return twin.showOf(bank).name == "Show"; }};
                   }},
        UnplugCase{"remote",
                   [](sim::ZpoiSim&, sim::ZpoiSim&, sim::RemoteSim& remote) {
                       return Unplug{[&remote] {
                                         remote.setState({});
                                         remote.useFixedLink();
                                         sim::RemoteSim::Prop prop = nearPropWithAShow();
                                         // The blocks of the show go unanswered.
                                         prop.dataFaults.assign(1000, sim::RemoteSim::Fault::Drop);
                                         remote.addProp(prop);
                                         remote.plugIn();
                                     },
                                     [&remote] {
                                         const auto commands = remote.commands();
                                         return std::any_of(commands.begin(), commands.end(), [](const auto& c) {
                                             return c.rfind("hswr 0x2a,o", 0) == 0;
                                         });
                                     },
                                     [&remote] { remote.unplug(); },
                                     [&remote] {
                                         remote.editProp("0x2a", [](sim::RemoteSim::Prop& p) { p.dataFaults.clear(); });
                                         remote.plugInAgain();
                                     },
                                     [&remote](int bank) {
                                         const auto p = remote.prop("0x2a");
                                         return p && p->fileClosed && p->fileBank == bank;
                                     }};
                   }}),
    [](const testing::TestParamInfo<UnplugCase>& info) { return std::string(info.param.name); });

TEST_F(DevicesRunTest, aRemoteCountsAsConnectedOnceItHasAnswered)
{
    sim::RemoteSim remote;
    remote.setState({});
    // Plugged in, but it answers nothing.
    remote.peer().dropReplies(1000000);
    remote.plugIn();
    startRunning();
    ASSERT_TRUE(framesUntil([&] { return devices()->getDevices().size() == 1 && remote.countCommands("minfo") > 0; }));
    // The handshake has had time to go unanswered.
    ASSERT_TRUE(framesUntil([&] {
        const auto remotes = devices()->getRemoteDevices();
        return !remotes.empty() && remotes.front()->notResponding;
    }));
    frame();
    EXPECT_EQ(statusBarIndicator().getText(), "No device connected");

    // It answers from now on: the next pass (every minute) asks again.
    remote.peer().dropReplies(0);
    clock.advance(DeviceList::idleCheckInterval + 1.0);
    ASSERT_TRUE(framesUntil([&] { return statusBarIndicator().getText() == "Connected devices: 1"; }))
        << statusBarIndicator().getText();
}

TEST_F(DevicesRunTest, aRemoteThatFallsSilentStopsCountingAndALiveCommandSaysSo)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.plugIn();
    startRunning();
    ASSERT_TRUE(framesUntil([&] { return statusBarIndicator().getText() == "Connected devices: 1" && remoteIdle(); }))
        << statusBarIndicator().getText();

    // From now on it answers nothing; the performer changes the colour live.
    remote.peer().dropReplies(1000000);
    const std::string line = pickLiveHue(1.0f / 3.0f);
    ASSERT_TRUE(framesUntil([&] { return statusTexts.count(RemoteDevice::liveSilenceText) > 0; }))
        << testing::PrintToString(statusTexts);
    EXPECT_GE(remote.countCommands(line), 1);
    ASSERT_TRUE(framesUntil([&] { return statusBarIndicator().getText() == "No device connected"; }))
        << statusBarIndicator().getText();
    EXPECT_EQ(devices()->getRemoteDevices().front()->getRemoteStatusText(), "turned off");

    // It answers again, but "minfo" only with an odd refusal: its answer to the next live
    // command is what counts it again, at once.
    ASSERT_TRUE(framesUntil([&] { return remoteIdle(); }));
    sim::RemoteSim::Reply refusal;
    refusal.final = "CMD>Error 1";
    remote.script("minfo", refusal);
    remote.peer().dropReplies(0);
    const std::string next = pickLiveHue(2.0f / 3.0f);
    ASSERT_TRUE(framesUntil([&] { return statusBarIndicator().getText() == "Connected devices: 1"; }))
        << statusBarIndicator().getText();
    EXPECT_GE(remote.countCommands(next), 1);
}

TEST_F(DevicesRunTest, withNoDialogOpenASilentRemoteStopsCountingWithinSecondsAskedOnlyOfItself)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearPropWithAShow());
    remote.plugIn();
    startRunning();
    ASSERT_TRUE(framesUntil([&] {
        const auto remotes = devices()->getRemoteDevices();
        if (statusBarIndicator().getText() != "Connected devices: 1" || !remoteIdle())
            return false;
        const auto props = remotes.front()->slaveList->getSlaves(false);
        return props.size() == 1 && props.front()->banksLoaded;
    })) << statusBarIndicator().getText();

    // Switched off with no dialog open. The clock stands a little past the check's interval,
    // far from the next pass: only the check can tell.
    remote.clearCommands();
    remote.peer().dropReplies(1000000);
    clock.advance(RemoteDevice::aliveCheckInterval + 0.5);
    ASSERT_TRUE(AppFixture::framesUntil([&] { return statusBarIndicator().getText() == "No device connected"; }))
        << statusBarIndicator().getText();
    // The question went to the remote itself, never over the radio to its prop.
    for (const auto& command : remote.commands())
        EXPECT_EQ(command, "minfo");

    // Switched on again: counted again at the next check, and its props are read again.
    remote.peer().dropReplies(0);
    clock.advance(RemoteDevice::aliveCheckInterval + 0.5);
    ASSERT_TRUE(AppFixture::framesUntil([&] { return statusBarIndicator().getText() == "Connected devices: 1"; }))
        << statusBarIndicator().getText();
    EXPECT_TRUE(AppFixture::framesUntil([&] { return remote.countCommands("glist") > 0; }));
}

TEST_F(DevicesRunTest, aRemoteRepluggedUnderTheSameNameIsOpenedAgain)
{
    sim::RemoteSim remote;
    remote.useFixedLink();
    remote.setState({});
    remote.plugIn();
    startRunning();
    ASSERT_TRUE(framesUntil([&] { return statusBarIndicator().getText() == "Connected devices: 1" && remoteIdle(); }));
    const auto before = devices()->getRemoteDevices().front();

    // Pulled and plugged in again between two looks at the port list: its name never left it.
    remote.replugUnderSameName();
    remote.clearCommands();
    // The first live command meets the dead port; the remote behind the name is opened again.
    pickLiveHue(0.25f);
    ASSERT_TRUE(framesUntil([&] {
        const auto remotes = devices()->getRemoteDevices();
        return remotes.size() == 1 && remotes.front() != before && remoteIdle();
    }));
    EXPECT_EQ(devices()->getRemoteDevices().front()->getName(), remote.path());
    EXPECT_GT(remote.countCommands("minfo"), 0);
    ASSERT_TRUE(framesUntil([&] { return statusBarIndicator().getText() == "Connected devices: 1"; }))
        << statusBarIndicator().getText();

    // The next one reaches it.
    const std::string line = pickLiveHue(0.5f);
    ASSERT_TRUE(framesUntil([&] { return remote.countCommands(line) > 0; })) << testing::PrintToString(remote.commands());
}

TEST_F(DevicesRunTest, theFirmwareWarningsTooltipNamesTheOutOfDateDevices)
{
    sim::ZpoiSim old("ZPOI5A_160_v0.52_x"), current("ZPOI5A_160_v0.61_x");
    old.setDeviceName("Old poi");
    current.setDeviceName("New poi");
    old.plugIn();
    current.plugIn();
    startRunning();
    ASSERT_TRUE(framesUntil([&] {
        const auto props = devices()->getZpoiDevices();
        return props.size() == 2 && std::all_of(props.begin(), props.end(), [](const auto& p) {
                   return p->isInitialized() && !p->getDeviceName().empty();
               });
    }));
    devices()->firmwareConfig->zpoi5Firmware = {0.60f, 0.60f};
    frame();
    auto& indicator = statusBarIndicator();
    ASSERT_TRUE(indicator.isWarningShown());

    sendMouseMove(static_cast<int>(indicator.rect.x1) + 3, static_cast<int>(indicator.rect.y1) + 3);
    ASSERT_TRUE(framesUntil([&] { return !Cursor::get()->getTooltipText().empty(); }));
    EXPECT_EQ(Cursor::get()->getTooltipText(), "Firmware is out of date\nOld poi");
}

TEST_F(DevicesRunTest, aClassicRemoteShowsTheWarningWithItsUpgradeNote)
{
    sim::RemoteSim remote;
    // Its information names the old type ("KSM-").
    remote.setState({});
    remote.plugIn();
    startRunning();
    ASSERT_TRUE(framesUntil([&] { return statusBarIndicator().getText() == "Connected devices: 1"; }))
        << statusBarIndicator().getText();
    ASSERT_TRUE(devices()->hasClassicRemote());
    auto& indicator = statusBarIndicator();
    EXPECT_TRUE(indicator.isWarningShown());
    EXPECT_EQ(indicator.getTextColor(), ColorA(1.0f, 0.752f, 0.0f, 1.0f));
    // The warning icon comes first on the line.
    EXPECT_EQ(indicator.getWarningRect().x1, indicator.rect.x1);

    sendMouseMove(static_cast<int>(indicator.rect.x1) + 3, static_cast<int>(indicator.rect.y1) + 3);
    ASSERT_TRUE(framesUntil([&] { return !Cursor::get()->getTooltipText().empty(); }));
    EXPECT_EQ(Cursor::get()->getTooltipText(), "Obsolete RQ Remote\nconnected, please upgrade\nto the new type.\n");
}

TEST_F(DevicesRunTest, theBankPageSaysWhenTheChosenRadioPropIsOutOfRange)
{
    sim::RemoteSim remote;
    remote.setState({});
    sim::RemoteSim::Prop prop;
    prop.address = "0x2a";
    // Listed by the remote, but it answers nothing: out of range.
    prop.listLine = "GRP>R:s;DA:2a;FL:IG----";
    prop.outOfRange = true;
    prop.name = "Far";
    prop.productId = "K101";
    prop.infoLine = "INF>HW:RQ1;DT:20210803120000;PD:K101;UN:Far";
    remote.addProp(prop);
    remote.plugIn();
    startRunning();
    addShow();

    openUploadAndChooseTheDevice();
    auto dialog = app->getGui().uploadDialog;
    ASSERT_TRUE(framesUntil([&] {
        const auto rows = dialog->devicesPage->getDeviceRows();
        return dialog->isOpen() && rows.size() == 1 && rows[0]->isPrimary();
    })) << "the prop is offered and chosen";
    const auto& indicator = *dialog->banksPage->deviceIndicator;
    ASSERT_TRUE(framesUntil([&] { return indicator.getText() == "Not in range"; })) << indicator.getText();
    EXPECT_EQ(indicator.getIcon(), UiTextures::handleNotInRange);
    EXPECT_EQ(indicator.getState(), 2);
    // It stays so while the remote keeps asking.
    clock.advance(5.0);
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(indicator.getText(), "Not in range");
}

TEST_F(DevicesRunTest, theRadioPropsOfARemoteTooOldForThemSayToUpdateItsFirmware)
{
    sim::RemoteSim remote;
    sim::RemoteSim::State state;
    state.date = "20180101120000";
    remote.setState(state);
    sim::RemoteSim::Prop prop;
    prop.address = "0x2a";
    prop.listLine = "GRP>R:s;DA:2a;FL:IG---+";
    prop.name = "Near";
    prop.productId = "K101";
    remote.addProp(prop);
    remote.plugIn();
    startRunning();
    addShow();

    openUploadAndChooseTheDevice();
    auto dialog = app->getGui().uploadDialog;
    ASSERT_TRUE(framesUntil([&] {
        const auto rows = dialog->devicesPage->getDeviceRows();
        return dialog->isOpen() && rows.size() == 1 && rows[0]->isPrimary() && rows[0]->handle->getName() == "Near";
    }));
    ASSERT_TRUE(framesUntil([&] { return dialog->banksPage->getShownMessage() == SlaveDevice::remoteTooOldText; }))
        << dialog->banksPage->getShownMessage();
    const auto row = dialog->devicesPage->getDeviceRows().front();
    tooltipRequest = TooltipRequest();
    sendMouseMove(static_cast<int>(row->rect.x1) + 60, static_cast<int>(row->rect.y1) + 8);
    frame();
    EXPECT_EQ(Cursor::get()->getTooltipText(), std::string("Near\n") + SlaveDevice::remoteTooOldText);

    // The open dialog makes a pass every 2 s; the name, once read, is not asked for again.
    const int passes = remote.countCommands("minfo");
    ASSERT_TRUE(framesUntil([&] { return remote.countCommands("minfo") >= passes + 3 && remoteIdle(); }));
    EXPECT_EQ(remote.countCommands("gname 0x2a"), 1);
}

// How the remote drops out once the erase has reached it.
struct DropOut {
    const char* name;
    std::function<void(sim::RemoteSim&)> strike;
};

void PrintTo(const DropOut& d, std::ostream* out)
{
    *out << d.name;
}

class ErasedBankAfterDropOut : public DevicesRunTest, public testing::WithParamInterface<DropOut> {};

TEST_P(ErasedBankAfterDropOut, noLongerShowsTheOldShow)
{
    sim::RemoteSim remote;
    remote.setState({});
    sim::RemoteSim::Prop prop = nearPropWithAShow();
    remote.addProp(prop);
    std::atomic<bool> struck = false;
    remote.watchCommands([&](const std::string& command) {
        if (!struck && command.rfind("dcmd 0x2a,fd", 0) == 0) {
            struck = true;
            GetParam().strike(remote);
        }
    });
    remote.plugIn();
    startRunning();
    addShow();

    openUploadAndChooseTheDevice();
    auto dialog = app->getGui().uploadDialog;
    const auto& row = *dialog->banksPage->bankRows.at(0);
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen() && !row.hidden && row.shownText() == "Old"; }))
        << row.shownText();
    ASSERT_FALSE(row.eraseButton->hidden);
    const vec2 erase = row.eraseButton->rect.getCenter();
    sendMouseMove(static_cast<int>(erase.x), static_cast<int>(erase.y));
    frame();
    sendMouseDown(static_cast<int>(erase.x), static_cast<int>(erase.y));
    sendMouseUp(static_cast<int>(erase.x), static_cast<int>(erase.y));
    frame();
    // Asked first; confirmed.
    std::shared_ptr<Button> confirm;
    for (const auto& d : Dialog::openDialogs())
        if (auto question = std::dynamic_pointer_cast<ConfirmDialog>(d); question && question->isOpen())
            for (const auto& c : question->content->components)
                if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == "Erase")
                    confirm = b;
    ASSERT_TRUE(confirm) << "Erase asks first";
    clock.advance(1.0);
    const vec2 yes = confirm->rect.getCenter();
    sendMouseMove(static_cast<int>(yes.x), static_cast<int>(yes.y));
    frame();
    sendMouseDown(static_cast<int>(yes.x), static_cast<int>(yes.y));
    sendMouseUp(static_cast<int>(yes.x), static_cast<int>(yes.y));
    ASSERT_TRUE(framesUntil([&] { return struck.load(); })) << "the erase reaches the remote";

    EXPECT_TRUE(framesUntil([&] { return row.hidden || row.shownText() != "Old"; }))
        << "the bank still shows " << row.shownText();
}

INSTANTIATE_TEST_SUITE_P(DevicesRunTest, ErasedBankAfterDropOut,
                         testing::Values(DropOut{"unplugged", [](sim::RemoteSim& r) { r.peer().vanish(); }},
                                         DropOut{"silent", [](sim::RemoteSim& r) { r.peer().dropReplies(1000000); }}),
                         [](const testing::TestParamInfo<DropOut>& info) { return std::string(info.param.name); });

TEST_F(DevicesRunTest, anUploadThatTheRemoteStopsAnsweringNamesTheFirstFailedStepAndTheBankAsUnknown)
{
    sim::RemoteSim remote;
    remote.setState({});
    sim::RemoteSim::Prop prop = nearPropWithAShow();
    remote.addProp(prop);
    // Silent from the moment the show's file is announced: it answers nothing more.
    std::atomic<bool> struck = false;
    remote.watchCommands([&](const std::string& command) {
        if (!struck && command.rfind("hswr 0x2a,o", 0) == 0) {
            struck = true;
            remote.peer().dropReplies(1000000);
        }
    });
    remote.plugIn();
    startRunning();
    addShow();

    openUploadAndChooseTheDevice();
    auto dialog = app->getGui().uploadDialog;
    const auto& row = *dialog->banksPage->bankRows.at(0);
    ASSERT_TRUE(framesUntil([&] {
        const auto rows = dialog->devicesPage->getDeviceRows();
        return dialog->isOpen() && rows.size() == 1 && rows[0]->isPrimary() && !row.hidden && row.shownText() == "Old";
    })) << row.shownText();
    sendKeyPress(SDLK_1);
    ASSERT_TRUE(framesUntil([&] { return struck.load(); })) << "the upload reaches the remote";

    // The blocks went unanswered first: that is the news, not the bank list read last.
    EXPECT_TRUE(framesUntil(
        [&] { return dialog->banksPage->getShownMessage().rfind("WATCHDOG: Uploading show interrupted", 0) == 0; },
        180s))
        << dialog->banksPage->getShownMessage();
    EXPECT_EQ(row.shownText(), "Unknown");

    // The next pass finds the remote silent: the page blames the remote, not the prop's range, and
    // once the silent remote no longer counts as connected, says so.
    clock.advance(DeviceList::idleCheckInterval + 1.0);
    const auto& indicator = *dialog->banksPage->deviceIndicator;
    EXPECT_TRUE(framesUntil([&] {
        const std::string text = indicator.getText();
        return text == "The RQ Remote does not answer" || text == "No device connected";
    })) << indicator.getText();
}

TEST_F(DevicesRunTest, theStatusLineShowsTheLastUploadsResultAsItEnds)
{
    sim::ZpoiSim prop;
    prop.setDeviceName("Poi");
    // The first upload fails: its show file is never confirmed.
    prop.dropReplyTo("O", 1);
    prop.plugIn();
    startRunning();
    addShow();

    openUploadAndChooseTheDevice();
    auto dialog = app->getGui().uploadDialog;
    ASSERT_TRUE(framesUntil([&] {
        const auto rows = dialog->devicesPage->getDeviceRows();
        return dialog->isOpen() && rows.size() == 1 && rows[0]->handle->getModelType() > 0 &&
               !rows[0]->handle->isPortBusy() && rows[0]->isPrimary();
    })) << "the prop is offered";
    const auto handle = dialog->devicesPage->getDeviceRows().front()->handle;
    const auto& bar = app->getGui().statusMessageBar;
    sendKeyPress(SDLK_1);
    ASSERT_TRUE(framesUntil([&] { return bar.visibleText().rfind("Upload to Bank 1 failed", 0) == 0; }))
        << bar.visibleText();
    ASSERT_TRUE(framesUntil([&] { return !handle->isPortBusy(); }));

    // The second one ends while the first one's result is on the line: no frame runs between
    // its start and its end.
    const size_t before = prop.commands().size();
    const int closes = prop.countCommands("C");
    sendKeyPress(SDLK_1);
    ASSERT_TRUE(framesUntil([&] { return prop.commands().size() > before; })) << "the upload starts";
    ASSERT_TRUE(waitFor([&] { return prop.countCommands("C") > closes && !handle->isPortBusy(); }))
        << "the show is written";
    // The earlier result has its second on the line, no more.
    const auto finished = [&] { return bar.visibleText().rfind("Upload finished ", 0) == 0; };
    for (int i = 0; i < 61 && !finished(); ++i)
        frame();
    EXPECT_TRUE(finished()) << bar.visibleText();
}

TEST_F(DevicesRunTest, withNoDeviceConnectedEachDeviceScreenSaysWhatToPlugIn)
{
    startRunning();
    addShow();

    // The upload dialog says it, and a bank key says why it uploads nothing.
    sendKeyPress(SDLK_u);
    const auto upload = app->getGui().uploadDialog;
    ASSERT_TRUE(framesUntil([&] { return upload->isOpen(); }));
    EXPECT_EQ(upload->banksPage->getShownMessage(), noDeviceConnectedText);
    sendKeyPress(SDLK_1);
    EXPECT_TRUE(framesUntil([&] { return statusTexts.count("No device connected: nothing was uploaded.") > 0; }))
        << testing::PrintToString(statusTexts);
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil([&] { return !upload->isOpen(); }));

    sendMouseMove(600, 600);
    sendKeyPress(SDLK_d);
    const auto service = app->getGui().serviceDialog;
    ASSERT_TRUE(framesUntil([&] { return service->isOpen(); }));
    EXPECT_EQ(service->emptyListText, noDeviceConnectedText);
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil([&] { return !service->isOpen(); }));

    sendMouseMove(600, 600);
    sendKeyPress(SDLK_j);
    const auto live = app->getGui().liveControlDialog;
    ASSERT_TRUE(framesUntil([&] { return live->isOpen(); }));
    EXPECT_EQ(live->noticeText(), noRemoteConnectedText);
}

} // namespace
} // namespace ks::test
