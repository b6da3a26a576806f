// The discovery pass of the device list: ports gone, ports already owned, and new ports
// identified by their USB ids or by their reply to "v".
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/PropTrace.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/rq2/Rq2Device.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/StatusMessages.h"
#include "fw/Log.h"
#include "fw/Serial.h"
#include "utils/SerialUtils.h"
#include "utils/Time.h"
#include "utils/WorkerSet.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace ks {
namespace {

// The CDC ACM nodes where devices outside the id table show up on Linux.
constexpr const char* probedPortName = "/dev/ttyACM";

using SteadyClock = std::chrono::steady_clock;

// The reply is complete once the port has been quiet this long.
constexpr int replyQuietMs = 20;
// Bytes of the reply the pass log shows.
constexpr size_t replyExcerptBytes = 64;

// Where reading a reply ends whatever the port still sends: a device that keeps talking must
// not hold the pass, nor the list's closing.
struct ReplyLimit {
    SteadyClock::time_point deadline;
    const std::stop_token& stop;

    bool reached(const std::string& reply) const
    {
        return reply.size() >= DeviceList::maxProbeReply || stop.stop_requested() || SteadyClock::now() >= deadline;
    }
};

// Appends the bytes waiting, up to the limit; false when none came.
bool readWaiting(AbstractSerial& serial, std::string& reply, const ReplyLimit& limit)
{
    bool got = false;
    while (!limit.reached(reply) && serial.available() > 0) {
        std::string byte = serial.read();
        if (byte.empty())
            break;
        reply += byte;
        got = true;
    }
    return got;
}

// What the port sends after "v" (the 50 ms the device is given have passed). A reply that is late
// by up to `lateReplyWaitMs` is not taken for silence, since a silent port waits out the back-off
// before its next probe.
std::string collectReply(AbstractSerial& serial, const std::stop_token& stop, int lateReplyWaitMs)
{
    std::string reply;
    const ReplyLimit firstByte{SteadyClock::now() + std::chrono::milliseconds(lateReplyWaitMs), stop};
    while (!readWaiting(serial, reply, firstByte) && !firstByte.reached(reply))
        utils::sleepMs(5);
    if (reply.empty())
        return reply;
    const ReplyLimit limit{SteadyClock::now() + std::chrono::milliseconds(DeviceList::probeReplyLimitMs), stop};
    while (!limit.reached(reply)) {
        utils::sleepMs(replyQuietMs);
        if (!readWaiting(serial, reply, limit))
            break;
    }
    return reply;
}

} // namespace

bool DeviceList::matchVidPid(const std::string& vid, const std::string& pid, const fw::serial::PortInfo& port)
{
    if (!port.usb)
        return false;
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X:%04X", unsigned(port.vendorId), unsigned(port.productId));
    return ids == vid + ":" + pid;
}

bool DeviceList::isZpoiOrRq2Id(const fw::serial::PortInfo& port)
{
    return matchVidPid("1669", "1026", port) || matchVidPid("1669", "FFFF", port);
}

bool DeviceList::isClassicRemoteId(const fw::serial::PortInfo& port)
{
    return matchVidPid("04D8", "00DF", port);
}

bool DeviceList::isRemoteProId(const fw::serial::PortInfo& port)
{
    return matchVidPid("04B4", "0102", port) || matchVidPid("1A86", "7523", port);
}

bool DeviceList::isRemoteId(const fw::serial::PortInfo& port)
{
    return isClassicRemoteId(port) || isRemoteProId(port);
}

bool DeviceList::isProbedByName(const std::string& devicePath)
{
    return devicePath.find(probedPortName) != std::string::npos;
}

bool DeviceList::zpoiCanRunShow(int generation, float firmwareVersion)
{
    // Both sides in single precision: a prop reporting 0.44 qualifies.
    return generation == 5 || (generation == 4 && firmwareVersion >= 0.44f);
}

