// A pixel prop's firmware update from the batch dialog when the prop's boot loader is what the
// application finds: a boot loader that comes up under the port name the prop had, and a second
// attempt on a prop a failed attempt left in its boot loader.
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
    // The row shows the first attempt's error while the batch tries once more.
    ASSERT_TRUE(runningFramesUntil([&] {
        const std::string status = row->statusLabel->displayText;
        return (status == "Done" || status == "Error") && !batchRunning();
    })) << row->statusLabel->displayText;
    EXPECT_EQ(row->statusLabel->displayText, "Done");
    EXPECT_EQ(lastImage(prop), firmwareLines(lineCount));
    // The second attempt went to the boot loader at once, without asking for a restart.
    EXPECT_EQ(prop.countCommands("R55"), 1);
}

} // namespace
} // namespace ks::test
