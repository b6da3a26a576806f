/*
 * Decides on a polling thread when the attached devices are checked, and answers the application's
 * questions about them. Most queries copy the device list, or one kind of it, under the mutex and
 * then walk the copy unlocked, while the shared pointers keep the devices alive. Handles for the
 * upload and service views are put together from these copies on request. Open dialogs shorten the
 * check interval through a counter and two request flags that the polling thread consumes. OSC
 * commands reach the remotes through listeners that find the list only while its token exists.
 */
#include "comm/DeviceList.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/PairingHandle.h"
#include "comm/remote/MasterHandle.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveHandle.h"
#include "comm/rq2/Rq2Device.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/AppClock.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "fw/Log.h"
#include "fw/Serial.h"
#include "utils/SafeGet.h"

#include <algorithm>
#include <typeinfo>

namespace ks {

std::atomic<bool> canRunShowOnDevices{false};

DeviceList::DeviceList() : DeviceList(Options{}) {}

DeviceList::DeviceList(Options options)
    : makers(std::move(options.makers)), clock(std::move(options.clock)),
      probeReplyWaitMs(options.probeReplyWaitMs), self(std::make_shared<DeviceList*>(this))
{
    firmwareConfig = std::make_shared<FirmwareConfig>();
    openDialogs = 0;
    forceCheck = false;
    listenForOsc();
    // Started last, because the thread may run at once and reads the dialog counter and flags set
    // above.
    if (options.startPolling)
        poller.start([this](std::stop_token stop) { pollDevices(stop); });
}

DeviceList::~DeviceList()
{
    // The OSC queues keep their listeners; from now on they find no list.
    self.reset();
    // The polling function works on members of this object, so polling is ended before they are
    // destroyed.
    poller.close();
    // Workers use the log and the status line, which go with the application.
    for (const auto& device : getDevices())
        device->stop();
}

void DeviceList::listenForOsc()
{
    // The token holds the list's address, not the list. Listeners keep only a weak reference, so
    // they do not prolong the token's life, and lock() gives null once the destructor has reset
    // it.
    std::weak_ptr<DeviceList*> weak = self;
    // Each command goes to every connected remote; pairing only to the first of the newer type.
    auto toRemotes = [weak](auto command) {
        // Built in two steps: the outer call fixes the command, and the returned listener takes
        // whatever arguments its signal carries. A brightness signal of 40 thus ends as
        // sendBrightness(40) on each remote in the list at that moment.
        return [weak, command](auto... args) {
            if (auto list = weak.lock())
                for (const auto& remote : (*list)->getRemoteDevices())
                    command(*remote, args...);
        };
    };
    onOscPing.add(toRemotes([](RemoteDevice& remote) { remote.pingAll(); }));
    onOscBlackout.add(toRemotes([](RemoteDevice& remote) { remote.muteGroup(); }));
    onOscStandby.add(toRemotes([](RemoteDevice& remote) { remote.stopLivePlayer(); }));
    onOscBrightness.add(toRemotes([](RemoteDevice& remote, int level) { remote.sendBrightness(level); }));
    onOscRandom.add(toRemotes([](RemoteDevice& remote, const std::string& text) { remote.sendRemotePlayerRandom(text); }));
    onOscDynamic.add(toRemotes([](RemoteDevice& remote, const std::string& text) { remote.sendRemotePlayerProgram(text); }));
    onOscColor.add(toRemotes([](RemoteDevice& remote, const std::string& text) { remote.sendRemotePlayerColor(text); }));
    onOscDirect.add(toRemotes([](RemoteDevice& remote, const std::string& text) { remote.sendDirectCommand(text); }));
    onOscPairing.add([weak](bool newPairing) {
        if (auto list = weak.lock())
            if (auto remote = (*list)->getFirstNewTypeRemote())
                remote->groupAdd(newPairing);
    });
    onOscStopPairing.add([weak] {
        if (auto list = weak.lock())
            if (auto remote = (*list)->getFirstNewTypeRemote())
                remote->groupStop();
    });
}

// A clock given in the options takes precedence over the application's clock. The polling thread
// takes its times from here, so intervals and remote checks follow the same clock.
double DeviceList::now() const
{
    return clock ? clock() : appElapsedSeconds();
}

// Each round counts the ports, sleeps, and then either runs a full device check or only asks the
// remotes for a sign of life. The count is taken before the sleep, so a port that appears during
// the sleep is noticed one round later.
void DeviceList::pollDevices(const std::stop_token& stop)
{
    while (!stop.stop_requested()) {
        size_t portCount = 0;
        try {
            // If listing throws, the count stays 0. That differs from any earlier non-zero count
            // and so leads to a check in this round.
            portCount = fw::serial::listPorts().size();
        } catch (const std::exception& e) {
            KS_LOG_E("Listing serial ports failed, what: " << e.what());
        }
        // A stop request ends the wait early and leaves the loop without starting another check.
        if (!utils::sleepUnlessStopped(stop, std::chrono::milliseconds(pollIntervalMs)))
            break;
        double threshold = openDialogs != 0 ? dialogCheckInterval : idleCheckInterval;
        double t = now();
        // Any one reason is enough: the interval has passed, the number of ports changed, a check
        // was requested, or a device's port failed.
        if (t - lastCheckTime > threshold || portCount != lastPortCount || forceCheck || hasFailedDevice()) {
            // Cleared before the check rather than after it, so a request that arrives while the
            // check runs is kept for the next round.
            forceCheck.exchange(false);
            // Takes over the dialog request for this one check and clears it in the same step, so
            // one request marks one check.
            dialogPass = dialogCheck.exchange(false);
            // Set before the check, so the interval counts from its start and a check that throws
            // also counts as done.
            lastCheckTime = t;
            // A device that throws must not take the polling thread (and the process) with it.
            try {
                checkDevices(stop);
            } catch (const std::exception& e) {
                KS_LOG_E("Device check failed, exception type: " << utils::demangle(typeid(e).name())
                                                                 << ", what: " << e.what());
            } catch (...) {
                KS_LOG_E("Device check failed");
            }
            // Reached after a failed check too, since the handlers above swallow the exception;
            // otherwise the mark would stay set.
            dialogPass = false;
        } else {
            // Between passes a remote that has been quiet a while is asked whether it is there.
            for (const auto& remote : getRemoteDevices())
                remote->checkAlive(t);
        }
    }
}

// A failed port calls for an early check, except on a device that is updating its firmware or
// waiting for its port. Devices without a serial object are passed over.
bool DeviceList::hasFailedDevice()
{
    for (const auto& device : getDevices())
        if (device->serial && device->serial->hasFailed() && !device->isUpdatingFw() && !device->isWaitingForPort())
            return true;
    return false;
}

void DeviceList::setOpenedDialog()
{
    KS_LOG_I("opened dialog = turn on update");
    // Set before forceCheck. In the other order the polling thread could start the forced check
    // between the two lines and miss that it was meant for a dialog.
    dialogCheck = true;
    forceCheck = true;
    ++openDialogs;
}

// Lowers the dialog count without letting it fall below 0. With two dialogs open the count goes
// from 2 to 1 and the shorter interval stays; a surplus call at 0 changes nothing. A negative
// count would compare as unequal to 0 and keep the shorter interval in force.
void DeviceList::setClosedDialog()
{
    KS_LOG_I("set closed dialog = turn off update");
    int32_t open = openDialogs.load();
    // When the exchange fails, it reloads open with the current count, so the loop tests the limit
    // again before retrying and needs no body.
    while (open > 0 && !openDialogs.compare_exchange_weak(open, open - 1)) {
    }
    forceCheck = false;
    dialogCheck = false;
}

// Returns a copy, so callers can loop without holding the mutex. The shared pointers keep each
// device alive even if it leaves the list meanwhile, but the copy does not follow later changes.
std::vector<SerialDeviceRef> DeviceList::getDevices()
{
    std::lock_guard lock(devicesMutex);
    return devices;
}

std::vector<SerialDeviceRef> DeviceList::devicesOfKind(SerialDeviceKind kind)
{
    std::vector<SerialDeviceRef> out;
    std::lock_guard lock(devicesMutex);
    for (const auto& device : devices)
        if (device->kind == kind)
            out.push_back(device);
    return out;
}

void DeviceList::updateDevices()
{
    // Outside the mutex: a device's update may end a firmware update, whose report reaches the
    // update list and through it this list again.
    std::vector<SerialDeviceRef> current;
    {
        std::lock_guard lock(devicesMutex);
        current = devices;
    }
    for (const auto& device : current)
        device->update();
    // Each remote is named by its place among them, as the service list numbers them: its words on
    // the status line then say which of several did not answer.
    const auto remotes = getRemoteDevices();
    // With two remotes, they get the numbers 1 and 2, and both are told that 2 are connected. The
    // numbers are reassigned on every update, so they move up when an earlier remote leaves.
    for (size_t i = 0; i < remotes.size(); ++i) {
        remotes[i]->deviceNumber = static_cast<int>(i) + 1;
        remotes[i]->remotesConnected = static_cast<int>(remotes.size());
    }
}

// Filters by kind first and then casts; a device whose cast fails is left out, so the result holds
// no null pointers.
std::vector<std::shared_ptr<ZpoiDevice>> DeviceList::getZpoiDevices()
{
    std::vector<std::shared_ptr<ZpoiDevice>> out;
    for (const auto& device : devicesOfKind(SerialDeviceKind::Zpoi))
        if (auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device))
            out.push_back(zpoi);
    return out;
}

