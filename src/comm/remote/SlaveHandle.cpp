/*
 * Forwards the device list's calls to two shared objects: the prop, whose fields hold selection,
 * waiting marks, messages and readings, and the remote, whose uploader, ping and group commands do
 * the radio work. Apart from the flags it sets in its base class, the handle stores no state, so
 * handles of the same prop see the same values. setWaiting and clearWaiting move the prop's two
 * waiting flags as a pair. getStatus condenses progress, reachability, pending upload and message
 * into one number.
 */
#include "comm/remote/SlaveHandle.h"

#include "comm/AbstractSerial.h"
#include "comm/PropModelCodes.h"
#include "comm/remote/MasterHandle.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "utils/Text.h"

namespace ks {

SlaveHandle::SlaveHandle(std::shared_ptr<RemoteDevice> remote, std::shared_ptr<SlaveDevice> prop)
    : remote(std::move(remote)), prop(std::move(prop))
{
    // Both flags belong to the DeviceHandle base, so they are assigned in the body; a member
    // initializer list cannot set inherited fields.
    leaveUpload = false;
    groupEnd = false;
}

// Without factory settings the size is -1, and getDeviceSegment and getModelType pass that -1 on
// to their lookups.
int SlaveHandle::bufferSize() const
{
    return prop->factorySettings ? prop->factorySettings->getBufferSize(false) : -1;
}

std::string SlaveHandle::getName()
{
    return prop->getName();
}

std::string SlaveHandle::getFirmwareText()
{
    return prop->mainVariables->getFirmwareText();
}

bool SlaveHandle::isFirmwareOutOfDate()
{
    return prop->isFirmwareOld();
}

int SlaveHandle::getProgress()
{
    return prop->uploadProgress;
}

void SlaveHandle::selectAndPing()
{
    prop->selected = true;
    // Only a request flag is raised here; this call sends nothing itself.
    remote->pingRequested = true;
}

void SlaveHandle::select()
{
    prop->selected = true;
}

void SlaveHandle::deselect()
{
    prop->selected = false;
    prop->clearLastMessageIfTaken();
}

bool SlaveHandle::isSelected()
{
    return prop->selected;
}

bool SlaveHandle::isPortBusy()
{
    // The port is fetched once, so the null test and the busy flag concern the same object. No
    // port counts as not busy.
    auto port = remote->getSerial();
    return port && port->busy;
}

bool SlaveHandle::takeChangedFlag()
{
    return prop->takeChangedFlag();
}

DeviceSegment SlaveHandle::getDeviceSegment()
{
    return segmentOfHardwareCode(prop->mainVariables->getProductId(), bufferSize());
}

int SlaveHandle::getModelType()
{
    return modelIdOfHardwareCode(prop->mainVariables->getProductId(), bufferSize());
}

void SlaveHandle::setWaiting()
{
    // isWaiting reads the first flag and getStatus the second. Setting just one would make the two
    // answers disagree.
    prop->waiting = true;
    prop->uploadPending = true;
}

bool SlaveHandle::isWaiting()
{
    return prop->waiting;
}

bool SlaveHandle::isBusy()
{
    return prop->uploading;
}

// The picture cache stays unnamed because this kind of prop does not use it; the uploader gets
// only the prop, bank, name and data.
void SlaveHandle::uploadZpoiSequence(int bank, std::string name, std::shared_ptr<DataCache> data,
                                     std::shared_ptr<Zpoi2imageCache>)
{
    remote->uploader->uploadZpoiSequence(prop, bank, std::move(name), std::move(data));
}

void SlaveHandle::uploadQsfSequence(int bank, std::shared_ptr<DataCache> data)
{
    remote->uploader->uploadQsfSequence(prop, bank, std::move(data));
}

void SlaveHandle::clearWaiting()
{
    prop->waiting = false;
    prop->uploadPending = false;
    // Raised even if the prop was not waiting; setWaiting does not lower it again.
    leaveUpload = true;
}

bool SlaveHandle::isInRange()
{
    // All three must hold: the prop is in the group, the remote has finished initializing, and the
    // remote still answers. A silent remote therefore puts its props out of range too.
    return prop->isInGroup() && remote->isInitialized() && !remote->notResponding;
}

std::string SlaveHandle::getBankName(int index)
{
    return prop->mainVariables->getBank(index).name;
}

bool SlaveHandle::isBankKnown(int index)
{
    // Nothing is known of a bank before the prop's list was read.
    return prop->banksLoaded && !prop->mainVariables->getBank(index).unknown;
}

std::vector<std::string> SlaveHandle::getBankNames()
{
    std::vector<std::string> names;
    // Unknown banks are not skipped, so the result has one name for each bank of the prop, in the
    // same order.
    for (const auto& bank : prop->mainVariables->getBanks())
        names.push_back(bank.name);
    return names;
}

// The first matching case wins, so the order of the tests is the priority. A prop with progress 40
// that drops out of range still gives 40, and one with both a pending upload and a message gives
// waiting. Only progress -1 lets the later cases be reached; 0 is returned as progress.
int SlaveHandle::getStatus()
{
    if (const int progress = getProgress(); progress != -1)
        return progress;
    if (!isInRange() || getName() == "N/A")
        return DeviceStatus::notAvailable;
    if (prop->uploadPending)
        return DeviceStatus::waiting;
    if (!prop->getLastMessage().text.empty())
        return DeviceStatus::messageWaiting;
    return DeviceStatus::ready;
}

void SlaveHandle::rename(std::string name)
{
    prop->setNewName(name);
}

void SlaveHandle::formatMemory()
{
    remote->formatSlaveMemory(prop);
}

int SlaveHandle::getTotalMemory()
{
    return prop->mainVariables->totalMemory;
}

std::vector<int> SlaveHandle::getBankSizes()
{
    return prop->mainVariables->getBankSizes();
}

int SlaveHandle::getActiveBank()
{
    // The bank is the uploader's, which belongs to the remote, so handles of different props on
    // one remote report the same number.
    return remote->uploader->bank;
}

std::string SlaveHandle::takeLastMessage()
{
    return prop->takeLastMessage();
}

std::string SlaveHandle::getLastMessage()
{
    return prop->getLastMessage().text;
}

void SlaveHandle::setUploadSelected(bool selected)
{
    prop->uploadSelected = selected;
}

bool SlaveHandle::isNewDevice()
{
    return prop->newDevice;
}

void SlaveHandle::clearNewDevice()
{
    prop->newDevice = false;
}

bool SlaveHandle::getUploadSelected()
{
    return prop->uploadSelected;
}

bool SlaveHandle::isMarked()
{
    return prop->marked;
}

void SlaveHandle::mark()
{
    prop->marked = true;
}

float SlaveHandle::getBatteryLevel()
{
    return prop->getBatteryLevel();
}

float SlaveHandle::getBatteryVoltage()
{
    return prop->getVoltage();
}

int SlaveHandle::getSignalLevel()
{
    return prop->getSignalLevel();
}

std::string SlaveHandle::getPixelCountText()
{
    return prop->getBufferSizeText();
}

std::string SlaveHandle::getTemperatureText()
{
    return utils::toString(prop->getTemperature()) + " *C";
}

std::string SlaveHandle::getHardwareCode()
{
    return prop->mainVariables->getProductId();
}

std::string SlaveHandle::getDeviceText()
{
    // Missing factory settings give an empty text here, while getFactorySettings hands out the
    // null pointer itself and leaves the check to its caller.
    return prop->factorySettings ? prop->factorySettings->getUserString() : std::string();
}

std::shared_ptr<RqFactorySettings> SlaveHandle::getFactorySettings()
{
    return prop->factorySettings;
}

void SlaveHandle::ping()
{
    // The prop is not passed on, so this handle does not choose the target; the remote works from
    // its own state.
    remote->pingMarkedSlave();
}

void SlaveHandle::switchOff()
{
    // Takes no address, unlike removeFromGroup, which names this prop by its command address.
    remote->groupOff();
}

void SlaveHandle::removeFromGroup()
{
    remote->groupRemove(prop->getCmdAddress());
}

void SlaveHandle::pauseQueue()
{
    // The pause applies to the remote, not to this prop alone. Going through MasterHandle keeps
    // one implementation for both kinds of handle.
    MasterHandle::pauseQueueOf(*remote);
}

void SlaveHandle::resumeQueue()
{
    MasterHandle::resumeQueueOf(*remote);
}

bool SlaveHandle::isDisconnected()
{
    return remote->disconnected;
}

} // namespace ks
