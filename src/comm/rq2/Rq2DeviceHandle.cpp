/*
 * Answers questions about one RQ2 device and passes commands on to it, mostly by a single
 * forwarded call or flag. Names, firmware text and banks come from the main variables, the LED
 * count and user text from the factory settings, and the upload state from fields of the device
 * itself. A few values are worked out here: placeholder texts, the combined status number and the
 * size of the bank being written. Flags such as the finished upload stay set when read and have
 * their own clearing call.
 */
#include "comm/rq2/Rq2DeviceHandle.h"

#include "comm/AbstractSerial.h"
#include "comm/PropModelCodes.h"
#include "comm/rq2/Rq2Device.h"

namespace ks {

Rq2DeviceHandle::Rq2DeviceHandle(std::shared_ptr<Rq2Device> device) : device(std::move(device))
{
    leaveUpload = false;
    groupEnd = false;
}

int Rq2DeviceHandle::bufferSize() const
{
    // The polling thread fills the parameters until the device counts as initialised.
    return device->initialized ? device->factorySettings->getBufferSize(false) : -1;
}

std::string Rq2DeviceHandle::getName()
{
    std::string name = device->mainVariables->getName();
    return name.empty() ? std::string("Not init") : name;
}

std::string Rq2DeviceHandle::getFirmwareText()
{
    return device->mainVariables->getFirmwareText();
}

bool Rq2DeviceHandle::isFirmwareOutOfDate()
{
    return device->isFirmwareOutOfDate();
}

std::string Rq2DeviceHandle::getTypeText()
{
    const int size = bufferSize();
    return size == -1 ? std::string("...") : std::to_string(size);
}

int Rq2DeviceHandle::getProgress()
{
    return device->progress;
}

void Rq2DeviceHandle::selectAndPing()
{
    device->selected = true;
    device->sendPCommandAsync();
}

void Rq2DeviceHandle::select()
{
    device->selected = true;
}

void Rq2DeviceHandle::deselect()
{
    device->selected = false;
    device->clearReadMessage();
}

bool Rq2DeviceHandle::isSelected()
{
    return device->selected;
}

bool Rq2DeviceHandle::isPortBusy()
{
    // A device without a serial object counts as not busy; the null check has to come first
    // because the busy flag lives in that object.
    return device->serial && device->serial->busy;
}

bool Rq2DeviceHandle::takeChangedFlag()
{
    return device->takeChangedFlag();
}

DeviceSegment Rq2DeviceHandle::getDeviceSegment()
{
    return segmentOfHardwareCode(device->mainVariables->getProductId(), bufferSize());
}

int Rq2DeviceHandle::getModelType()
{
    return modelIdOfHardwareCode(device->mainVariables->getProductId(), bufferSize());
}

void Rq2DeviceHandle::setWaiting()
{
    device->setWaiting();
}

bool Rq2DeviceHandle::isWaiting()
{
    return device->waiting;
}

bool Rq2DeviceHandle::isBusy()
{
    return device->busy;
}

void Rq2DeviceHandle::uploadZpoiSequence(int bank, std::string name, std::shared_ptr<DataCache> data,
                                         std::shared_ptr<Zpoi2imageCache>)
{
    // The device takes the bytes out of the cache before its worker starts, so the transfer itself
    // no longer reads the cache.
    device->uploadZpoiSequence(bank, std::move(name), data);
}

std::string Rq2DeviceHandle::getBankName(int index)
{
    return device->mainVariables->getBank(index).name;
}

bool Rq2DeviceHandle::isBankKnown(int index)
{
    return !device->mainVariables->getBank(index).unknown;
}

std::vector<std::string> Rq2DeviceHandle::getBankNames()
{
    std::vector<std::string> names;
    for (const auto& bank : device->mainVariables->getBanks())
        names.push_back(bank.name);
    return names;
}

int Rq2DeviceHandle::getStatus()
{
    if (isWaiting())
        return DeviceStatus::waiting;
    // Progress shares the return value with the status codes: 45 means 45 percent, and -1 means
    // there is no progress to report, so the message check is reached only then.
    const int progress = getProgress();
    if (progress != -1)
        return progress;
    if (!device->getLastMessage().empty())
        return DeviceStatus::messageWaiting;
    return DeviceStatus::ready;
}

void Rq2DeviceHandle::rename(std::string name)
{
    device->rename(name);
}

void Rq2DeviceHandle::formatMemory()
{
    device->formatMemory();
}

int Rq2DeviceHandle::getTotalMemory()
{
    return device->mainVariables->totalMemory;
}

std::vector<int> Rq2DeviceHandle::getBankSizes()
{
    // A copy, so the figure put in below does not change the stored bank record.
    std::vector<int> sizes = device->mainVariables->getBankSizes();
    const int active = getActiveBank();
    // The active bank may lie outside the list, because a refused upload records its bank number
    // too. The sign is tested before the cast, which would turn -1 into a huge index.
    if (isBusy() && active >= 0 && static_cast<size_t>(active) < sizes.size())
        sizes[static_cast<size_t>(active)] =
            static_cast<int>(static_cast<float>(getProgress()) * (static_cast<float>(device->uploadSize) / 100.0f));
    return sizes;
}

int Rq2DeviceHandle::getActiveBank()
{
    return device->uploadBank;
}

std::string Rq2DeviceHandle::takeLastMessage()
{
    return device->takeLastMessage();
}

std::string Rq2DeviceHandle::getLastMessage()
{
    return device->getLastMessage();
}

bool Rq2DeviceHandle::isUploadFinished()
{
    return device->uploadFinished;
}

void Rq2DeviceHandle::clearUploadFinished()
{
    // Reading through isUploadFinished() leaves the flag set, so whoever has dealt with the result
    // calls this.
    device->uploadFinished = false;
}

void Rq2DeviceHandle::setUploadSelected(bool selected)
{
    device->uploadSelected = selected;
}

bool Rq2DeviceHandle::isNewDevice()
{
    return device->newDevice;
}

void Rq2DeviceHandle::clearNewDevice()
{
    device->newDevice = false;
}

bool Rq2DeviceHandle::getUploadSelected()
{
    return device->uploadSelected;
}

bool Rq2DeviceHandle::isMarked()
{
    return device->marked;
}

void Rq2DeviceHandle::mark()
{
    device->marked = true;
}

std::string Rq2DeviceHandle::getPixelCountText()
{
    return std::to_string(bufferSize());
}

std::string Rq2DeviceHandle::getDeviceText()
{
    return device->initialized ? device->factorySettings->getUserString(false) : std::string();
}

std::shared_ptr<RqFactorySettings> Rq2DeviceHandle::getFactorySettings()
{
    // The caller becomes a co-owner, so the settings can outlive the device object.
    return device->factorySettings;
}

void Rq2DeviceHandle::ping()
{
    device->sendPCommandAsync();
}

bool Rq2DeviceHandle::isDisconnected()
{
    return device->disconnected;
}

} // namespace ks
