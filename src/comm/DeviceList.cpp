#include "comm/DeviceList.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/rq2/Rq2Device.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/AppClock.h"
#include "fw/Log.h"
#include "fw/Serial.h"
#include "utils/SafeGet.h"

#include <algorithm>
#include <typeinfo>

namespace ks {

std::atomic<bool> canRunShowOnDevices{false};

DeviceList::DeviceList() : DeviceList(Options{}) {}

DeviceList::DeviceList(Options options) : makers(std::move(options.makers)), clock(std::move(options.clock))
{
    firmwareConfig = std::make_shared<FirmwareConfig>();
    openDialogs = 0;
    forceCheck = false;
    if (options.startPolling)
        poller.start([this](std::stop_token stop) { pollDevices(stop); });
}

DeviceList::~DeviceList()
{
    poller.close();
    // Workers use the log and the status line, which go with the application.
    for (const auto& device : getDevices())
        device->stop();
}

double DeviceList::now() const
{
    return clock ? clock() : appElapsedSeconds();
}

void DeviceList::pollDevices(const std::stop_token& stop)
{
    while (!stop.stop_requested()) {
        size_t portCount = 0;
        try {
            portCount = fw::serial::listPorts().size();
        } catch (const std::exception& e) {
            KS_LOG_E("Listing serial ports failed, what: " << e.what());
        }
        if (!utils::sleepUnlessStopped(stop, std::chrono::milliseconds(pollIntervalMs)))
            break;
        double threshold = openDialogs != 0 ? dialogCheckInterval : idleCheckInterval;
        double t = now();
        if (t - lastCheckTime > threshold || portCount != lastPortCount || forceCheck) {
            forceCheck.exchange(false);
            dialogPass = dialogCheck.exchange(false);
            lastCheckTime = t;
            // A device that throws must not take the polling thread (and the process) with it.
            try {
                checkDevices(stop);
            } catch (const std::exception& e) {
                KS_LOG_E("Device check failed, exception type: " << utils::demangle(typeid(e).name())
                                                                 << ", what: " << e.what());
            } catch (...) {
                KS_LOG_E("Device check failed");
            }
            dialogPass = false;
        }
    }
}

void DeviceList::setOpenedDialog()
{
    KS_LOG_I("opened dialog = turn on update");
    dialogCheck = true;
    forceCheck = true;
    ++openDialogs;
}

void DeviceList::setClosedDialog()
{
    KS_LOG_I("set closed dialog = turn off update");
    int32_t open = openDialogs.load();
    while (open > 0 && !openDialogs.compare_exchange_weak(open, open - 1)) {
    }
    forceCheck = false;
    dialogCheck = false;
}

std::vector<SerialDeviceRef> DeviceList::getDevices()
{
    std::lock_guard lock(devicesMutex);
    return devices;
}

std::vector<SerialDeviceRef> DeviceList::devicesOfKind(SerialDeviceKind kind)
{
    std::vector<SerialDeviceRef> out;
    std::lock_guard lock(devicesMutex);
    for (const auto& device : devices)
        if (device->kind == kind)
            out.push_back(device);
    return out;
}

void DeviceList::updateDevices()
{
    // A device's update must not call back into the list: the mutex is held throughout.
    std::lock_guard lock(devicesMutex);
    for (const auto& device : devices)
        device->update();
}

std::vector<std::shared_ptr<ZpoiDevice>> DeviceList::getZpoiDevices()
{
    std::vector<std::shared_ptr<ZpoiDevice>> out;
    for (const auto& device : devicesOfKind(SerialDeviceKind::Zpoi))
        if (auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device))
            out.push_back(zpoi);
    return out;
}

std::vector<std::shared_ptr<ZpoiDevice>> DeviceList::getSelectedZpoiDevices()
{
    std::vector<std::shared_ptr<ZpoiDevice>> out;
    for (const auto& zpoi : getZpoiDevices())
        if (zpoi->isSelected)
            out.push_back(zpoi);
    return out;
}

std::vector<std::shared_ptr<Rq2Device>> DeviceList::getRq2Devices()
{
    std::vector<std::shared_ptr<Rq2Device>> out;
    for (const auto& device : devicesOfKind(SerialDeviceKind::Rq2))
        if (auto rq2 = std::dynamic_pointer_cast<Rq2Device>(device))
            out.push_back(rq2);
    return out;
}

std::vector<std::shared_ptr<Rq2Device>> DeviceList::getSelectedRq2Devices()
{
    std::vector<std::shared_ptr<Rq2Device>> out;
    for (const auto& rq2 : getRq2Devices())
        if (rq2->selected)
            out.push_back(rq2);
    return out;
}

std::shared_ptr<ZpoiDevice> DeviceList::getUpdatingZpoi()
{
    for (const auto& zpoi : getZpoiDevices())
        if (zpoi->isUpdatingFw())
            return zpoi;
    return nullptr;
}

