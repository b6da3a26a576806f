// A pixel prop's firmware update from the batch window of the running application, against a
// simulated prop whose boot loader refuses a line with a word ("OVERRUN"), and which starts its new
// application once it holds the whole image. The run is done only when the prop is back and
// reports the new version: until then the row says it restarts; a prop that comes back with its
// old version, or does not come back, ends in error, and the row shows what the prop reported.
// "Stop update" before the boot loader came ends the run at once.
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "firmware/UpdateFwManager.h"
#include "firmware/ZpoiForUpdate.h"
#include "core/SettingsValues.h"
#include "gui/MainMenu.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "gui/dialogs/firmware/UpdateFwDialog.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/FirmwareLines.h"
#include "support/OpenMenus.h"
#include "support/PortSandbox.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/SimpleText.h"
#include "ui/ToolbarMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ks::test {
namespace {

class FirmwarePixelPropRunTest : public AppFixture {
protected:
    // A library offering generation-4 props firmware 0.40, whose image ends with its end record.
    FirmwarePixelPropRunTest()
    {
        const auto libraryDir = ports.data().appData() / "firmware";
        std::filesystem::create_directories(libraryDir);
        std::ofstream(libraryDir / "firmware.cfg") << R"({"timestamp": 1, "zpoiFirmware": 0.40})";
        std::ofstream image(libraryDir / "zav-poi4-0.40.hex");
        for (const auto& line : lines)
            image << line << "\r\n";
        prop.setBootLoader("BOOT01\r\n");
        // Restarted after its update, it gets its port name back, as a USB device does.
        prop.useFixedLink();
        prop.plugIn();
    }

    BatchUpdateFwDialog& batch() { return *app->getGui().batchUpdateFwDialog; }
    UpdateFwManager& manager() { return *app->getUpdateFwManager(); }
    std::shared_ptr<BatchUpdateLine> onlyRow()
    {
        std::vector<std::shared_ptr<BatchUpdateLine>> rows;
        for (const auto& c : batch().listContent->components)
            if (auto row = std::dynamic_pointer_cast<BatchUpdateLine>(c))
                rows.push_back(row);
        return rows.size() == 1 ? rows[0] : nullptr;
    }
    std::string rowStatus()
    {
        const auto row = onlyRow();
        return row ? row->statusLabel->displayText : "";
    }
    std::string rowVersion()
    {
        const auto row = onlyRow();
        return row ? row->currentLabel->displayText : "";
    }
    static std::string textOf(const FormatedText& text)
    {
        std::string out;
        for (const auto& run : text.runs)
            out += run.text + "|";
        return out;
    }
    // Frames with the clock moving as it does when running, so that the device list's passes
    // (every 2 s while a dialog is open) come.
    bool runningFramesUntil(const std::function<bool()>& done)
    {
        return framesUntil([&] {
            clock.advance(1.0 / 60.0);
            return done();
        });
    }

    // The application clock for one frame while the manager waits for the prop to come back: it
    // stands until the prop's own terminal is up, then runs so that the device list's next pass
    // finds it well within the wait, however slow a loaded machine is.
    void clockWhileRestarting()
    {
        if (prop.restartedPeer())
            clock.advance(1.0 / 60.0);
    }

    // Tools, "Firmware Update" with the batch window at once, the prop's row out of date, and its
    // port left free by the reading that follows its discovery; then "Update all".
    void updateAllFromTheBatchWindow()
    {
        start();
        runToRunning();
        ASSERT_FLOAT_EQ(manager().deviceList->firmwareConfig->zpoiFirmware.latest, 0.40f);
        dontShowUpFwIntro = true;
        const auto tools = rowLabelled(app->getGui().mainMenu->bar, "Tools");
        ASSERT_TRUE(tools);
        click(tools->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return openMenuRow("Firmware Update") != nullptr; }));
        click(openMenuRow("Firmware Update")->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
        ASSERT_TRUE(runningFramesUntil([&] { return rowStatus() == "Out of date"; })) << rowStatus();
        EXPECT_EQ(rowVersion(), "v0.37");
        EXPECT_EQ(onlyRow()->availableLabel->displayText, "v0.40");
        int quietFrames = 0;
        ASSERT_TRUE(runningFramesUntil([&] {
            quietFrames = manager().deviceList->isAnyPortBusy() ? 0 : quietFrames + 1;
            return quietFrames >= 30;
        }));
        click(batch().footerContent->updateAllButton->rect.getCenter());
    }

