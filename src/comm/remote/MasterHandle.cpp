/*
 * Presents a remote controller as a device handle by forwarding each call to the shared
 * RemoteDevice, so the handle keeps no copy of names, levels or flags. Pausing and resuming go
 * through static helpers that take the device itself, which lets other handles of the same remote
 * act on the same pause flag and queue.
 */
#include "comm/remote/MasterHandle.h"

#include "comm/remote/RemoteDevice.h"

namespace ks {

MasterHandle::MasterHandle(std::shared_ptr<RemoteDevice> remote, int number) : remote(std::move(remote))
{
    // The parameter hides the member and has already been moved from, so the member must be
    // reached through this.
    this->remote->deviceNumber = number;
    leaveUpload = false;
    groupEnd = false;
}

std::string MasterHandle::getName()
{
    return remote->getListName();
}

std::string MasterHandle::getFirmwareText()
{
    return std::to_string(remote->rqFirmware->firmwareDate.load());
}

bool MasterHandle::isFirmwareOutOfDate()
{
    return remote->isFirmwareOutOfDate();
}

bool MasterHandle::takeChangedFlag()
{
    return remote->takeChangedFlag();
}

bool MasterHandle::takeUpdateFlag()
{
    return remote->takeUpdateFlag();
}

bool MasterHandle::isInRange()
{
    return remote->isInitialized() && !remote->notResponding;
}

bool MasterHandle::isMarked()
{
    return remote->marked;
}

void MasterHandle::mark()
{
    remote->marked = true;
}

std::vector<std::string> MasterHandle::getBankNames()
{
    // Only the Pro kind reads names from its uploader's file system; other kinds use the base
    // class's names.
    if (remote->rqFirmware->remoteKind != RemoteType::Pro)
        return DeviceHandle::getBankNames();
    return remote->proUploader->fileSystem.getBankFileNames();
}

float MasterHandle::getBatteryLevel()
{
    return remote->getBatteryLevel();
}

float MasterHandle::getBatteryVoltage()
{
    return remote->getBatteryVoltage();
}

std::string MasterHandle::getStatusText()
{
    return remote->getRemoteStatusText();
}

void MasterHandle::ping()
{
    remote->pingAll();
}

void MasterHandle::pauseQueueOf(RemoteDevice& remote)
{
    // The flag is set before the queue is cleared, so the pause is already visible while commands
    // are being dropped.
    remote.queuePaused.exchange(true);
    // The stops waiting stay: a paused queue still stops the props. A procedure's lock is its own.
    remote.cmdQueue->clear();
}

void MasterHandle::resumeQueueOf(RemoteDevice& remote)
{
    // Commands cleared by the pause are not queued again here.
    remote.queuePaused.exchange(false);
}

void MasterHandle::pauseQueue()
{
    pauseQueueOf(*remote);
}

void MasterHandle::resumeQueue()
{
    resumeQueueOf(*remote);
}

} // namespace ks
