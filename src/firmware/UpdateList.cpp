/*
 * Matches the devices connected now to lasting rows and works out from those rows what the update
 * screens show. A refresh runs in stages that build on one another: found flags are cleared,
 * devices are matched to rows or given new ones, connection states are recomputed, a running batch
 * takes its step, and the status line is built last. Pixel props are matched by port and by what
 * they tell of themselves, remotes by port name, radio props by uid. The selection and state kept
 * in the rows tie the display filter, the batch and the status line together.
 */
#include "firmware/UpdateList.h"

#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/AppClock.h"
#include "core/Constants.h"
#include "core/UpdateSwitches.h"
#include "firmware/RemoteForUpdate.h"
#include "firmware/SlaveForUpdate.h"
#include "firmware/ZpoiForUpdate.h"
#include "fw/Log.h"

#include <algorithm>
#include <set>

namespace ks {
namespace {

// Keeps the order of `entries`, so a finder that walks the result returns the earliest created
// match. The cast sorts the rows by class; `hasOldRemote` is asked only when the caller wants such
// rows left out.
template <typename Kind>
std::vector<std::shared_ptr<Kind>> ofKind(const std::vector<DeviceForUpdateRef>& entries, bool withoutOldRemote)
{
    std::vector<std::shared_ptr<Kind>> out;
    for (const auto& entry : entries)
        if (auto kind = std::dynamic_pointer_cast<Kind>(entry); kind && !(withoutOldRemote && kind->hasOldRemote()))
            out.push_back(std::move(kind));
    return out;
}

// Both fields have to agree: an invalid uid does not match a valid one that happens to carry the
// same value.
bool sameUid(const utils::HexUint& a, const utils::HexUint& b)
{
    return a.value == b.value && a.invalid == b.invalid;
}

} // namespace

UpdateList::UpdateList(std::shared_ptr<DeviceList> list, std::atomic<int>* selection, std::atomic<int>* status)
    : deviceList(std::move(list)), managerSelection(selection), managerStatus(status)
{
    // Set in the body and not in the initializer list: `checkGate` is declared last, so it is not
    // built yet when the members before it are initialized.
    checkTargetDevicesCllbck =
        checkGate.wrap([this](utils::HexUint uid, int& kind) { return checkTargetDevices(uid, kind); });
}

void UpdateList::refresh()
{
    // Flags left from the last frame would make `addUnfinishedSlaves` take a prop that has gone
    // from its remote's group for one still shown there.
    for (const auto& entry : getDevices())
        entry->clearFound();
    const auto pixelProps = deviceList->getZpoiDevices();
    // Before the rows are matched: `addZpoiDevice` can reach `judgeReturn`, which has to know of
    // the serial numbers shared in this very pass.
    noteSharedSerials(pixelProps);
    for (const auto& zpoi : pixelProps) {
        // A port that failed is gone, though the device list drops it only at its next pass: a
        // prop that went in the middle of its update is not handed over again meanwhile.
        if (zpoi->serial && zpoi->serial->hasFailed() && !zpoi->isUpdatingFw())
            continue;
        addZpoiDevice(zpoi);
    }
    for (const auto& remote : deviceList->getRemoteDevices()) {
        addRemoteDevice(remote);
        for (const auto& slave : remote->slaveList->getSlaves(false))
            if (slave->isInGroup())
                addSlaveDevice(slave, remote);
    }
    // Has to follow the walk over the groups, since it passes over the rows found there.
    addUnfinishedSlaves();
    for (const auto& entry : getDevices()) {
        // A pixel prop restarting after its firmware is away for a moment, not lost: its wait
        // for the prop ends the update either way.
        if (const auto zpoi = std::dynamic_pointer_cast<ZpoiForUpdate>(entry); zpoi && zpoi->isRestarting())
            continue;
        entry->updateConnection();
    }
    // Ahead of the status line, so that a batch that hands over a row or ends in this pass shows
    // in the text of the same frame.
    if (startingPoint == StartingPoint::Batch)
        loop();
    // Canceling lasts until no row updates. The flag then drops before `updateStatusText` runs,
    // which falls through to the ordinary texts in the same frame.
    if (canceling) {
        if (!isAnyUpdating()) {
            canceling = false;
            cancelText.clear();
        } else {
            cancelText = "Canceling" + runningDots();
        }
    }
    updateStatusText();
}

std::string UpdateList::runningDots()
{
    // At 3.7 s this gives 7 steps, and 7 % 4 is 3 dots. The remainder of a negative number is
    // negative in C++, so 4 is added and the remainder taken again: -1 becomes 3 and not a huge
    // size.
    const auto steps = static_cast<long long>(appElapsedSeconds() * 2.0);
    return std::string(static_cast<size_t>(((steps % 4) + 4) % 4), '.');
}

void UpdateList::append(const DeviceForUpdateRef& entry)
{
    std::lock_guard lock(devicesMutex);
    devices.push_back(entry);
}

std::vector<DeviceForUpdateRef> UpdateList::getDevices() const
{
    // The copy shares ownership of the rows, so a caller can walk it and call into the rows
    // without holding the lock, and an append meanwhile does not disturb the walk.
    std::lock_guard lock(devicesMutex);
    return devices;
}

// Tries the surest match first: the row already following this device, then the row under its port
// name, then a single row whose prop this can be on its return. Only when all three fail does the
// device get a new row.
void UpdateList::addZpoiDevice(const std::shared_ptr<ZpoiDevice>& device)
{
    const auto rows = getZpois();
    std::shared_ptr<ZpoiForUpdate> entry;
    // Its own row follows it to the port it is on now (its boot loader's, after "R55").
    for (const auto& row : rows)
        if (row->isRowOf(device)) {
            entry = row;
            entry->follow(*device);
            break;
        }
    // Any other row is chosen by what the prop tells, its name too: not before it was read.
    if (!entry && !device->isInitialized() && !device->isInBootLoader())
        return;
    const PropTrace seen = device->trace();
    if (!entry) {
        // `findZpoi` compares with the rows' ports, so a pixel prop's name serves as its port name
        // here.
        entry = findZpoi(device->getName());
        // The row of a prop listed elsewhere (gone to its boot loader's port) is not this one's.
        if (entry && entry->holdsListedDevice())
            entry = nullptr;
        // A port's name goes to whatever is plugged in next: the row of another prop lets it go.
        if (entry && !canBeSameProp(entry->trace(), seen)) {
            // `findZpoi` returns the earliest created row of a port. Still holding this port name,
            // the old row would hide the one the device ends up with.
            entry->detachPort();
            entry = nullptr;
        }
    }
    // A prop back under another port name (restarted after its firmware, or plugged in again)
    // keeps its row, once the port it had holds no device: one row per prop. A row waiting for its
    // prop after an update takes only a prop told to be it, by the rule the wait for it uses. Where
    // several rows can be its own and nothing tells which, it gets a row of its own; so does one
    // that came back to a row whose update could not tell which prop came back.
    if (!entry) {
        // Rows this device may be the return of. They are collected, not taken at the first match,
        // because a second candidate makes the choice uncertain.
        std::vector<std::shared_ptr<ZpoiForUpdate>> own;
        for (const auto& row : rows) {
            // Passes over a row that still has a listed device, one whose port holds a device now,
            // and one whose own update ended unsure which prop came back.
            if (row->holdsListedDevice() || deviceList->getZpoiByPort(row->getPort()) || row->isReturnUnsure())
                continue;
            if (!row->awaitsItsProp()) {
                if (canBeSameProp(row->trace(), seen))
                    own.push_back(row);
                continue;
            }
            // A row waiting after its update needs the verdict Same; a trace that merely fits is
            // enough for the other rows above. CannotTell only leaves a line in the log, so the
            // row goes on waiting.
            const PropReturn verdict = judgeReturn(*row, device);
            if (verdict == PropReturn::Same)
                own.push_back(row);
            else if (verdict == PropReturn::CannotTell)
                row->log("A prop like this one is on port " + device->getName() +
                         ": it cannot be told to be this one, it gets a row of its own");
        }
        // With no candidate or with two, the device falls through to a new row: a wrong guess
        // would put one prop's state and log on another.
        if (own.size() == 1) {
            entry = own.front();
            entry->follow(*device);
            entry->log("Zpoi device back on port: " + device->getName());
        }
    }
    if (entry) {
        entry->update(device);
        return;
    }
    // The count before the append is the position the new row takes. Count and append lock
    // separately, so rows have to be added from one thread only, or two could get the same index.
    entry = std::make_shared<ZpoiForUpdate>(device, getDevices().size());
    append(entry);
    KS_LOG_I("Zpoi device Added: " << entry->getPort());
}

void UpdateList::noteSharedSerials(const std::vector<std::shared_ptr<ZpoiDevice>>& listed)
{
    const double now = appElapsedSeconds();
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::string& serial = listed[i]->usbSerial;
        if (serial.empty())
            continue;
        // Looks only at the devices after this one, so a pair is found once, at its first member.
        // With three devices on one serial number, the first and the second both match, and the
        // second just writes the same time again. For the last device the range is empty.
        const bool twice = std::any_of(listed.begin() + static_cast<std::ptrdiff_t>(i) + 1, listed.end(),
                                       [&](const std::shared_ptr<ZpoiDevice>& other) { return other->usbSerial == serial; });
        if (!twice)
            continue;
        const auto known = std::find_if(sharedSerials.begin(), sharedSerials.end(),
                                        [&](const auto& shared) { return shared.first == serial; });
        // One record is kept per serial number and holds only the latest time it was seen shared,
        // which is all `judgeReturn` compares.
        if (known != sharedSerials.end())
            known->second = now;
        else
            sharedSerials.emplace_back(serial, now);
    }
}