std::vector<std::shared_ptr<ZpoiDevice>> DeviceList::getSelectedZpoiDevices()
{
    std::vector<std::shared_ptr<ZpoiDevice>> out;
    for (const auto& zpoi : getZpoiDevices())
        if (zpoi->isSelected)
            out.push_back(zpoi);
    return out;
}

std::vector<std::shared_ptr<Rq2Device>> DeviceList::getRq2Devices()
{
    std::vector<std::shared_ptr<Rq2Device>> out;
    for (const auto& device : devicesOfKind(SerialDeviceKind::Rq2))
        if (auto rq2 = std::dynamic_pointer_cast<Rq2Device>(device))
            out.push_back(rq2);
    return out;
}

std::vector<std::shared_ptr<Rq2Device>> DeviceList::getSelectedRq2Devices()
{
    std::vector<std::shared_ptr<Rq2Device>> out;
    for (const auto& rq2 : getRq2Devices())
        if (rq2->selected)
            out.push_back(rq2);
    return out;
}

std::vector<std::shared_ptr<RemoteDevice>> DeviceList::getRemoteDevices()
{
    std::vector<std::shared_ptr<RemoteDevice>> out;
    for (const auto& device : devicesOfKind(SerialDeviceKind::Remote))
        if (auto remote = std::dynamic_pointer_cast<RemoteDevice>(device))
            out.push_back(remote);
    return out;
}

