#pragma once
// How discovery turns a recognised port into a device object, and a device into its handle.
// A kind without a maker is still recognised and logged; its port is left alone.
#include "comm/DeviceHandle.h"
#include "comm/RemoteType.h"
#include "comm/SerialDevice.h"

#include <functional>
#include <memory>
#include <string>

namespace ks {

class AbstractSerial;
class FirmwareConfig;

struct DeviceMakers {
    // A pixel prop or an RQ2 device parses its own reply to "v".
    using ReplyDeviceMaker = std::function<SerialDeviceRef(std::shared_ptr<AbstractSerial> serial,
                                                           const std::string& reply,
                                                           std::shared_ptr<FirmwareConfig> firmwareConfig)>;
    using RemoteMaker = std::function<SerialDeviceRef(std::shared_ptr<AbstractSerial> serial,
                                                      std::shared_ptr<FirmwareConfig> firmwareConfig, RemoteType type)>;
    using HandleMaker = std::function<DeviceHandleRef(const SerialDeviceRef& device)>;

    ReplyDeviceMaker zpoi;
    ReplyDeviceMaker rq2;
    RemoteMaker remote;
    HandleMaker zpoiHandle;
    HandleMaker rq2Handle;

    // The device kinds this build knows how to drive.
    static DeviceMakers builtIn();
};

} // namespace ks
