#pragma once
// Stand-ins for the device kinds the device list makes: they keep the port discovery gives them,
// count the calls the list makes, and let a test set the states the list asks about.
#include "comm/DeviceHandle.h"
#include "comm/DeviceMakers.h"
#include "comm/SerialDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks::test {

class FakeSerialDevice : public SerialDevice {
public:
    FakeSerialDevice(std::shared_ptr<AbstractSerial> serial, SerialDeviceKind kind,
                     std::shared_ptr<FirmwareConfig> firmwareConfig, std::string reply = {},
                     RemoteType remoteType = RemoteType::Classic)
        : SerialDevice(std::move(serial), kind, std::move(firmwareConfig)), reply(std::move(reply)),
          remoteType(remoteType)
    {
    }

    bool isInitialized() override { return initialized; }
    void initialize() override
    {
        ++initializeCalls;
        initialized = true;
    }
    void update() override { ++updateCalls; }
    bool isUpdatingFw() override { return updatingFw; }
    bool isWaitingForPort() override { return waitingForPort; }
    void onDisconnected() override { ++disconnectCalls; }
    bool isFirmwareOutOfDate() override { return firmwareOutOfDate; }
    void playShow() override { ++playCalls; }
    void stopShow() override { ++stopCalls; }

    const std::string reply;
    const RemoteType remoteType;
    std::atomic<int> initializeCalls{0};
    std::atomic<int> updateCalls{0};
    std::atomic<int> disconnectCalls{0};
    std::atomic<int> playCalls{0};
    std::atomic<int> stopCalls{0};
    std::atomic<bool> initialized{false};
    std::atomic<bool> updatingFw{false};
    std::atomic<bool> waitingForPort{false};
    std::atomic<bool> firmwareOutOfDate{false};
    // Upload-dialog state the handles forward to.
    std::atomic<bool> selected{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> uploadSelected{false};
};

// Forwards to its device like the real handle kinds: identity is the device, not the handle.
class FakeDeviceHandle : public DeviceHandle {
public:
    explicit FakeDeviceHandle(std::shared_ptr<FakeSerialDevice> device) : device(std::move(device)) {}

    std::string getName() override { return device->getName(); }
    bool isSelected() override { return device->selected; }
    bool isBusy() override { return device->busy; }
    bool getUploadSelected() override { return device->uploadSelected; }
    bool isMarked() override { return device->marked; }

    std::shared_ptr<FakeSerialDevice> device;
};

// Makers for every kind that record what they made.
class FakeDeviceMakers {
public:
    DeviceMakers makers();

    std::vector<std::shared_ptr<FakeSerialDevice>> made() const;
    std::shared_ptr<FakeSerialDevice> last() const;

private:
    std::shared_ptr<FakeSerialDevice> keep(std::shared_ptr<FakeSerialDevice> device);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeSerialDevice>> made_;
};

} // namespace ks::test