bool DeviceList::reconnectRemotePro(const std::string& devicePath)
{
    for (const auto& remote : getRemoteDevices())
        if (remote->isReconnectPort(devicePath))
            return true;
    return false;
}

// Any kind other than Classic qualifies, the Pro included. With several, the one earliest in the
// device list wins.
std::shared_ptr<RemoteDevice> DeviceList::getFirstNewTypeRemote()
{
    for (const auto& remote : getRemoteDevices())
        if (remote->getRemoteKind() != RemoteType::Classic)
            return remote;
    return nullptr;
}

bool DeviceList::hasNewTypeRemote()
{
    return getFirstNewTypeRemote() != nullptr;
}

bool DeviceList::hasClassicRemote()
{
    for (const auto& remote : getRemoteDevices())
        if (remote->getRemoteKind() == RemoteType::Classic)
            return true;
    return false;
}

std::shared_ptr<RemoteDevice> DeviceList::getFirstRemotePro()
{
    for (const auto& remote : getRemoteDevices())
        if (remote->getRemoteKind() == RemoteType::Pro)
            return remote;
    return nullptr;
}

std::shared_ptr<RemoteDevice> DeviceList::getActiveNonProRemote()
{
    for (const auto& remote : getRemoteDevices()) {
        if (remote->getRemoteKind() == RemoteType::Pro)
            continue;
        // A remote in boot mode qualifies even if it is not initialized or is marked as not
        // responding; outside boot mode it must be initialized and responding.
        if ((remote->isInitialized() && !remote->notResponding) || remote->updater->isInBootMode())
            return remote;
    }
    return nullptr;
}

std::shared_ptr<RemoteDevice> DeviceList::getUpdatingRemote()
{
    for (const auto& remote : getRemoteDevices())
        if (remote->isUpdatingFw()) {
            KS_LOG_I("Has updating Remote");
            return remote;
        }
    KS_LOG_I("Updating remote not found");
    return nullptr;
}

