#include "firmware/ZpoiForUpdate.h"

#include "comm/FirmwareKinds.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/UpdateSwitches.h"

#include <algorithm>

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
        propPort = port;
        notePort(port);
    }
    update(device);
}

void ZpoiForUpdate::update(const std::shared_ptr<ZpoiDevice>& from)
{
    const ZpoiDevice* const device = from.get();
    const std::string told = device->getDeviceName();
    const std::string model = device->getModelName();
    const bool known = device->isIdentified();
    const auto [stable, latest] = device->getLatestFirmware();
    // A prop in its boot loader holds no whole firmware, whatever it reported before.
    const bool bootMode = device->isInBootLoader();
    const bool ranApp = device->ranApplication();
    const float version = bootMode ? 0.0f : device->firmwareVersion.load();
    const int deviceProgress = device->fwProgress;
    // The library is asked only when an update would be offered: it lists its folder.
    const bool offered = ignoreVersionStatus || (known && statusOf(version, VersionPair<float>{stable, latest}) > 0);
    // A prop of unknown model is updated from a file the user chooses, never from the library.
    const bool missing = offered && known && !imageInLibrary(*device);

    std::lock_guard lock(mutex);
    this->device = from;
    if (ranApp)
        ranApplication = true;
    if (!told.empty())
        propName = told;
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
    if (lateAwaited && state != updstate::error) {
        lateAwaited = false;
        lateVersion.reset();
    }
    if (lateAwaited && !bootMode && known && (!lateVersion || fwVersion >= *lateVersion)) {
        // Back after the run gave up on it, with the version it was given.
        logInternal("Back after its update with firmware " + FirmwareConfig::getVersionText(fwVersion), true, true);
        lateAwaited = false;
        lateVersion.reset();
        state = updstate::done;
        leftInBootLoader = false;
        errorNote.clear();
    }
    updateRowStatus();
}

void ZpoiForUpdate::awaitLateReturn(std::optional<float> version)
{
    std::lock_guard lock(mutex);
    lateAwaited = true;
    lateVersion = version;
}

std::string ZpoiForUpdate::getGivenName() const
{
    std::lock_guard lock(mutex);
    return propName.empty() ? name : propName;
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

void ZpoiForUpdate::setReturnUnsure()
{
    std::lock_guard lock(mutex);
    errorNote = returnUnsureText;
    // Another attempt could restart the other prop.
    updateAttempt = maxAttempts;
    logInternal("A prop came back that cannot be told from this one: check which one was updated", true, true);
    updateRowStatus();
}

bool ZpoiForUpdate::isReturnUnsure() const
{
    std::lock_guard lock(mutex);
    return errorNote == returnUnsureText;
}

PropTrace ZpoiForUpdate::trace() const
{
    std::lock_guard lock(mutex);
    return {usbSerial, propPort, propName};
}

bool ZpoiForUpdate::isRowOf(const std::shared_ptr<ZpoiDevice>& candidate) const
{
    std::lock_guard lock(mutex);
    return !device.owner_before(candidate) && !candidate.owner_before(device) && !device.expired();
}

bool ZpoiForUpdate::holdsListedDevice() const
{
    std::shared_ptr<ZpoiDevice> held;
    {
        std::lock_guard lock(mutex);
        held = device.lock();
    }
    return held && !held->disconnected;
}

void ZpoiForUpdate::follow(const ZpoiDevice& to)
{
    const std::string name = to.getPortName();
    std::lock_guard lock(mutex);
    port = name;
    propPort = name;
    notePort(name);
}

void ZpoiForUpdate::notePort(const std::string& name)
{
    if (!name.empty() && std::find(portsHad.begin(), portsHad.end(), name) == portsHad.end())
        portsHad.push_back(name);
}

void ZpoiForUpdate::beginRun(double now)
{
    std::lock_guard lock(mutex);
    runStart = now;
    runOpen = true;
}

void ZpoiForUpdate::endRun()
{
    std::lock_guard lock(mutex);
    runOpen = false;
}

double ZpoiForUpdate::getRunStart() const
{
    std::lock_guard lock(mutex);
    return runStart;
}

PropPast ZpoiForUpdate::past() const
{
    std::lock_guard lock(mutex);
    return {{usbSerial, propPort, propName}, portsHad, ranApplication};
}

bool ZpoiForUpdate::awaitsItsProp() const
{
    std::lock_guard lock(mutex);
    return runOpen || state == updstate::updating || lateAwaited || leftInBootLoader;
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
