// A pixel prop's firmware update from the batch dialog when the prop's boot loader is what the
// application finds: a boot loader that comes up under the port name the prop had, a second
// attempt on a prop a failed attempt left in its boot loader, and a prop unplugged in the middle
// of its update that comes back in its boot loader, listed in boot mode and updated from its row.
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "firmware/UpdateFwManager.h"
#include "firmware/UpdateList.h"
#include "gui/MainMenu.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/FirmwareLines.h"
#include "support/OpenMenus.h"
#include "support/PortSandbox.h"
#include "ui/Button.h"
#include "ui/ImgButton.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/SimpleText.h"
#include "ui/ToolbarMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace ks::test {
namespace {

class FirmwareBootModeRunTest : public AppFixture {
protected:
    void startRunning()
    {
        start();
        runToRunning();
        moveTo(app->getGui().timelineRect.getCenter());
        // The library's image for the prop's generation, newer than its 0.30.
        std::ofstream(devices()->firmwareConfig->libraryDir / "zav-poi4-0.40.hex", std::ios::binary) << image();
    }
    // Eight data lines and the end record, after which the prop starts its new application.
    static std::vector<std::string> imageLines()
    {
        auto lines = firmwareLines(8);
        lines.push_back(":00000001FF");
        return lines;
    }
    static std::string image()
    {
        std::string text;
        for (const auto& line : imageLines())
            text += line + "\r\n";
        return text;
    }
    std::shared_ptr<DeviceList> devices() { return app->getUpdateFwManager()->deviceList; }
    bool batchRunning() { return app->getUpdateFwManager()->updateList.startingPoint == UpdateList::StartingPoint::Batch; }
    BatchUpdateFwDialog& batch() { return *app->getGui().batchUpdateFwDialog; }

    // Frames with the clock moving as it does when running, so that the device list's passes come;
    // every text the status line shows meanwhile is kept. While the manager waits for the prop to
    // come back from its boot loader, the clock stands until the prop's own terminal is up, so that
    // the wait ends on the device list's next pass however slow a loaded machine is.
    bool runningFramesUntil(const std::function<bool()>& done)
    {
        return framesUntil([&] {
            if (!app->getUpdateFwManager()->isZpoiRestarting() || (prop && prop->restartedPeer()))
                clock.advance(1.0 / 60.0);
            if (const std::string shown = app->getGui().statusMessageBar.visibleText(); !shown.empty())
                statusTexts.insert(shown);
            return done();
        });
    }
    void openBatch()
    {
        dontShowUpFwIntro = true;
        const auto toolsRow = rowLabelled(app->getGui().mainMenu->bar, "Tools");
        ASSERT_TRUE(toolsRow);
        click(toolsRow->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return Menu::getOpenMenu() != nullptr; }));
        const auto row = rowLabelled(toolsRow->getSubmenu(), "Firmware Update");
        ASSERT_TRUE(row);
        click(row->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
    }
    std::vector<std::shared_ptr<BatchUpdateLine>> rows()
    {
        std::vector<std::shared_ptr<BatchUpdateLine>> out;
        for (const auto& c : batch().listContent->components)
            if (auto row = std::dynamic_pointer_cast<BatchUpdateLine>(c))
                out.push_back(row);
        return out;
    }
    // The row whose device's whole name (its label may be cut short) holds `part`; null when none
    // does.
    std::shared_ptr<BatchUpdateLine> rowNamed(const std::string& part)
    {
        for (const auto& row : rows())
            if (row->device->getName().find(part) != std::string::npos)
                return row;
        return nullptr;
    }
    // The prop is found and read, and nothing holds its port.
    bool propReady()
    {
        const auto props = devices()->getZpoiDevices();
        return props.size() == 1 && props[0]->isInitialized() && !props[0]->serial->busy;
    }
    // What the boot loader took last, one firmware's worth.
    static std::vector<std::string> lastImage(const sim::ZpoiSim& prop)
    {
        const auto lines = prop.bootLines();
        const size_t count = imageLines().size();
        return lines.size() < count ? lines : std::vector<std::string>(lines.end() - count, lines.end());
    }

    PortSandbox ports;
    // The test's prop, for the clock's wait on its restart.
    sim::ZpoiSim* prop = nullptr;
    std::set<std::string> statusTexts;
};

