/*
 * Answers questions about one pixel prop and passes orders on to it, keeping no copy of the
 * device's state. A getter therefore shows what the device holds at that moment, and handles built
 * on the same shared device see each other's changes. Little is decided here: progress, active
 * bank and status are derived from several device fields, and an upload is first checked and
 * turned into a ZpoiShowData, so the device gets that copy and not the generator's caches.
 * Selection, waiting and marking are written straight into the device's fields.
 */
#include "comm/zpoi/ZpoiHandle.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "formats/DataCache.h"
#include "props/DeviceConfig.h"

namespace ks {

ZpoiHandle::ZpoiHandle(std::shared_ptr<ZpoiDevice> device) : device(std::move(device))
{
    leaveUpload = false;
    groupEnd = false;
}

std::string ZpoiHandle::getName()
{
    return device->getModelName();
}

std::string ZpoiHandle::getFirmwareText()
{
    return FirmwareConfig::getVersionText(device->firmwareVersion);
}

bool ZpoiHandle::isFirmwareOutOfDate()
{
    return device->isFirmwareOutOfDate();
}

std::string ZpoiHandle::getTypeText()
{
    int leds = device->getLedCount();
    return leds == -1 ? std::string("...") : std::to_string(leds);
}

int ZpoiHandle::getProgress()
{
    // Read once into a local, so the value tested is the value returned even if the field changes
    // meanwhile. Erase 35 with upload -1 gives 35; erase 0 or -1 gives the upload figure.
    int erase = device->eraseProgress;
    return erase > 0 ? erase : device->uploadProgress.load();
}

void ZpoiHandle::selectAndPing()
{
    device->isSelected = true;
    device->flashIdentify();
}

void ZpoiHandle::select()
{
    device->isSelected = true;
}

void ZpoiHandle::deselect()
{
    device->isSelected = false;
    device->clearReadMessage();
}

bool ZpoiHandle::isSelected()
{
    return device->isSelected;
}

bool ZpoiHandle::isPortBusy()
{
    // Without a serial object there is no port to ask, and the answer is not busy.
    return device->serial && device->serial->busy;
}

bool ZpoiHandle::takeChangedFlag()
{
    return device->takeChangedFlag();
}

bool ZpoiHandle::takeUpdateFlag()
{
    return device->takeUpdateFlag();
}

DeviceSegment ZpoiHandle::getDeviceSegment()
{
    return DeviceConfig::getMergedSegment(getModelType());
}

int ZpoiHandle::getModelType()
{
    return device->getModelType();
}

void ZpoiHandle::setWaiting()
{
    device->isWaiting = true;
    // Waiting changes what getStatus returns, so the change is flagged together with it.
    device->changedFlag = true;
}

bool ZpoiHandle::isWaiting()
{
    return device->isWaiting;
}

// Tells whether an upload is running; isPortBusy asks the serial port instead.
bool ZpoiHandle::isBusy()
{
    return device->isUploading;
}

void ZpoiHandle::uploadZpoiSequence(int bank, std::string name, std::shared_ptr<DataCache> data,
                                    std::shared_ptr<Zpoi2imageCache> pictures)
{
    // A show that did not compile would play wrong or not at all: nothing on the prop changes.
    if (data && data->failed) {
        device->failUpload(bank, data->getFailure());
        return;
    }
    // Null data passes the check above. It yields an empty show here, as do an unfinished cache
    // and a missing picture, and the device is still called with it.
    device->uploadZpoiSequence(bank, std::move(name), ZpoiShowData::fromCaches(data, pictures));
}

std::string ZpoiHandle::getBankName(int index)
{
    return device->getBankName(index);
}

std::vector<std::string> ZpoiHandle::getBankNames()
{
    return device->getBankNames();
}

bool ZpoiHandle::isBankKnown(int index)
{
    return device->isBankKnown(index);
}

// The first matching case wins, so a waiting prop with progress 40 reports waiting, not 40.
int ZpoiHandle::getStatus()
{
    // A boot loader takes no show.
    if (device->isFormatting || device->isInBootLoader())
        return DeviceStatus::notAvailable;
    if (isWaiting())
        return DeviceStatus::waiting;
    int progress = getProgress();
    // Only -1 means no progress, so 0 is still reported. Figures and DeviceStatus codes share one
    // int: a figure has to stay below 200 to be told apart.
    if (progress != -1)
        return progress;
    if (!device->getLastMessage().empty())
        return DeviceStatus::messageWaiting;
    return DeviceStatus::ready;
}

void ZpoiHandle::rename(std::string name)
{
    device->rename(std::move(name));
}

void ZpoiHandle::formatMemory()
{
    device->formatMemory();
}

int ZpoiHandle::getTotalMemory()
{
    return device->totalMemory;
}

std::vector<int> ZpoiHandle::getBankSizes()
{
    return device->getBankSizes();
}

int ZpoiHandle::getActiveBank()
{
    // The same erase test as in getProgress, so that the bank and the figure describe the same
    // step.
    return device->eraseProgress > 0 ? 4 : device->uploadBank.load();
}

std::string ZpoiHandle::takeLastMessage()
{
    return device->takeLastMessage();
}

std::string ZpoiHandle::getLastMessage()
{
    return device->getLastMessage();
}

// Reading does not reset the flag; it is lowered separately through clearUploadFinished.
bool ZpoiHandle::isUploadFinished()
{
    return device->uploadFinished;
}

void ZpoiHandle::clearUploadFinished()
{
    device->uploadFinished = false;
}

bool ZpoiHandle::isZpoi2()
{
    return device->isZpoi2();
}

void ZpoiHandle::setUploadSelected(bool selected)
{
    device->uploadSelected = selected;
}

bool ZpoiHandle::isNewDevice()
{
    return device->newDevice;
}

void ZpoiHandle::clearNewDevice()
{
    device->newDevice = false;
}

bool ZpoiHandle::getUploadSelected()
{
    return device->uploadSelected;
}

bool ZpoiHandle::isMarked()
{
    return device->marked;
}

// This class has no call that takes the mark back.
void ZpoiHandle::mark()
{
    device->marked = true;
}

std::string ZpoiHandle::getPixelCountText()
{
    return std::to_string(device->getLedCount());
}

std::string ZpoiHandle::getDeviceText()
{
    return device->getModelText();
}

std::string ZpoiHandle::getStatusText()
{
    return device->getFirmwareProgressText();
}

void ZpoiHandle::ping()
{
    device->flashIdentify();
}

bool ZpoiHandle::isDisconnected()
{
    return device->disconnected;
}

} // namespace ks
