#include "firmware/ZpoiRestartWatch.h"

#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "fw/Log.h"

#include <algorithm>

namespace ks {

void ZpoiRestartWatch::expect(const ZpoiDevice& device, std::optional<float> newVersion)
{
    std::lock_guard lock(mutex);
    expected = true;
    waiting = false;
    generation = device.generation;
    ledCount = device.getLedCount();
    version = newVersion;
    before.clear();
}

bool ZpoiRestartWatch::begin(FormatedText text, const std::vector<std::shared_ptr<ZpoiDevice>>& present, double now)
{
    std::lock_guard lock(mutex);
    if (!expected)
        return false;
    expected = false;
    waiting = true;
    heldText = std::move(text);
    start = now;
    before.assign(present.begin(), present.end());
    KS_LOG_I("Zpoi FW written, waiting for the device to restart");
    return true;
}

bool ZpoiRestartWatch::isWaiting() const
{
    std::lock_guard lock(mutex);
    return waiting;
}

ZpoiRestartWatch::Outcome ZpoiRestartWatch::check(const std::vector<std::shared_ptr<ZpoiDevice>>& devices, double now)
{
    std::lock_guard lock(mutex);
    Outcome outcome;
    if (!waiting)
        return outcome;
    const auto isNew = [&](const std::shared_ptr<ZpoiDevice>& device) {
        return std::none_of(before.begin(), before.end(), [&](const std::weak_ptr<ZpoiDevice>& old) {
            return !old.owner_before(device) && !device.owner_before(old);
        });
    };
    for (const auto& device : devices) {
        if (!device || device->generation != generation || device->getLedCount() != ledCount || !isNew(device))
            continue;
        const float reported = device->firmwareVersion;
        KS_LOG_I("Zpoi device back after its update: " << device->getName() << " firmware " << reported);
        outcome.ended = true;
        if (version && reported < *version) {
            outcome.error = true;
            outcome.text = ZpoiDevice::makeFailedText(
                "Error, the device restarted with firmware " + FirmwareConfig::getVersionText(reported),
                "The new firmware " + FirmwareConfig::getVersionText(*version) +
                    " did not start. Update the device again.");
        } else {
            outcome.text = heldText;
        }
        break;
    }
    if (!outcome.ended && now - start > limit) {
        KS_LOG_I("Zpoi device did not come back after its update");
        outcome.ended = true;
        outcome.error = true;
        outcome.text = ZpoiDevice::makeFailedText("Error, the device did not restart after the update",
                                                  "It may still wait in its boot loader: plug it in again and "
                                                  "update it once more.");
    }
    if (outcome.ended) {
        waiting = false;
        before.clear();
    }
    return outcome;
}

void ZpoiRestartWatch::clear()
{
    std::lock_guard lock(mutex);
    expected = false;
    waiting = false;
    before.clear();
}

} // namespace ks
