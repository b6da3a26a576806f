// The update list's answers to the update manager's "which device now", and the hand-over of a
// batch's radio-prop entry to the remotes' updaters with the uid check they call.
#include "firmware/UpdateList.h"

#include "comm/DeviceList.h"
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "firmware/RemoteForUpdate.h"
#include "firmware/SlaveForUpdate.h"
#include "firmware/ZpoiForUpdate.h"

namespace ks {

std::shared_ptr<RemoteDevice> UpdateList::remoteOf(const DeviceForUpdate& entry) const
{
    return deviceList->getRemoteByPort(entry.getPort());
}

// In a batch this takes the first selected slave entry whose remote is still listed; a selected
// entry whose port leads to no remote is passed over. When none is left it falls through to the
// first new-type remote, so unlike the batch paths of the methods below, a batch with nothing
// usable still gets an answer from the device list.
std::shared_ptr<RemoteDevice> UpdateList::getRemoteForSlaveUpdate() const
{
    if (startingPoint == StartingPoint::Batch)
        for (const auto& entry : getSlaves())
            if (entry->isSelected())
                if (auto remote = remoteOf(*entry))
                    return remote;
    return deviceList->getFirstNewTypeRemote();
}

std::shared_ptr<RemoteDevice> UpdateList::getRemoteForOwnUpdate() const
{
    if (startingPoint != StartingPoint::Batch)
        return deviceList->getActiveNonProRemote();
    // Only the first that fits: a later one is not updated in its place.
    for (const auto& entry : getRemotes())
        if (entry->isSelected() && !entry->isPro())
            return remoteOf(*entry);
    // A batch does not fall back to the active remote: with no fitting entry selected, null tells
    // the caller that there is nothing to update here.
    return nullptr;
}

std::shared_ptr<RemoteDevice> UpdateList::getRemoteProForUpdate() const
{
    if (startingPoint != StartingPoint::Batch)
        return deviceList->getFirstRemotePro();
    // The first selected Pro entry decides, even when its port no longer leads to a listed remote:
    // the result is then null and the entries after it are not tried.
    for (const auto& entry : getRemotes())
        if (entry->isSelected() && entry->isPro())
            return remoteOf(*entry);
    return nullptr;
}

std::shared_ptr<ZpoiDevice> UpdateList::getZpoiForUpdate() const
{
    if (startingPoint != StartingPoint::Batch)
        return deviceList->getZpoiForUpdate();
    for (const auto& entry : getZpois())
        if (entry->isSelected())
            return deviceList->getZpoiByPort(entry->getPort());
    return nullptr;
}

// Both halves of the pair are set or both are null, so a caller may test either one. The target
// has to be a selected slave entry whose remote is listed, whose uid that remote knows, and whose
// product id and hardware text pass as a stage light.
std::pair<std::shared_ptr<RemoteDevice>, std::shared_ptr<SlaveDevice>> UpdateList::getOtaTarget() const
{
    if (startingPoint != StartingPoint::Batch)
        return {};
    for (const auto& entry : getSlaves()) {
        if (!entry->isSelected())
            continue;
        auto remote = remoteOf(*entry);
        if (!remote)
            continue;
        // The entry is the row in the update list; the live slave is found by its uid in the list
        // of the remote on the entry's port. Either lookup can fail, and the search then goes on
        // with the next selected entry.
        auto slave = remote->slaveList->getSlaveByUid(entry->getUid().toString());
        if (!slave)
            continue;
        // The stage light's second chip is the one updated over the air.
        if (isStageLight(slave->mainVariables->getProductId(), slave->mainVariables->getHardwareText()))
            return {remote, slave};
    }
    return {};
}

std::shared_ptr<RemoteDevice> UpdateList::getOtaRemote() const
{
    return getOtaTarget().first;
}

// The first selected entry in list order, whether or not its remote is listed. It can therefore
// name another slave than getOtaTarget, which passes over entries it cannot resolve.
std::shared_ptr<SlaveForUpdate> UpdateList::getSelectedSlaveEntry() const
{
    for (const auto& entry : getSlaves())
        if (entry->isSelected())
            return entry;
    return nullptr;
}

// Each listed remote's updater gets the same entry and callback, so whichever remote meets the
// prop can ask checkTargetDevices about its uid.
void UpdateList::registerForUpdater()
{
    for (const auto& remote : deviceList->getRemoteDevices()) {
        auto& updater = *remote->updater;
        // Outside a batch the updater is put in the same state as by resetUpdaters, so nothing of
        // an earlier batch stays behind. Keep the two in step.
        if (startingPoint != StartingPoint::Batch) {
            updater.setBatchEntry(nullptr);
            updater.setCallbackCheckTarget({});
            updater.searchCounter = -1;
            continue;
        }
        auto entry = getSelectedSlaveEntry();
        if (entry)
            entry->log("SETUP FOR UPDATER <- slave " + entry->getName() + " registered");
        // The entry may be null when no slave is selected; the callback and the counter are set
        // all the same.
        updater.setBatchEntry(entry);
        updater.setCallbackCheckTarget(checkTargetDevicesCllbck);
        updater.searchCounter = 0;
    }
}

void UpdateList::resetUpdaters()
{
    for (const auto& remote : deviceList->getRemoteDevices()) {
        remote->updater->setBatchEntry(nullptr);
        remote->updater->setCallbackCheckTarget({});
        remote->updater->searchCounter = -1;
    }
}

// Tells an updater what to do with the prop that has this uid. The order of the tests matters: an
// unknown uid first, then the entry's state, and last the mismatch count. `kind` is written only
// when the error button picks the prop; otherwise the caller's value stays as it was.
SlaveUidOperation UpdateList::checkTargetDevices(const utils::HexUint& uid, int& kind)
{
    const auto entry = findSlave(uid);
    if (!entry)
        return SlaveUidOperation::TurnOff;
    // The prop in the remote's group again, so that the update can address it.
    auto markInGroup = [](const std::shared_ptr<RemoteDevice>& remote, const std::shared_ptr<SlaveForUpdate>& held) {
        // A remote that does not list the prop gives null here and is left as it is.
        if (auto slave = remote->slaveList->getSlaveByUid(held->getUid().toString()))
            slave->setInGroupMark();
    };
    // Read once, so that the tests below judge the same state even if another thread changes it
    // meanwhile.
    const int state = entry->getState();
    if (state == updstate::updating) {
        entry->log("Uid matches the selected device, use this");
        entry->uidMismatchCount.exchange(0);
        // The prop marked is the one the updater holds, not `entry`. The cast gives null for an
        // empty batch entry or one of another type, and such a remote is skipped.
        for (const auto& remote : deviceList->getRemoteDevices())
            if (auto held = std::dynamic_pointer_cast<SlaveForUpdate>(remote->updater->getBatchEntry()))
                markInGroup(remote, held);
        return SlaveUidOperation::UseThis;
    }
    if (state == updstate::error && errorButtonMode) {
        // The user asked for this prop with its update button, and it is the one in boot mode.
        for (const auto& other : getSlaves())
            other->setErrorByOther();
        // The loop before went over this entry as well, so this call has to come after it.
        entry->setSwitchedByOther();
        const int selection = entry->getFwSelection();
        if (managerSelection)
            managerSelection->store(selection);
        kind = selection;
        for (const auto& remote : deviceList->getRemoteDevices()) {
            // Asked for after the entries were changed above, so the updater gets the entry
            // selected now. A null one is stored too, and only the log and the group mark are left
            // out.
            auto selected = getSelectedSlaveEntry();
            remote->updater->setBatchEntry(selected);
            if (!selected)
                continue;
            selected->log("CHECK TARGET DEVICE <- other slave with error " + selected->getName() + " registered");
            markInGroup(remote, selected);
        }
        return SlaveUidOperation::UseThis;
    }
    if (state == updstate::error) {
        entry->log("The device stayed in boot after error,\nI'll try to turn it off");
        return SlaveUidOperation::TurnOff;
    }
    // Not the prop being updated: back to its application, three times, then off.
    if (entry->uidMismatchCount > 2) {
        entry->log("The device failed to switch to the application,\nI will try to turn it off");
        // With the count at 0, 1 and 2 the prop is sent to its application; the fourth mismatch
        // finds 3 and ends here. Starting again from 0 gives a later attempt its three tries,
        // while the error state makes the next check take the error branches above.
        entry->uidMismatchCount.exchange(0);
        entry->setState(updstate::error);
        entry->setSelected(false);
        return SlaveUidOperation::TurnOff;
    }
    entry->log("Uid doesn't match, trying to switch to the app");
    entry->uidMismatchCount.fetch_add(1);
    return SlaveUidOperation::SwitchToApp;
}

} // namespace ks
