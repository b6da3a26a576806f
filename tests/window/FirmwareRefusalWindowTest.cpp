// A firmware file refused for a pixel prop, through the window system as a performer meets it:
// the batch window opened from the Tools menu by its keys, the row's update button clicked for a
// prop that sits in its boot loader without telling its model, and the remote's firmware (under a
// pixel prop's file name) typed into the chooser. The reason the file was refused shows in the
// batch window's status line, whole, beside the row that says the file was refused; nothing is
// written to the prop.
#include "sim/ZpoiSim.h"
#include "support/FirmwareLines.h"
#include "support/FirmwareWindowPlaces.h"
#include "support/Waiting.h"
#include "support/WindowSession.h"
#include "support/WindowSteps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace ks::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The remote's own firmware, which names the remote in its data, under a pixel prop's file name.
fs::path remoteFirmwareAs(const fs::path& file)
{
    std::ofstream out(file, std::ios::binary);
    for (const auto& line : firmwareLines(8))
        out << line << "\r\n";
    out << hexRecord(0x80, 0, hexOf("KSCTRL 20200101")) << "\r\n" << hexEndRecord << "\r\n";
    return file;
}

TEST(FirmwareRefusalWindow, theReasonARefusedFileWasRefusedShowsInTheBatchWindow)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.startInBootLoaderOnOwnPort();
    // A desktop's window manager gives the chooser the keyboard as it opens.
    WindowSession::Options desktop;
    desktop.windowManager = true;
    WindowSession app(desktop);
    fs::create_directories(app.dataFolder());
    // The batch window opens at once, without the introduction.
    std::ofstream(app.dataFolder() / "setting.json") << R"({"dontShowUpFwIntro": true})";
    const fs::path file = remoteFirmwareAs(app.folder() / "zav-poi4-0.40.hex");
    ASSERT_TRUE(app.start());
    size_t mark = app.logMark();
    prop.plugIn();
    ASSERT_TRUE(app.waitForLog("Zpoi device Added: ", mark, 60s)) << "the prop is listed";

    ASSERT_TRUE(openFirmwareUpdateByKeys(app));
    ASSERT_FALSE(app.waitForPicture(kFirstRowStatus, [](const fw::Surface& now) { return !WindowSession::isPlain(now); })
                     .empty())
        << "the prop's row " << app.screenshot("row").string();
    // The status line says the prop did not tell its model; the row says its model is unknown.
    fw::Surface footerBefore;
    ASSERT_FALSE(app.waitForPicture(kFooterStatus, [&](const fw::Surface& now) {
                        const bool steady = !WindowSession::isPlain(now) && now == footerBefore;
                        footerBefore = now;
                        return steady;
                    }).empty())
        << app.screenshot("footer-before").string();
    const fw::Surface rowBefore = app.grab(kFirstRowStatus);

    mark = app.logMark();
    ASSERT_TRUE(app.click(kFirstRowUpdate));
    ASSERT_TRUE(chooseInChooser(app, "^Firmware file for ", file));
    ASSERT_TRUE(app.waitForLog("Firmware file refused: It is the firmware of an RQ Remote, not of a pixel prop\\.", mark))
        << app.screenshot("refused").string();

    // On the screen: the status line and the row both tell something else now.
    EXPECT_FALSE(app.waitForPicture(kFooterStatus, [&](const fw::Surface& now) {
                        return !(now == footerBefore) && !WindowSession::isPlain(now);
                    }).empty())
        << app.screenshot("footer").string();
    EXPECT_FALSE(app.waitForPicture(kFirstRowStatus, [&](const fw::Surface& now) {
                        return !(now == rowBefore) && !WindowSession::isPlain(now);
                    }).empty())
        << app.screenshot("row-after").string();
    EXPECT_TRUE(prop.bootLines().empty()) << "nothing is written";

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
