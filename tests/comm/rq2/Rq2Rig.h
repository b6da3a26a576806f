/*
 * Joins a simulated device, a port made for its path and a device object, so that a test can act
 * on one end and look at the other. Construction loads no banks; a test that needs them calls
 * initialize(). The device does its uploads on workers, so a test calls waitIdle() before it
 * checks a result, and the destructor waits too.
 */
#pragma once
// An RQ2 device wired to a simulated one, with a throwaway data folder.
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/rq2/Rq2Device.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "sim/Rq2Sim.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ks::test {

class Rq2Rig {
public:
    explicit Rq2Rig(const std::string& firmware = "2020052012", int totalMemory = 1000000)
        : sim(firmware, totalMemory)
    {
        appDataDir = data.appData();
        // Drops messages left by earlier tests, because the queue does not belong to the rig.
        takeStatusMessages();
        serial = AbstractSerial::makePort(sim.path());
        device = std::make_shared<Rq2Device>(serial, sim.versionReply(), std::make_shared<FirmwareConfig>());
    }
    ~Rq2Rig()
    {
        if (device)
            waitIdle();
    }

    // Until every worker has ended; the port must be free then.
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (device->runningWorkerCount() > 0) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // These checks fail the test but do not change the result: true means only that the
        // workers ended in time.
        EXPECT_FALSE(serial->busy.load()) << "the device left its port busy";
        EXPECT_FALSE(device->busy.load());
        EXPECT_EQ(device->progress.load(), -1);
        return true;
    }

    // Initialised with the simulator's banks, name and parameters.
    void initialize()
    {
        device->initialize();
        ASSERT_TRUE(device->isInitialized());
    }

    std::vector<std::string> statusTexts()
    {
        std::vector<std::string> texts;
        for (const auto& message : takeStatusMessages())
            texts.push_back(message.text);
        return texts;
    }

    // Members go in reverse order, so the rig lets go of device and port before the simulator and
    // the folder disappear.
    TempDataDir data;
    sim::Rq2Sim sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<Rq2Device> device;
};

} // namespace ks::test
