// A pixel prop's return after its firmware, through the window system as a performer meets it: the
// batch window opened from the Tools menu by its keys, the first row marked and "Update selected"
// clicked (or the row's update button, for the library's image), a chosen file typed into the
// chooser and its question's "Write" clicked.
//
// A prop rescued from its boot loader (waiting there at the start, its serial number its own, no
// other device) takes the image whole and starts its new firmware on a port it never had: the
// update ends "Done", from the batch window and from the wizard. A clone of a prop (its serial number and name, already at the new version)
// never takes the updated prop's row: neither one plugged in while the rescued prop restarts, nor
// one plugged in after the update gave up on a prop that did not restart.
#include "sim/ZpoiSim.h"
#include "support/DeviceWindowSteps.h"
#include "support/FirmwareLines.h"
#include "support/FirmwareWindowPlaces.h"
#include "support/Waiting.h"
#include "support/WindowSession.h"
#include "support/WindowSteps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The batch window itself (support/FirmwareWindowPlaces.h has its rows' places).
const fw::Area kBatchWindow(240, 128, 1040, 672);
// Its first row's name, and the footer's "Update selected".
const glm::ivec2 kFirstRowName{400, 428};
const fw::Area kFirstRowNameArea(322, 418, 540, 440);
const glm::ivec2 kUpdateSelected{718, 619};
// The batch window's "Manual update" and its "Next"; the wizard's "ZPOI Device", "2. ZPOI Chip"
// and "Update".
const glm::ivec2 kManualUpdate{394, 340};
const glm::ivec2 kManualNext{734, 377};
const glm::ivec2 kZpoiDevice{806, 399};
const glm::ivec2 kZpoiChip{723, 399};
const glm::ivec2 kWizardUpdate{927, 619};
// Where the wizard's end page draws its mark.
const fw::Area kWizardEndMark(620, 338, 660, 376);
// The question before a chosen file is written: its "Write".
const glm::ivec2 kWriteButton{674, 454};

// A clone's firmware (already the new version) and the prop's after its update.
const char* const kBefore = "ZPOI4_72_v0.30_x";
const char* const kAfter = "ZPOI4_72_v0.40_x";

// A click on `at` once the pointer rests there, until `took` says the window took it (within a few
// seconds of the click): the window acts on a press where its last motion left the pointer, and
// one that came before that motion was taken does nothing.
bool clickUntil(WindowSession& app, glm::ivec2 at, const std::function<bool()>& took)
{
    int tries = 0;
    return waitFor([&] {
        return app.moveTo(at + glm::ivec2(tries++ % 2, 0)) && app.click(at) && waitFor(took, std::chrono::seconds(4));
    }, WindowSession::kWaitLimit);
}

// The image a chosen file and the library's file hold.
std::vector<std::string> imageLines()
{
    std::vector<std::string> image = firmwareLines(8);
    image.push_back(hexEndRecord);
    return image;
}

void writeImage(const fs::path& file)
{
    std::ofstream out(file, std::ios::binary);
    for (const auto& line : imageLines())
        out << line << "\r\n";
}

// The data folder of `app`: the batch window without its introduction, and a library whose pixel
// prop firmware is v0.40 (its image too when `withImage`).
void prepareLibrary(WindowSession& app, bool withImage)
{
    fs::create_directories(app.dataFolder() / "firmware");
    std::ofstream(app.dataFolder() / "setting.json") << R"({"dontShowUpFwIntro": true})";
    std::ofstream(app.dataFolder() / "firmware" / "firmware.cfg") << R"({"timestamp": 1, "zpoiFirmware": 0.40})";
    if (withImage)
        writeImage(app.dataFolder() / "firmware" / "zav-poi4-0.40.hex");
}

// A desktop's window manager gives the chooser the keyboard as it opens.
WindowSession::Options desktop()
{
    WindowSession::Options options;
    options.windowManager = true;
    return options;
}