DeviceList::ProbeResult DeviceList::classifyReply(const std::string& reply)
{
    if (reply.size() >= 6 && reply.compare(0, 6, "HW:RQ2") == 0)
        return ProbeResult::Rq2;
    // A pixel prop's identity counts only whole, up to its line end: cut short, it reads as
    // another model (fewer LEDs, no firmware) for as long as the prop stays plugged in.
    if (reply.size() >= 6 && reply.compare(0, 4, "ZPOI") == 0)
        return reply.find('\n') != std::string::npos ? ProbeResult::Zpoi : ProbeResult::Unrecognised;
    if (isBootLoaderAnnouncement(reply))
        return ProbeResult::ZpoiBootLoader;
    if (utils::containsAny(reply, {"HW:KSC-", "KSCTRL"}))
        return ProbeResult::RemoteNew;
    if (utils::contains(reply, "HW:radu-"))
        return ProbeResult::RemotePro;
    if (utils::containsAny(reply, {"HW:KSM-", "E1", "ERROR "}))
        return ProbeResult::RemoteClassic;
    return ProbeResult::Unrecognised;
}

bool DeviceList::isBootLoaderAnnouncement(const std::string& text)
{
    return utils::containsAny(text, {"BOOT01", "OFF1"});
}

SerialDeviceRef DeviceList::foundInBootLoader(const std::shared_ptr<AbstractSerial>& serial,
                                              const std::string& devicePath, const std::string& usbSerial)
{
    log("\t\t - device is Zpoi in its boot loader");
    if (!makers.zpoi)
        return nullptr;
    serial->clearInput();
    // A boot loader does not tell what it is: the prop that went in its boot loader moments ago,
    // when it can be told to be this one, is taken to be back; any other prop stays unknown, so
    // that no image is chosen for it by a guess.
    std::erase_if(lostBootLoaders, [&](const LostBootLoader& lost) { return passTime - lost.lostAt > lostBootLoaderLimit; });
    std::vector<PropTrace> lost;
    for (const auto& entry : lostBootLoaders)
        lost.push_back(entry.trace);
    const PropChoice same = chooseSameProp({usbSerial, devicePath, ""}, lost);
    std::string identity;
    if (same.index) {
        identity = lostBootLoaders[*same.index].identity;
        lostBootLoaders.erase(lostBootLoaders.begin() + static_cast<std::ptrdiff_t>(*same.index));
    } else if (same.unsure) {
        KS_LOG_I("Pixel prop in its boot loader on " << devicePath << ": more than one lost prop can be it");
    }
    SerialDeviceRef device = makers.zpoi(serial, identity, firmwareConfig);
    if (const auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device)) {
        zpoi->setFoundInBootLoader();
        KS_LOG_I("Pixel prop in its boot loader on " << devicePath
                                                      << (identity.empty() ? ", model unknown" : ", as " + identity));
        pushStatusMessage(zpoi->isIdentified() ? bootLoaderFoundText : bootLoaderUnidentifiedText, false);
    }
    return device;
}

bool DeviceList::isInBackoff(const std::string& devicePath) const
{
    auto it = probeRetryAt.find(devicePath);
    return it != probeRetryAt.end() && passTime < it->second;
}

