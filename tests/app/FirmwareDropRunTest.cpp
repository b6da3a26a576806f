// A firmware package dropped on the running application replaces the firmware library and tells
// the user the new stamp; one that cannot be used (no description, a damaged image) leaves the
// library and says so.
#include "app/KsChoreon.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "core/FirmwarePackage.h"
#include "firmware/UpdateFwManager.h"
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "support/ReadFile.h"
#include "support/SyntheticInput.h"
#include "support/ZipEntries.h"
#include "ui/ConfirmDialog.h"
#include "ui/Dialog.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Each test writes a zip package into the sandbox's data root, drops it on the running application
// and then compares what the user sees (open message boxes, the firmware line) and the log with
// the files in the library directory. The steps depend on order: the application must be running
// before a drop, and a message box left by one drop has to be closed before the next one's texts
// are read, since every open box is collected.
class FirmwareDropRunTest : public AppFixture {
protected:
    // Other kinds of dialog fail the cast and closed ones fail the `open` check, so an empty
    // result means that no message is on screen.
    std::vector<std::string> infoTexts()
    {
        std::vector<std::string> out;
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open)
                out.push_back(c->text);
        return out;
    }
    // The tests check the outcome as soon as this returns, so the package has to be handled within
    // this one event pass and frame.
    void drop(const fs::path& file)
    {
        sendFileDrop({file});
        app->processEvents();
        frame();
    }
    fs::path library() const { return data.appData() / "firmware"; }
};

} // namespace

TEST_F(FirmwareDropRunTest, aDroppedPackageReplacesTheLibrary)
{
    start();
    runToRunning();
    // The shipped library is installed at start.
    EXPECT_TRUE(fs::exists(library() / "firmware.cfg"));
    EXPECT_EQ(firmwarePackageText, "Firmware package: 0");

    const fs::path package = data.root() / "Spring.qfw";
    ASSERT_TRUE(writeZipEntries(package, {{"firmware.cfg", R"({"timestamp": 20240412})"},
                                          {"ctrl-app-v20240412.hex", ":00000001FF\n"}}));
    // Capturing starts just before the drop, so the log checks below concern this package and not
    // the start.
    LogCapture log;
    drop(package);
    EXPECT_EQ(infoTexts(), std::vector<std::string>{"Firmware package has been updated.\n\nTimestamp: 20240412"});
    EXPECT_TRUE(log.contains("Firmware package Spring.qfw loaded"));
    EXPECT_EQ(readFileBytes(library() / "ctrl-app-v20240412.hex"), ":00000001FF\n");
    EXPECT_EQ(firmwarePackageText, "Firmware package: 20240412");
    EXPECT_FALSE(log.contains("files were skipped"));
}

TEST_F(FirmwareDropRunTest, aPackageThatCannotBeUsedLeavesTheLibraryAndSaysSo)
{
    start();
    runToRunning();
    // Kept to prove below that the refused package left the description byte for byte as it was.
    const std::string installed = readFileBytes(library() / "firmware.cfg");
    const fs::path package = data.root() / "Broken.qfw";
    ASSERT_TRUE(writeZipEntries(package, {{"ctrl-app-v1.hex", ":00000001FF\n"}}));
    drop(package);
    const auto texts = infoTexts();
    // An assertion, because the next line indexes the first text.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("The firmware library was not changed."), std::string::npos) << texts[0];
    EXPECT_EQ(readFileBytes(library() / "firmware.cfg"), installed);
    EXPECT_FALSE(fs::exists(library() / "ctrl-app-v1.hex"));

    // A package gone by the time it is read: nothing at all happens.
    sendKeyPress(SDLK_ESCAPE);
    // The refusal must be gone by now, or the check for no texts at the end would find it.
    frame();
    drop(data.root() / "Gone.qfw");
    EXPECT_TRUE(infoTexts().empty());
}

TEST_F(FirmwareDropRunTest, aPackageWithADamagedImageChangesNothingAndNamesIt)
{
    start();
    runToRunning();
    const fs::path spring = data.root() / "Spring.qfw";
    ASSERT_TRUE(writeZipEntries(spring, {{"firmware.cfg", R"({"timestamp": 20240412})"},
                                         {"ctrl2-app-v20240412.qhex", ":00000001FF\n"}}));
    // Puts a known stamp and image in place, so that a refusal can be told from a partly installed
    // newer package.
    drop(spring);
    ASSERT_EQ(infoTexts(), std::vector<std::string>{"Firmware package has been updated.\n\nTimestamp: 20240412"});
    sendKeyPress(SDLK_ESCAPE);
    frame();

    // A newer package whose pixel-prop image was damaged on its way.
    std::string image;
    // The number stays four digits wide, from 1000 to 1000 + 63 * 16 = 2008, so all 64 lines have
    // the same length.
    for (int i = 0; i < 64; ++i)
        image += ":10" + std::to_string(1000 + i * 16) + "00214601360121470136007EFE09D21901A0\r\n";
    const fs::path summer = data.root() / "Summer.qfw";
    // Only the last entry gets damaged; the new description and remote image before it are intact,
    // so copying entries before checking them all would show up in the library.
    ASSERT_TRUE(writeZipEntries(summer, {{"firmware.cfg", R"({"timestamp": 20240801})"},
                                         {"ctrl2-app-v20240801.qhex", image},
                                         {"zav-poi4-0.40.hex", image}}));
    ASSERT_TRUE(damageZipEntry(summer, "zav-poi4-0.40.hex"));
    LogCapture log;
    drop(summer);
    const std::string refusal = "The firmware package Summer.qfw cannot be used: the file \"zav-poi4-0.40.hex\" in "
                                "it is damaged.\n\nThe firmware library was not changed.";
    EXPECT_EQ(infoTexts(), std::vector<std::string>{refusal});
    EXPECT_FALSE(log.contains("Firmware package Summer.qfw loaded"));
    EXPECT_EQ(readFileBytes(library() / "ctrl2-app-v20240412.qhex"), ":00000001FF\n");
    EXPECT_FALSE(fs::exists(library() / "ctrl2-app-v20240801.qhex"));
    EXPECT_EQ(firmwarePackageText, "Firmware package: 20240412");
    // The configuration held in memory must keep the old stamp too, not just the files and the
    // text.
    EXPECT_EQ(app->getUpdateFwManager()->deviceList->firmwareConfig->timestamp, 20240412);
}

} // namespace ks::test