TEST_F(FirmwareBootModeRunTest, aBootLoaderUnderThePropsOwnPortNameIsUpdatedAndASecondAttemptFinishesThere)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    this->prop = &prop;
    // Its boot loader comes back under the port name the prop had; it loses its answer to the
    // third line, so that the first attempt fails there and leaves the prop in its boot loader.
    prop.useFixedLink();
    prop.planBootFault(sim::ZpoiSim::Fault::Drop, 3);
    prop.plugIn();
    startRunning();
    ASSERT_TRUE(runningFramesUntil([&] { return propReady(); }));
    openBatch();
    std::shared_ptr<BatchUpdateLine> row;
    ASSERT_TRUE(runningFramesUntil([&] {
        row = rows().size() == 1 ? rows()[0] : nullptr;
        return row && row->statusLabel->displayText == "Out of date";
    }));

    click(batch().footerContent->updateAllButton->rect.getCenter());
    // The row shows the first attempt's error while the batch tries once more.
    ASSERT_TRUE(runningFramesUntil([&] {
        const std::string status = row->statusLabel->displayText;
        return (status == "Done" || status == "Error") && !batchRunning();
    })) << row->statusLabel->displayText;
    EXPECT_EQ(row->statusLabel->displayText, "Done");
    EXPECT_EQ(lastImage(prop), imageLines());
    // The second attempt went to the boot loader at once, without asking for a restart.
    EXPECT_EQ(prop.countCommands("R55"), 1);
}

TEST_F(FirmwareBootModeRunTest, aPropUnpluggedMidUpdateComesBackInBootModeAndIsFinishedFromItsRow)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    this->prop = &prop;
    // The cable is pulled as the fourth line arrives; plugged in again, the prop gets its port name
    // back, as a re-plugged USB device does.
    prop.useFixedLink();
    prop.planBootFault(sim::ZpoiSim::Fault::Vanish, 4);
    prop.plugIn();
    startRunning();
    ASSERT_TRUE(runningFramesUntil([&] { return propReady(); }));
    openBatch();
    ASSERT_TRUE(runningFramesUntil([&] { return rows().size() == 1 && rows()[0]->statusLabel->displayText == "Out of date"; }));
    click(batch().footerContent->updateAllButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] { return prop.bootPeer() && prop.bootPeer()->hasVanished(); }));
    EXPECT_EQ(prop.bootLines().size(), 3u);

    // Plugged in again, the half-written prop comes back in its boot loader: the status line says
    // so, and its row (the row of the failed update, whose name the boot loader's port now holds)
    // says that it is in boot mode, in error, with its update button.
    prop.plugInAgainInBootLoader();
    const std::string port = prop.path();
    const std::string bootName = "in boot mode (" + std::filesystem::path(port).filename().string() + ")";
    std::shared_ptr<BatchUpdateLine> row;
    ASSERT_TRUE(runningFramesUntil([&] {
        row = rowNamed(bootName);
        return statusTexts.count(DeviceList::bootLoaderFoundText) && row && row->device->isConnected() &&
               row->currentLabel->displayText == "boot mode" && row->statusLabel->displayText == "Error" &&
               !row->updateButton->hidden && !batchRunning();
    })) << testing::PrintToString(statusTexts) << (row ? row->statusLabel->displayText : "no row");
    EXPECT_EQ(rows().size(), 1u);

    // The service dialog lists it too, with its port.
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil([&] { return !batch().isOpen(); }));
    moveTo(app->getGui().timelineRect.getCenter());
    sendKeyPress(SDLK_d);
    const auto service = app->getGui().serviceDialog;
    ASSERT_TRUE(runningFramesUntil([&] {
        const auto lines = service->listContent->lines();
        return service->isOpen() && lines.size() == 1 &&
               lines[0]->handle->getName().find(bootName) != std::string::npos;
    }));
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil([&] { return !service->isOpen(); }));

    // Its row's button updates it to the library's version.
    openBatch();
    std::shared_ptr<BatchUpdateLine> again;
    ASSERT_TRUE(runningFramesUntil([&] {
        again = rowNamed(bootName);
        return again && !again->updateButton->hidden;
    }));
    click(again->updateButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] {
        const std::string status = again->statusLabel->displayText;
        return (status == "Done" || status == "Error") && !batchRunning();
    })) << again->statusLabel->displayText;
    EXPECT_EQ(again->statusLabel->displayText, "Done");
    EXPECT_EQ(again->currentLabel->displayText, "v0.40");
    EXPECT_EQ(lastImage(prop), imageLines());
}

} // namespace
} // namespace ks::test
