// The firmware update screens in the running application: the Tools menu's "Firmware Update"
// opens the intro, whose "Next" opens the batch dialog (or the batch dialog at once with
// "dontShowUpFwIntro"); the batch dialog's "Next" opens the wizard, action 7 closes it, Escape
// and action 2 close the batch dialog; "Help" opens an intro whose "Next" only closes it. A
// remote older than the library is updated from the batch dialog's "Update all" to "Done", and
// then reports the library's version. Pixel props: a version whose image the library lacks is not
// offered; the wizard's manual path (tiles, its list of props, Update, Done) updates the prop
// picked in the list; "Show Log" shows a row's update log and saves it.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RqFirmware.h"
#include "core/SettingsValues.h"
#include "firmware/UpdateFwManager.h"
#include "gui/MainMenu.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "gui/dialogs/firmware/UpdateFwDialog.h"
#include "gui/dialogs/firmware/UpdateFwContent.h"
#include "gui/dialogs/firmware/UpdateIntroDialog.h"
#include "gui/dialogs/firmware/ZpoiSelector.h"
#include "gui/dialogs/LogDialog.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "draw/Draw.h"
#include "fw/Dialogs.h"
#include "sim/ZpoiSim.h"
#include "support/OpenMenus.h"
#include "support/ReadFile.h"
#include "sim/RemoteSim.h"
#include "support/AppFixture.h"
#include "support/PortSandbox.h"
#include "ui/Button.h"
#include "ui/ImgButton.h"
#include "ui/Menu.h"
#include "ui/ToolbarMenu.h"
#include "ui/MenuItem.h"
#include "ui/SimpleText.h"
#include "ui/WindowSwitch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ks::test {
namespace {

class FirmwareUpdateRunTest : public AppFixture {
protected:
    void startRunning()
    {
        start();
        runToRunning();
        moveTo(app->getGui().timelineRect.getCenter());
    }
    void chooseFirmwareUpdate()
    {
        const auto toolsRow = rowLabelled(app->getGui().mainMenu->bar, "Tools");
        ASSERT_TRUE(toolsRow);
        click(toolsRow->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return Menu::getOpenMenu() != nullptr; }));
        const auto row = rowLabelled(toolsRow->getSubmenu(), "Firmware Update");
        ASSERT_TRUE(row);
        click(row->rect.getCenter());
    }
    std::shared_ptr<UpdateIntroDialog> openIntro()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto intro = std::dynamic_pointer_cast<UpdateIntroDialog>(d); intro && intro->isOpen())
                return intro;
        return nullptr;
    }
    BatchUpdateFwDialog& batch() { return *app->getGui().batchUpdateFwDialog; }
    UpdateFwDialog& wizard() { return *app->getGui().updateFwDialog; }
};

TEST_F(FirmwareUpdateRunTest, TheMenuOpensTheIntroThenTheBatchDialogThenTheWizard)
{
    startRunning();
    ASSERT_FALSE(dontShowUpFwIntro);
    chooseFirmwareUpdate();
    ASSERT_TRUE(framesUntil([&] { return openIntro() != nullptr; })) << "69 opens the intro";
    EXPECT_FALSE(batch().isOpen());
    auto intro = openIntro();
    EXPECT_EQ(intro->rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));
    click(intro->nextButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); })) << "its Next opens the batch dialog";
    EXPECT_FALSE(intro->isOpen());
    intro.reset();
    EXPECT_EQ(batch().rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));

    // The manual step's Next: the wizard, above the batch dialog (74); 7 closes it.
    std::shared_ptr<WindowSwitch> manual;
    for (const auto& c : batch().headerContent->components)
        if (auto s = std::dynamic_pointer_cast<WindowSwitch>(c); s && s->index == 3)
            manual = s;
    ASSERT_TRUE(manual);
    click(manual->rect.getCenter());
    ASSERT_EQ(app->getUpdateFwManager()->updateList.mode, UpdateList::modeManual);
    click(batch().headerContent->nextButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return wizard().isOpen(); })) << "74 opens the wizard";
    EXPECT_EQ(wizard().rect, Rectf(240.0f, 128.0f, 1040.0f, 672.0f));
    postAction(action::CloseFirmwareUpdate);
    ASSERT_TRUE(framesUntil([&] { return !wizard().isOpen(); })) << "7 closes it";
    EXPECT_TRUE(batch().isOpen());
    postAction(action::OpenFirmwareUpdate);
    ASSERT_TRUE(framesUntil([&] { return wizard().isOpen(); })) << "74 reopens it";
    press(SDLK_ESCAPE);
    ASSERT_FALSE(wizard().isOpen());

    // Escape closes the batch dialog; so does action 2.
    press(SDLK_ESCAPE);
    EXPECT_FALSE(batch().isOpen());
    postAction(action::OpenBatchFirmwareUpdate);
    ASSERT_TRUE(framesUntil([&] { return openIntro() != nullptr; }));
    press(SDLK_ESCAPE);
    EXPECT_EQ(openIntro(), nullptr);
    frame();
    EXPECT_FALSE(batch().isOpen()) << "an intro closed by Escape opens nothing";
}

