#include "firmware/ZpoiForUpdate.h"

#include "comm/FirmwareKinds.h"
#include "comm/zpoi/ZpoiDevice.h"

namespace ks {

ZpoiForUpdate::ZpoiForUpdate(const std::shared_ptr<ZpoiDevice>& device, uint64_t position)
{
    {
        std::lock_guard lock(mutex);
        markCreated(position);
        port = device->getName();
    }
    update(device);
}

void ZpoiForUpdate::update(const std::shared_ptr<ZpoiDevice>& device)
{
    const std::string model = device->getModelName();
    const auto [stable, latest] = device->getLatestFirmware();
    const float version = device->firmwareVersion;
    const int deviceProgress = device->fwProgress;

    std::lock_guard lock(mutex);
    found = true;
    name = model;
    fwVersion = version;
    fwVersionPair = {stable, latest};
    generation = device->generation;
    ledCount = device->getLedCount();
    fwSelection = fwkind::zpoi;
    // What the prop reported, also once it is done: the library's version is no proof.
    installedVersionText = FirmwareConfig::getVersionText(fwVersion);
    latestVersionText = FirmwareConfig::getVersionText(fwVersionPair.latest);
    progress = state == updstate::updating ? deviceProgress : -1;
    updateRowStatus();
}

void ZpoiForUpdate::setRestarting(bool on)
{
    std::lock_guard lock(mutex);
    restarting = on;
    updateRowStatus();
}

bool ZpoiForUpdate::isRestarting() const
{
    std::lock_guard lock(mutex);
    return restarting && state == updstate::updating;
}

bool ZpoiForUpdate::takeOver(const ZpoiDevice& device)
{
    std::lock_guard lock(mutex);
    if (!restarting || state != updstate::updating || device.generation != generation ||
        device.getLedCount() != ledCount)
        return false;
    port = device.portName;
    return true;
}

void ZpoiForUpdate::updateRowStatus()
{
    updateStatusText();
    if (restarting && state == updstate::updating)
        statusText = restartingText;
}

int ZpoiForUpdate::getFwStatus() const
{
    return statusOf(fwVersion, fwVersionPair);
}

} // namespace ks
