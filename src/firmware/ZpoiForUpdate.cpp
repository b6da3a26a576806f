#include "firmware/ZpoiForUpdate.h"

#include "comm/FirmwareKinds.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/UpdateSwitches.h"

namespace ks {
namespace {

// The image the update of the prop's generation would write.
bool imageInLibrary(const ZpoiDevice& device)
{
    const auto& config = device.firmwareConfig;
    if (!config)
        return false;
    if (device.isGeneration4())
        return config->hasFirmwareFile(config->zpoiFile);
    if (device.isGeneration5())
        return config->hasFirmwareFile(config->zpoi5File);
    return device.isGeneration3() && config->hasFirmwareFile(config->zpoi3File);
}

} // namespace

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
    const bool known = device->isIdentified();
    const auto [stable, latest] = device->getLatestFirmware();
    // A prop in its boot loader holds no whole firmware, whatever it reported before.
    const bool bootMode = device->isInBootLoader();
    const float version = bootMode ? 0.0f : device->firmwareVersion.load();
    const int deviceProgress = device->fwProgress;
    // The library is asked only when an update would be offered: it lists its folder.
    const bool offered = ignoreVersionStatus || (known && statusOf(version, VersionPair<float>{stable, latest}) > 0);
    // A prop of unknown model is updated from a file the user chooses, never from the library.
    const bool missing = offered && known && !imageInLibrary(*device);

    std::lock_guard lock(mutex);
    imageMissing = missing;
    found = true;
    inBootLoader = bootMode;
    name = model;
    fwVersion = version;
    fwVersionPair = {stable, latest};
    usbSerial = device->usbSerial;
    unidentified = !known;
    fwSelection = fwkind::zpoi;
    // What the prop reported, also once it is done: the library's version is no proof.
    installedVersionText = bootMode ? "boot mode" : known ? FirmwareConfig::getVersionText(fwVersion) : "unknown";
    // Without a known model or the library's image there is nothing to install.
    latestVersionText = !known ? "-" : missing ? "no file" : FirmwareConfig::getVersionText(fwVersionPair.latest);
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
    const std::string serial = device.usbSerial;
    std::lock_guard lock(mutex);
    if (usbSerial.empty() || serial != usbSerial)
        return false;
    port = device.getPortName();
    return true;
}

bool ZpoiForUpdate::mayBe(const ZpoiDevice& device) const
{
    const std::string serial = device.usbSerial;
    std::lock_guard lock(mutex);
    return usbSerial.empty() || serial.empty() || serial == usbSerial;
}

void ZpoiForUpdate::detachPort()
{
    std::lock_guard lock(mutex);
    logInternal("Another device came on port " + port, true, true);
    port.clear();
}

void ZpoiForUpdate::updateRowStatus()
{
    updateStatusText();
    if (restarting && state == updstate::updating)
        statusText = restartingText;
}

int ZpoiForUpdate::getFwStatus() const
{
    // Nothing of the library is offered to a model nobody knows.
    return unidentified ? 0 : statusOf(fwVersion, fwVersionPair);
}

} // namespace ks