void DeviceList::checkDevices(std::stop_token stop)
{
    passStop = std::move(stop);
    std::vector<fw::serial::PortInfo> ports;
    try {
        ports = fw::serial::listPorts();
    } catch (const std::exception& e) {
        KS_LOG_E("Listing serial ports failed, what: " << e.what());
    }
    passTime = now();
    ++passNumber;
    const uint64_t previousPortCount = lastPortCount;
    lastPortCount = ports.size();

    serialLog.str("");
    serialLog.clear();
    log("!!///////////////!! SERIAL LIST !!///////////////!!");
    for (const auto& port : ports)
        log(port.port + " " + port.hardwareId + " " + port.description);

    // A port that came back is a new plug-in: probe it at once.
    auto unlisted = [&](const auto& entry) {
        return std::none_of(ports.begin(), ports.end(), [&](const auto& p) { return p.port == entry.first; });
    };
    std::erase_if(probeRetryAt, unlisted);
    std::erase_if(probeMisses, unlisted);

    log("1.\t Erase disconnected device from choreon:");
    for (size_t i = 0; i < devices.size();) {
        SerialDeviceRef device = devices[i];
        std::string name = device->serial ? device->serial->getPortName() : std::string();
        bool listed = std::any_of(ports.begin(), ports.end(), [&](const auto& p) { return p.port == name; });
        // A port that failed is gone as well, though its name may still be listed (a quick replug):
        // the device behind it is opened afresh below.
        const bool failed = device->serial && device->serial->hasFailed();
        if ((!listed || failed) && !device->isUpdatingFw() && !device->isWaitingForPort()) {
            log("\t erase: " + name + (listed ? " (its port failed)" : ""));
            // A prop gone in the middle of its firmware comes back in its boot loader, which does
            // not tell what it is: kept for a while, for that prop alone.
            if (const auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device);
                zpoi && zpoi->isInBootLoader() && zpoi->isIdentified()) {
                std::erase_if(lostBootLoaders,
                              [&](const LostBootLoader& lost) { return passTime - lost.lostAt > lostBootLoaderLimit; });
                lostBootLoaders.push_back({zpoi->getHardwareInfo(), zpoi->trace(), passTime});
            }
            device->goneInPass = passNumber;
            device->disconnected = true;
            device->onDisconnected();
            {
                std::lock_guard lock(devicesMutex);
                devices.erase(devices.begin() + static_cast<std::ptrdiff_t>(i));
            }
            // Its worker must not outlive it; the frame loop's update is not held up meanwhile.
            device->stop();
            continue;
        }
        ++i;
    }

    log("2.\t Erase connected device from serial list:");
    // A prop waiting for its boot loader keeps its port name when its boot loader comes up there
    // (a USB device that comes back gets its name again): that port is examined like a new one.
    const auto waitingZpoi = getUpdatingZpoi();
    std::erase_if(ports, [&](const fw::serial::PortInfo& port) {
        bool owned = std::any_of(devices.begin(), devices.end(), [&](const SerialDeviceRef& d) {
            return d->serial && d->serial->getPortName() == port.port && d != waitingZpoi;
        });
        if (owned)
            log("\t erase: " + port.port + " " + port.hardwareId);
        return owned;
    });

    log("3.\t Connect new device by VID PID:");
    for (const auto& port : ports) {
        if (reconnectRemotePro(port.port)) {
            log("\t device: " + port.port + " " + port.hardwareId + "reconected as zuvevu ziv");
            continue;
        }
        log("\t device: " + port.port + " " + port.hardwareId);
        log("\t\t - check VID PID");
        if (isZpoiOrRq2Id(port)) {
            log("\t\t - device is Zpoi or Rq2");
            probeAndAppend(port.port, port.serialNumber);
        } else if (isRemoteId(port)) {
            bool pro = isRemoteProId(port);
            log(pro ? "\t\t - device is Rq Zuvevu Ziv" : "\t\t - device is Rq Remote");
            connectRemote(port.port, pro ? RemoteType::Pro : RemoteType::Classic);
        } else {
            log("\t\t - wrong VID PID");
            if (isProbedByName(port.port)) {
                log("\t\t - check device by port name");
                probeAndAppend(port.port, port.serialNumber);
            }
        }
    }

    initializeDevices();
    updateCanRunShow();
    log("!!/////////////////!! END !!/////////////////!!");

    // A stable port set with a device that keeps failing must not flood the log.
    if (lastPortCount != previousPortCount)
        KS_LOG_I(serialLog.str());
    std::lock_guard lock(lastPassLogMutex);
    lastPassLog = serialLog.str();
}

void DeviceList::probeAndAppend(const std::string& devicePath, const std::string& usbSerial)
{
    if (isInBackoff(devicePath) && !dialogPass) {
        log("\t\t - no valid reply to the last probe, not probed again yet");
        return;
    }
    SerialDeviceRef device = findZpoiOrRq2Device(devicePath, usbSerial);
    if (!device) {
        log("\t\t - can't open port ");
        return;
    }
    probeRetryAt.erase(devicePath);
    probeMisses.erase(devicePath);
    device->usbSerial = usbSerial;
    device->foundInPass = passNumber;
    {
        std::lock_guard lock(devicesMutex);
        devices.push_back(device);
    }
    log("\t\t - device is Connected");
}