std::shared_ptr<ZpoiDevice> DeviceList::getZpoiForUpdate()
{
    auto props = getZpoiDevices();
    if (props.empty())
        return nullptr;
    for (const auto& zpoi : props)
        if (zpoi->selectedForUpdate)
            return zpoi;
    props.front()->selectedForUpdate = true;
    return props.front();
}

void DeviceList::selectZpoi(uint32_t index)
{
    auto props = getZpoiDevices();
    if (props.empty())
        return;
    for (const auto& zpoi : props)
        zpoi->isSelected = false;
    const auto& chosen = props[index % props.size()];
    chosen->isSelected = true;
    chosen->flashIdentify();
}

void DeviceList::eraseBankOnSelected(int bank)
{
    // Each prop erases on its own worker and port, so they run side by side.
    for (const auto& zpoi : getSelectedZpoiDevices())
        zpoi->eraseBank(bank);
    for (const auto& rq2 : getSelectedRq2Devices())
        rq2->eraseBank(bank);
}

std::vector<DeviceHandleRef> DeviceList::getDeviceHandles()
{
    std::vector<DeviceHandleRef> handles;
    if (makers.zpoiHandle)
        for (const auto& device : devicesOfKind(SerialDeviceKind::Zpoi))
            if (auto handle = makers.zpoiHandle(device))
                handles.push_back(handle);
    if (makers.rq2Handle)
        for (const auto& device : devicesOfKind(SerialDeviceKind::Rq2))
            if (auto handle = makers.rq2Handle(device))
                handles.push_back(handle);
    return handles;
}

std::vector<DeviceHandleRef> DeviceList::getSelectedHandles()
{
    std::vector<DeviceHandleRef> out;
    for (const auto& handle : getDeviceHandles())
        if (handle->isSelected())
            out.push_back(handle);
    return out;
}

std::vector<DeviceHandleRef> DeviceList::getSelectedIdleHandles()
{
    std::vector<DeviceHandleRef> out;
    for (const auto& handle : getDeviceHandles())
        if (handle->isSelected() && !handle->isWaiting() && !handle->isBusy())
            out.push_back(handle);
    return out;
}

DeviceHandleRef DeviceList::getUploadSelectedHandle()
{
    for (const auto& handle : getDeviceHandles())
        if (handle->getUploadSelected())
            return handle;
    return nullptr;
}

std::vector<DeviceHandleRef> DeviceList::getServiceHandles()
{
    auto rq2Devices = devicesOfKind(SerialDeviceKind::Rq2);
    auto zpoiDevices = devicesOfKind(SerialDeviceKind::Zpoi);
    // Without a filter the USB block is set off from the remotes' blocks below it.
    const bool markGroups = !usbFilter && !devicesOfKind(SerialDeviceKind::Remote).empty();

    std::vector<DeviceHandleRef> handles;
    DeviceHandleRef last;
    if (makers.rq2Handle)
        for (const auto& device : rq2Devices)
            if (auto handle = makers.rq2Handle(device)) {
                handles.push_back(handle);
                last = handle;
            }
    if (last && markGroups && zpoiDevices.empty())
        last->groupEnd = true;
    last = nullptr;
    if (makers.zpoiHandle)
        for (const auto& device : zpoiDevices)
            if (auto handle = makers.zpoiHandle(device)) {
                handles.push_back(handle);
                last = handle;
            }
    if (last && markGroups)
        last->groupEnd = true;
    return handles;
}

DeviceHandleRef DeviceList::getMarkedHandle()
{
    for (const auto& handle : getServiceHandles())
        if (handle->isMarked())
            return handle;
    return nullptr;
}

bool DeviceList::isAnyPortBusy()
{
    for (const auto& device : getDevices())
        if (device->serial && device->serial->busy)
            return true;
    return false;
}

bool DeviceList::isAnyFirmwareOutOfDate()
{
    for (const auto& device : getDevices())
        if (device->isFirmwareOutOfDate())
            return true;
    return false;
}

void DeviceList::unmarkAll()
{
    for (const auto& device : getDevices())
        device->marked = false;
}

void DeviceList::clearRemoteFlags()
{
    usbFilter = false;
}

size_t DeviceList::getUploadDeviceCount()
{
    std::lock_guard lock(devicesMutex);
    return std::count_if(devices.begin(), devices.end(), [](const SerialDeviceRef& d) {
        return d->kind == SerialDeviceKind::Zpoi || d->kind == SerialDeviceKind::Rq2;
    });
}

size_t DeviceList::getServiceEntryCount()
{
    std::lock_guard lock(devicesMutex);
    return devices.size();
}

std::string DeviceList::getSerialLog()
{
    std::lock_guard lock(lastPassLogMutex);
    return lastPassLog;
}

} // namespace ks
