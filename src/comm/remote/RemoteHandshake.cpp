// The remote's start-up exchange: "minfo" reads its state, a Zuvevu Ziv adds "pinfo", "glist"
// builds the prop list, and the props' information requests follow.
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"

#include <limits>

namespace ks {
namespace {

// Firmware dates are whole numbers in year, month, day order, so a plain integer comparison is a
// comparison in time: 20210416 < 20210803.
constexpr int newInfoDate = 20210803;
constexpr int hexWriteDate = 20180814;
constexpr int presenceByNameDate = 20210416;

// Converts a reported number without leaving the range of uint32_t, because casting a float
// outside it is undefined. The negated test also catches NaN, which compares false with everything
// and so becomes 0.
uint32_t toUnsigned(float value)
{
    if (!(value > 0.0f))
        return 0;
    // As a float this limit rounds up to 4294967296, so anything that reaches the cast below fits.
    if (value >= 4294967295.0f)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

} // namespace

// Takes over one "minfo" reply and tells whether it carried an "INF" line. Without that line
// nothing is changed and the caller queues no next step.
bool RemoteDevice::applyMinfo(const RemoteCmdList& reply)
{
    bool hasInfo = false;
    for (const auto& line : reply.lines)
        hasInfo = hasInfo || line.name == "INF";
    if (!hasInfo)
        return false;
    answered = true;
    const RemoteCmdLine info = reply.getLine("INF");
    {
        // One step under the lock: the main thread sees the reply applied whole or not at all.
        std::lock_guard lock(stateMutex);
        hardwareText = info.getValue("HW");
        detectRemoteKind(*rqFirmware, hardwareText);
        // An unreadable date gives -1 and leaves the last known one in place, since loadSlavesInfo
        // picks its whole query scheme by it.
        if (const int date = parseFirmwareDate(info.getValue("DT")); date != -1)
            rqFirmware->firmwareDate = date;
        const float size = info.getValueFloat("NS");
        // updateFlag is raised on a difference only, so a remote that repeats the same state at
        // every pass causes no update.
        if (size != static_cast<float>(groupSize)) {
            groupSize = toUnsigned(size);
            updateFlag = true;
        }
        const std::string mode = info.getValue("M");
        // The old mode has to be read before setMode replaces it. Only a switch into or out of "G"
        // counts as a change, not one between two other modes.
        const bool wasG = rqFirmware->getMode() == "G";
        rqFirmware->setMode(mode);
        if (wasG != (mode == "G"))
            updateFlag = true;
        groupMask = static_cast<uint32_t>(info.getValueHex("SB"));
        const std::string state = info.getValue("ST");
        if (state != stateText) {
            stateText = state;
            // The group's slave addresses are kept only while the state is "pair"; a change to any
            // other state drops them.
            listenGroup = state == "pair";
            if (!listenGroup)
                groupSlaveAddresses.clear();
            updateFlag = true;
            changedFlag = true;
        }
        batteryVoltage = info.getValueFloat("VC");
        currentFrequency = info.getValueInt("RF", -1);
        // Filled once, from the first frequency read; later replies move currentFrequency alone.
        if (previousFrequency == -1)
            previousFrequency = currentFrequency;
    }
    return true;
}

// Applies the state, then queues the next step. A Pro remote goes through "pinfo", whose handler
// queues "glist" itself; other remotes get "glist" directly, and not while pairing.
void RemoteDevice::loadMinfo(const RemoteCmdList& reply)
{
    if (!applyMinfo(reply))
        return;
    // It counts as answering at once; on the serial thread, nothing else goes to a remote that has
    // just woken up for a while.
    if (notResponding.exchange(false))
        pauseMs(wakePauseMs);
    if (getRemoteKind() == RemoteType::Pro)
        cmdQueue->addUniqueWithCallback(
            "pinfo", [this](RemoteCmdList next) { loadPinfo(next); }, 1);
    else if (!listenGroup)
        cmdQueue->addUniqueWithCallback("glist", callbackLoadGlist, 1);
}

// The list request at the end does not depend on the "INF" line: a "pinfo" reply without it skips
// the date and the verification, but the exchange still goes on to "glist".
void RemoteDevice::loadPinfo(const RemoteCmdList& reply)
{
    bool hasInfo = false;
    for (const auto& line : reply.lines)
        hasInfo = hasInfo || line.name == "INF";
    if (hasInfo) {
        const RemoteCmdLine info = reply.getLine("INF");
        parseBuildDate(*rqFirmware, info.getValue("BDT"));
        if (info.getValue("VF") == "0") {
            KS_LOG_I("Firmware need verification - sending pvfw");
            cmdQueue->addUnique("pvfw", 1);
        }
    }
    if (!listenGroup)
        cmdQueue->addUniqueWithCallback("glist", callbackLoadGlist, 1);
}

// Keeps the first id found for as long as it is not empty. Only the first "GRP" line is looked at:
// if its role is neither "master" nor "m", the id stays empty and a later list may supply it.
void RemoteDevice::loadHexId(const RemoteCmdList& reply)
{
    std::lock_guard lock(stateMutex);
    if (!hexId.empty())
        return;
    for (const auto& line : reply.lines) {
        if (line.name != "GRP")
            continue;
        const std::string role = line.getValue("R");
        if (role == "master" || role == "m")
            hexId = line.getValue("DA");
        return;
    }
}

// The order matters: loadSlavesInfo puts the master's id into its older commands and walks the
// list, so both have to be up to date before it runs.
void RemoteDevice::loadGlist(const RemoteCmdList& reply)
{
    loadHexId(reply);
    slaveList->update(reply.getLinesBySlaveRole());
    loadSlavesInfo();
    // The fileListRequested flag keeps the repeated list replies from asking for the files again.
    if (rqFirmware->remoteKind == RemoteType::Pro && !proUploader->fileListRequested)
        proUploader->requestFileList();
}

// Asks each prop for what is still unknown, in one of two ways. Firmware before newInfoDate gets
// separate name, id, bank, memory and setting queries; later firmware gets "ginfo" and the banks,
// preceded outside mode "G" by a broadcast for the list values.
void RemoteDevice::loadSlavesInfo()
{
    const int date = rqFirmware->firmwareDate;
    const bool modeG = rqFirmware->getMode() == "G";
    const std::string masterId = getHexId();
    if (date < newInfoDate) {
        // Between these dates the answer to the name query also tells whether the prop is in
        // range; otherwise a name once read is not asked for again at every pass.
        const bool nameTellsPresence = date >= presenceByNameDate && !modeG;
        for (const auto& prop : slaveList->getSlaves(false)) {
            const bool inGroup = prop->isInGroup();
            const bool unnamed = prop->mainVariables->getName().empty();
            // With firmware 20210501 outside mode "G" every prop is asked, named or not. In mode
            // "G" only unnamed props of the group are.
            if ((inGroup && unnamed) || (!modeG && unnamed) || nameTellsPresence)
                prop->loadName();
            if (inGroup && prop->mainVariables->getProductId().empty())
                prop->loadProductId();
        }
        for (const auto& prop : slaveList->getSlaves(false))
            prop->loadBanks();
        // Memory is asked for only once the product id is known and while freeMemory is still -1,
        // so a prop without an id has to wait for a later pass.
        for (const auto& prop : slaveList->getSlaves(false))
            if (prop->isInGroup() && date > hexWriteDate - 1 && !prop->mainVariables->getProductId().empty() &&
                prop->mainVariables->freeMemory == -1)
                prop->loadMemory();
        if (modeG) {
            for (const auto& prop : slaveList->getSlaves(false))
                prop->loadGinfo();
            for (const auto& prop : slaveList->getSlaves(false)) {
                if (!prop->isInGroup() || !prop->factorySettings)
                    continue;
                auto& settings = *prop->factorySettings;
                const std::string address = prop->getCmdAddress();
                // Props behind firmware this old are read through raw configuration records. One
                // reply brings both voltage limits, so a missing vmax stands for the pair.
                if (date < hexWriteDate) {
                    if (settings.getVmax(false) == 0.0f)
                        settings.legacyLoadParam("gsfcfg " + address + "," + masterId + ",1,7,3");
                    if (settings.getUserString(false).empty())
                        settings.legacyLoadParam("gsfcfg " + address + "," + masterId + ",1,11,8");
                    continue;
                }
                // The buffer size belongs to the complete set for second generation props only;
                // asking it of others would keep their set incomplete for good.
                const bool secondGeneration = isRq2ProductCode(prop->mainVariables->getProductId());
                if (settings.isConfigComplete(secondGeneration))
                    continue;
                // The prop has to prepare its list before single values are read from it, so this
                // request goes ahead of the loadParam calls. Each of those is made only while its
                // value still has its unset mark (0, empty or -1), and a later pass therefore
                // fills just the gaps.
                if (!settings.configLoadedInDevice)
                    settings.loadConfigInDevice();
                if (settings.getVmin(false) == 0.0f)
                    settings.loadParam("vmin");
                if (settings.getVmax(false) == 0.0f)
                    settings.loadParam("vmax");
                if (settings.getUserString(false).empty())
                    settings.loadParam("ustr");
                if (secondGeneration && settings.getBufferSize(false) == -1)
                    settings.loadParam("buf-sz");
            }
        }
    } else {
        if (!modeG)
            for (const auto& prop : slaveList->getSlaves(false))
                prop->broadcastLoadListValues();
        for (const auto& prop : slaveList->getSlaves(false))
            prop->loadGinfo();
        for (const auto& prop : slaveList->getSlaves(false))
            prop->loadBanks();
    }
    for (const auto& prop : slaveList->getSlaves(false))
        prop->changed = true;
    // Set last, when the list has been updated and the requests for its props have been made.
    std::lock_guard lock(stateMutex);
    initialised = true;
}

} // namespace ks