std::shared_ptr<ZpoiForUpdate> UpdateList::rowOf(const std::shared_ptr<ZpoiDevice>& device) const
{
    for (const auto& row : getZpois())
        if (row->isRowOf(device))
            return row;
    return nullptr;
}

PropReturn UpdateList::judgeReturn(const ZpoiForUpdate& row, const std::shared_ptr<ZpoiDevice>& back) const
{
    const double runStart = row.getRunStart();
    const std::string& serial = back->usbSerial;
    // Sharing counts only if it was seen at or after the start of the row's update. For a run
    // begun at 100 s, a serial number last seen twice at 90 s still tells the prop, while one seen
    // twice at 100 s or 120 s does not.
    const bool shared = std::any_of(sharedSerials.begin(), sharedSerials.end(), [&](const auto& seen) {
        return seen.first == serial && seen.second >= runStart;
    });
    // The `ks::` is needed: without it the name finds this member, which hides the free function.
    return ks::judgeReturn(row.past(), back->trace(), shared);
}

void UpdateList::setRadioRunRemote(const std::shared_ptr<RemoteDevice>& remote)
{
    std::lock_guard lock(radioRunMutex);
    radioRunRemote = remote;
}

std::shared_ptr<RemoteDevice> UpdateList::getRadioRunRemote() const
{
    std::lock_guard lock(radioRunMutex);
    // Only a weak reference is kept, so the list does not hold a remote alive. The result is null
    // when none was set or the remote is destroyed; otherwise it keeps the remote alive for as
    // long as the caller holds it.
    return radioRunRemote.lock();
}