TEST_F(FirmwareUpdateRunTest, WithTheSettingTheBatchDialogOpensAtOnceAndHelpShowsTheIntro)
{
    startRunning();
    dontShowUpFwIntro = true;
    chooseFirmwareUpdate();
    ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
    EXPECT_EQ(openIntro(), nullptr);

    click(batch().headerContent->helpButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return openIntro() != nullptr; })) << "Help opens the intro";
    auto intro = openIntro();
    click(intro->nextButton->rect.getCenter());
    EXPECT_FALSE(intro->isOpen());
    EXPECT_TRUE(batch().isOpen()) << "its Next only closes it";
    EXPECT_FALSE(wizard().isOpen());

    postAction(action::Escape);
    ASSERT_TRUE(framesUntil([&] { return !batch().isOpen(); })) << "2 closes the batch dialog";
}

class FirmwareUpdateRemoteRunTest : public FirmwareUpdateRunTest {
protected:
    // Frames with the clock moving as it does when running, so that the device list's passes
    // (every 2 s while a dialog is open) come.
    bool runningFramesUntil(const std::function<bool()>& done)
    {
        return framesUntil([&] {
            clock.advance(1.0 / 60.0);
            return done();
        });
    }
    std::shared_ptr<BatchUpdateLine> onlyRow()
    {
        std::vector<std::shared_ptr<BatchUpdateLine>> rows;
        for (const auto& c : batch().listContent->components)
            if (auto row = std::dynamic_pointer_cast<BatchUpdateLine>(c))
                rows.push_back(row);
        return rows.size() == 1 ? rows[0] : nullptr;
    }
    // The row's whole status (one wider than its column is drawn shortened).
    std::string rowStatus()
    {
        const auto row = onlyRow();
        return row ? row->statusLabel->lastText : "";
    }

    PortSandbox ports;
};