    PortSandbox ports;
    sim::ZpoiSim prop{"ZPOI4_72_v0.37_x", 4096};
    std::vector<std::string> lines = [] {
        auto all = firmwareLines(8);
        all.push_back(":00000001FF");
        return all;
    }();
};

} // namespace

// The first line is refused with "OVERRUN" and goes again; the prop restarts with the whole image
// and reports v0.40. Until it is back the row and the page say it restarts.
TEST_F(FirmwarePixelPropRunTest, aLineRefusedWithAWordIsSentAgainAndTheUpdateIsDoneOnlyOnceThePropIsBack)
{
    prop.rejectBootLines(1, "OVERRUN");
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.holdApplicationStart(true);
    ASSERT_NO_FATAL_FAILURE(updateAllFromTheBatchWindow());

    // The last line taken, the prop between its boot loader and its application.
    ASSERT_TRUE(framesUntil([&] { return rowStatus() == ZpoiForUpdate::restartingText; })) << rowStatus();
    EXPECT_EQ(manager().status.load(), UpdateFwManager::Updating);
    EXPECT_TRUE(prop.bootImageWhole());
    std::vector<std::string> expected = lines;
    expected.insert(expected.begin(), lines[0]);
    EXPECT_EQ(prop.bootLines(), expected);
    click(batch().footerContent->progressButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return app->getGui().updateFwDialog->isOpen(); }));
    ASSERT_TRUE(framesUntil([&] { return textOf(manager().instructionText).find("is restarting") != std::string::npos; }))
        << textOf(manager().instructionText);

    prop.holdApplicationStart(false);
    ASSERT_TRUE(framesUntil([&] {
        clockWhileRestarting();
        return manager().status.load() == UpdateFwManager::FinishedOk;
    }))
        << textOf(manager().getFinishText());
    EXPECT_NE(textOf(manager().getFinishText()).find("Status: SUCCESS."), std::string::npos);
    EXPECT_TRUE(prop.restartedPeer());
    // The end of the batch closes the page and leaves the batch window.
    ASSERT_TRUE(framesUntil([&] { return !app->getGui().updateFwDialog->isOpen(); }));
    EXPECT_TRUE(batch().isOpen());
    ASSERT_TRUE(framesUntil([&] { return rowStatus() == "Done"; })) << rowStatus();
    EXPECT_EQ(rowVersion(), "v0.40");
}

// The prop takes "R55", but its boot loader comes up only 100 s later. "Stop update" while its row
// waits for it ends the entry at once: the row says it stopped, the batch ends, and nothing more is
// sent to the prop, also once the time its first attempt had is up.
TEST_F(FirmwarePixelPropRunTest, stopUpdateWhileThePropIsToComeBackInItsBootLoaderEndsItsEntryAtOnce)
{
    prop.setBootLoader("BOOT01\r\n", std::chrono::seconds(100));
    ASSERT_NO_FATAL_FAILURE(updateAllFromTheBatchWindow());
    ASSERT_TRUE(framesUntil([&] { return rowStatus() == "Updating 0%" && prop.countCommands("R55") == 1; }))
        << rowStatus();
    const auto entry = onlyRow()->device;
    const auto& footer = *batch().footerContent;
    ASSERT_FALSE(footer.stopButton->hidden);
    click(footer.stopButton->rect.getCenter());
    frame();
    EXPECT_EQ(rowStatus(), DeviceForUpdate::stoppedText);
    EXPECT_NE(manager().status.load(), UpdateFwManager::Updating);
    ASSERT_TRUE(framesUntil([&] { return manager().updateList.startingPoint == UpdateList::StartingPoint::Manual; }));
    EXPECT_FALSE(footer.updateAllButton->hidden);

    // Longer than the wait for the boot loader and the hand-over's limit together.
    for (int second = 0; second < 60; ++second) {
        clock.advance(1.0);
        frame();
    }
    EXPECT_EQ(rowStatus(), DeviceForUpdate::stoppedText);
    EXPECT_EQ(prop.countCommands("R55"), 1);
    EXPECT_EQ(manager().updateList.startingPoint.load(), UpdateList::StartingPoint::Manual);
    const auto log = entry->getLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("Zpoi device set to update") != std::string::npos; }),
              1);
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const std::string& line) { return line.find("Status: FAILED.") != std::string::npos; }));
}