void UpdateList::zpoiBack(const std::shared_ptr<ZpoiDevice>& device)
{
    // The device is not compared with the row: each pixel row in the updating state takes it. The
    // call therefore fits only while the prop that came back is the one pixel prop updating.
    for (const auto& row : getZpois())
        if (row->getState() == updstate::updating) {
            row->follow(*device);
            row->update(device);
        }
}

void UpdateList::addRemoteDevice(const std::shared_ptr<RemoteDevice>& remote)
{
    // The port name is the only key here, so a remote that returns under another name gets a new
    // row and the old row stays as it was.
    if (auto entry = findRemote(remote->getName())) {
        entry->update(remote);
        return;
    }
    // A classic remote's entry is shown only: the batch updates neither it nor its radio props.
    const bool classic = remote->getRemoteKind() == RemoteType::Classic;
    // A classic remote gets 0, outside the numbers from 1 up that `freeRemoteNumber` gives out, so
    // it uses up none of them.
    auto entry = std::make_shared<RemoteForUpdate>(remote, getDevices().size(), classic ? 0 : freeRemoteNumber());
    append(entry);
    KS_LOG_I("Remote device Added: " << entry->getPort());
}

void UpdateList::addSlaveDevice(const std::shared_ptr<SlaveDevice>& slave, const std::shared_ptr<RemoteDevice>& remote)
{
    if (remote->getRemoteKind() == RemoteType::Classic)
        return;
    const utils::HexUint uid = slave->getUid();
    if (auto entry = findSlave(uid)) {
        // A prop that moved to another remote keeps its entry and takes the new remote's port.
        entry->update(slave, remote);
        return;
    }
    // The callback lets the row ask for the remote to update through at the moment it needs one,
    // as that choice depends on whether a batch runs. It captures `this`, so the list must outlive
    // the calls.
    auto entry = std::make_shared<SlaveForUpdate>(
        slave, remote, [this] { return getRemoteForSlaveUpdate(); }, getDevices().size());
    append(entry);
    KS_LOG_I("Slave device Added: " << uid.toString() << " Remote port: " << entry->getPort());
}