// The first device with this name decides the result: if it is of another kind, the cast gives
// null and the search does not go on. An empty name is turned down first, so it cannot match a
// device that has no name.
std::shared_ptr<RemoteDevice> DeviceList::getRemoteByPort(const std::string& name)
{
    if (name.empty())
        return nullptr;
    for (const auto& device : getDevices())
        if (device->getName() == name)
            return std::dynamic_pointer_cast<RemoteDevice>(device);
    return nullptr;
}

std::shared_ptr<ZpoiDevice> DeviceList::getZpoiByPort(const std::string& name)
{
    if (name.empty())
        return nullptr;
    for (const auto& device : getDevices())
        if (device->getName() == name)
            return std::dynamic_pointer_cast<ZpoiDevice>(device);
    return nullptr;
}

bool DeviceList::isRemoteUploading()
{
    for (const auto& remote : getRemoteDevices())
        if (remote->uploader->uploading)
            return true;
    return false;
}

std::shared_ptr<RemoteDevice> DeviceList::findRemoteOfSlave(const std::shared_ptr<SlaveDevice>& prop)
{
    if (!prop)
        return nullptr;
    for (const auto& remote : getRemoteDevices())
        for (const auto& own : remote->slaveList->getSlaves(true))
            if (own == prop)
                return remote;
    return nullptr;
}

bool DeviceList::hasRemoteFilter()
{
    for (const auto& remote : getRemoteDevices())
        if (remote->serviceFilterSelected)
            return true;
    return false;
}

std::shared_ptr<ZpoiDevice> DeviceList::getUpdatingZpoi()
{
    for (const auto& zpoi : getZpoiDevices())
        if (zpoi->isUpdatingFw())
            return zpoi;
    return nullptr;
}

// Does more than look up: if no prop is chosen for the update, it chooses the first one and
// records that, so the next call returns the same prop while it stays in the list. Null means
// there are no props.
std::shared_ptr<ZpoiDevice> DeviceList::getZpoiForUpdate()
{
    auto props = getZpoiDevices();
    if (props.empty())
        return nullptr;
    for (const auto& zpoi : props)
        if (zpoi->selectedForUpdate)
            return zpoi;
    props.front()->selectedForUpdate = true;
    return props.front();
}

// Makes one prop the only selected one and lets it identify itself. The old selection is cleared
// first, so choosing the same prop again also works.
void DeviceList::selectZpoi(uint32_t index)
{
    auto props = getZpoiDevices();
    if (props.empty())
        return;
    for (const auto& zpoi : props)
        zpoi->isSelected = false;
    // The index wraps round, so callers can keep counting up: index 5 with three props gives 5 % 3
    // = 2, the third one. The empty check above keeps the divisor from being 0.
    const auto& chosen = props[index % props.size()];
    chosen->isSelected = true;
    chosen->flashIdentify();
}

void DeviceList::eraseBankOnSelected(int bank)
{
    // Each prop erases on its own worker and port, so they run side by side.
    for (const auto& zpoi : getSelectedZpoiDevices())
        zpoi->eraseBank(bank);
    for (const auto& rq2 : getSelectedRq2Devices())
        rq2->eraseBank(bank);
    // Only the radio props the upload list shows: one selected earlier and hidden since (out of
    // range with "Active:" on) is not what the user chose now.
    if (bank >= 0)
        for (const auto& remote : getRemoteDevices()) {
            auto shown = remote->slaveList->getGroupSlaves(connectedDevicesOnly);
            // Works on a local copy of the list, so dropping the unselected props does not change
            // the remote's own group.
            std::erase_if(shown, [](const SlaveDeviceRef& prop) { return !prop->selected; });
            remote->uploader->eraseBank(static_cast<unsigned>(bank), shown);
        }
}

// The order is fixed: Zpoi, then Rq2, then the radio props remote by remote. A kind without a
// maker is left out, as is a device whose maker returns null. Radio handles are new objects on
// every call, so compare the devices behind them, not the handle pointers.
std::vector<DeviceHandleRef> DeviceList::getDeviceHandles()
{
    std::vector<DeviceHandleRef> handles;
    if (makers.zpoiHandle)
        for (const auto& device : devicesOfKind(SerialDeviceKind::Zpoi))
            if (auto handle = makers.zpoiHandle(device))
                handles.push_back(handle);
    if (makers.rq2Handle)
        for (const auto& device : devicesOfKind(SerialDeviceKind::Rq2))
            if (auto handle = makers.rq2Handle(device))
                handles.push_back(handle);
    for (const auto& remote : getRemoteDevices())
        for (const auto& prop : remote->slaveList->getGroupSlaves(connectedDevicesOnly))
            handles.push_back(std::make_shared<SlaveHandle>(remote, prop));
    return handles;
}

