#include "comm/DeviceMakers.h"

#include "comm/zpoi/ZpoiDevice.h"
#include "comm/zpoi/ZpoiHandle.h"
#include "comm/remote/RemoteDevice.h"

namespace ks {

DeviceMakers DeviceMakers::builtIn()
{
    // Each device kind adds its makers here as it is built.
    DeviceMakers makers;
    makers.zpoi = [](std::shared_ptr<AbstractSerial> serial, const std::string& reply,
                     std::shared_ptr<FirmwareConfig> firmwareConfig) -> SerialDeviceRef {
        return std::make_shared<ZpoiDevice>(std::move(serial), reply, std::move(firmwareConfig));
    };
    makers.remote = [](std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                       RemoteType type) -> SerialDeviceRef {
        return std::make_shared<RemoteDevice>(std::move(serial), std::move(firmwareConfig), type);
    };
    makers.zpoiHandle = [](const SerialDeviceRef& device) -> DeviceHandleRef {
        auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device);
        return zpoi ? std::make_shared<ZpoiHandle>(zpoi) : nullptr;
    };
    return makers;
}

} // namespace ks
