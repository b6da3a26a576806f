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
    // A prop in its boot loader holds no whole firmware, whatever it reported before.
    const bool bootMode = device->isInBootLoader();
    const float version = bootMode ? 0.0f : device->firmwareVersion;
    const int deviceProgress = device->fwProgress;

    std::lock_guard lock(mutex);
    found = true;
    name = model;
    fwVersion = version;
    fwVersionPair = {stable, latest};
    fwSelection = fwkind::zpoi;
    installedVersionText = bootMode ? "boot mode" : FirmwareConfig::getVersionText(fwVersion);
    latestVersionText = FirmwareConfig::getVersionText(fwVersionPair.latest);
    if (state == updstate::done)
        installedVersionText = latestVersionText;
    progress = state == updstate::updating ? deviceProgress : -1;
    updateStatusText();
}

int ZpoiForUpdate::getFwStatus() const
{
    return statusOf(fwVersion, fwVersionPair);
}

} // namespace ks
