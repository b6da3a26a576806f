// The firmware update manager in the running application: made at start-up after the upload
// manager and stepped every frame, so that its list follows the devices and a batch started on it
// runs to its end frame by frame, on a simulated pixel prop.
#include "app/KsChoreon.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "firmware/UpdateFwManager.h"
#include "firmware/ZpoiForUpdate.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "support/PortSandbox.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ks::test {
namespace {

class FirmwareManagerRunTest : public AppFixture {
protected:
    PortSandbox ports;
};

} // namespace

TEST_F(FirmwareManagerRunTest, theManagerFollowsTheDevicesEveryFrameAndRunsABatch)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    // Restarted after its update, it gets its port name back, as a USB device does.
    prop.useFixedLink();
    prop.plugIn();
    LogCapture log;
    start();
    runToRunning();
    const auto manager = app->getUpdateFwManager();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(log.contains("constructing UpdatFwManager..."));
    EXPECT_LT(log.text().find("constructing UploadManager..."), log.text().find("constructing UpdatFwManager..."));
    auto& list = manager->updateList;
    // The library's image for the prop: without it no update is offered.
    const auto& library = *manager->deviceList->firmwareConfig;
    std::ofstream(library.libraryDir / "zav-poi4-9.99.hex") << ":10000000214601360121470136007EFE09D21901A0\r\n"
                                                               ":10001000214601360121470136007EFE09D21901B0\r\n"
                                                               ":00000001FF\r\n";
    ASSERT_TRUE(framesUntil([&] {
        const auto entries = list.getZpois();
        return entries.size() == 1 && entries[0]->isConnected() && entries[0]->getFwStatusLocked() != 0;
    }));
    // The application reads the prop's banks once it knows it; the update waits until the port
    // has stayed free for a while.
    int quietFrames = 0;
    ASSERT_TRUE(framesUntil([&] {
        quietFrames = manager->deviceList->isAnyPortBusy() ? 0 : quietFrames + 1;
        return quietFrames >= 30;
    }));

    // Once its image has ended with its end record, the prop starts it and reports the library's version.
    prop.setInfoAfterUpdate("ZPOI4_72_" + FirmwareConfig::getVersionText(library.zpoiFirmware.latest) + "_x");
    pendingActions().clear();
    list.startBatch();
    ASSERT_EQ(list.startingPoint, UpdateList::StartingPoint::Batch);
    // Handed over and started within one frame of the application.
    frame();
    EXPECT_EQ(manager->status.load(), UpdateFwManager::Updating);
    ASSERT_TRUE(framesUntil([&] { return list.startingPoint == UpdateList::StartingPoint::Manual; }));
    EXPECT_EQ(list.getZpois().at(0)->getState(), updstate::done);
    EXPECT_EQ(manager->status.load(), UpdateFwManager::FinishedOk);
    EXPECT_EQ(prop.bootLines().size(), 3u);
    EXPECT_TRUE(log.contains("End of batch"));
}

} // namespace ks::test