TEST_F(FirmwareUpdateRemoteRunTest, anOlderRemoteIsUpdatedToDoneFromUpdateAllAndReportsTheLibrarysVersion)
{
    // The library in the data folder: a description newer than the shipped one, offering the
    // new-type remote 20240101, and its image.
    // The port sandbox holds the data folder the application uses.
    const auto libraryDir = ports.data().appData() / "firmware";
    std::filesystem::create_directories(libraryDir);
    std::ofstream(libraryDir / "firmware.cfg") << R"({"timestamp": 1, "newRemoteFirmware": 20240101})";
    std::string image;
    for (int i = 0; i < 6; ++i)
        image += ":10" + std::to_string(1000 + i * 16) + "00214601360121470136007EFE09D21901A0\r\n";
    std::ofstream(libraryDir / "ctrl2-app-v20240101.qhex") << image;

    // A new-type remote: it restarts into its boot loader on a port of its own.
    sim::RemoteSim remote;
    sim::RemoteSim::State state;
    state.hardware = "KSC-1";
    state.date = "20200101120000";
    remote.setState(state);
    remote.setMasterLine("GRP>R:m;DA:10");
    remote.setBootLoader(sim::RemoteSim::BootLoader::NewType);
    sim::RemoteSim::Reply banner;
    banner.echo = "";
    banner.lines = {"HW:KSC-1"};
    banner.final = "";
    remote.script("v", banner);
    remote.setImageDate("20240101120000");
    remote.peer().listAs(0x1669, 0x1026);
    startRunning();
    const auto devices = app->getUpdateFwManager()->deviceList;
    ASSERT_EQ(devices->firmwareConfig->newRemoteFirmware.stable, 20240101);
    std::shared_ptr<RemoteDevice> device;
    ASSERT_TRUE(runningFramesUntil([&] {
        const auto remotes = devices->getRemoteDevices();
        device = remotes.empty() ? nullptr : remotes.front();
        return device && device->getHexId() == "10" && device->rqFirmware->firmwareDate == 20200101;
    }));
    // The boot loader's time to confirm a line, for a simulator on a machine busy on every core.
    device->updater->lineReplyLimitMs = 2000;

    dontShowUpFwIntro = true;
    chooseFirmwareUpdate();
    ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
    ASSERT_TRUE(runningFramesUntil([&] { return rowStatus() == "Out of date"; })) << rowStatus();
    EXPECT_EQ(onlyRow()->currentLabel->displayText, "20200101");
    EXPECT_EQ(onlyRow()->availableLabel->displayText, "20240101");
    // The handshake's reads are over before the update takes the port.
    int quietFrames = 0;
    ASSERT_TRUE(runningFramesUntil([&] {
        quietFrames = devices->isAnyPortBusy() ? 0 : quietFrames + 1;
        return quietFrames >= 30;
    }));

    remote.clearCommands();
    click(batch().footerContent->updateAllButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] { return rowStatus() == "Done"; })) << rowStatus();
    EXPECT_EQ(remote.countCommands("rst2boot 10"), 1);
    EXPECT_EQ(remote.bootLines().size(), 6u);

    // The remote, out of its boot loader, reports the image's version at the next pass.
    ASSERT_TRUE(runningFramesUntil([&] { return device->rqFirmware->firmwareDate == 20240101; }));
    EXPECT_FALSE(remote.inBootLoader());
    EXPECT_FALSE(device->isMainFirmwareOld());

    // Opened again, the list shows it up to date: nothing to do, no button.
    press(SDLK_ESCAPE);
    ASSERT_FALSE(batch().isOpen());
    chooseFirmwareUpdate();
    ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
    ASSERT_TRUE(runningFramesUntil([&] {
        const auto row = onlyRow();
        return row && row->currentLabel->displayText == "20240101";
    }));
    EXPECT_EQ(rowStatus(), "");
    EXPECT_TRUE(onlyRow()->updateButton->hidden);
}

// Pixel props on USB, 0.30 against the library's 0.37.
class FirmwareUpdatePropRunTest : public FirmwareUpdateRemoteRunTest {
protected:
    // The library in the data folder: a description newer than the shipped one, with or without
    // the pixel prop's image.
    void writeLibrary(bool withImage)
    {
        std::filesystem::create_directories(library());
        std::ofstream(library() / "firmware.cfg") << R"({"timestamp": 1, "zpoiFirmware": 0.37})";
        if (withImage)
            putImage();
    }
    void putImage() { std::ofstream(library() / "zav-poi4-0.37.hex") << image; }
    std::filesystem::path library() { return ports.data().appData() / "firmware"; }
    sim::ZpoiSim& addProp(const std::string& name)
    {
        auto& prop = *props.emplace_back(std::make_unique<sim::ZpoiSim>("ZPOI4_72_v0.30_x", 4096));
        prop.setDeviceName(name);
        prop.setInfoAfterUpdate("ZPOI4_72_v0.37_x");
        // Restarted, it gets its port name back, as a USB device does: the port tells it is back.
        prop.useFixedLink();
        prop.plugIn();
        return prop;
    }
    // Running, every prop known by its name, and the handshakes' reads over.
    void startWithProps()
    {
        startRunning();
        const auto devices = app->getUpdateFwManager()->deviceList;
        ASSERT_TRUE(runningFramesUntil([&] {
            const auto found = devices->getZpoiDevices();
            return found.size() == props.size() && std::all_of(found.begin(), found.end(), [](const auto& p) {
                       return p->isInitialized() && !p->getDeviceName().empty();
                   });
        }));
        waitForQuietPorts();
    }
    void waitForQuietPorts()
    {
        const auto devices = app->getUpdateFwManager()->deviceList;
        int quietFrames = 0;
        ASSERT_TRUE(runningFramesUntil([&] {
            quietFrames = devices->isAnyPortBusy() ? 0 : quietFrames + 1;
            return quietFrames >= 30;
        }));
    }
    void openBatch()
    {
        dontShowUpFwIntro = true;
        chooseFirmwareUpdate();
        ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
    }
    // The shown button of `components` with this caption.
    static std::shared_ptr<Button> buttonOf(const std::vector<std::shared_ptr<UiComponent>>& components,
                                            const std::string& caption)
    {
        for (const auto& c : components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && !b->hidden && b->label.text == caption)
                return b;
        return nullptr;
    }
    void clickWizardButton(const std::string& caption)
    {
        std::shared_ptr<Button> button;
        ASSERT_TRUE(runningFramesUntil([&] {
            button = buttonOf(wizard().content->components, caption);
            return button != nullptr;
        })) << caption;
        click(button->rect.getCenter());
    }
    int status() { return app->getUpdateFwManager()->status.load(); }

