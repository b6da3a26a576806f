#include "firmware/ZpoiRestartWatch.h"

#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "fw/Log.h"

#include <algorithm>

namespace ks {
namespace {

bool sameObject(const std::weak_ptr<ZpoiDevice>& a, const std::shared_ptr<ZpoiDevice>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

void ZpoiRestartWatch::expect(const std::shared_ptr<ZpoiDevice>& device, std::optional<float> newVersion)
{
    std::lock_guard lock(mutex);
    expected = true;
    waiting = false;
    updating = device;
    usbSerial = device->usbSerial;
    port = device->getName();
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
    lastAsk = -1.0e9;
    before.assign(present.begin(), present.end());
    const auto device = updating.lock();
    answersAtBegin = device ? device->identityAnswers.load() : 0;
    KS_LOG_I("Zpoi FW written, waiting for the device to restart");
    return true;
}

bool ZpoiRestartWatch::isWaiting() const
{
    std::lock_guard lock(mutex);
    return waiting;
}

bool ZpoiRestartWatch::isSameProp(const ZpoiDevice& device) const
{
    const std::string serial = device.usbSerial;
    if (!usbSerial.empty())
        return serial == usbSerial;
    // Without a serial number only the port's name can tell it.
    return serial.empty() && device.getPortName() == port;
}

ZpoiRestartWatch::Outcome ZpoiRestartWatch::check(const std::vector<std::shared_ptr<ZpoiDevice>>& devices, double now)
{
    std::lock_guard lock(mutex);
    Outcome outcome;
    if (!waiting)
        return outcome;
    const auto isNew = [&](const std::shared_ptr<ZpoiDevice>& device) {
        return std::none_of(before.begin(), before.end(),
                            [&](const std::weak_ptr<ZpoiDevice>& old) { return sameObject(old, device); });
    };
    for (const auto& device : devices) {
        if (!device)
            continue;
        if (sameObject(updating, device)) {
            // Its port never went away: it is back once it answers "v" again.
            if (device->identityAnswers.load() == answersAtBegin) {
                if (now - lastAsk >= askInterval && !device->isInBootLoader() && device->askIdentity())
                    lastAsk = now;
                continue;
            }
        } else if (!isNew(device) || !isSameProp(*device)) {
            continue;
        }
        const float reported = device->firmwareVersion;
        KS_LOG_I("Zpoi device back after its update: " << device->getName() << " firmware " << reported);
        outcome.ended = true;
        outcome.device = device;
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
        updating.reset();
    }
    return outcome;
}

void ZpoiRestartWatch::clear()
{
    std::lock_guard lock(mutex);
    expected = false;
    waiting = false;
    before.clear();
    updating.reset();
}

} // namespace ks