std::vector<DeviceHandleRef> DeviceList::getSelectedHandles()
{
    std::vector<DeviceHandleRef> out;
    for (const auto& handle : getDeviceHandles())
        if (handle->isSelected())
            out.push_back(handle);
    return out;
}

// Leaves out selected devices that are waiting or busy, so the result can be empty although
// something is selected.
std::vector<DeviceHandleRef> DeviceList::getSelectedIdleHandles()
{
    std::vector<DeviceHandleRef> out;
    for (const auto& handle : getDeviceHandles())
        if (handle->isSelected() && !handle->isWaiting() && !handle->isBusy())
            out.push_back(handle);
    return out;
}

DeviceHandleRef DeviceList::getUploadSelectedHandle()
{
    for (const auto& handle : getDeviceHandles())
        if (handle->getUploadSelected())
            return handle;
    return nullptr;
}

// Builds the service list row by row: USB devices first, then for each remote its own row, its
// props and its pairing entries. Without a filter everything shows. The USB filter alone shows
// only the USB block, a remote filter alone only the chosen remotes, and both together show the
// USB block and the chosen remotes.
std::vector<DeviceHandleRef> DeviceList::getServiceHandles()
{
    auto rq2Devices = devicesOfKind(SerialDeviceKind::Rq2);
    auto zpoiDevices = devicesOfKind(SerialDeviceKind::Zpoi);
    auto remotes = getRemoteDevices();
    const bool usbOnly = usbFilter;
    const bool remoteFiltered = hasRemoteFilter();
    const bool unfiltered = !usbOnly && !remoteFiltered;
    // Without a filter the USB block is set off from the remotes' blocks below it.
    const bool markGroups = unfiltered && !devicesOfKind(SerialDeviceKind::Remote).empty();

    std::vector<DeviceHandleRef> handles;
    if (usbOnly || !remoteFiltered) {
        DeviceHandleRef last;
        if (makers.rq2Handle)
            for (const auto& device : rq2Devices)
                if (auto handle = makers.rq2Handle(device)) {
                    handles.push_back(handle);
                    last = handle;
                }
        // Zpoi devices follow in the same block, so the Rq2 part gets the dividing line only when
        // there are none; otherwise the line belongs after the last Zpoi.
        if (last && markGroups && zpoiDevices.empty())
            last->groupEnd = true;
        last = nullptr;
        if (makers.zpoiHandle)
            for (const auto& device : zpoiDevices)
                if (auto handle = makers.zpoiHandle(device)) {
                    handles.push_back(handle);
                    last = handle;
                }
        if (last && markGroups)
            last->groupEnd = true;
    }
    if (usbOnly && !remoteFiltered)
        return handles;
    // Runs over all remotes, also those the filter hides, so the numbers stay the same: the second
    // remote keeps number 2 when it is the only one shown.
    for (size_t i = 0; i < remotes.size(); ++i) {
        const auto& remote = remotes[i];
        if (!remote->serviceFilterSelected && (usbOnly || remoteFiltered))
            continue;
        const int number = static_cast<int>(i) + 1;
        // Starting with the remote's own row means there is a handle to carry the dividing line
        // even if the remote has no props and no pairing entries.
        DeviceHandleRef last = std::make_shared<MasterHandle>(remote, number);
        handles.push_back(last);
        for (const auto& prop : remote->slaveList->getSlaves(connectedDevicesOnly)) {
            last = std::make_shared<SlaveHandle>(remote, prop);
            handles.push_back(last);
        }
        const size_t pairing = remote->getGroupSlaveAddresses().size();
        // Counts from 1 because the number is part of the shown name: two addresses give "Device
        // 1" and "Device 2".
        for (size_t entry = 1; entry <= pairing; ++entry) {
            last = std::make_shared<PairingHandle>("Device " + std::to_string(entry));
            handles.push_back(last);
        }
        // No line follows the last remote; three remotes get lines after the first and the second.
        if (unfiltered && i + 1 < remotes.size())
            last->groupEnd = true;
    }
    return handles;
}