void UpdateList::addUnfinishedSlaves()
{
    for (const auto& prop : unfinished->list()) {
        auto entry = findSlave(utils::HexUint(prop.uid));
        // Shown by its remote's group: it runs an application and its own row tells the rest.
        if (entry && entry->isFound())
            continue;
        std::shared_ptr<RemoteDevice> remote;
        // The remote is recognized by its hex id, not by its port, which may have changed since
        // the write broke off. An empty id is ruled out, or it would match a record whose remote
        // is empty too. There is no break: should two remotes match, the last one is taken.
        for (const auto& candidate : deviceList->getRemoteDevices())
            if (candidate->getRemoteKind() != RemoteType::Classic && !candidate->getHexId().empty() &&
                candidate->getHexId() == prop.remote)
                remote = candidate;
        // Without that remote connected, no row is made, and one that exists is left untouched in
        // this pass.
        if (!remote)
            continue;
        if (entry) {
            entry->updateUnfinished(prop, remote);
            continue;
        }
        entry = std::make_shared<SlaveForUpdate>(
            prop, remote, [this] { return getRemoteForSlaveUpdate(); }, getDevices().size());
        append(entry);
        KS_LOG_I("Slave device left unfinished Added: " << entry->getUid().toString()
                                                       << " Remote port: " << entry->getPort());
    }
}

std::vector<std::shared_ptr<ZpoiForUpdate>> UpdateList::getZpois() const
{
    return ofKind<ZpoiForUpdate>(getDevices(), false);
}

std::vector<std::shared_ptr<RemoteForUpdate>> UpdateList::getRemotes() const
{
    return ofKind<RemoteForUpdate>(getDevices(), true);
}

std::vector<std::shared_ptr<SlaveForUpdate>> UpdateList::getSlaves() const
{
    return ofKind<SlaveForUpdate>(getDevices(), true);
}

std::shared_ptr<ZpoiForUpdate> UpdateList::findZpoi(const std::string& port) const
{
    for (const auto& entry : getZpois())
        if (entry->getPort() == port)
            return entry;
    return nullptr;
}

// Only rows of remotes connected now count: if they hold 1 and 3, the answer is 2. A remote about
// to be added has no row yet and takes no number itself. The row of an unplugged remote does not
// reserve its number, so two rows can carry the same one.
int UpdateList::freeRemoteNumber() const
{
    std::set<int> taken;
    for (const auto& remote : deviceList->getRemoteDevices())
        if (const auto entry = findRemote(remote->getName()))
            taken.insert(entry->getNumber());
    int number = 1;
    while (taken.count(number) > 0)
        ++number;
    return number;
}

std::shared_ptr<RemoteForUpdate> UpdateList::findRemote(const std::string& port) const
{
    // Classic remotes are included, unlike in `getRemotes`. Otherwise `addRemoteDevice` would not
    // find the row of a classic remote and would add another on every refresh.
    for (const auto& entry : ofKind<RemoteForUpdate>(getDevices(), false))
        if (entry->getPort() == port)
            return entry;
    return nullptr;
}

std::shared_ptr<SlaveForUpdate> UpdateList::findSlave(const utils::HexUint& uid) const
{
    for (const auto& entry : getSlaves())
        if (sameUid(entry->getUid(), uid))
            return entry;
    return nullptr;
}

std::vector<DeviceForUpdateRef> UpdateList::getDisplayedDevices() const
{
    // Filled by kind, not by creation: pixel props, then remotes, then radio props. In
    // `modeManual` neither branch applies and the result is empty.
    std::vector<DeviceForUpdateRef> candidates;
    if (mode == modeAll || mode == modeUsb) {
        for (const auto& entry : getZpois())
            candidates.push_back(entry);
        // A classic remote's too, saying it is unsupported.
        for (const auto& entry : ofKind<RemoteForUpdate>(getDevices(), false))
            candidates.push_back(entry);
    }
    if (mode == modeAll || mode == modeRadio)
        for (const auto& entry : getSlaves())
            candidates.push_back(entry);
    std::vector<DeviceForUpdateRef> shown;
    for (const auto& entry : candidates) {
        // A finished, failed or stopped update stays on screen after its device went, and so
        // does a pixel prop restarting after its firmware.
        const int state = entry->getState();
        const auto zpoi = std::dynamic_pointer_cast<ZpoiForUpdate>(entry);
        if (state == updstate::error || state == updstate::done || state == updstate::aborted ||
            entry->isConnected() || (zpoi && zpoi->isRestarting()))
            shown.push_back(entry);
    }
    return shown;
}

