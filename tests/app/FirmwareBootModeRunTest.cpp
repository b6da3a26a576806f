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
#include "support/PortSandbox.h"
#include "ui/Button.h"
#include "ui/ImgButton.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/SimpleText.h"
#include "ui/ToolbarMenu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace ks::test {
namespace {

class FirmwareBootModeRunTest : public AppFixture {
protected:
    static constexpr size_t lineCount = 8;

    void startRunning()
    {
        start();
        runToRunning();
        moveTo(app->getGui().timelineRect.getCenter());
        // The library's image for the prop's generation, newer than its 0.30.
        std::ofstream(devices()->firmwareConfig->libraryDir / "zav-poi4-9.99.hex", std::ios::binary) << image();
    }
    static std::string image()
    {
        std::string text;
        for (const auto& line : firmwareLines(lineCount))
            text += line + "\r\n";
        return text;
    }
    std::shared_ptr<DeviceList> devices() { return app->getUpdateFwManager()->deviceList; }
    bool batchRunning() { return app->getUpdateFwManager()->updateList.startingPoint == UpdateList::StartingPoint::Batch; }
    BatchUpdateFwDialog& batch() { return *app->getGui().batchUpdateFwDialog; }

    // Frames with the clock moving as it does when running; every text the status line shows
    // meanwhile is kept.
    bool runningFramesUntil(const std::function<bool()>& done)
    {
        return framesUntil([&] {
            clock.advance(1.0 / 60.0);
            if (const std::string shown = app->getGui().statusMessageBar.visibleText(); !shown.empty())
                statusTexts.insert(shown);
            return done();
        });
    }
    void openBatch()
    {
        dontShowUpFwIntro = true;
        const auto rowOf = [](const auto& owner, const std::string& text) {
            std::shared_ptr<AbstractMenuItem> found;
            for (const auto& row : owner->items)
                if (row->label.text == text)
                    found = row;
            return found;
        };
        const auto toolsRow = rowOf(app->getGui().mainMenu->bar, "Tools");
        ASSERT_TRUE(toolsRow);
        click(toolsRow->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return Menu::getOpenMenu() != nullptr; }));
        const auto row = rowOf(toolsRow->getSubmenu(), "Firmware Update");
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
    // The row whose name holds `part`; null when none does.
    std::shared_ptr<BatchUpdateLine> rowNamed(const std::string& part)
    {
        for (const auto& row : rows())
            if (row->nameLabel->displayText.find(part) != std::string::npos)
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
        return lines.size() < lineCount ? lines : std::vector<std::string>(lines.end() - lineCount, lines.end());
    }

    PortSandbox ports;
    std::set<std::string> statusTexts;
};

TEST_F(FirmwareBootModeRunTest, aBootLoaderUnderThePropsOwnPortNameIsUpdatedAndASecondAttemptFinishesThere)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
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
    ASSERT_TRUE(runningFramesUntil([&] {
        const std::string status = row->statusLabel->displayText;
        return status == "Done" || status == "Error";
    })) << row->statusLabel->displayText;
    EXPECT_EQ(row->statusLabel->displayText, "Done");
    EXPECT_EQ(lastImage(prop), firmwareLines(lineCount));
    // The second attempt went to the boot loader at once, without asking for a restart.
    EXPECT_EQ(prop.countCommands("R55"), 1);
}

TEST_F(FirmwareBootModeRunTest, aPropUnpluggedMidUpdateComesBackInBootModeAndIsFinishedFromItsRow)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    // The cable is pulled as the fourth line arrives.
    prop.planBootFault(sim::ZpoiSim::Fault::Vanish, 4);
    prop.plugIn();
    startRunning();
    ASSERT_TRUE(runningFramesUntil([&] { return propReady(); }));
    openBatch();
    ASSERT_TRUE(runningFramesUntil([&] { return rows().size() == 1 && rows()[0]->statusLabel->displayText == "Out of date"; }));
    const auto first = rows()[0];
    click(batch().footerContent->updateAllButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] { return prop.bootPeer() && prop.bootPeer()->hasVanished(); }));
    EXPECT_EQ(prop.bootLines().size(), 3u);

    // Plugged in again, the half-written prop comes back in its boot loader.
    prop.plugInAgainInBootLoader();
    const std::string port = prop.path();
    ASSERT_TRUE(runningFramesUntil([&] { return rowNamed("in boot mode") != nullptr; }))
        << testing::PrintToString(statusTexts);
    EXPECT_TRUE(statusTexts.count(DeviceList::bootLoaderFoundText)) << testing::PrintToString(statusTexts);
    const std::string bootName = "in boot mode (" + port + ")";
    const auto row = rowNamed(bootName);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->currentLabel->displayText, "boot mode");
    ASSERT_TRUE(runningFramesUntil([&] { return row->statusLabel->displayText == "Out of date" && !batchRunning(); }))
        << row->statusLabel->displayText;
    EXPECT_NE(first->statusLabel->displayText, "Done");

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
        return status == "Done" || status == "Error";
    })) << again->statusLabel->displayText;
    EXPECT_EQ(again->statusLabel->displayText, "Done");
    EXPECT_EQ(lastImage(prop), firmwareLines(lineCount));
}

} // namespace
} // namespace ks::test