    // Ending with its end record: a prop that took it whole starts it and reports 0.37.
    const std::string image = ":10000000214601360121470136007EFE09D21901A0\r\n"
                              ":10001000214601360121470136007EFE09D21901B0\r\n"
                              ":00000001FF\r\n";
    std::vector<std::unique_ptr<sim::ZpoiSim>> props;
};

TEST_F(FirmwareUpdatePropRunTest, aVersionWhoseImageIsMissingIsNotOfferedUntilTheImageIsThere)
{
    writeLibrary(false);
    auto& prop = addProp("Left poi");
    startWithProps();
    openBatch();
    ASSERT_TRUE(runningFramesUntil([&] { return rowStatus() == "Firmware file missing"; })) << rowStatus();
    EXPECT_EQ(onlyRow()->currentLabel->displayText, "v0.30");
    EXPECT_TRUE(onlyRow()->updateButton->hidden);
    // Shortened to the footer's width, whole under the pointer.
    EXPECT_EQ(batch().footerContent->statusLabel->lastText,
              "The firmware file for Left poi is missing: drop a firmware package (.qfw) onto the window.");

    // "Update all" has nothing to update: no run starts, the prop is never told to restart.
    click(batch().footerContent->updateAllButton->rect.getCenter());
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(app->getUpdateFwManager()->updateList.startingPoint, UpdateList::StartingPoint::Manual);
    EXPECT_EQ(prop.countCommands("R55"), 0);
    EXPECT_EQ(rowStatus(), "Firmware file missing");

    // With the image in the library the row offers the update.
    putImage();
    ASSERT_TRUE(runningFramesUntil([&] { return rowStatus() == "Out of date"; })) << rowStatus();
    EXPECT_FALSE(onlyRow()->updateButton->hidden);
    EXPECT_EQ(batch().footerContent->statusLabel->displayText, "Left poi requires a firmware update.");
}

