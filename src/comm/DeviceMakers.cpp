/*
 * Fills a DeviceMakers with lambdas that build the concrete device and handle classes, so code
 * holding the struct needs only the base types. The device makers pass the serial port and the
 * firmware library on to the new object; the handle makers go from a base-class device back to its
 * concrete type.
 */
#include "comm/DeviceMakers.h"

#include "comm/zpoi/ZpoiDevice.h"
#include "comm/zpoi/ZpoiHandle.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/rq2/Rq2Device.h"
#include "comm/rq2/Rq2DeviceHandle.h"

namespace ks {

DeviceMakers DeviceMakers::builtIn()
{
    // Each device kind adds its makers here as it is built.
    DeviceMakers makers;
    makers.zpoi = [](std::shared_ptr<AbstractSerial> serial, const std::string& reply,
                     std::shared_ptr<FirmwareConfig> firmwareConfig) -> SerialDeviceRef {
        return std::make_shared<ZpoiDevice>(std::move(serial), reply, std::move(firmwareConfig));
    };
    makers.rq2 = [](std::shared_ptr<AbstractSerial> serial, const std::string& reply,
                    std::shared_ptr<FirmwareConfig> firmwareConfig) -> SerialDeviceRef {
        return std::make_shared<Rq2Device>(std::move(serial), reply, std::move(firmwareConfig));
    };
    // A remote is built from its RemoteType; unlike the two makers above, no reply text is passed.
    makers.remote = [](std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                       RemoteType type) -> SerialDeviceRef {
        return std::make_shared<RemoteDevice>(std::move(serial), std::move(firmwareConfig), type);
    };
    // The cast yields null for a device of another kind or a null one, and the handle is then null
    // too.
    makers.zpoiHandle = [](const SerialDeviceRef& device) -> DeviceHandleRef {
        auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device);
        return zpoi ? std::make_shared<ZpoiHandle>(zpoi) : nullptr;
    };
    makers.rq2Handle = [](const SerialDeviceRef& device) -> DeviceHandleRef {
        auto rq2 = std::dynamic_pointer_cast<Rq2Device>(device);
        return rq2 ? std::make_shared<Rq2DeviceHandle>(rq2) : nullptr;
    };
    return makers;
}

} // namespace ks