std::vector<uint64_t> UpdateList::getDevicesForDisplay() const
{
    // Holds the rows' own indices in display order, so they need not ascend: a remote with index 0
    // and a pixel prop with index 1 give 1, 0.
    std::vector<uint64_t> positions;
    for (const auto& entry : getDisplayedDevices())
        positions.push_back(entry->getIndex());
    return positions;
}

void UpdateList::setMode(int newMode)
{
    if (newMode == mode)
        return;
    // A row that updates keeps its selection, because the batch's targets and the "Updating" text
    // are looked up by it.
    for (const auto& entry : getDevices())
        if (entry->getState() != updstate::updating)
            entry->setSelected(false);
    mode = newMode;
}

void UpdateList::selectZpoiForUpdate(const std::string& port)
{
    resetAll();
    if (auto entry = findZpoi(port)) {
        entry->setMarked();
        KS_LOG_I("Zpoi device Selected: " << port);
    }
}

void UpdateList::selectRemoteForUpdate(const std::string& port)
{
    resetAll();
    if (auto entry = findRemote(port)) {
        entry->setMarked();
        KS_LOG_I("Remote device Selected: " << port);
    }
}

void UpdateList::selectSlaveForUpdate(const utils::HexUint& uid)
{
    resetAll();
    if (auto entry = findSlave(uid)) {
        entry->setMarked();
        KS_LOG_I("Slave device Selected: " << uid.toString());
    }
}

void UpdateList::resetAll()
{
    for (const auto& entry : getDevices())
        entry->clearMarked();
}

DeviceForUpdateRef UpdateList::getMarkedDevice() const
{
    // Should several rows be marked, the earliest created one is returned.
    for (const auto& entry : getDevices())
        if (entry->isMarked())
            return entry;
    return nullptr;
}

void UpdateList::onLineMouseDown()
{
    // A ping must not reach a device while an update talks to it.
    if (isAnyUpdating())
        return;
    const auto marked = getMarkedDevice();
    if (!marked)
        return;
    if (std::dynamic_pointer_cast<ZpoiForUpdate>(marked)) {
        // Looked up afresh by port, since a row outlives its device; with nothing on that port the
        // click does nothing.
        if (auto zpoi = deviceList->getZpoiByPort(marked->getPort()))
            zpoi->flashIdentify();
        return;
    }
    if (auto slave = std::dynamic_pointer_cast<SlaveForUpdate>(marked)) {
        const std::string uid = slave->getUid().toString();
        // The ping goes through the first remote whose group lists the uid. A marked remote row
        // gets neither a blink nor a ping.
        for (const auto& remote : deviceList->getRemoteDevices())
            if (remote->slaveList->getSlaveByUid(uid)) {
                remote->stopAndPing(uid);
                return;
            }
    }
}

bool UpdateList::isAnyUpdating() const
{
    for (const auto& entry : getDevices())
        if (entry->getState() == updstate::updating)
            return true;
    return false;
}

bool UpdateList::hasOutOfDate() const
{
    // A status of 0 counts only with `ignoreVersionStatus`. A row in error or without an image
    // does not count in either case.
    for (const auto& entry : getDisplayedDevices())
        if (entry->getState() != updstate::error && (entry->getFwStatusLocked() != 0 || ignoreVersionStatus) &&
            entry->hasImage())
            return true;
    return false;
}

bool UpdateList::hasErrorDevice() const
{
    // While a batch runs the answer is false even if a row has failed, so failures are reported
    // only once it is over.
    if (startingPoint == StartingPoint::Batch)
        return false;
    for (const auto& entry : getDisplayedDevices())
        if (entry->getState() == updstate::error)
            return true;
    return false;
}

bool UpdateList::isRemoteUpdateRequired() const
{
    if (mode != modeRadio)
        return false;
    for (const auto& entry : getDisplayedDevices())
        if (entry->needsRemoteUpdate())
            return true;
    return false;
}

void UpdateList::clearDone()
{
    // Aborted rows become idle as well. Rows in error are left alone, so they stay on screen and
    // go on counting in the status line.
    for (const auto& entry : getDevices())
        if (const int state = entry->getState(); state == updstate::done || state == updstate::aborted)
            entry->setState(updstate::idle);
}

