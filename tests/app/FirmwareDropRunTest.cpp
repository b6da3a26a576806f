// A firmware package dropped on the running application replaces the firmware library and tells
// the user the new stamp; one that cannot be used leaves the library and says so.
#include "app/KsChoreon.h"
#include "core/FirmwarePackage.h"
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

class FirmwareDropRunTest : public AppFixture {
protected:
    std::vector<std::string> infoTexts()
    {
        std::vector<std::string> out;
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open)
                out.push_back(c->text);
        return out;
    }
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
    const std::string installed = readFileBytes(library() / "firmware.cfg");
    const fs::path package = data.root() / "Broken.qfw";
    ASSERT_TRUE(writeZipEntries(package, {{"ctrl-app-v1.hex", ":00000001FF\n"}}));
    drop(package);
    const auto texts = infoTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("The firmware library was not changed."), std::string::npos) << texts[0];
    EXPECT_EQ(readFileBytes(library() / "firmware.cfg"), installed);
    EXPECT_FALSE(fs::exists(library() / "ctrl-app-v1.hex"));

    // A package gone by the time it is read: nothing at all happens.
    sendKeyPress(SDLK_ESCAPE);
    frame();
    drop(data.root() / "Gone.qfw");
    EXPECT_TRUE(infoTexts().empty());
}

} // namespace ks::test
