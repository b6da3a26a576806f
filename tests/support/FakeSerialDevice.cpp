/*
 * Gives the device list makers that build FakeSerialDevice objects and records each one, so a test
 * can reach the very objects the list works with. The lambdas capture a plain `this`, so the
 * FakeDeviceMakers must outlive the DeviceMakers it returns.
 */
#include "support/FakeSerialDevice.h"

namespace ks::test {

DeviceMakers FakeDeviceMakers::makers()
{
    DeviceMakers m;
    m.zpoi = [this](std::shared_ptr<AbstractSerial> serial, const std::string& reply,
                    std::shared_ptr<FirmwareConfig> firmware) {
        return keep(std::make_shared<FakeSerialDevice>(serial, SerialDeviceKind::Zpoi, firmware, reply));
    };
    m.rq2 = [this](std::shared_ptr<AbstractSerial> serial, const std::string& reply,
                   std::shared_ptr<FirmwareConfig> firmware) {
        return keep(std::make_shared<FakeSerialDevice>(serial, SerialDeviceKind::Rq2, firmware, reply));
    };
    m.remote = [this](std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmware,
                      RemoteType type) {
        return keep(std::make_shared<FakeSerialDevice>(serial, SerialDeviceKind::Remote, firmware, "", type));
    };
    // The downcast is unchecked and holds only for devices these makers built.
    auto handle = [](const SerialDeviceRef& device) -> DeviceHandleRef {
        return std::make_shared<FakeDeviceHandle>(std::static_pointer_cast<FakeSerialDevice>(device));
    };
    m.zpoiHandle = handle;
    m.rq2Handle = handle;
    return m;
}

// The record shares ownership, so a device the list has dropped can still be asked for its counts.
std::shared_ptr<FakeSerialDevice> FakeDeviceMakers::keep(std::shared_ptr<FakeSerialDevice> device)
{
    std::lock_guard lock(mutex_);
    made_.push_back(device);
    return device;
}

std::vector<std::shared_ptr<FakeSerialDevice>> FakeDeviceMakers::made() const
{
    // Copied under the lock: the caller can walk the result while another thread adds devices.
    std::lock_guard lock(mutex_);
    return made_;
}

std::shared_ptr<FakeSerialDevice> FakeDeviceMakers::last() const
{
    std::lock_guard lock(mutex_);
    return made_.empty() ? nullptr : made_.back();
}

} // namespace ks::test
