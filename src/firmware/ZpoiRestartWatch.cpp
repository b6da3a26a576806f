#include "firmware/ZpoiRestartWatch.h"

#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "fw/Log.h"

#include <algorithm>
#include <utility>

namespace ks {
namespace {

bool sameObject(const std::weak_ptr<ZpoiDevice>& a, const std::shared_ptr<ZpoiDevice>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

void ZpoiRestartWatch::expect(const std::shared_ptr<ZpoiDevice>& device, std::optional<float> newVersion)
{
    std::shared_ptr<ZpoiDevice> previous;
    std::lock_guard lock(mutex);
    expected = true;
    waiting = false;
    previous = std::exchange(updating, device);
    sought = device->trace();
    portsHad.clear();
    notePort(sought.port);
    version = newVersion;
    before.clear();
}

void ZpoiRestartWatch::notePort(const std::string& port)
{
    if (!port.empty() && !hadPort(port))
        portsHad.push_back(port);
}

bool ZpoiRestartWatch::hadPort(const std::string& port) const
{
    return std::find(portsHad.begin(), portsHad.end(), port) != portsHad.end();
}

bool ZpoiRestartWatch::begin(FormatedText text, const std::vector<std::shared_ptr<ZpoiDevice>>& present, double now)
{
    std::lock_guard lock(mutex);
    if (!expected || !updating)
        return false;
    expected = false;
    waiting = true;
    heldText = std::move(text);
    start = now;
    lastAsk = -1.0e9;
    before.assign(present.begin(), present.end());
    notePort(updating->getPortName());
    answersAtBegin = updating->identityAnswers.load();
    KS_LOG_I("Zpoi FW written, waiting for the device to restart");
    return true;
}

bool ZpoiRestartWatch::isWaiting() const
{
    std::lock_guard lock(mutex);
    return waiting;
}

bool ZpoiRestartWatch::foundAfterUpdatingWent(const ZpoiDevice& device) const
{
    // Both listed by one pass of the device list: two props.
    const uint64_t gone = updating->goneInPass.load();
    return gone != 0 && device.foundInPass.load() >= gone;
}

ZpoiRestartWatch::Outcome ZpoiRestartWatch::check(const std::vector<std::shared_ptr<ZpoiDevice>>& devices, double now)
{
    std::shared_ptr<ZpoiDevice> letGo;
    std::lock_guard lock(mutex);
    Outcome outcome;
    if (!waiting)
        return outcome;
    notePort(updating->getPortName());
    const auto isNew = [&](const std::shared_ptr<ZpoiDevice>& device) {
        return std::none_of(before.begin(), before.end(),
                            [&](const std::weak_ptr<ZpoiDevice>& old) { return sameObject(old, device); });
    };
    std::shared_ptr<ZpoiDevice> back;
    std::vector<std::shared_ptr<ZpoiDevice>> candidates;
    for (const auto& device : devices) {
        if (!device)
            continue;
        if (device == updating) {
            // Its port never went away: it is back once it answers "v" again.
            if (device->identityAnswers.load() != answersAtBegin) {
                back = device;
                break;
            }
            if (now - lastAsk >= askInterval && !device->isInBootLoader() && device->askIdentity())
                lastAsk = now;
            continue;
        }
        // Only once its name is read, where it has one to tell.
        if (isNew(device) && foundAfterUpdatingWent(*device) && (device->isInitialized() || device->isInBootLoader()))
            candidates.push_back(device);
    }
    if (!back && !candidates.empty()) {
        std::vector<PropTrace> traces;
        for (const auto& device : candidates)
            traces.push_back(device->trace());
        const PropChoice choice = chooseSameProp(sought, traces);
        const PropTrace* const chosen = choice.index ? &traces[*choice.index] : nullptr;
        // Props out of the box share their serial number and name, and one plugged in meanwhile
        // shows nothing else: only a port name the updated prop had tells it is that prop.
        if (chosen && !hadPort(chosen->port)) {
            KS_LOG_I("Zpoi device back on " << chosen->port << ", a port the updated one never had: it cannot be told");
            outcome.ended = true;
            outcome.error = true;
            outcome.unsure = true;
            outcome.text = ZpoiDevice::makeFailedText(
                unsureError, "A prop came back on a port the updated one never had; props can share a serial number "
                             "and a name, so it may not be the updated one. See which prop runs the new firmware.");
        } else if (choice.index) {
            back = candidates[*choice.index];
        } else if (choice.unsure) {
            KS_LOG_I("Zpoi devices back after an update: more than one can be the updated one");
            outcome.ended = true;
            outcome.error = true;
            outcome.unsure = true;
            outcome.text = ZpoiDevice::makeFailedText(
                unsureError, "More than one prop that could be the updated one came back. See which one runs the new "
                             "firmware, and update the other one on its own.");
        }
    }
    if (back) {
        const float reported = back->firmwareVersion;
        KS_LOG_I("Zpoi device back after its update: " << back->getName() << " firmware " << reported);
        outcome.ended = true;
        outcome.device = back;
        if (version && reported < *version) {
            outcome.error = true;
            outcome.text = ZpoiDevice::makeFailedText(
                "Error, the device restarted with firmware " + FirmwareConfig::getVersionText(reported),
                "The new firmware " + FirmwareConfig::getVersionText(*version) +
                    " did not start. Update the device again.");
        } else {
            outcome.text = heldText;
        }
    }
    if (!outcome.ended && now - start > limit) {
        KS_LOG_I("Zpoi device did not come back after its update");
        outcome.ended = true;
        outcome.error = true;
        outcome.late = true;
        outcome.awaited = version;
        outcome.text = ZpoiDevice::makeFailedText("Error, the device did not restart after the update",
                                                  "It may still wait in its boot loader: plug it in again and "
                                                  "update it once more.");
    }
    if (outcome.ended) {
        waiting = false;
        before.clear();
        letGo = std::move(updating);
    }
    return outcome;
}

void ZpoiRestartWatch::clear()
{
    std::shared_ptr<ZpoiDevice> letGo;
    std::lock_guard lock(mutex);
    expected = false;
    waiting = false;
    before.clear();
    letGo = std::move(updating);
}

} // namespace ks
