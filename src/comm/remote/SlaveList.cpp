/*
 * Keeps the set of props in step with the remote's group lists. updateFromReply admits complete
 * replies only, and update then drops, refreshes and adds props in one locked step. The queries
 * filter under the same lock and hand out shared pointers, which stay usable after a prop has left
 * the list. findByUid takes no lock itself, so its callers must hold the guard.
 */
#include "comm/remote/SlaveList.h"

#include "comm/remote/RqFirmware.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"

#include <algorithm>

namespace ks {

SlaveList::SlaveList(std::shared_ptr<FirmwareConfig> firmwareConfig, std::shared_ptr<RemoteCmdQueue> queue)
    : firmwareConfig(std::move(firmwareConfig)), queue(std::move(queue)),
      guard(std::make_shared<SlaveDevice::Guard>())
{
    // The callback captures this list by address, so the list must outlive anyone who may still
    // call it. Copying is deleted, so no copy can carry a pointer to another list.
    callbackRefreshSlaveFw = [this](std::string uid, bool keepVersion) { refreshSlaveFw(uid, keepVersion); };
}

SlaveDeviceRef SlaveList::findByUid(const utils::HexUint& uid) const
{
    for (const auto& slave : slaves) {
        const auto own = slave->getUid();
        // Both parts must agree: a valid uid does not match an invalid one that happens to hold
        // the same number.
        if (own.value == uid.value && own.invalid == uid.invalid)
            return slave;
    }
    return nullptr;
}

void SlaveList::update(const std::vector<RemoteCmdLine>& lines)
{
    // Read once, so every line of this reply is handled in the same mode. A missing queue or
    // firmware object counts as not "G".
    const bool gMode = queue && queue->rqFirmware && queue->rqFirmware->getMode() == "G";
    std::lock_guard lock(*guard);
    // Unlisted props go first, and lines without a "DA" value cannot keep a prop. With A and B
    // held and B, C listed, A leaves here, then the loop below refreshes B and appends C.
    std::erase_if(slaves, [&](const SlaveDeviceRef& slave) {
        const auto uid = slave->getUid();
        return std::none_of(lines.begin(), lines.end(), [&](const RemoteCmdLine& line) {
            const std::string address = line.getValue("DA");
            if (address.empty())
                return false;
            const utils::HexUint listed(address);
            return listed.value == uid.value && listed.invalid == uid.invalid;
        });
    });
    for (const auto& line : lines) {
        const std::string address = line.getValue("DA");
        // An address listed twice makes one prop: the first line appends it, the second finds and
        // updates it. A line with an empty address neither updates nor adds.
        if (auto found = findByUid(utils::HexUint(address)); found && !address.empty())
            found->updateFromLine(line, !gMode);
        else if (!address.empty())
            slaves.push_back(std::make_shared<SlaveDevice>(line, firmwareConfig, queue, guard));
    }
}

bool SlaveList::updateFromReply(const RemoteCmdList& reply)
{
    // A list cut short must not reach update, which would remove the props whose lines are
    // missing.
    if (!reply.returned || !reply.ok) {
        KS_LOG_I("Group list incomplete, props kept: " << utils::printableExcerpt(reply.reply, 80));
        return false;
    }
    update(reply.getLinesBySlaveRole());
    return true;
}

std::vector<SlaveDeviceRef> SlaveList::getSlaves(bool onlyGroup) const
{
    std::lock_guard lock(*guard);
    std::vector<SlaveDeviceRef> out;
    for (const auto& slave : slaves)
        if (!onlyGroup || slave->isInGroup() || slave->isSeenInGroup())
            out.push_back(slave);
    return out;
}

std::vector<SlaveDeviceRef> SlaveList::getGroupSlaves(bool onlyGroup) const
{
    auto out = getSlaves(onlyGroup);
    // Filters the returned copy after the lock is released; the list itself keeps these props.
    std::erase_if(out, [](const SlaveDeviceRef& slave) { return slave->zpoiProduct.load(); });
    return out;
}

SlaveDeviceRef SlaveList::getSlaveByUid(const std::string& uid) const
{
    if (uid.empty())
        return nullptr;
    std::lock_guard lock(*guard);
    return findByUid(utils::HexUint(uid));
}

SlaveDeviceRef SlaveList::getSlaveById(int id) const
{
    std::lock_guard lock(*guard);
    for (const auto& slave : slaves)
        if (slave->getId() == id)
            return slave;
    return nullptr;
}

std::vector<SlaveDeviceRef> SlaveList::getSelectedSlaves() const
{
    std::lock_guard lock(*guard);
    std::vector<SlaveDeviceRef> out;
    for (const auto& slave : slaves)
        if (!slave->zpoiProduct && slave->selected)
            out.push_back(slave);
    return out;
}

std::string SlaveList::getSelectedMask() const
{
    std::vector<int> ids;
    // getSelectedSlaves has released the lock by now; the copied pointers keep the props alive
    // while their ids are read.
    for (const auto& slave : getSelectedSlaves())
        ids.push_back(slave->getId());
    return utils::bitsToMaskText(ids);
}

// Counts current members only: props merely seen in the group are left out, though getSlaves
// includes them, and zpoiProduct props are not filtered.
std::string SlaveList::getGroupMask() const
{
    std::lock_guard lock(*guard);
    std::vector<int> ids;
    for (const auto& slave : slaves)
        if (slave->isInGroup())
            ids.push_back(slave->getId());
    return utils::bitsToMaskText(ids);
}

std::vector<SlaveDeviceRef> SlaveList::getWaitingSlaves() const
{
    std::lock_guard lock(*guard);
    std::vector<SlaveDeviceRef> out;
    for (const auto& slave : slaves)
        if (!slave->zpoiProduct && slave->waiting)
            out.push_back(slave);
    return out;
}

// First means list order: removal keeps the order of the remaining props, and new ones are
// appended.
SlaveDeviceRef SlaveList::getFirstUploadSelected() const
{
    std::lock_guard lock(*guard);
    for (const auto& slave : slaves)
        if (!slave->zpoiProduct && slave->uploadSelected)
            return slave;
    return nullptr;
}

void SlaveList::setAllOutOfGroupMarks()
{
    std::lock_guard lock(*guard);
    for (const auto& slave : slaves)
        slave->setOutOfGroupMark();
}

void SlaveList::clear()
{
    std::lock_guard lock(*guard);
    slaves.clear();
}

void SlaveList::refreshSlaveFw(const std::string& uid, bool keepVersion)
{
    KS_LOG_I("Refresh slave fw: " << uid);
    // The lock covers only the lookup. The returned pointer keeps the prop alive even if an update
    // removes it meanwhile.
    auto slave = getSlaveByUid(uid);
    if (!slave)
        return;
    // Without keepVersion the latest known version is recorded as the prop's own, without asking
    // the prop. The hardware information is cleared in both cases.
    if (!keepVersion)
        slave->mainVariables->firmwareVersion = slave->getLatestFirmwareVersion().second;
    KS_LOG_I("slave found, erase fw info " << uid);
    slave->clearGinfoHardware();
}

} // namespace ks
