// A firmware file refused for a pixel prop, through the window system as a performer meets it:
// the batch window opened from the Tools menu by its keys, the row's update button clicked for a
// prop that sits in its boot loader without telling its model, and the remote's firmware (under a
// pixel prop's file name) typed into the chooser. The reason the file was refused shows in the
// batch window's status line, whole, beside the row that says the file was refused; nothing is
// written to the prop.
#include "sim/ZpoiSim.h"
#include "support/FirmwareLines.h"
#include "support/Waiting.h"
#include "support/WindowSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace ks::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The batch window (800 x 544, centred in the 1280 x 800 main window): its first row's update
// button, the first row's status column, and the status line in the footer below the list, up to
// three lines of 300 points left of the footer's buttons.
const glm::ivec2 kFirstRowUpdate{942, 430};
const fw::Area kFirstRowStatus(812, 420, 920, 440);
const fw::Area kFooterStatus(336, 604, 636, 662);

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

    // Tools (alt+a), its first row "Firmware Update".
    ASSERT_TRUE(app.focusWindow(app.window()));
    ASSERT_TRUE(app.key("alt+a"));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(app.key("Return"));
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
    const auto chooser = app.waitForWindow("^Firmware file for ");
    ASSERT_TRUE(chooser) << "no file chooser " << app.screenshot("chooser").string();
    // The keys go to the chooser once it is drawn (its field has the keyboard by then), not to
    // the main window given the keyboard before it; the location field takes the file's path.
    ASSERT_TRUE(app.waitForWindowDrawn(*chooser)) << app.screenshot("chooser", true).string();
    ASSERT_TRUE(app.focusWindow(*chooser));
    ASSERT_TRUE(app.key("ctrl+l"));
    ASSERT_TRUE(app.key("ctrl+a"));
    ASSERT_TRUE(app.type(file.string()));
    // Return once the chooser has taken the path in (its field settled).
    ASSERT_TRUE(app.waitForWindowDrawn(*chooser));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForNoWindow("^Firmware file for "));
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