void DeviceList::connectRemote(const std::string& devicePath, RemoteType type)
{
    if (!makers.remote) {
        log("\t\t - this build has no remote device, port left alone");
        return;
    }
    auto serial = AbstractSerial::makePort(devicePath);
    if (!serial) {
        log("\t\t - can't open port ");
        return;
    }
    SerialDeviceRef device;
    {
        // Readers see the remote only once it is fully built.
        std::lock_guard lock(devicesMutex);
        serial->clearInput();
        device = makers.remote(serial, firmwareConfig, type);
        if (device) {
            device->foundInPass = passNumber;
            devices.push_back(device);
        }
    }
    log(device ? "\t\t - device is Connected" : "\t\t - can't open port ");
}

SerialDeviceRef DeviceList::findZpoiOrRq2Device(const std::string& devicePath, const std::string& usbSerial)
{
    log("\t\t - opening port " + devicePath);
    auto serial = AbstractSerial::makePort(devicePath);
    if (!serial) {
        log("\t\t - can't open port");
        return nullptr;
    }
    log("\t\t - is open");

    // A prop restarted into its boot loader comes back on a new port and is not asked "v".
    if (auto updating = getUpdatingZpoi()) {
        waitForZpoiBootLoader(serial, updating);
        return nullptr;
    }

    utils::sleepMs(10);
    // A boot loader that announced itself on coming up is not sent "v": it would take it for the
    // start of a firmware line.
    std::string waiting;
    readWaiting(*serial, waiting, ReplyLimit{SteadyClock::now() + std::chrono::milliseconds(100), passStop});
    if (isBootLoaderAnnouncement(waiting))
        return foundInBootLoader(serial, devicePath, usbSerial);
    serial->write("v\n");
    utils::sleepMs(50);
    log("\t\t - send command \"v\" for recognize device");
    // What came before the probe counts against the reply's cap.
    std::string reply = waiting;
    if (reply.size() < maxProbeReply)
        reply += collectReply(*serial, passStop, probeReplyWaitMs);
    if (reply.size() > maxProbeReply)
        reply.resize(maxProbeReply);
    // The start of the reply as printable text: the pass log reaches the application log.
    log("\t\t - returned: " + utils::printableExcerpt(reply, replyExcerptBytes));

    // A recognised kind this build cannot drive yet is treated like a silent port: the port
    // stays free and is not probed again before the back-off ends.
    auto unbuilt = [&] {
        log("\t\t - this build has no device of this kind, port left alone");
        probeRetryAt[devicePath] = passTime + probeBackoff;
        return SerialDeviceRef();
    };
    auto remote = [&](RemoteType type, const char* line) {
        log(line);
        if (!makers.remote)
            return unbuilt();
        serial->clearInput();
        return makers.remote(serial, firmwareConfig, type);
    };

    const ProbeResult result = classifyReply(reply);
    switch (result) {
    case ProbeResult::Rq2:
        log("\t\t - device is Rq2Device");
        return makers.rq2 ? makers.rq2(serial, reply, firmwareConfig) : unbuilt();
    case ProbeResult::Zpoi: {
        log("\t\t - device is Zpoi");
        if (!makers.zpoi)
            return unbuilt();
        SerialDeviceRef device = makers.zpoi(serial, reply, firmwareConfig);
        if (const auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device); zpoi && !zpoi->isIdentified()) {
            KS_LOG_I("Pixel prop on " << devicePath << " did not tell its model: " << utils::printableExcerpt(reply, 64));
            pushStatusMessage(unidentifiedZpoiText, false);
        }
        return device;
    }
    case ProbeResult::ZpoiBootLoader:
        return foundInBootLoader(serial, devicePath, usbSerial);
    default:
        break;
    }
    // A new-type remote restarted into its boot loader comes back here under a new port.
    if (auto updating = getUpdatingRemote()) {
        if (utils::contains(reply, "KSCTRL")) {
            log("\t\t - device is Booting New Remote");
            KS_LOG_I("Booting Remote found");
            serial->clearInput();
            updating->reconnectBootPort(serial);
            return nullptr;
        }
        KS_LOG_I("Booting Remote NOT found!");
    }
    switch (result) {
    case ProbeResult::Rq2:
    case ProbeResult::Zpoi:
    case ProbeResult::ZpoiBootLoader:
        break;
    case ProbeResult::RemoteNew:
        return remote(RemoteType::New, "\t\t - device is New Remote");
    case ProbeResult::RemotePro:
        return remote(RemoteType::Pro, "\t\t - device is Zuvevu Ziv");
    case ProbeResult::RemoteClassic:
        return remote(RemoteType::Classic, "\t\t - device is Remote");
    case ProbeResult::Unrecognised:
        break;
    }
    log("\t\t - device not recognized, try opening port again.");
    // An answer that came late is asked for again at once; a port that keeps failing waits.
    if (++probeMisses[devicePath] <= quickProbeRetries)
        forceCheck = true;
    else
        probeRetryAt[devicePath] = passTime + probeBackoff;
    return nullptr;
}

