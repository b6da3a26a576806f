// The status bar's out-of-date warning in the running application: a pixel prop whose firmware
// is older than the library's brings the warning, its tooltip names the prop, and a click leads
// through the device list's update icon to the firmware update.
#include "app/Cursor.h"
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/SettingsValues.h"
#include "gui/DeviceIndicator.h"
#include "gui/dialogs/ServiceDetail.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
#include "gui/dialogs/UploadDialog.h"
#include "gui/dialogs/firmware/UpdateIntroDialog.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/PortSandbox.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "timeline/StatusBar.h"
#include "ui/ImgButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// Runs the application against a simulated pixel prop with old firmware and follows the user's way
// from the status bar to the update intro. The helpers drive it by frames: one repeats frames
// until a condition holds, another turns a position into a click, and two look up the indicator
// and the open intro. The test's steps depend on their order, since each click needs the dialog or
// page that the step before it brought up.
class FirmwareWarningRunTest : public AppFixture {
protected:
    // Each round draws a frame, moves the application's clock on by 1/60 s and only then tests the
    // condition, so work that waits for time to pass gets its turn; 60 rounds make one second on
    // that clock.
    bool framesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        return waitFor(
            [&] {
                frame();
                clock.advance(1.0 / 60.0);
                return condition();
            },
            limit);
    }
    void clickAt(vec2 at)
    {
        // Apart from the click before, so that it is no double click.
        clock.advance(1.0);
        sendMouseMove(int(at.x), int(at.y));
        // The move gets a frame of its own, so the pointer has arrived before the press; press and
        // release then share the next frame.
        frame();
        sendMouseDown(int(at.x), int(at.y));
        sendMouseUp(int(at.x), int(at.y));
        frame();
    }
    DeviceIndicator& statusBarIndicator()
    {
        auto bar = std::dynamic_pointer_cast<StatusBar>(app->getGui().windows[7]->contents.get(0));
        EXPECT_TRUE(bar);
        auto indicator = std::dynamic_pointer_cast<DeviceIndicator>(bar->deviceIndicator);
        EXPECT_TRUE(indicator);
        return *indicator;
    }
    // Passes over listed dialogs that are no longer open and gives null when no intro is left,
    // which is what the test's last wait polls for.
    std::shared_ptr<UpdateIntroDialog> openIntro()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto intro = std::dynamic_pointer_cast<UpdateIntroDialog>(d); intro && intro->isOpen())
                return intro;
        return nullptr;
    }

    PortSandbox ports;
};

TEST_F(FirmwareWarningRunTest, theWarningNamesTheOldPropAndItsClickLeadsToTheUpdate)
{
    sim::ZpoiSim old("ZPOI5A_160_v0.52_x");
    old.setDeviceName("Old poi");
    old.plugIn();
    start();
    runToRunning();
    sendMouseMove(600, 600);
    frame();
    const auto devices = app->getGui().uploadDialog->deviceList;
    // The name is awaited too, as the tooltip and the device list are compared with it later.
    ASSERT_TRUE(framesUntil([&] {
        const auto props = devices->getZpoiDevices();
        return props.size() == 1 && props[0]->isInitialized() && !props[0]->getDeviceName().empty();
    }));
    // The library's firmware is newer than the prop's 0.52.
    devices->firmwareConfig->zpoi5Firmware = {0.60f, 0.60f};
    frame();
    auto& indicator = statusBarIndicator();
    ASSERT_TRUE(indicator.isWarningShown());
    EXPECT_EQ(indicator.getTextColor(), ColorA(1.0f, 0.752f, 0.0f, 1.0f));

    sendMouseMove(static_cast<int>(indicator.rect.x1) + 3, static_cast<int>(indicator.rect.y1) + 3);
    ASSERT_TRUE(framesUntil([&] { return !Cursor::get()->getTooltipText().empty(); }));
    EXPECT_EQ(Cursor::get()->getTooltipText(), "Firmware is out of date\nOld poi");

    // The click opens the device list; the prop's page offers its update in amber.
    const auto service = app->getGui().serviceDialog;
    clickAt(indicator.rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return service->isOpen(); }));
    ASSERT_TRUE(framesUntil([&] {
        const auto lines = service->listContent->lines();
        // The size is tested first, so an empty list ends the check before the first row is read.
        return lines.size() == 1 && lines[0]->handle->getName() == "Old poi";
    }));
    clickAt(service->listContent->lines()[0]->rect.getUpperLeft() + vec2(300.0f, 15.0f));
    ASSERT_TRUE(framesUntil([&] { return service->shownPage() == ServiceDialog::zpoiPageIndex; }));
    const auto page = service->zpoiPage;
    ASSERT_TRUE(framesUntil([&] { return page->updateButton && !page->updateButton->hidden; }));
    EXPECT_EQ(page->updateButton->colorText, ColorA(1.0f, 0.752f, 0.0f, 1.0f));

    // With this setting on, the intro would be skipped and the last wait would run out.
    ASSERT_FALSE(dontShowUpFwIntro);
    clickAt(page->updateButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return openIntro() != nullptr; })) << "the update opens, through its intro";
}

} // namespace
} // namespace ks::test