// The wizard's own path: the pixel-prop family, its chip, the list of props (whose names never
// run into their versions, whatever the window's size), the prop picked there, Update and Done.
TEST_F(FirmwareUpdatePropRunTest, theWizardsManualPathUpdatesThePropPickedInItsList)
{
    writeLibrary(true);
    auto& left = addProp("Left poi");
    auto& right = addProp("The right poi of the long evening show");
    startWithProps();
    openBatch();
    std::shared_ptr<WindowSwitch> manual;
    for (const auto& c : batch().headerContent->components)
        if (auto s = std::dynamic_pointer_cast<WindowSwitch>(c); s && s->index == 3)
            manual = s;
    ASSERT_TRUE(manual);
    click(manual->rect.getCenter());
    click(batch().headerContent->nextButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return wizard().isOpen(); }));

    clickWizardButton("ZPOI Device");
    clickWizardButton("2. ZPOI Chip");
    ASSERT_TRUE(runningFramesUntil([&] { return status() == UpdateFwManager::FileSelection; })) << status();
    const auto selector = wizard().content->zpoiSelector;
    ASSERT_FALSE(selector->hidden);
    const auto items = selector->getItems();
    ASSERT_EQ(items.size(), 2u);

    // Each text ends before the next column's starts, and the versions stay inside the list.
    const auto expectApart = [&](const std::vector<std::string>& texts, vec2 rowTopLeft) {
        const auto shown = selector->fittedTexts(texts);
        ASSERT_EQ(shown.size(), 2u);
        const auto at = [&](size_t j) { return selector->columnTextPos(rowTopLeft, j, shown[j]).x; };
        const auto width = [&](size_t j) { return Draw::textWidth(shown[j], ScrollableSelector::fontSize).x; };
        EXPECT_GE(at(0), selector->rect.x1);
        EXPECT_LT(at(0) + width(0), at(1)) << shown[0] << " | " << shown[1];
        EXPECT_LE(at(1) + width(1), selector->rect.x2 - ScrollableSelector::scrollbarWidth) << shown[1];
    };
    for (const ivec2& size : {ivec2(1280, 800), ivec2(800, 600), ivec2(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        app->setWindowSize(size);
        for (int i = 0; i < 4; ++i)
            frame();
        expectApart(selector->format.headers, selector->headerRect.getUpperLeft());
        for (size_t i = 0; i < items.size(); ++i)
            expectApart(items[i]->getTexts(), selector->rowRect(static_cast<int>(i)).getUpperLeft());
    }
    size_t picked = items.size();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->getTexts()[0] == "The right poi of the long evening show")
            picked = i;
    ASSERT_LT(picked, items.size());
    const std::string shownName = selector->fittedTexts(items[picked]->getTexts())[0];
    EXPECT_EQ(shownName.rfind("The right poi", 0), 0u) << shownName;
    EXPECT_EQ(shownName.substr(shownName.size() - 3), "...") << shownName;

    // The prop picked in the list blinks and is the one updated.
    click(selector->rowRect(static_cast<int>(picked)).getCenter());
    ASSERT_TRUE(items[picked]->isSelected());
    ASSERT_TRUE(runningFramesUntil([&] { return right.countCommands("l0x0f0f0f") > 0; }));
    waitForQuietPorts();
    clickWizardButton("Update");
    ASSERT_TRUE(runningFramesUntil([&] { return status() == UpdateFwManager::FinishedOk; })) << status();
    EXPECT_EQ(right.bootLines().size(), 3u);
    EXPECT_TRUE(left.bootLines().empty());

    clickWizardButton("Done");
    ASSERT_TRUE(runningFramesUntil([&] { return buttonOf(wizard().content->components, "2. ZPOI Chip") != nullptr; }));
    EXPECT_EQ(status(), UpdateFwManager::ZpoiMenu);
}

// "Show Log" opens the log of the row clicked last, titled by its name; "Save..." writes it.
TEST_F(FirmwareUpdatePropRunTest, showLogShowsTheMarkedRowsLogAndSavesIt)
{
    writeLibrary(true);
    addProp("Left poi");
    startWithProps();
    openBatch();
    ASSERT_TRUE(runningFramesUntil([&] { return onlyRow() != nullptr && rowStatus() == "Out of date"; }));
    const auto entry = app->getUpdateFwManager()->updateList.getDevices().at(0);
    click(onlyRow()->rect.getUpperLeft() + vec2(100.0f, 12.0f));
    ASSERT_TRUE(entry->isMarked());
    click(batch().headerContent->showLogButton->rect.getCenter());
    std::shared_ptr<LogDialog> log;
    ASSERT_TRUE(framesUntil([&] {
        for (const auto& d : Dialog::openDialogs())
            if (auto l = std::dynamic_pointer_cast<LogDialog>(d); l && l->isOpen())
                log = l;
        return log != nullptr;
    }));
    EXPECT_EQ(log->title, "Left poi log");
    const auto lines = entry->getLog();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(log->lines, lines);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("Device connected") != std::string::npos; }),
              lines.end());

    const auto saved = ports.data().root() / "left.log";
    fw::dialogs::setRunner([&](const std::vector<std::string>&) {
        return fw::dialogs::RunResult{0, saved.string() + "\n"};
    });
    click(log->saveButton->rect.getCenter());
    fw::dialogs::setRunner({});
    std::string expected;
    for (const auto& line : log->lines)
        expected += line + "\n";
    EXPECT_EQ(readFileBytes(saved), expected);

    press(SDLK_ESCAPE);
    frame();
    EXPECT_FALSE(log->isOpen());
    EXPECT_TRUE(batch().isOpen());
}

} // namespace
} // namespace ks::test