std::string UpdateList::getSubjectText(int count, const std::string& name)
{
    return count >= 2 ? std::to_string(count) + " devices" : name;
}

// Picks one text by rank: canceling, a remote to update first, the running batch, then what the
// shown rows report, worst first. The early returns keep a lower rank from overwriting a higher
// one.
void UpdateList::updateStatusText()
{
    // Reset on each call; the branches that set no color of their own rely on it.
    statusColor = colWhite;
    if (canceling) {
        statusText = cancelText;
        return;
    }
    if (isRemoteUpdateRequired()) {
        statusColor = colAmber;
        statusText = "RQ remote must be updated first.";
        return;
    }
    if (startingPoint == StartingPoint::Batch) {
        // A batch of one names its device, while any other count shows progress. If no row is
        // selected at that moment, the code goes on to the ordinary texts below.
        if (batchCount != 1) {
            statusText = getUpdatingCountText() + runningDots();
            return;
        }
        for (const auto& entry : getDevices())
            if (entry->isSelected()) {
                statusText = "Updating " + entry->getName() + runningDots();
                return;
            }
    }
    // Each name variable ends up holding the last row of its group, which is enough because
    // `getSubjectText` uses the name only for counts below two.
    int errors = 0, belowStable = 0, belowLatest = 0, withoutImage = 0, unknown = 0;
    std::string errorName, stableName, latestName, imageName, unknownName, refusal;
    bool unsure = false;
    for (const auto& entry : getDisplayedDevices()) {
        // `refusal` and `unsure` describe only the last row in error, which is why the texts built
        // from them below require `errors == 1`.
        if (entry->getState() == updstate::error) {
            ++errors;
            errorName = entry->getName();
            refusal = entry->getRefusal();
            const auto zpoi = std::dynamic_pointer_cast<ZpoiForUpdate>(entry);
            unsure = zpoi && zpoi->isReturnUnsure();
        }
        if (entry->isUnidentified() && entry->isConnected()) {
            ++unknown;
            unknownName = entry->getName();
        }
        // A missing image is counted only for a row whose status is neither 1 nor 2, so a row adds
        // to at most one of these three counts. It may have been counted as failed or unidentified
        // as well.
        const int status = entry->getFwStatusLocked();
        if (status == 2) {
            ++belowStable;
            stableName = entry->getName();
        } else if (status == 1) {
            ++belowLatest;
            latestName = entry->getName();
        } else if (!entry->hasImage()) {
            ++withoutImage;
            imageName = entry->getName();
        }
    }
    // The first group that is not empty gives the text. One refused file among two failures reads
    // "2 devices update failed, try again.", without the reason; two rows with status 2 and no
    // failure or unknown model read "2 devices require a firmware update."
    if (errors == 1 && !refusal.empty()) {
        // Why, where the user looks: the row has no room for it.
        statusColor = colRed;
        statusText = errorName + ": the firmware file was refused. " + refusal;
    } else if (errors == 1 && unsure) {
        statusColor = colRed;
        statusText = errorName + ": " + ZpoiForUpdate::returnUnsureText + ".";
    } else if (errors > 0) {
        statusColor = colRed;
        statusText = getSubjectText(errors, errorName) + " update failed, try again.";
    } else if (unknown > 0) {
        statusColor = colAmber;
        statusText = getSubjectText(unknown, unknownName) +
                     (unknown == 1 ? " did not tell its model: update it with a firmware file you choose."
                                   : " did not tell their model: update them with firmware files you choose.");
    } else if (belowStable > 0) {
        statusText = getSubjectText(belowStable, stableName) + (belowStable == 1 ? " requires" : " require") +
                     " a firmware update.";
    } else if (belowLatest > 0) {
        statusText = "New firmware is available for " + getSubjectText(belowLatest, latestName) + ".";
    } else if (withoutImage > 0) {
        statusColor = colAmber;
        statusText = "The firmware file for " + getSubjectText(withoutImage, imageName) +
                     " is missing: drop a firmware package (.qfw) onto the window.";
    } else if (deviceList->hasClassicRemote()) {
        statusColor = colAmber;
        statusText = "Unsupported RQ remote connected.";
    } else {
        // Nothing to report: cleared so that the text of an earlier frame does not linger.
        statusText.clear();
    }
}

} // namespace ks
