// The batch run over the update list: how a run starts, the loop that hands the next selected
// entry to the update manager, the end, abort and stop of an update, and the run's texts.
#include "firmware/UpdateList.h"

#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/AppClock.h"
#include "core/UpdateSwitches.h"
#include "firmware/RadioPropRun.h"
#include "firmware/RemoteForUpdate.h"
#include "firmware/SlaveForUpdate.h"
#include "firmware/ZpoiForUpdate.h"
#include "fw/Log.h"

namespace ks {
namespace {

// Seconds after a radio prop's hand-over during which the page says it is being prepared.
constexpr double slaveStartWindow = 3.0;

void markEnd(DeviceForUpdate& entry, bool error)
{
    if (error) {
        entry.log("The process ended with an error message");
        entry.setState(updstate::error);
    } else {
        entry.log("The process finished successfully");
        entry.setState(updstate::done);
    }
}

} // namespace

std::string UpdateList::startingPointName(StartingPoint point)
{
    switch (point) {
    case StartingPoint::Manual:
        return "Manual";
    case StartingPoint::Batch:
        return "Batch";
    }
    return "Unknown";
}

void UpdateList::setStartingPoint(StartingPoint point, bool force)
{
    if (force) {
        startingPoint = point;
        KS_LOG_I("Force set starting point: " << startingPointName(point));
        return;
    }
    if (isAnyUpdating()) {
        KS_LOG_I("Unable to do, another device is updating");
        return;
    }
    startingPoint = point;
    KS_LOG_I("Set starting point: " << startingPointName(point));
}

void UpdateList::unselectAll()
{
    for (const auto& entry : getDevices())
        entry->setSelected(false);
}

void UpdateList::setStartBatchSelected()
{
    const auto entries = getDevices();
    batchCount = 0;
    if (!entries.empty()) {
        for (const auto& entry : entries)
            if (entry->getState() == updstate::done)
                entry->setState(updstate::idle);
        bool radioProp = false;
        for (const auto& entry : entries)
            if (entry->isSelected()) {
                ++batchCount;
                radioProp = radioProp || entry->isSlave();
            }
        // Live play and group play would talk over the update.
        if (radioProp)
            for (const auto& remote : deviceList->getRemoteDevices())
                remote->stopLivePlayer();
        if (batchCount > 0) {
            setStartingPoint(StartingPoint::Batch, false);
            return;
        }
    }
    KS_LOG_I("No device for upload");
}

void UpdateList::startBatch()
{
    errorButtonMode = false;
    unselectAll();
    for (const auto& entry : getDisplayedDevices())
        if ((ignoreVersionStatus || entry->getFwStatusLocked() != 0) && entry->hasImage())
            entry->setSelected(true);
    setStartBatchSelected();
}

void UpdateList::updateDevice(const DeviceForUpdateRef& entry)
{
    if (!entry || isRemoteUpdateRequired())
        return;
    if (const auto remote = std::dynamic_pointer_cast<RemoteForUpdate>(entry); remote && remote->hasOldRemote()) {
        entry->log(entry->getName() + " - Update button pressed, the remote is not supported here");
        return;
    }
    // Without its image the update could only fail.
    if (!entry->hasImage()) {
        entry->log(entry->getName() + " - Update button pressed, the firmware file is missing");
        return;
    }
    errorButtonMode = false;
    entry->log(entry->getName() + " - Update button pressed");
    if (!entry->isSlave()) {
        unselectAll();
        entry->setSelected(true);
        // An entry in error is asked for again, as for a radio prop: the attempt rules would
        // otherwise skip it as an error with no attempt behind it.
        if (entry->getState() == updstate::error) {
            entry->log("Error button mode");
            entry->setState(updstate::retry);
        }
        setStartBatchSelected();
        return;
    }
    if (!deviceList->getRemoteByPort(entry->getPort())) {
        entry->log("The paired remote is not available");
        if (!deviceList->getFirstNewTypeRemote()) {
            entry->log("Another driver is not available");
            return;
        }
    }
    unselectAll();
    entry->setSelected(true);
    if (entry->getState() == updstate::error) {
        entry->log("Error button mode");
        errorButtonMode = true;
        entry->setState(updstate::retry);
    }
    setStartBatchSelected();
}

void UpdateList::startSelected()
{
    if (auto marked = getMarkedDevice())
        updateDevice(marked);
}

void UpdateList::handOver(const DeviceForUpdateRef& entry, const std::string& text)
{
    if (managerSelection)
        managerSelection->store(entry->getFwSelection());
    if (managerStatus)
        managerStatus->store(4);
    handOverTime = appElapsedSeconds();
    entry->setState(updstate::updating);
    entry->log(text);
}

void UpdateList::loop()
{
    if (isAnyUpdating())
        return;
    // "Stop update" hands nothing over any more, a second attempt neither.
    if (canceling) {
        endBatch();
        return;
    }
    for (const auto& entry : getZpois()) {
        if (!entry->checkNextAttempt())
            continue;
        // A port that failed since this frame's refresh (an update that just ended with it) is
        // gone, though the device list drops it only at its next pass.
        if (const auto zpoi = deviceList->getZpoiByPort(entry->getPort());
            zpoi && !(zpoi->serial && zpoi->serial->hasFailed())) {
            handOver(entry, "Zpoi device set to update: " + entry->getName() + " port: " + entry->getPort());
            return;
        }
    }
    for (const auto& entry : getRemotes()) {
        if (!entry->checkNextAttempt())
            continue;
        if (deviceList->getRemoteByPort(entry->getPort())) {
            handOver(entry, "Remote device set to update: " + entry->getName() + " port: " + entry->getPort());
            return;
        }
    }
    for (const auto& entry : getSlaves()) {
        if (!entry->checkNextAttempt())
            continue;
        auto remote = getRemoteForSlaveUpdate();
        if (!remote)
            continue;
        const std::string uid = entry->getUid().toString();
        handOver(entry, "Slave device set to update: " + entry->getName() + " id: " + uid);
        slaveStartTime = appElapsedSeconds();
        if (auto slave = remote->slaveList->getSlaveByUid(uid))
            slave->setInGroupMark();
        return;
    }
    endBatch();
}

void UpdateList::endBatch()
{
    if (startingPoint == StartingPoint::Batch) {
        for (const auto& entry : getDevices())
            entry->resetAttempts();
        startingPoint = StartingPoint::Manual;
        postAction(action::CloseFirmwareUpdate);
    }
    KS_LOG_I("End of batch");
}

void UpdateList::noteWriteLeftOff(const DeviceForUpdateRef& entry) const
{
    const auto slave = std::dynamic_pointer_cast<SlaveForUpdate>(entry);
    if (!slave)
        return;
    // Only the prop the write began for: the run may already hold the next one, or none yet. The
    // run's remote is asked also when it has gone (its run ends for that).
    const utils::HexUint uid = slave->getUid();
    for (const auto& remote : {getRadioRunRemote(), getRemoteForSlaveUpdate()}) {
        if (!remote)
            continue;
        const utils::HexUint written = radioprop::writeBegunFor(*remote);
        if (!written.invalid && !uid.invalid && written.value == uid.value) {
            slave->noteWriteLeftOff();
            return;
        }
    }
}

void UpdateList::setEnd(FormatedText finishText, bool error)
{
    // The entries this report ends are taken before the first is marked: once none updates, the
    // next frame's loop hands over the next entry, and this report is not that one's end.
    std::vector<DeviceForUpdateRef> ended;
    for (const auto& entry : getDevices())
        if (entry->getState() == updstate::updating)
            ended.push_back(entry);
    for (const auto& entry : ended) {
        entry->logFinishText(finishText);
        if (error)
            noteWriteLeftOff(entry);
        entry->setSelected(false);
        resetUpdaters();
        markEnd(*entry, error);
    }
    if (!ended.empty())
        return;
    KS_LOG_I("The process ended outside the update list");
    if (startingPoint != StartingPoint::Manual)
        return;
    auto remote = getRemoteForSlaveUpdate();
    if (!remote)
        return;
    const utils::HexUint uid = radioprop::heldUid(*remote);
    if (uid.invalid)
        return;
    if (auto entry = findSlave(uid)) {
        if (error)
            noteWriteLeftOff(entry);
        markEnd(*entry, error);
    }
}

void UpdateList::abort()
{
    bool any = false;
    for (const auto& entry : getDevices()) {
        if (entry->getState() != updstate::updating)
            continue;
        any = true;
        entry->log("The process aborted");
        noteWriteLeftOff(entry);
        entry->setSelected(false);
        entry->setState(updstate::aborted);
        resetUpdaters();
    }
    if (!any)
        KS_LOG_I("The process aborted outside the update list");
}

void UpdateList::stopBatch()
{
    // The manager has started no procedure for the entry handed over: nothing would end it.
    const int managerNow = managerStatus ? managerStatus->load() : -1;
    const bool notStarted = managerNow == 4 || managerNow == 5;
    for (const auto& entry : getDevices()) {
        if (entry->getState() != updstate::updating) {
            entry->setSelected(false);
            continue;
        }
        if (!entry->isSlave()) {
            // A pixel prop still to come back in its boot loader has taken nothing yet: its wait
            // ends here. One being written goes on to its end.
            const auto zpoiEntry = std::dynamic_pointer_cast<ZpoiForUpdate>(entry);
            const auto zpoi = zpoiEntry ? deviceList->getZpoiByPort(entry->getPort()) : nullptr;
            if (!notStarted && !(zpoi && zpoi->cancelBootPortWait()))
                continue;
            entry->log("Stop batch - Aborted");
            entry->setState(updstate::aborted);
            entry->setSelected(false);
            if (managerSelection)
                managerSelection->store(-1);
            managerStatus->store(0);
            continue;
        }
        if (entry->getProgress() > 0)
            continue;
        // The run ends first: its end waits for a reply being handled, so a write that reply
        // begins is seen.
        if (auto remote = getRemoteForSlaveUpdate())
            radioprop::end(*remote, false);
        noteWriteLeftOff(entry);
        entry->log("Stop batch - Aborted");
        entry->setState(updstate::aborted);
        entry->setSelected(false);
    }
    canceling = true;
}

bool UpdateList::isSlaveStartRecent() const
{
    return isAnyUpdating() && appElapsedSeconds() - slaveStartTime < slaveStartWindow;
}

std::string UpdateList::getUpdatingCountText() const
{
    int connected = 0;
    int disconnected = 0;
    for (const auto& entry : getDevices()) {
        if (!entry->isSelected())
            continue;
        if (entry->isConnected())
            ++connected;
        else
            ++disconnected;
    }
    return "Updating " + std::to_string(batchCount - connected + 1) + " of " +
           std::to_string(batchCount - disconnected) + " devices";
}

std::string UpdateList::getBatchProgressText() const
{
    if (startingPoint != StartingPoint::Batch)
        return {};
    auto remote = getRemoteForSlaveUpdate();
    if (remote && (radioprop::progress(*remote) > 0 || remote->uploader->getOtaProgress() > 0))
        return getUpdatingCountText();
    return {};
}

} // namespace ks