// The file the performer chooses.
fs::path chosenFile(WindowSession& app)
{
    return app.folder() / "zav-poi4-0.40-mine.hex";
}

void openTheBatchWindow(WindowSession& app);

// The application started with the library (its image when `libraryImage`) and the chosen file,
// `prop` plugged in and listed, and the batch window open.
void startWithTheBatchWindow(WindowSession& app, sim::ZpoiSim& prop, bool libraryImage)
{
    prepareLibrary(app, libraryImage);
    writeImage(chosenFile(app));
    ASSERT_TRUE(app.start());
    const size_t mark = app.logMark();
    prop.plugIn();
    ASSERT_TRUE(app.waitForLog("Zpoi device Added: ", mark, std::chrono::seconds(60))) << "the prop is listed";
    ASSERT_NO_FATAL_FAILURE(openTheBatchWindow(app));
}

// Once the prop is listed: the batch window, with its first row drawn.
void openTheBatchWindow(WindowSession& app)
{
    ASSERT_TRUE(openFirmwareUpdateByKeys(app));
    ASSERT_FALSE(app.waitForPicture(kFirstRowStatus, [](const fw::Surface& now) { return !WindowSession::isPlain(now); })
                     .empty())
        << "the prop's row " << app.screenshot("row").string();
    // Settled, its footer too: a click before it may not reach the row.
    ASSERT_FALSE(app.waitForStill(kBatchWindow).empty()) << app.screenshot("batch").string();
}

// The question about `file` asked since `mark`, answered with "Write".
void writeWhenAsked(WindowSession& app, const fs::path& file, size_t mark)
{
    ASSERT_TRUE(app.waitForAsked("^Write \"" + file.filename().string() + "\" to ", mark))
        << app.screenshot("question").string();
    ASSERT_TRUE(clickUntil(app, kWriteButton, [&] {
        return app.waitForLog("Firmware file confirmed", mark, std::chrono::milliseconds(0)).has_value();
    })) << app.screenshot("write").string();
}

// The first row marked by a click on its name, "Update selected", the chooser answered with `file`
// and the question with "Write".
void updateTheFirstRowWith(WindowSession& app, const fs::path& file)
{
    const size_t mark = app.logMark();
    const fw::Surface unmarked = app.grab(kFirstRowNameArea);
    ASSERT_TRUE(clickUntil(app, kFirstRowName, [&] { return !(app.grab(kFirstRowNameArea) == unmarked); }))
        << "the row is marked " << app.screenshot("marked").string();
    ASSERT_TRUE(clickUntil(app, kUpdateSelected, [&] {
        return app.waitForWindow("^Firmware file for ", std::chrono::milliseconds(0)).has_value();
    })) << "no file chooser " << app.screenshot("chooser").string();
    ASSERT_TRUE(chooseInChooser(app, "^Firmware file for ", file));
    ASSERT_NO_FATAL_FAILURE(writeWhenAsked(app, file, mark));
}

// A click on `at` until the batch window shows something else, and once that has settled.
void clickToNextPage(WindowSession& app, glm::ivec2 at, const std::string& name)
{
    const fw::Surface before = app.grab(kBatchWindow);
    ASSERT_TRUE(clickUntil(app, at, [&] { return !(app.grab(kBatchWindow) == before); }))
        << name << " " << app.screenshot(name).string();
    ASSERT_FALSE(app.waitForStill(kBatchWindow).empty()) << app.screenshot(name).string();
}

// The first row's status drawn in red, as a failed update's.
void expectTheFirstRowRed(WindowSession& app)
{
    const fw::Surface red = app.waitForPicture(kFirstRowStatus, [](const fw::Surface& now) { return redPixels(now) > 0; });
    EXPECT_FALSE(red.empty()) << app.screenshot("row-red").string();
}

