/*
 * Decides when an updated prop is really back after its restart, and with what result. expect
 * stores the device and version, begin turns that into a wait with a snapshot of the props
 * present, and check, called repeatedly, returns an outcome whose `ended` turns true once. In
 * check a device that kept its port comes first, then the newly found candidates, then the time
 * limit. A later expect or a clear drops a running wait without an outcome.
 */
#include "firmware/ZpoiRestartWatch.h"

#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "fw/Log.h"

#include <algorithm>
#include <utility>

namespace ks {
namespace {

// Compares the control blocks, which works even after the weak reference has expired; lock() would
// give null then and the old device could not be recognised.
bool sameObject(const std::weak_ptr<ZpoiDevice>& a, const std::shared_ptr<ZpoiDevice>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

void ZpoiRestartWatch::expect(const std::shared_ptr<ZpoiDevice>& device, std::optional<float> newVersion)
{
    // Declared before the lock so that it is destroyed after the mutex is released: if this was
    // the last reference, the device's destructor does not run under the lock. check and clear do
    // the same with `letGo`.
    std::shared_ptr<ZpoiDevice> previous;
    std::lock_guard lock(mutex);
    expected = true;
    waiting = false;
    previous = std::exchange(updating, device);
    version = newVersion;
    before.clear();
}

bool ZpoiRestartWatch::begin(FormatedText text, const std::vector<std::shared_ptr<ZpoiDevice>>& present, double now)
{
    std::lock_guard lock(mutex);
    if (!expected || !updating)
        return false;
    // Used up here, so a second begin returns false until expect is called again.
    expected = false;
    waiting = true;
    heldText = std::move(text);
    start = now;
    // Far enough in the past that the first check may ask at once instead of waiting out
    // askInterval.
    lastAsk = -1.0e9;
    before.assign(present.begin(), present.end());
    // The count may already be above zero from earlier questions, so check looks for a change from
    // this value, not for an answer as such.
    answersAtBegin = updating->identityAnswers.load();
    KS_LOG_I("Zpoi FW written, waiting for the device to restart");
    return true;
}

bool ZpoiRestartWatch::isWaiting() const
{
    std::lock_guard lock(mutex);
    return waiting;
}

// Call with the mutex held and `updating` set. A zero pass means the updating device has not gone,
// so no candidate counts yet. If it went in pass 7, a device found in pass 7 or 8 qualifies and
// one found in pass 6 does not.
bool ZpoiRestartWatch::foundAfterUpdatingWent(const ZpoiDevice& device) const
{
    // Both listed by one pass of the device list: two props.
    const uint64_t gone = updating->goneInPass.load();
    return gone != 0 && device.foundInPass.load() >= gone;
}

ZpoiRestartWatch::Outcome ZpoiRestartWatch::check(const std::vector<std::shared_ptr<ZpoiDevice>>& devices, double now,
                                                  const Judge& judge)
{
    std::shared_ptr<ZpoiDevice> letGo;
    std::lock_guard lock(mutex);
    Outcome outcome;
    if (!waiting)
        return outcome;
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
                // This settles it: `back` is set, so the candidates gathered so far are not
                // judged.
                back = device;
                break;
            }
            // lastAsk moves on only when askIdentity reports success, so a question that could not
            // be put is tried again at the next check, not a second later.
            if (now - lastAsk >= askInterval && !device->isInBootLoader() && device->askIdentity())
                lastAsk = now;
            continue;
        }
        // Only once its name is read, where it has one to tell.
        if (isNew(device) && foundAfterUpdatingWent(*device) && (device->isInitialized() || device->isInBootLoader()))
            candidates.push_back(device);
    }
    if (!back && !candidates.empty()) {
        // Several that can be it came back: one may have the port name the other left.
        std::vector<std::shared_ptr<ZpoiDevice>> canBeIt;
        // Holds the last verdict that was not Another. It is read only when canBeIt has one
        // device, so it is then that device's verdict. Verdicts of Another, Same, Another give one
        // prop back; Same twice ends the wait as unsure.
        PropReturn verdict = PropReturn::Another;
        for (const auto& device : candidates)
            if (const PropReturn v = judge(device); v != PropReturn::Another) {
                canBeIt.push_back(device);
                verdict = v;
            }
        if (canBeIt.size() == 1 && verdict == PropReturn::Same) {
            back = canBeIt.front();
        } else if (canBeIt.size() > 1) {
            KS_LOG_I("Zpoi devices back after an update: more than one can be the updated one");
            outcome.ended = true;
            outcome.error = true;
            outcome.unsure = true;
            outcome.text = ZpoiDevice::makeFailedText(unsureError, severalDetail);
        } else if (canBeIt.size() == 1) {
            KS_LOG_I("Zpoi device back after an update that cannot be told to be the updated one");
            outcome.ended = true;
            outcome.error = true;
            outcome.unsure = true;
            outcome.text = ZpoiDevice::makeFailedText(unsureError, untoldDetail);
        }
    }
    if (back) {
        const float reported = back->firmwareVersion;
        KS_LOG_I("Zpoi device back after its update: " << back->getName() << " firmware " << reported);
        outcome.ended = true;
        outcome.device = back;
        // A newer version passes too: with 2.5 expected, 2.4 is an error while 2.5 and 2.6 are
        // fine. outcome.device is set in either case.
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
    // Tested last, so a prop that comes back in the very check that passes the limit still counts.
    // At exactly 30 seconds the wait goes on.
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
        // Moving leaves `updating` null, so begin refuses to start until expect names a device
        // again.
        letGo = std::move(updating);
    }
    return outcome;
}

void ZpoiRestartWatch::clear()
{
    std::shared_ptr<ZpoiDevice> letGo;
    std::lock_guard lock(mutex);
    // Cleared as well as `waiting`, so an upload that reports its end after this call starts no
    // wait.
    expected = false;
    waiting = false;
    before.clear();
    letGo = std::move(updating);
}

} // namespace ks
