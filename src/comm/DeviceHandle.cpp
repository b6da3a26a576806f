/*
 * Gives the neutral answers a device handle falls back on when its kind does not override a query
 * or command. Commands here do nothing, object getters return null, and lists come back empty, so
 * callers can address a handle of any kind without first asking what it is. A derived class must
 * supply the name and overrides whatever else its device can answer. The memory text is the
 * exception: it is computed here from two overridable queries, so a kind changes it by overriding
 * those.
 */
#include "comm/DeviceHandle.h"

namespace ks {

std::string DeviceHandle::getFirmwareText()
{
    return "NONE";
}

bool DeviceHandle::isFirmwareOutOfDate()
{
    return false;
}

std::string DeviceHandle::getTypeText()
{
    return "NONE";
}

int DeviceHandle::getProgress()
{
    return -1;
}

void DeviceHandle::selectAndPing() {}

void DeviceHandle::select() {}

void DeviceHandle::deselect() {}

bool DeviceHandle::isSelected()
{
    return false;
}

bool DeviceHandle::isPortBusy()
{
    return false;
}

bool DeviceHandle::takeChangedFlag()
{
    return false;
}

bool DeviceHandle::takeUpdateFlag()
{
    return false;
}

DeviceSegment DeviceHandle::getDeviceSegment()
{
    // No strip: LED count -1 with a neutral timing block of no hardware type.
    return DeviceSegment(-1, HardwareParams(1000.0, 1000.0, 1.0f, 0));
}

int DeviceHandle::getModelType()
{
    return -1;
}

void DeviceHandle::setWaiting() {}

bool DeviceHandle::isWaiting()
{
    return false;
}

bool DeviceHandle::isDisconnected()
{
    return false;
}

bool DeviceHandle::isBusy()
{
    return false;
}

void DeviceHandle::uploadZpoiSequence(int, std::string, std::shared_ptr<DataCache>, std::shared_ptr<Zpoi2imageCache>) {}

void DeviceHandle::uploadQsfSequence(int, std::shared_ptr<DataCache>) {}

void DeviceHandle::clearWaiting() {}

bool DeviceHandle::isInRange()
{
    // True where most yes/no defaults are false: a kind without its own range check counts as
    // reachable and is not treated as lost.
    return true;
}

std::string DeviceHandle::getBankName(int)
{
    return {};
}

std::vector<std::string> DeviceHandle::getBankNames()
{
    return {};
}

bool DeviceHandle::isBankKnown(int)
{
    // Without an override a bank counts as known, so it does not show as unknown even though its
    // default name is empty.
    return true;
}

int DeviceHandle::getStatus()
{
    // The value 200 lies above the 0..100 progress range, so callers cannot take it for a
    // percentage.
    return DeviceStatus::ready;
}

void DeviceHandle::rename(std::string) {}

void DeviceHandle::formatMemory() {}

int DeviceHandle::getTotalMemory()
{
    return -1;
}

std::vector<int> DeviceHandle::getBankSizes()
{
    return {};
}

int DeviceHandle::getActiveBank()
{
    return 0;
}

std::string DeviceHandle::takeLastMessage()
{
    return {};
}

std::string DeviceHandle::getLastMessage()
{
    return {};
}

bool DeviceHandle::isUploadFinished()
{
    return false;
}

void DeviceHandle::clearUploadFinished() {}

bool DeviceHandle::isZpoi2()
{
    return false;
}

bool DeviceHandle::isZpoiHandle()
{
    return false;
}

bool DeviceHandle::isRq2Handle()
{
    return false;
}

bool DeviceHandle::isSlaveHandle()
{
    return false;
}

bool DeviceHandle::isMasterHandle()
{
    return false;
}

void DeviceHandle::setUploadSelected(bool) {}

bool DeviceHandle::isNewDevice()
{
    return false;
}

void DeviceHandle::clearNewDevice() {}

bool DeviceHandle::getUploadSelected()
{
    return false;
}

bool DeviceHandle::isMarked()
{
    return false;
}

void DeviceHandle::mark() {}

float DeviceHandle::getBatteryLevel()
{
    return -1.0f;
}

float DeviceHandle::getBatteryVoltage()
{
    return 0.0f;
}

int DeviceHandle::getSignalLevel()
{
    return 0;
}

std::string DeviceHandle::getMemoryText()
{
    // With the default total of -1 the method ends at the check below, which also keeps a total of
    // 0 out of the division.
    int total = getTotalMemory();
    // A device reporting no memory at all has no meaningful share either.
    if (total <= 0)
        return "N/A";
    float sum = 0.0f;
    for (int size : getBankSizes())
        sum += float(size);
    // The cast cuts the fraction off instead of rounding. A total of 200 with banks of 50 and 50
    // gives 0.5 * 100 = 50, shown as "50 %"; one third used shows as "33 %". There is no upper
    // limit, so bank sizes adding up to more than the total show above 100.
    int percent = int((100.0f / float(total)) * sum);
    return std::to_string(percent) + " %";
}

std::string DeviceHandle::getPixelCountText()
{
    return "N/A";
}

std::string DeviceHandle::getTemperatureText()
{
    return {};
}

std::string DeviceHandle::getHardwareCode()
{
    return {};
}

std::string DeviceHandle::getDeviceText()
{
    return {};
}

std::shared_ptr<RqFactorySettings> DeviceHandle::getFactorySettings()
{
    return nullptr;
}

std::string DeviceHandle::getStatusText()
{
    return {};
}

void DeviceHandle::ping() {}

void DeviceHandle::switchOff() {}

void DeviceHandle::removeFromGroup() {}

std::shared_ptr<ZpoiDevice> DeviceHandle::getZpoiDevice()
{
    return nullptr;
}

std::shared_ptr<Rq2Device> DeviceHandle::getRq2Device()
{
    return nullptr;
}

std::shared_ptr<SlaveDevice> DeviceHandle::getSlaveDevice()
{
    return nullptr;
}

std::shared_ptr<RemoteDevice> DeviceHandle::getRemoteDevice()
{
    return nullptr;
}

std::shared_ptr<RemoteDevice> DeviceHandle::getMasterRemote()
{
    return nullptr;
}

void DeviceHandle::pauseQueue() {}

void DeviceHandle::resumeQueue() {}

} // namespace ks
