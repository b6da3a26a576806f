/*
 * Sets up one remote controller with its command queue, prop list, uploaders and updater, runs the
 * thread that talks to it, and reports its state. The constructor wires the parts together and
 * starts the thread last; stop closes the queue first and then ends the thread. In between, update
 * and checkAlive turn pending requests and long silences into queued commands, whose replies come
 * back through callbacks. Values such as the state text, group and battery voltage are shared
 * between threads and read under `stateMutex`.
 */
#include "comm/remote/RemoteDevice.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "utils/Text.h"

#include <algorithm>

namespace ks {

RemoteDevice::RemoteDevice(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                           RemoteType remoteKind)
    : SerialDevice(std::move(serial), SerialDeviceKind::Remote, std::move(firmwareConfig))
{
    // The callbacks here and below capture `this`, so the thread that may run them must have ended
    // before the object goes.
    callbackLoadGlist = [this](RemoteCmdList reply) { loadGlist(reply); };
    setNotResponding = [this] { notResponding.exchange(true); };
    // Written with `this->` because the parameter of the same name has been moved from.
    portName = this->serial ? this->serial->getPortName() : std::string();
    rqFirmware = std::make_shared<RqFirmware>(remoteKind);
    // Each part is given the ones built before it, so the order of these lines matters: moved up,
    // one would receive a pointer that is not yet set.
    cmdQueue = std::make_shared<RemoteCmdQueue>(this->serial, this->firmwareConfig, rqFirmware);
    slaveList = std::make_shared<SlaveList>(this->firmwareConfig, cmdQueue);
    uploader = std::make_shared<RemoteUploader>(cmdQueue, slaveList);
    updater = std::make_shared<RemoteUpdater>(this->serial, cmdQueue, [this] { return getHexId(); },
                                              slaveList->callbackRefreshSlaveFw, setNotResponding);
    // A radio-prop update's pauses end at once when the remote stops.
    updater->pauseFunction = [this](int64_t ms) { pauseMs(ms); };
    proUploader = std::make_shared<RemoteProUploader>(cmdQueue, this->serial, this->firmwareConfig,
                                                      [this] { return getHexId(); });
    // Raised before the thread starts, because pauseMs answers false while it is down. The thread
    // comes last since it uses the members set above.
    running.exchange(true);
    serialWorker.start([this](std::stop_token stop) { serialLoop(std::move(stop)); });
}

RemoteDevice::~RemoteDevice()
{
    // Ends the thread while the members it uses still exist. After an earlier stop() the queue is
    // already empty, so no lost stop is reported twice.
    stop();
}

std::string RemoteDevice::getName()
{
    return portName;
}

bool RemoteDevice::isInitialized()
{
    std::lock_guard lock(stateMutex);
    return initialised;
}

void RemoteDevice::stop()
{
    // Unplugged, the stops it was still to send are said to be lost.
    cmdQueue->close(disconnected);
    // By now the queue is closed, so the loop finds nothing more to send and later adds are
    // refused. From here on pauseMs answers false.
    running.exchange(false);
    // The stop request ends the loop's pauses at once.
    serialWorker.close();
    // Unplugged, a show transfer under way can end no other way. Told once the loop has ended,
    // so that no reply handler runs meanwhile.
    if (disconnected)
        uploader->onRemoteDisconnected();
}

bool RemoteDevice::takeChangedFlag()
{
    // Read and cleared in one step, so a change flagged at the same moment is either returned now
    // or kept for the next call.
    return changedFlag.exchange(false);
}

bool RemoteDevice::isUpdatingFw()
{
    return updater->isWaitingForBootPort();
}

void RemoteDevice::onDisconnected()
{
    updater->onDisconnected();
}

bool RemoteDevice::isWaitingForPort()
{
    return rqFirmware->remoteKind == RemoteType::Pro && proUploader->isWaitingForPort();
}

bool RemoteDevice::hasAnswered()
{
    return answered && !notResponding;
}

bool RemoteDevice::isFirmwareOutOfDate()
{
    return isMainFirmwareOld() || isSecondChipFirmwareOld();
}

std::shared_ptr<AbstractSerial> RemoteDevice::getSerial() const
{
    std::lock_guard lock(stateMutex);
    // The copy keeps the port alive for the caller even if the member is replaced meanwhile.
    return serial;
}

void RemoteDevice::initialize()
{
    auto port = getSerial();
    // Returns without a sign to the caller; nothing is queued for later.
    if (!port || !port->isOpen() || port->busy || queuePaused)
        return;
    for (const auto& prop : slaveList->getSlaves(false))
        prop->changed = true;
    // Mode 1 makes repeated calls harmless: while one "minfo" waits, another is not added.
    cmdQueue->addUniqueWithCallback(
        "minfo", [this](RemoteCmdList reply) { loadMinfo(reply); }, 1);
}

void RemoteDevice::checkAlive(double now)
{
    // Both the last answer and the last check must be old enough. With an interval of 10, an
    // answer at 100 and a check at 112 that stays unanswered, the next check comes at 122 at the
    // earliest.
    if (now - lastAnswerTime < aliveCheckInterval || now - lastAliveCheck < aliveCheckInterval)
        return;
    auto port = getSerial();
    // An upload, a firmware update or a boot loader has the remote; their own watchdogs listen.
    if (!running || !port || !port->isOpen() || port->busy || queuePaused || cmdQueue->locked || !isIdle() ||
        updater->isRunning() || updater->isUpdateModeOn() || updater->isInBootMode() || updater->getFwProgress() >= 0 ||
        isUpdatingFw() || isWaitingForPort())
        return;
    // Set only after the tests above, so a check skipped for a busy remote is tried again at the
    // next call and not a whole interval later.
    lastAliveCheck = now;
    // One that does not count as answering gets the whole handshake, so that its first answer
    // brings its props back; otherwise the remote's own information is enough.
    if (!hasAnswered()) {
        initialize();
        return;
    }
    cmdQueue->addUniqueWithCallback(
        "minfo",
        [this](RemoteCmdList reply) {
            // The flag may have risen while the command waited. The exchange yields its old value,
            // so only the reply that ends a silence starts the handshake; a reply that applyMinfo
            // turns down leaves the flag alone.
            if (applyMinfo(reply) && notResponding.exchange(false)) {
                pauseMs(wakePauseMs);
                initialize();
            }
        },
        1);
}

// In group mode one mask addresses the selected props; otherwise the first selected prop is taken.
// An empty result means there is nothing to ping.
std::string RemoteDevice::pingAddress()
{
    if (rqFirmware->getMode() == "G")
        return slaveList->getSelectedMask();
    if (auto prop = slaveList->getFirstUploadSelected())
        return prop->getCmdAddress();
    return {};
}

void RemoteDevice::update()
{
    auto port = getSerial();
    // Asked afresh each time, since the port can become busy between the steps below. No port
    // counts as not busy.
    const auto portBusy = [&] { return port && port->busy; };
    if (pingRequested && !portBusy()) {
        const std::string address = pingAddress();
        if (!address.empty())
            stopAndPing(address);
        // A request waits while the port is busy, but is dropped when there is no address to ping.
        pingRequested = false;
    }
    for (const auto& prop : slaveList->getSlaves(false)) {
        if (portBusy())
            break;
        // At most one new name is sent per call; the other props wait for the next.
        if (prop->isRenamePending()) {
            prop->sendNewName();
            break;
        }
    }
    // Fetched before the lock below, because getRemoteStatusText takes `stateMutex` itself.
    const std::string status = getRemoteStatusText();
    bool changed = false;
    {
        std::lock_guard lock(stateMutex);
        if (status != lastStatusText) {
            lastStatusText = status;
            changed = true;
        }
    }
    if (changed)
        updateFlag = true;
    uploader->update();
}

std::string RemoteDevice::getRemoteStatusText()
{
    // The order of the tests is their priority: a remote being updated shows its progress even
    // when it also counts as not responding. Zero percent is already progress; a negative value
    // means there is none.
    if (const int percent = updater->getFwProgress(); percent >= 0)
        return "Uploading FW " + std::to_string(percent) + "%";
    if (updater->isInBootMode())
        return "boot mode";
    if (notResponding)
        return "turned off";
    std::lock_guard lock(stateMutex);
    if (!initialised)
        return "initializing...";
    if (stateText == "idle")
        return "ready";
    if (stateText == "pair")
        return "pairing";
    if (stateText == "show")
        return "playing show";
    if (stateText.empty())
        return "error";
    return utils::replaceNonAscii(stateText, '_');
}

std::string RemoteDevice::getDisplayName(int number) const
{
    return std::string("Remote control ") + (getRemoteKind() == RemoteType::Pro ? "Pro " : "") +
           std::to_string(number);
}

std::string RemoteDevice::getListName() const
{
    return "> " + getDisplayName(deviceNumber);
}

float RemoteDevice::getBatteryLevel() const
{
    const float voltage = getBatteryVoltage();
    // Written as a negation so that a voltage that is not a number gives 0 as well.
    if (!(voltage > 0.0f))
        return 0.0f;
    // 3.65 V gives 0.35 / 0.7 = 0.5 and 4.0 V gives 1; anything higher is capped at 1.
    return std::min(1.0f, (voltage - 3.3f) / 0.7f);
}

namespace {

// The stable and latest versions of the remote's own family; null for an unknown kind.
const VersionPair<int>* mainFamily(const FirmwareConfig& library, RemoteType kind)
{
    // The result points into `library`, which has to outlive its use.
    switch (kind) {
    case RemoteType::Classic:
        return &library.remoteFirmware;
    case RemoteType::New:
        return &library.newRemoteFirmware;
    case RemoteType::Pro:
        return &library.remoteProNordicFirmware;
    }
    return nullptr;
}

} // namespace

std::pair<int, int> RemoteDevice::getLatestFirmwareVersion() const
{
    // The pair of -1 stands for unknown: the remote has not told its firmware date, or there is no
    // configuration to compare with.
    if (rqFirmware->firmwareDate <= 0 || !firmwareConfig)
        return {-1, -1};
    const auto* family = mainFamily(*firmwareConfig, getRemoteKind());
    return family ? std::pair{family->stable, family->latest} : std::pair{-1, -1};
}

std::pair<int, int> RemoteDevice::getLatestProChipFirmware() const
{
    if (rqFirmware->firmwareDate <= 0 || getRemoteKind() != RemoteType::Pro || !firmwareConfig)
        return {-1, -1};
    const int stable = firmwareConfig->remoteProCypressFirmware.stable;
    // Only the stable version is used for this chip, so it fills both places of the pair.
    return {stable, stable};
}

bool RemoteDevice::isMainFirmwareOld() const
{
    const int date = rqFirmware->firmwareDate;
    if (date <= 0 || !firmwareConfig)
        return false;
    const auto* family = mainFamily(*firmwareConfig, getRemoteKind());
    // An unknown kind compares with -1 and, as the date is positive here, never counts as old. A
    // date equal to the stable one is current.
    return date < (family ? family->stable : -1);
}

bool RemoteDevice::isSecondChipFirmwareOld() const
{
    const int date = rqFirmware->secondChipDate;
    // A date of zero or less is not judged, so a second chip without a known date does not make
    // the remote out of date.
    return getRemoteKind() == RemoteType::Pro && date > 0 && firmwareConfig &&
           date < firmwareConfig->remoteProCypressFirmware.stable;
}

std::string RemoteDevice::getHardwareText() const
{
    // Here and in the getters below the copy is made while the lock is held, so a caller never
    // sees a half-written value.
    std::lock_guard lock(stateMutex);
    return hardwareText;
}

std::string RemoteDevice::getStateText() const
{
    std::lock_guard lock(stateMutex);
    return stateText;
}

std::string RemoteDevice::getHexId() const
{
    std::lock_guard lock(stateMutex);
    return hexId;
}

uint32_t RemoteDevice::getGroupSize() const
{
    std::lock_guard lock(stateMutex);
    return groupSize;
}

uint32_t RemoteDevice::getGroupMask() const
{
    std::lock_guard lock(stateMutex);
    return groupMask;
}

float RemoteDevice::getBatteryVoltage() const
{
    std::lock_guard lock(stateMutex);
    return batteryVoltage;
}

int RemoteDevice::getCurrentFrequency() const
{
    std::lock_guard lock(stateMutex);
    return currentFrequency;
}

int RemoteDevice::getPreviousFrequency() const
{
    std::lock_guard lock(stateMutex);
    return previousFrequency;
}

std::vector<std::string> RemoteDevice::getGroupSlaveAddresses() const
{
    std::lock_guard lock(stateMutex);
    return groupSlaveAddresses;
}

// collectGroupAddress only appends and does not look for repeats, so without clearing, a new
// listing would add to the old one.
void RemoteDevice::clearGroupSlaveAddresses()
{
    std::lock_guard lock(stateMutex);
    groupSlaveAddresses.clear();
}

bool RemoteDevice::pauseMs(int64_t ms)
{
    // Returns early when a stop is requested. The result tells the caller whether to go on;
    // `running` is tested too because stop() lowers it before it ends the thread.
    utils::sleepUnlessStopped(loopStop, std::chrono::milliseconds(ms));
    return running && !loopStop.stop_requested();
}

void RemoteDevice::collectGroupAddress(const std::string& line)
{
    const RemoteCmdLine parsed(line);
    // Other lines are ignored, so any line may be passed in. A GRP line with R "s" and DA "12"
    // adds "12".
    if (parsed.name != "GRP")
        return;
    const std::string role = parsed.getValue("R");
    const std::string address = parsed.getValue("DA");
    // An empty address would count as one more paired prop.
    if ((role == "slave" || role == "s") && !address.empty()) {
        std::lock_guard lock(stateMutex);
        groupSlaveAddresses.push_back(address);
    }
}

} // namespace ks