// Searches the service list as currently filtered, so a marked device hidden by a filter is not
// found and the result can be null.
DeviceHandleRef DeviceList::getMarkedHandle()
{
    for (const auto& handle : getServiceHandles())
        if (handle->isMarked())
            return handle;
    return nullptr;
}

bool DeviceList::isAnyPortBusy()
{
    for (const auto& device : getDevices())
        if (device->serial && device->serial->busy)
            return true;
    return false;
}

bool DeviceList::isAnyFirmwareOutOfDate()
{
    for (const auto& device : getDevices())
        if (device->isFirmwareOutOfDate())
            return true;
    // Passing false makes this independent of the connectedDevicesOnly setting that the views use.
    for (const auto& remote : getRemoteDevices())
        for (const auto& prop : remote->slaveList->getSlaves(false))
            if (prop->isFirmwareOld())
                return true;
    return false;
}

std::vector<std::string> DeviceList::getOutOfDateFirmwareNames()
{
    std::vector<std::string> names;
    int remoteNumber = 0;
    for (const auto& device : getDevices()) {
        const auto remote = std::dynamic_pointer_cast<RemoteDevice>(device);
        // Remotes are numbered by their place among the remotes, as the device list shows them.
        if (remote)
            ++remoteNumber;
        // Comes after the counting above, so a remote with current firmware still uses up its
        // number: if only the second of two is out of date, it is listed as number 2.
        if (!device->isFirmwareOutOfDate())
            continue;
        if (remote) {
            names.push_back(remote->getDisplayName(remoteNumber));
            continue;
        }
        // The name its handle shows everywhere else.
        const auto& handleMaker = device->kind == SerialDeviceKind::Zpoi ? makers.zpoiHandle : makers.rq2Handle;
        // Without a maker, or if the maker returns null, the device's own name is used, so every
        // outdated device still gets an entry.
        const DeviceHandleRef handle = handleMaker ? handleMaker(device) : nullptr;
        names.push_back(handle ? handle->getName() : device->getName());
    }
    for (const auto& remote : getRemoteDevices())
        for (const auto& prop : remote->slaveList->getSlaves(false))
            if (prop->isFirmwareOld())
                names.push_back(prop->getName());
    return names;
}

// Counts only devices in the list itself that have answered; radio props reached through a remote
// are not included.
size_t DeviceList::getConnectedDeviceCount()
{
    size_t count = 0;
    for (const auto& device : getDevices())
        if (device->hasAnswered())
            ++count;
    return count;
}

void DeviceList::unmarkAll()
{
    for (const auto& device : getDevices())
        device->marked = false;
    for (const auto& remote : getRemoteDevices())
        for (const auto& prop : remote->slaveList->getSlaves(false))
            prop->marked = false;
}

// Clears both kinds of filter, so the next service list shows everything again.
void DeviceList::clearRemoteFlags()
{
    for (const auto& remote : getRemoteDevices())
        remote->serviceFilterSelected = false;
    usbFilter = false;
}

// Adds up the same groups the upload list is made of, without creating handles for them.
size_t DeviceList::getUploadDeviceCount()
{
    size_t count = devicesOfKind(SerialDeviceKind::Zpoi).size() + devicesOfKind(SerialDeviceKind::Rq2).size();
    for (const auto& remote : getRemoteDevices())
        count += remote->slaveList->getGroupSlaves(connectedDevicesOnly).size();
    return count;
}

// Ignores the service filters. One USB prop and one remote with 3 props and 2 pairing addresses
// give 2 + 3 + 2 = 7; the remote's own row is already counted among the devices.
size_t DeviceList::getServiceEntryCount()
{
    size_t count = getDevices().size();
    for (const auto& remote : getRemoteDevices())
        count += remote->slaveList->getSlaves(connectedDevicesOnly).size() + remote->getGroupSlaveAddresses().size();
    return count;
}

std::string DeviceList::getSerialLog()
{
    // The log has a mutex of its own, so reading it does not hold up access to the device list.
    // The text is copied before the lock is released.
    std::lock_guard lock(lastPassLogMutex);
    return lastPassLog;
}

} // namespace ks
