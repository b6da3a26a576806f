// Name, product code, hardware and firmware of a radio prop, as the remote relays them.
#include "comm/FirmwareConfig.h"
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Text.h"

#include <algorithm>

namespace ks {
namespace {

// A name must stay one command: no line ends or other control characters.
std::string withoutControls(std::string text)
{
    std::erase_if(text, [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test, so
        // without the cast the letters of non-ASCII names would be dropped too.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    return text;
}

} // namespace

void SlaveDevice::loadName()
{
    if (queue)
        queue->addUniqueWithCallback("gname " + getCmdAddress(), weakly(&SlaveDevice::onName), 1);
}

void SlaveDevice::onName(const RemoteCmdList& reply)
{
    const int date = remoteDate();
    // For remotes within this range of firmware dates and outside mode "G", the name reply also
    // serves as a sign of contact: success counts as active, failure as one inactive report. With
    // other remotes a failed reply changes nothing.
    const bool eased = date >= 20210416 && date <= 20210802 && remoteMode() != "G";
    if (reply.ok) {
        mainVariables->setName(utils::replaceNonAscii(reply.getLine("UDN").getValue("NM"), '?'));
        changed = true;
        if (eased)
            easeStatus(activeStatus);
    } else if (eased) {
        easeStatus(inactiveStatus);
    }
}

void SlaveDevice::sendNewName()
{
    std::string name;
    {
        std::lock_guard lock(*guard);
        // The name is copied under the lock and sent after its release, so guard is not held while
        // the command is queued.
        name = withoutControls(newName);
    }
    if (queue)
        queue->addDelayed("gname " + getCmdAddress() + "," + name, namePauseMs);
    // Queued after the rename, so that the name shown comes from the prop's own answer and not
    // from the text typed in.
    loadName();
    std::lock_guard lock(*guard);
    newName.clear();
    renamePending = false;
}

void SlaveDevice::loadProductId()
{
    if (queue)
        queue->addUniqueWithCallback("gid " + getCmdAddress(), weakly(&SlaveDevice::onProductId), 1);
}

void SlaveDevice::onProductId(const RemoteCmdList& reply)
{
    const std::string product = reply.getLine("SID").getValue("P");
    // A reply without a product code keeps the one known before.
    if (product.empty())
        return;
    mainVariables->setProductId(product);
    if (isZpoiLineCode(product))
        zpoiProduct = true;
}

void SlaveDevice::loadGinfo()
{
    if (queue && needLoadGinfo())
        queue->addUniqueWithCallback("ginfo " + getCmdAddress(), weakly(&SlaveDevice::onGinfo), 1);
}

// A value of 14 characters, or 15 ending in 'd' or 'v', gives its first eight. Other values of at
// least 14 give the eight characters after the first '_', so "abc_12345678xyz" yields "12345678".
// Shorter ones and those without '_' return `current`.
std::string SlaveDevice::firmwareTextOfDate(const std::string& date, const std::string& current)
{
    if (date.size() < 14)
        return current;
    if (date.size() == 14 || (date.size() == 15 && (date.back() == 'd' || date.back() == 'v')))
        return date.substr(0, 8);
    const size_t cut = date.find('_');
    return cut == std::string::npos ? current : date.substr(cut + 1, 8);
}

void SlaveDevice::onGinfo(const RemoteCmdList& reply)
{
    if (!reply.ok)
        return;
    const RemoteCmdLine info = reply.getLine("INF");
    const std::string hardware = info.getValue("HW");
    {
        std::lock_guard lock(*guard);
        ginfoHardware = hardware;
    }
    mainVariables->setHardwareText(hardware);
    const std::string firmware = firmwareTextOfDate(info.getValue("DT"), mainVariables->getFirmwareText());
    mainVariables->setFirmwareText(firmware);
    // An empty text leaves the earlier version number in place; a text that is not a number sets
    // it to -1, which isFirmwareOld does not count as old.
    if (!firmware.empty())
        mainVariables->firmwareVersion = utils::safeStoi(firmware, -1);
    mainVariables->loadOtaFirmware(info.getValue("SV"));
    // Newer remotes send name, product code and user text in the same reply. The product code is
    // stored first, because both the buffer size test and loadBanks below depend on it.
    if (remoteDate() >= 20210803) {
        mainVariables->setName(utils::replaceNonAscii(info.getValue("UN"), '?'));
        if (const std::string product = info.getValue("PD"); !product.empty()) {
            mainVariables->setProductId(product);
            if (isZpoiLineCode(product))
                zpoiProduct = true;
        }
        factorySettings->insertParam("ustr", info.getValue("NM"));
        if (isRq2ProductCode(mainVariables->getProductId()))
            factorySettings->insertParam("buf-sz", info.getValue("SZ"));
        loadBanks();
    }
    changed = true;
}

// True when the hardware text has not been reported or was cleared, so clearGinfoHardware() forces
// a new read. After that only stage lights ask again, as long as their STM version holds a
// negative number or is 0, 0, 0.
bool SlaveDevice::needLoadGinfo()
{
    if (!isInGroup())
        return false;
    if (getGinfoHardware().empty())
        return true;
    if (!isStageLight(mainVariables->getProductId(), mainVariables->getHardwareText()))
        return false;
    const auto version = mainVariables->getStmFirmwareVersion();
    const bool negative = std::any_of(version.begin(), version.end(), [](int n) { return n < 0; });
    const bool zero = version == std::vector<int>{0, 0, 0};
    if (!negative && !zero)
        return false;
    DeviceInfoVersion shown;
    for (size_t i = 0; i < version.size() && i < 3; ++i)
        shown.numbers[i] = version[i];
    KS_LOG_I("Rq1Light returned invalid or zero version, call ginfo again. Version " << shown.toText());
    return true;
}

void SlaveDevice::broadcastLoadListValues()
{
    if (queue)
        queue->addUniqueWithCallback("glist " + getCmdAddress(), weakly(&SlaveDevice::onOwnListLine), 1);
}

void SlaveDevice::onOwnListLine(const RemoteCmdList& reply)
{
    if (reply.ok) {
        updateFromLine(reply.getLine("GRP"), false);
        // An answer shows that the prop is in contact, whatever state the line carried. It must be
        // noted before loadGinfo, which sends nothing for a prop outside the group.
        easeStatus(activeStatus);
        loadGinfo();
    } else {
        easeStatus(inactiveStatus);
    }
    changed = true;
}

void SlaveDevice::switchToBootloader()
{
    // No reply handler is passed, so nothing here learns whether the prop has switched.
    if (queue)
        queue->addDelayed("goff " + getCmdAddress() + "," + std::string(bootLoaderGuard), namePauseMs);
}

} // namespace ks