namespace {

struct NoReturn {
    const char* name;
    bool comesBack;
    const char* error;
};

class FirmwarePixelPropNoReturnRunTest : public FirmwarePixelPropRunTest,
                                         public ::testing::WithParamInterface<NoReturn> {};

} // namespace

// A prop that comes back with the version it had, and one that does not come back at all: both
// end in error with a text that says so, and the row shows the version the prop reported.
TEST_P(FirmwarePixelPropNoReturnRunTest, endsInErrorAndTheRowShowsTheVersionThePropReported)
{
    const NoReturn c = GetParam();
    // Held until the row has said it restarts: a frame slow on a loaded machine could miss a short
    // restart.
    prop.holdApplicationStart(true);
    ASSERT_NO_FATAL_FAILURE(updateAllFromTheBatchWindow());
    ASSERT_TRUE(framesUntil([&] { return rowStatus() == ZpoiForUpdate::restartingText; })) << rowStatus();
    if (c.comesBack)
        prop.holdApplicationStart(false);
    else
        clock.advance(ZpoiRestartWatch::limit + 1.0);
    // The batch's second attempt at a prop still there waits for a boot loader that does not come:
    // the clock runs on to the end of that wait.
    ASSERT_TRUE(framesUntil([&] {
        const int status = manager().status.load();
        if (manager().isZpoiRestarting())
            clockWhileRestarting();
        else if (status == UpdateFwManager::HardwareInteraction || status == UpdateFwManager::Updating)
            clock.advance(0.5);
        return manager().updateList.startingPoint == UpdateList::StartingPoint::Manual;
    }));
    EXPECT_EQ(manager().status.load(), UpdateFwManager::FinishedError);
    const auto entries = manager().updateList.getZpois();
    ASSERT_EQ(entries.size(), 1u);
    const auto log = entries[0]->getLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(c.error) != std::string::npos;
    })) << c.error;
    // A prop that never came back may still wait in its boot loader: its row says so.
    const std::string ended = c.comesBack ? "Error" : "Error, in boot mode";
    ASSERT_TRUE(framesUntil([&] { return rowStatus() == ended; })) << rowStatus();
    // The version the prop last reported, never the library's: one that never came back may have
    // been listed last by its boot loader, in the moment between the end of the write and its
    // restart.
    const std::string version = rowVersion();
    if (c.comesBack)
        EXPECT_EQ(version, "v0.37");
    else
        EXPECT_TRUE(version == "v0.37" || version == "boot mode") << version;
}

// A prop that did not come back in time fails the batch; once it does come back, reporting the
// version it was given, its row says it is done after all.
TEST_F(FirmwarePixelPropRunTest, aPropBackAfterTheRunGaveUpWithTheNewVersionIsDone)
{
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.holdApplicationStart(true);
    ASSERT_NO_FATAL_FAILURE(updateAllFromTheBatchWindow());
    ASSERT_TRUE(framesUntil([&] { return rowStatus() == ZpoiForUpdate::restartingText; })) << rowStatus();
    clock.advance(ZpoiRestartWatch::limit + 1.0);
    ASSERT_TRUE(framesUntil([&] {
        const int status = manager().status.load();
        if (status == UpdateFwManager::HardwareInteraction || status == UpdateFwManager::Updating)
            clock.advance(0.5);
        return manager().updateList.startingPoint == UpdateList::StartingPoint::Manual;
    }));
    EXPECT_EQ(manager().status.load(), UpdateFwManager::FinishedError);
    ASSERT_TRUE(framesUntil([&] { return rowStatus() == "Error, in boot mode"; })) << rowStatus();

    prop.holdApplicationStart(false);
    ASSERT_TRUE(runningFramesUntil([&] { return rowStatus() == "Done"; })) << rowStatus();
    EXPECT_EQ(rowVersion(), "v0.40");
    EXPECT_EQ(prop.countCommands("R55"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Props, FirmwarePixelPropNoReturnRunTest,
    ::testing::Values(NoReturn{"backWithItsOldVersion", true, "Error, the device restarted with firmware v0.37"},
                      NoReturn{"notBack", false, "Error, the device did not restart after the update"}),
    [](const ::testing::TestParamInfo<NoReturn>& info) { return std::string(info.param.name); });

} // namespace ks::test
