#pragma once
// A pixel prop device wired to a simulated prop, with a throwaway data folder.
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "sim/ZpoiSim.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ks::test {

class ZpoiRig {
public:
    explicit ZpoiRig(const std::string& hardwareInfo = "ZPOI5A_160_v0.52_x", int totalKiB = 15872)
        : sim(hardwareInfo, totalKiB)
    {
        appDataDir = data.appData();
        takeStatusMessages();
        serial = AbstractSerial::makePort(sim.path());
        device = std::make_shared<ZpoiDevice>(serial, hardwareInfo, std::make_shared<FirmwareConfig>());
    }
    ~ZpoiRig()
    {
        if (device)
            waitIdle();
    }

    // Until the device's workers have ended, whether they succeeded or failed; the port must be
    // free then, on the device's own account (an older prop's format keeps it until the prop
    // restarts).
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (device->runningWorkerCount() > 0) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(serial->busy.load(), device->isFormatting.load()) << "the device left its port busy";
        EXPECT_FALSE(device->isUploading);
        return true;
    }

    // On a loaded machine an answer may come after the device stopped waiting for it: once the
    // simulator has answered everything, the prop is read again until its name and memory are known.
    void initializeWhole()
    {
        auto whole = [&] { return !device->getDeviceName().empty() && device->fileSystem.usageKnown; };
        device->initialize();
        for (int again = 0; again < 5 && !whole(); ++again) {
            sim.peer().waitForInputHandled(std::chrono::seconds(30));
            sim.peer().waitForOutputSent(std::chrono::seconds(30));
            device->initialize();
        }
    }

    // Texts pushed to the status line since the last call.
    std::vector<std::string> statusTexts()
    {
        std::vector<std::string> texts;
        for (const auto& message : takeStatusMessages())
            texts.push_back(message.text);
        return texts;
    }

    TempDataDir data;
    sim::ZpoiSim sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<ZpoiDevice> device;
};

} // namespace ks::test