TEST(FirmwareRescueWindow, aPropRescuedFromItsBootLoaderEndsDone)
{
    sim::ZpoiSim prop(kBefore, 4096);
    prop.setInfoAfterUpdate(kAfter);
    prop.startInBootLoader();
    WindowSession app(desktop());
    ASSERT_NO_FATAL_FAILURE(startWithTheBatchWindow(app, prop, false));

    const size_t mark = app.logMark();
    ASSERT_NO_FATAL_FAILURE(updateTheFirstRowWith(app, chosenFile(app)));

    ASSERT_TRUE(app.waitForLog("Zpoi device back after its update: ", mark)) << app.screenshot("back").string();
    ASSERT_TRUE(app.waitForLog("The process finished successfully", mark)) << app.screenshot("done").string();
    for (const auto& line : app.logLines())
        EXPECT_EQ(line.find("cannot tell"), std::string::npos) << line;
    EXPECT_EQ(prop.bootLines(), imageLines());
    ASSERT_TRUE(prop.restartedPeer());
    // The row's status is drawn, and not in red.
    const fw::Surface done = app.waitForPicture(kFirstRowStatus, [](const fw::Surface& now) {
        return !WindowSession::isPlain(now) && redPixels(now) == 0;
    });
    EXPECT_FALSE(done.empty()) << app.screenshot("row-done").string();

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// The wizard's path for the same prop: "Manual update", Next, "ZPOI Device", "2. ZPOI Chip",
// Update, the file and "Write".
TEST(FirmwareRescueWindow, aPropRescuedFromItsBootLoaderEndsDoneInTheWizard)
{
    sim::ZpoiSim prop(kBefore, 4096);
    prop.setInfoAfterUpdate(kAfter);
    prop.startInBootLoader();
    WindowSession app(desktop());
    ASSERT_NO_FATAL_FAILURE(startWithTheBatchWindow(app, prop, false));
    ASSERT_NO_FATAL_FAILURE(clickToNextPage(app, kManualUpdate, "manual"));
    ASSERT_NO_FATAL_FAILURE(clickToNextPage(app, kManualNext, "wizard"));
    ASSERT_NO_FATAL_FAILURE(clickToNextPage(app, kZpoiDevice, "zpoi"));
    ASSERT_NO_FATAL_FAILURE(clickToNextPage(app, kZpoiChip, "chip"));

    const size_t mark = app.logMark();
    ASSERT_TRUE(clickUntil(app, kWizardUpdate, [&] {
        return app.waitForWindow("^Firmware file for ", std::chrono::milliseconds(0)).has_value();
    })) << "no file chooser " << app.screenshot("chooser").string();
    ASSERT_TRUE(chooseInChooser(app, "^Firmware file for ", chosenFile(app)));
    ASSERT_NO_FATAL_FAILURE(writeWhenAsked(app, chosenFile(app), mark));

    ASSERT_TRUE(app.waitForLog("Zpoi device back after its update: ", mark)) << app.screenshot("back").string();
    // The wizard's end page shows its green mark of success.
    const fw::Surface success = app.waitForPicture(kWizardEndMark, [](const fw::Surface& now) {
        return countPixels(now, [](const fw::ColorA8u& c) { return c.g > 150 && c.r < 120 && c.b < 120; }) > 0;
    });
    EXPECT_FALSE(success.empty()) << app.screenshot("success").string();
    for (const auto& line : app.logLines())
        EXPECT_EQ(line.find("cannot tell"), std::string::npos) << line;
    EXPECT_EQ(prop.bootLines(), imageLines());
    EXPECT_TRUE(prop.restartedPeer());

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// A rescue whose boot loader holds on after the image, while a clone of the prop (its serial
// number, on a port of its own) is plugged in: its serial number no longer tells the prop that
// comes back, so the update cannot tell which one it is. Nothing reads "Done", and the clone is sent
// nothing.
TEST(FirmwareRescueWindow, aCloneSeenInTheRestartGapIsNeverTakenForTheRescuedProp)
{
    sim::ZpoiSim prop(kBefore, 4096);
    sim::ZpoiSim clone(kAfter, 4096);
    for (sim::ZpoiSim* sim : {&prop, &clone})
        sim->setUsbSerial("CLONE-1");
    prop.setInfoAfterUpdate(kAfter);
    prop.startInBootLoader();
    prop.holdBootLoaderAfterImage(true);
    WindowSession app(desktop());
    ASSERT_NO_FATAL_FAILURE(startWithTheBatchWindow(app, prop, false));

    const size_t mark = app.logMark();
    ASSERT_NO_FATAL_FAILURE(updateTheFirstRowWith(app, chosenFile(app)));
    ASSERT_TRUE(waitFor([&] { return prop.confirmedBootLines() == static_cast<int>(imageLines().size()); }))
        << prop.confirmedBootLines();
    ASSERT_TRUE(app.waitForLog("waiting for the device to restart", mark));
    const size_t cloneMark = app.logMark();
    clone.plugIn();
    ASSERT_TRUE(app.waitForLog("Zpoi device Added: " + clone.path(), cloneMark, 60s)) << "the clone is listed";
    prop.holdBootLoaderAfterImage(false);

    ASSERT_TRUE(app.waitForLog("cannot tell which prop came back", mark, 60s)) << app.screenshot("unsure").string();
    EXPECT_EQ(prop.bootLines(), imageLines());
    ASSERT_NO_FATAL_FAILURE(expectTheFirstRowRed(app));
    for (const auto& line : app.logLines()) {
        EXPECT_EQ(line.find("The process finished successfully"), std::string::npos) << line;
        EXPECT_EQ(line.find("Back after its update"), std::string::npos) << line;
    }
    EXPECT_EQ(clone.countCommands("R55"), 0);

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// An update that gave up on a prop that did not restart (a prop seen running its application, on a
// port name that stays its own); the performer unplugs it and plugs in a clone, already at the new
// version, on another port. The clone gets a row of its own, nothing turns "Done", and closing the
// window still names the prop left in its boot loader.
TEST(FirmwareRescueWindow, aCloneBackAfterTheUpdateGaveUpIsNeverTakenForTheUpdatedProp)
{
    sim::ZpoiSim prop(kBefore, 4096);
    sim::ZpoiSim clone(kAfter, 4096);
    for (sim::ZpoiSim* sim : {&prop, &clone}) {
        sim->setUsbSerial("CLONE-1");
        sim->setDeviceName("PoiA");
    }
    prop.setInfoAfterUpdate(kAfter);
    prop.useFixedLink();
    prop.holdApplicationStart(true);
    WindowSession app(desktop());
    ASSERT_NO_FATAL_FAILURE(startWithTheBatchWindow(app, prop, true));

    // The library's image, straight from the row's update button.
    size_t mark = app.logMark();
    ASSERT_TRUE(clickUntil(app, kFirstRowUpdate, [&] { return prop.countCommands("R55") > 0; }))
        << app.screenshot("update").string();
    ASSERT_TRUE(app.waitForLog("did not restart after the update", mark, 120s)) << app.screenshot("gave-up").string();
    EXPECT_EQ(prop.bootLines(), imageLines());
    ASSERT_NO_FATAL_FAILURE(expectTheFirstRowRed(app));

    prop.unplug();
    const size_t cloneMark = app.logMark();
    clone.plugIn();
    ASSERT_TRUE(app.waitForLog("Zpoi device Added: " + clone.path(), cloneMark, 60s)) << "the clone's own row";
    // Closing the window asks first, naming the prop still in its boot loader.
    mark = app.logMark();
    ASSERT_TRUE(app.closeWindow());
    ASSERT_TRUE(app.waitForAsked("Left in its boot loader: PoiA", mark)) << app.screenshot("quit").string();
    for (const auto& line : app.logLines()) {
        EXPECT_EQ(line.find("Back after its update"), std::string::npos) << line;
        EXPECT_EQ(line.find("Zpoi device back on port"), std::string::npos) << line;
        EXPECT_EQ(line.find("The process finished successfully"), std::string::npos) << line;
    }
    EXPECT_EQ(clone.countCommands("R55"), 0);

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