void DeviceList::waitForZpoiBootLoader(const std::shared_ptr<AbstractSerial>& serial,
                                       const std::shared_ptr<ZpoiDevice>& zpoi)
{
    log("\t\t - update zpoi, find zpoi bootloader string...");
    const double start = now();
    std::string text;
    // Closing the list must not wait out the boot loader.
    while (!passStop.stop_requested()) {
        if (now() - start >= bootLoaderWait) {
            log("\t\t - abort zpoi update FW");
            // The next pass that misses the prop's old port drops it.
            zpoi->abortBootPortWait();
            return;
        }
        // A port that hangs up (the prop still restarting under this name) ends the wait; the
        // next pass looks again.
        if (serial->hasFailed()) {
            log("\t\t - the port went before its boot loader answered");
            forceCheck = true;
            return;
        }
        // A port that keeps talking is read in slices, so the time limit and closing still count.
        for (size_t taken = 0; !passStop.stop_requested() && taken < maxProbeReply && serial->available() > 0;
             ++taken) {
            std::string bytes = serial->read();
            if (bytes.empty())
                break;
            text += bytes;
            if (isBootLoaderAnnouncement(text)) {
                log("\t\t - yes, this is port for zpoi bootloader");
                zpoi->updateFw(serial);
                return;
            }
            // Enough of the tail to find an announcement split across reads.
            if (text.size() > 64)
                text.erase(0, text.size() - 8);
        }
        // Ready with nothing to read is a hang-up; the read that follows tells it.
        if (serial->waitForInput(200) && serial->available() == 0)
            serial->read();
    }
}

void DeviceList::initializeDevices()
{
    auto snapshot = getDevices();
    // A prop that stopped answering in the middle of its bank list, or whose failed upload left a
    // bank unknown, is read again: it may answer by now.
    auto unread = [](const SerialDeviceRef& device) {
        if (const auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device))
            return zpoi->needsBankReading();
        const auto rq2 = std::dynamic_pointer_cast<Rq2Device>(device);
        return rq2 && rq2->needsBankReading();
    };
    for (SerialDeviceKind kind : {SerialDeviceKind::Zpoi, SerialDeviceKind::Rq2})
        for (const auto& device : snapshot)
            if (device->kind == kind && (!device->isInitialized() || unread(device)))
                device->initialize();
    // Remotes re-read their info at every pass.
    for (const auto& device : snapshot)
        if (device->kind == SerialDeviceKind::Remote && device->serial && !device->serial->busy)
            device->initialize();
}

void DeviceList::updateCanRunShow()
{
    bool can = false;
    for (const auto& device : getDevices()) {
        if (device->kind == SerialDeviceKind::Rq2 || device->kind == SerialDeviceKind::Remote)
            can = true;
        if (auto zpoi = std::dynamic_pointer_cast<ZpoiDevice>(device); zpoi && zpoi->canRunShow())
            can = true;
    }
    canRunShowOnDevices = can;
}

} // namespace ks
