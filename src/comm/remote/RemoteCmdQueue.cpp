#include "comm/remote/RemoteCmdQueue.h"

#include <algorithm>

namespace ks {
namespace {

void ignoreLine(const std::string&) {}

} // namespace

RemoteCmdQueue::RemoteCmdQueue(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                               std::shared_ptr<RqFirmware> rqFirmware)
    : rqFirmware(std::move(rqFirmware)), serial(std::move(serial)), firmwareConfig(std::move(firmwareConfig)),
      callbackListenLines(ignoreLine)
{
}

bool RemoteCmdQueue::isDuplicate(const RemoteCmd& record) const
{
    if (record.dedupMode == 1)
        return std::any_of(commands.begin(), commands.end(),
                           [&](const RemoteCmd& queued) { return queued.command == record.command; });
    if (record.dedupMode == 2) {
        const std::string word = record.getFirstWord();
        return std::any_of(commands.begin(), commands.end(),
                           [&](const RemoteCmd& queued) { return queued.getFirstWord() == word; });
    }
    return false;
}

bool RemoteCmdQueue::place(const RemoteCmd& record)
{
    if (isDuplicate(record))
        return false;
    if (record.cancelsSettings)
        std::erase_if(commands, [](const RemoteCmd& queued) { return !queued.settingKey.empty(); });
    else if (!record.settingKey.empty())
        std::erase_if(commands, [&](const RemoteCmd& queued) { return queued.settingKey == record.settingKey; });
    commands.push_back(record);
    return true;
}

RemoteCmdQueue::Placement RemoteCmdQueue::refuseOrHold(const RemoteCmd& record)
{
    if (!record.cancelsSettings)
        return Placement::Dropped;
    // Pressed twice while the upload runs, it is sent once.
    if (std::none_of(held.begin(), held.end(), [&](const RemoteCmd& waiting) { return waiting.command == record.command; }))
        held.push_back(record);
    return Placement::Held;
}

std::vector<RemoteCmd> RemoteCmdQueue::releaseHeld()
{
    if (locked || held.empty())
        return {};
    std::vector<RemoteCmd> released;
    released.swap(held);
    for (const RemoteCmd& record : released)
        place(record);
    return released;
}

void RemoteCmdQueue::tellReleased(const std::vector<RemoteCmd>& records)
{
    for (const RemoteCmd& record : records)
        if (record.onReleased)
            record.onReleased();
}

RemoteCmdQueue::Placement RemoteCmdQueue::addUniqueRaw(const RemoteCmd& record)
{
    {
        std::lock_guard guard(mutex);
        if (!place(record))
            return Placement::Dropped;
    }
    added.notify_all();
    return Placement::Queued;
}

RemoteCmdQueue::Placement RemoteCmdQueue::addRecord(const RemoteCmd& record)
{
    {
        // Tested under the mutex that lock() takes, so that no add slips in behind a lock.
        std::lock_guard guard(mutex);
        if (locked)
            return refuseOrHold(record);
        if (!place(record))
            return Placement::Dropped;
    }
    added.notify_all();
    return Placement::Queued;
}

void RemoteCmdQueue::addAll(const std::vector<RemoteCmd>& records)
{
    {
        std::lock_guard guard(mutex);
        commands.insert(commands.end(), records.begin(), records.end());
    }
    added.notify_all();
}

void RemoteCmdQueue::pushFront(const RemoteCmd& record)
{
    {
        std::lock_guard guard(mutex);
        // A setting's retry is stale once a newer value of it, or a stop, waits.
        const bool stale =
            !record.settingKey.empty() && std::any_of(commands.begin(), commands.end(), [&](const RemoteCmd& queued) {
                return queued.settingKey == record.settingKey || queued.cancelsSettings;
            });
        if (stale)
            return;
        commands.insert(commands.begin(), record);
    }
    added.notify_all();
}

RemoteCmdQueue::Placement RemoteCmdQueue::addExclusiveRecord(RemoteCmd& record)
{
    record.isProtected = true;
    {
        // The purge and the add in one step: a record another thread adds meanwhile comes after,
        // and a procedure's lock, taken under the same mutex, either refuses this add or follows it.
        std::lock_guard guard(mutex);
        if (locked)
            return refuseOrHold(record);
        std::erase_if(commands, [](const RemoteCmd& queued) { return !queued.isProtected; });
        if (!place(record))
            return Placement::Dropped;
    }
    added.notify_all();
    return Placement::Queued;
}

std::optional<RemoteCmd> RemoteCmdQueue::popFront()
{
    std::vector<RemoteCmd> released;
    std::optional<RemoteCmd> record;
    {
        std::lock_guard guard(mutex);
        released = releaseHeld();
        if (!commands.empty()) {
            record = std::move(commands.front());
            commands.erase(commands.begin());
        }
    }
    tellReleased(released);
    return record;
}

void RemoteCmdQueue::dropFront()
{
    std::lock_guard guard(mutex);
    if (!commands.empty())
        commands.erase(commands.begin());
}

bool RemoteCmdQueue::isEmpty()
{
    std::lock_guard guard(mutex);
    return commands.empty() && (locked || held.empty());
}

bool RemoteCmdQueue::waitForRecord(std::chrono::milliseconds limit)
{
    std::unique_lock guard(mutex);
    return added.wait_for(guard, limit, [this] { return !commands.empty() || (!locked && !held.empty()); });
}

size_t RemoteCmdQueue::size()
{
    std::lock_guard guard(mutex);
    return commands.size();
}

size_t RemoteCmdQueue::heldCount()
{
    std::lock_guard guard(mutex);
    return held.size();
}

void RemoteCmdQueue::clear()
{
    std::lock_guard guard(mutex);
    commands.clear();
}

void RemoteCmdQueue::disableListenLines()
{
    callbackListenLines = ignoreLine;
}

void RemoteCmdQueue::lock()
{
    std::lock_guard guard(mutex);
    locked = true;
}

void RemoteCmdQueue::unlock()
{
    std::vector<RemoteCmd> released;
    {
        std::lock_guard guard(mutex);
        locked = false;
        released = releaseHeld();
    }
    if (!released.empty())
        added.notify_all();
    tellReleased(released);
}

void RemoteCmdQueue::add(const std::string& command)
{
    addRecord(RemoteCmd(command));
}

void RemoteCmdQueue::addNoReply(const std::string& command)
{
    RemoteCmd record(command);
    record.noReply = true;
    addRecord(record);
}

void RemoteCmdQueue::addDelayed(const std::string& command, int64_t delayAfterMs)
{
    RemoteCmd record(command);
    record.delayAfterMs = delayAfterMs;
    addRecord(record);
}

void RemoteCmdQueue::addWithCallback(const std::string& command, RemoteCmd::ReplyCallback callback)
{
    addRecord(RemoteCmd(command).setReplyCallback(std::move(callback)));
}

void RemoteCmdQueue::addUnique(const std::string& command, int dedupMode)
{
    addRecord(RemoteCmd(command).setDedupMode(dedupMode));
}

void RemoteCmdQueue::addUniqueWithCallback(const std::string& command, RemoteCmd::ReplyCallback callback,
                                           int dedupMode)
{
    addRecord(RemoteCmd(command).setReplyCallback(std::move(callback)).setDedupMode(dedupMode));
}

void RemoteCmdQueue::addWithFollowUp(const std::string& command, const std::string& followUp)
{
    RemoteCmd record(command);
    record.followUp = followUp;
    addRecord(record);
}

void RemoteCmdQueue::addAlwaysWithAttempts(const std::string& command, RemoteCmd::ReplyCallback callback,
                                           int readAttempts)
{
    RemoteCmd record(command);
    record.setReplyCallbackAlways(std::move(callback));
    record.readAttempts = readAttempts;
    addRecord(record);
}

void RemoteCmdQueue::addAlwaysDelayed(const std::string& command, int64_t delayAfterMs,
                                      RemoteCmd::ReplyCallback callback)
{
    RemoteCmd record(command);
    record.delayAfterMs = delayAfterMs;
    record.setReplyCallbackAlways(std::move(callback));
    addRecord(record);
}

void RemoteCmdQueue::addAlwaysUnique(const std::string& command, RemoteCmd::ReplyCallback callback, int dedupMode)
{
    addRecord(RemoteCmd(command).setReplyCallbackAlways(std::move(callback)).setDedupMode(dedupMode));
}

void RemoteCmdQueue::addExclusive(const std::string& command)
{
    RemoteCmd record(command);
    addExclusiveRecord(record);
}

void RemoteCmdQueue::addExclusiveDelayed(const std::string& command, int64_t delayAfterMs)
{
    RemoteCmd record(command);
    record.delayAfterMs = delayAfterMs;
    addExclusiveRecord(record);
}

void RemoteCmdQueue::addSetting(const std::string& command, const std::string& key)
{
    RemoteCmd record(command);
    record.settingKey = key;
    // At most one waits per key, so it may outlast exclusive adds: the newest value always arrives.
    record.isProtected = true;
    addRecord(record);
}

void RemoteCmdQueue::addExclusiveSetting(const std::string& command, const std::string& key)
{
    RemoteCmd record(command);
    record.settingKey = key;
    addExclusiveRecord(record);
}

RemoteCmdQueue::Placement RemoteCmdQueue::addCancellingSettings(RemoteCmd record)
{
    record.cancelsSettings = true;
    record.isProtected = true;
    return addRecord(record);
}

RemoteCmdQueue::Placement RemoteCmdQueue::addExclusiveCancellingSettings(RemoteCmd record)
{
    record.cancelsSettings = true;
    return addExclusiveRecord(record);
}

} // namespace ks
