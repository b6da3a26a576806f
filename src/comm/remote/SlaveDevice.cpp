/*
 * Keeps what the remote reports about one radio prop and answers queries from it. Status lines
 * enter through updateFromLine, which stores address, signal, supply and temperature and hands the
 * group state to easeStatus; the getters turn these into levels and texts. The constructor builds
 * the upload callbacks, which reset the upload flags and, after an erase or a legacy upload, arm a
 * bank check that parseBanks resolves into lastMessage. After construction the plain fields are
 * used under guard, while the address has its own mutex, taken inside guard when both are needed.
 * The last part compares the prop's firmware with the library's.
 */
#include "comm/remote/SlaveDevice.h"

#include "comm/FirmwareConfig.h"
#include "comm/RqProductCodes.h"
#include "comm/UploadTally.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "comm/remote/RqFirmware.h"
#include "utils/SerialUtils.h"

#include <algorithm>

namespace ks {

// Held apart from the prop so that the factory settings can ask for the address through a weak
// pointer, without a reference to the prop itself. Its own mutex lets text() work without the
// prop's guard.
struct SlaveDevice::Address {
    mutable std::mutex mutex;
    int id = 0;
    utils::HexUint uid;
    std::shared_ptr<RqFirmware> rqFirmware;

    std::string text() const
    {
        // The mode is read before the mutex is taken, so no call into rqFirmware happens while the
        // address is locked.
        const std::string mode = rqFirmware ? rqFirmware->getMode() : std::string();
        std::lock_guard lock(mutex);
        return mode == "G" ? utils::bitMaskText(id) : uid.toString();
    }
};

namespace {

uint32_t unsignedValue(const RemoteCmdLine& line, const std::string& key)
{
    return static_cast<uint32_t>(utils::safeStoul(line.getValue(key), 0));
}

} // namespace

// The callbacks built here capture the bare pointer, since weak_from_this() yields nothing during
// construction; whoever runs them must keep the prop alive. The parameter `guard` hides the member
// of that name, hence `this->guard` in the bodies.
SlaveDevice::SlaveDevice(const RemoteCmdLine& line, std::shared_ptr<FirmwareConfig> firmware,
                         std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<Guard> guard)
    : guard(guard ? std::move(guard) : std::make_shared<Guard>()), address(std::make_shared<Address>())
{
    callbackAfterErasing = [this](RemoteCmdList reply, int bank) {
        uploadPending = false;
        {
            // The check is armed and the old message cleared before parseBanks runs, because
            // parseBanks consumes checkEraseBank and may write a new lastMessage. Clearing
            // afterwards would lose the "not erased" text.
            std::lock_guard lock(*this->guard);
            checkEraseBank = bank;
            lastMessage.clear();
        }
        parseBanks(reply);
        if (remoteDate() >= 20180814 && !reply.noResponse)
            loadMemory();
    };
    callbackProgress = [this](int percent) { uploadProgress = percent; };
    callbackInitUpload = [this]() {
        uploadPending = false;
        {
            std::lock_guard lock(*this->guard);
            lastMessage.clear();
        }
        uploadProgress = 0;
    };
    callbackLegacyEndUpload = [this](RemoteCmdList reply, int bank, std::string name) {
        // Banks count from 0 inside and from 1 in texts, so bank 2 is reported as "bank: 3". The
        // text is only stored here; parseBanks copies it to lastMessage if that bank turns out to
        // have no name.
        setUploadCheck(bank, "Sequence \"" + name + "\" not uploaded to bank: " + std::to_string(bank + 1));
        parseBanks(reply);
        // The bank list tells whether the show landed; told before the prop counts as free.
        const std::string failure = getLastMessage().text;
        tellUploadOutcome(this, failure.empty(), failure);
        uploadPending = false;
        uploading = false;
        uploadProgress = -1;
    };
    mainVariables = std::make_shared<RqMainVariables>();
    this->queue = std::move(queue);
    rqFirmware = this->queue ? this->queue->rqFirmware : nullptr;
    address->rqFirmware = rqFirmware;
    // The settings' address function holds the address weakly and yields an empty text once the
    // address is gone.
    std::weak_ptr<Address> weakAddress = address;
    factorySettings = std::make_shared<RemoteFactorySettings>(this->queue, mainVariables, [weakAddress] {
        auto held = weakAddress.lock();
        return held ? held->text() : std::string();
    });
    firmwareConfig = std::move(firmware);
    lastGinfoHardware = ginfoHardware;
    // Must follow the assignment of rqFirmware, because remoteMode() reads it. Outside mode "G"
    // the first line gives only the address; the other values wait for a later full update.
    updateFromLine(line, remoteMode() != "G");
}

std::string SlaveDevice::kindLetter() const
{
    const std::string hardware = getGinfoHardware();
    return hardware.substr(0, hardware.empty() ? 0 : 1);
}

int SlaveDevice::remoteDate() const
{
    return rqFirmware ? rqFirmware->firmwareDate.load() : -1;
}

bool SlaveDevice::needsNewerRemote() const
{
    // An unknown date is -1 and does not count as too old, so the user is asked to update only
    // when the remote is known to be behind.
    const int date = remoteDate();
    return date > 0 && date < propsRemoteDate;
}

std::string SlaveDevice::remoteMode() const
{
    return rqFirmware ? rqFirmware->getMode() : std::string();
}

// The returned callback locks the weak reference for the whole handler call, so the prop cannot be
// destroyed halfway through it. A prop not owned by a shared_ptr has no weak reference to give,
// and then the bare pointer is used and the caller must keep the prop alive.
std::function<void(RemoteCmdList)> SlaveDevice::weakly(void (SlaveDevice::*handler)(const RemoteCmdList&))
{
    std::weak_ptr<SlaveDevice> weak = weak_from_this();
    if (weak.expired())
        return [this, handler](RemoteCmdList reply) { (this->*handler)(reply); };
    return [weak, handler](RemoteCmdList reply) {
        if (auto self = weak.lock())
            ((*self).*handler)(reply);
    };
}

void SlaveDevice::updateFromLine(const RemoteCmdLine& line, bool shortForm)
{
    const std::string role = line.getValue("R");
    // Mode and date are read before guard is taken. Inside, the order is guard first and address
    // mutex second; keep it so wherever both are held, or two threads could block each other.
    const bool gMode = remoteMode() == "G";
    const int date = remoteDate();
    std::lock_guard lock(*guard);
    if (shortForm) {
        if (role == "s") {
            std::lock_guard addressLock(address->mutex);
            address->uid = utils::HexUint(line.getValue("DA"));
        }
        return;
    }
    if (role != "slave" && role != "s")
        return;
    {
        std::lock_guard addressLock(address->mutex);
        if (gMode)
            address->id = static_cast<int>(unsignedValue(line, "LA"));
        address->uid = utils::HexUint(line.getValue("DA"));
    }
    rssiMasterToSlave = line.getValueInt("RSSm2s", -1);
    rssiSlaveToMaster = line.getValueInt("RSSs2m", -1);
    // With an older remote batteryPercent keeps its initial -1, and getBatteryLevel works from the
    // voltage instead.
    if (date >= 20210803)
        batteryPercent = static_cast<float>(unsignedValue(line, "BAT"));
    // Units of 2^-16 V.
    voltage = static_cast<float>(unsignedValue(line, "VCC")) * (1.0f / 65536.0f);
    // The remote sends quarter steps, so 100 reads as 25.0.
    temperature = static_cast<float>(unsignedValue(line, "Temp")) * 0.25f;
    // Takes guard a second time on this thread, which works because the guard is a recursive
    // mutex.
    easeStatus(line.getValue("FL"));
    if (gMode)
        missedCount = static_cast<int>(unsignedValue(line, "NMIS"));
    changed = true;
}

void SlaveDevice::easeStatus(const std::string& status)
{
    std::lock_guard lock(*guard);
    if (status.size() == 6 && status[5] == '+') {
        seenInGroup = true;
        mStatus = status;
        statusCounter = 0;
    } else if (statusCounter > 2) {
        // The counter goes 1, 2, 3 over the first three inactive reports, and the fourth finds 3 >
        // 2 and is stored. An active report in between sets it back to 0, so a few lost contacts
        // do not make the prop flicker out of the group.
        mStatus = status;
        statusCounter = 0;
    } else {
        ++statusCounter;
    }
}

// The caller must hold guard. Besides answering, it records that the prop was once active, which
// is why isInGroup() and the signal queries are not const.
bool SlaveDevice::isInGroupLocked(const std::string& status)
{
    const bool active = status.size() == 6 && status[5] == '+';
    if (active)
        seenInGroup = true;
    return active;
}

bool SlaveDevice::isInGroup()
{
    std::lock_guard lock(*guard);
    return isInGroupLocked(mStatus);
}

bool SlaveDevice::isInGroupText(const std::string& status)
{
    std::lock_guard lock(*guard);
    return isInGroupLocked(status);
}

void SlaveDevice::setInGroupMark()
{
    std::lock_guard lock(*guard);
    // Only the sixth character changes, and only in a text of exactly six. The counter in
    // easeStatus is left alone, so its smoothing carries on from where it was.
    if (mStatus.size() == 6)
        mStatus[5] = '+';
}

void SlaveDevice::setOutOfGroupMark()
{
    std::lock_guard lock(*guard);
    if (mStatus.size() == 6)
        mStatus[5] = 'x';
    changed = true;
}

std::string SlaveDevice::getCmdAddress() const
{
    return address->text();
}

utils::HexUint SlaveDevice::getUid() const
{
    std::lock_guard lock(address->mutex);
    return address->uid;
}

int SlaveDevice::getId() const
{
    std::lock_guard lock(address->mutex);
    return address->id;
}

std::string SlaveDevice::getName() const
{
    if (auto name = mainVariables->getName(); !name.empty())
        return name;
    if (auto user = factorySettings->getUserString(false); !user.empty())
        return user;
    if (auto hardware = getGinfoHardware(); !hardware.empty())
        return hardware;
    return "N/A";
}

int SlaveDevice::getSignalLevel()
{
    std::lock_guard lock(*guard);
    if (!isInGroupLocked(mStatus) || rssiMasterToSlave == -1 || rssiSlaveToMaster == -1)
        return 0;
    // Both values are stored without their minus sign, as signalText shows, so a smaller sum is a
    // stronger link. For example, 50 + 60 = 110 gives 4, 70 + 65 = 135 gives 3, and 160 or more
    // gives 1; 0 is kept for a prop out of range or without readings.
    const int sum = rssiMasterToSlave + rssiSlaveToMaster;
    if (sum < 112)
        return 4;
    if (sum < 136)
        return 3;
    if (sum < 160)
        return 2;
    return 1;
}

std::string SlaveDevice::signalText()
{
    std::lock_guard lock(*guard);
    if (!isInGroupLocked(mStatus) || rssiMasterToSlave == -1 || rssiSlaveToMaster == -1)
        return "Signal: Not in range";
    return "Signal: -" + std::to_string(rssiMasterToSlave) + " (-" + std::to_string(rssiSlaveToMaster) + ") dBm";
}

float SlaveDevice::getBatteryLevel() const
{
    std::lock_guard lock(*guard);
    // A newer remote reports percent, so 85 becomes 0.85 and the initial -1 becomes 0.
    if (remoteDate() >= 20210803)
        return batteryPercent > 0 ? batteryPercent / 100.0f : 0.0f;
    const float vmax = factorySettings->getVmax(false);
    if (voltage <= 0 || vmax <= 0)
        return 0;
    const float vmin = factorySettings->getVmin(false);
    // The voltage's place between the prop's own limits: 3.5 V between 3.0 and 4.0 gives 0.5. A
    // fresh cell above vmax is capped at 1.
    const float level = (voltage - vmin) / (vmax - vmin);
    return level > 1.0f ? 1.0f : level;
}

std::string SlaveDevice::getBufferSizeText() const
{
    if (!isRq2ProductCode(mainVariables->getProductId()))
        return "N/A";
    return std::to_string(factorySettings->getBufferSize(false));
}

void SlaveDevice::setNewName(const std::string& name)
{
    std::lock_guard lock(*guard);
    newName = name;
    renamePending = true;
}

// Each snapshot is updated as its difference is found, so a change is reported once. There is no
// early return, so that one call brings all snapshots up to date. A new prop reports a change at
// once, because lastStatus starts empty and mStatus does not.
bool SlaveDevice::takeChangedFlag()
{
    std::lock_guard lock(*guard);
    bool result = false;
    if (mStatus != lastStatus) {
        lastStatus = mStatus;
        result = true;
    }
    if (ginfoHardware != lastGinfoHardware) {
        lastGinfoHardware = ginfoHardware;
        result = true;
    }
    if (changed.exchange(false))
        result = true;
    // The atomic is copied once, so the value compared and the value remembered are the same even
    // if the upload callback moves it meanwhile.
    if (const int progress = uploadProgress; progress != lastProgress) {
        lastProgress = progress;
        result = true;
    }
    return result;
}

std::string SlaveDevice::getStatus() const
{
    std::lock_guard lock(*guard);
    return mStatus;
}

std::string SlaveDevice::getGinfoHardware() const
{
    std::lock_guard lock(*guard);
    return ginfoHardware;
}

void SlaveDevice::clearGinfoHardware()
{
    std::lock_guard lock(*guard);
    ginfoHardware.clear();
}

std::string SlaveDevice::getNewName() const
{
    std::lock_guard lock(*guard);
    return newName;
}

bool SlaveDevice::isRenamePending() const
{
    std::lock_guard lock(*guard);
    return renamePending;
}

DeviceMessage SlaveDevice::getLastMessage() const
{
    std::lock_guard lock(*guard);
    return lastMessage;
}

void SlaveDevice::setLastMessage(const std::string& text)
{
    std::lock_guard lock(*guard);
    lastMessage = {text, false};
}

std::string SlaveDevice::takeLastMessage()
{
    std::lock_guard lock(*guard);
    lastMessage.taken = true;
    return lastMessage.text;
}

// Removes only a message that takeLastMessage has handed out. One set after that starts as not
// taken and survives this call.
void SlaveDevice::clearLastMessageIfTaken()
{
    std::lock_guard lock(*guard);
    if (lastMessage.taken)
        lastMessage.clear();
}

int SlaveDevice::getCheckEraseBank() const
{
    std::lock_guard lock(*guard);
    return checkEraseBank;
}

int SlaveDevice::getCheckUploadBank() const
{
    std::lock_guard lock(*guard);
    return checkUploadBank;
}

// Arms a check that the next successful parseBanks resolves; `bank` counts from 0, and -1 means
// that no check is waiting.
void SlaveDevice::setUploadCheck(int bank, const std::string& failText)
{
    std::lock_guard lock(*guard);
    checkUploadBank = bank;
    uploadFailText = failText;
}

float SlaveDevice::getVoltage() const
{
    std::lock_guard lock(*guard);
    return voltage;
}

float SlaveDevice::getTemperature() const
{
    std::lock_guard lock(*guard);
    return temperature;
}

int SlaveDevice::getMissedCount() const
{
    std::lock_guard lock(*guard);
    return missedCount;
}

bool SlaveDevice::isSeenInGroup() const
{
    std::lock_guard lock(*guard);
    return seenInGroup;
}

// Firmware status.

std::pair<int, int> SlaveDevice::getLatestFirmwareVersion() const
{
    const std::string product = mainVariables->getProductId();
    if (!firmwareConfig || product.empty())
        return {-1, -1};
    const std::string hardware = mainVariables->getHardwareText();
    const VersionPair<int>* pair = nullptr;
    // The first match wins, so the special models and the hardware text are tested before the
    // general product code families. The result holds the stable version first and the latest
    // second, or -1 twice when nothing fits.
    if (product == cubeModelCode)
        pair = &firmwareConfig->rq1CubeFirmware;
    else if (hardware == nrf52HardwareText || product == nrf52ModelCode)
        pair = &firmwareConfig->rq1nRF52Firmware;
    else if (isStageLight(product, hardware))
        pair = &firmwareConfig->rq1LightFirmware;
    else if (isRq1ProductCode(product))
        pair = &firmwareConfig->rq1Firmware;
    else if (isRq2ProductCode(product))
        pair = &firmwareConfig->rq2Firmware;
    else if (isZpoiRqProductCode(product))
        pair = &firmwareConfig->rqZpoiFirmware;
    else if (isZpoi5RqProductCode(product))
        pair = &firmwareConfig->rqZpoi5Firmware;
    return pair ? std::pair{pair->stable, pair->latest} : std::pair{-1, -1};
}

bool SlaveDevice::isFirmwareOld() const
{
    const int version = mainVariables->firmwareVersion;
    // An unknown library version is -1, which no positive version is below, so a missing entry
    // never marks the prop as old.
    return remoteDate() > 20180813 && firmwareConfig && version > 0 && version < getLatestFirmwareVersion().first;
}

bool SlaveDevice::isStmFirmwareOld() const
{
    if (!isStageLight(mainVariables->getProductId(), mainVariables->getHardwareText()))
        return false;
    return isStmVersionOlder(mainVariables->getStmFirmwareVersion(), getLibraryStmVersion().first);
}

bool SlaveDevice::isStmVersionOlder(const std::vector<int>& prop, const std::vector<int>& library)
{
    const auto negative = [](int n) { return n < 0; };
    if (library.empty() || std::any_of(prop.begin(), prop.end(), negative) ||
        std::any_of(library.begin(), library.end(), negative))
        return false;
    // Vectors compare element by element: {1, 2, 9} is older than {1, 3, 0} because 2 < 3 decides
    // before the last number is seen.
    return prop < library;
}

std::pair<std::vector<int>, std::vector<int>> SlaveDevice::getLibraryStmVersion() const
{
    // Negative numbers stand for an unknown version and make isStmVersionOlder answer false.
    if (!firmwareConfig)
        return {{-1, -1, -1}, {-1, -1, -1}};
    const auto& pair = firmwareConfig->rq1LightStmFirmware;
    return {std::vector<int>(pair.stable.numbers.begin(), pair.stable.numbers.end()),
            std::vector<int>(pair.latest.numbers.begin(), pair.latest.numbers.end())};
}

} // namespace ks
