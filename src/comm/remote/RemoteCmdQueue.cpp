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
    if (!record.settingKey.empty())
        std::erase_if(commands, [&](const RemoteCmd& queued) { return queued.settingKey == record.settingKey; });
    auto at = commands.end();
    if (record.aheadOfSettings)
        at = std::find_if(commands.begin(), commands.end(),
                          [](const RemoteCmd& queued) { return !queued.settingKey.empty(); });
    commands.insert(at, record);
    return true;
}

void RemoteCmdQueue::addUniqueRaw(const RemoteCmd& record)
{
    {
        std::lock_guard guard(mutex);
        if (!place(record))
            return;
    }
    added.notify_all();
}

void RemoteCmdQueue::addRecord(const RemoteCmd& record)
{
    if (locked)
        return;
    addUniqueRaw(record);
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
        const bool newerWaits =
            !record.settingKey.empty() && std::any_of(commands.begin(), commands.end(), [&](const RemoteCmd& queued) {
                return queued.settingKey == record.settingKey;
            });
        if (newerWaits)
            return;
        commands.insert(commands.begin(), record);
    }
    added.notify_all();
}

void RemoteCmdQueue::addExclusiveRecord(RemoteCmd& record)
{
    record.isProtected = true;
    {
        // The purge and the add in one step: a record another thread adds meanwhile comes after,
        // and a procedure's lock, taken under the same mutex, either refuses this add or follows it.
        std::lock_guard guard(mutex);
        if (locked)
            return;
        std::erase_if(commands, [](const RemoteCmd& queued) { return !queued.isProtected; });
        if (!place(record))
            return;
    }
    added.notify_all();
}

std::optional<RemoteCmd> RemoteCmdQueue::popFront()
{
    std::lock_guard guard(mutex);
    if (commands.empty())
        return std::nullopt;
    RemoteCmd record = std::move(commands.front());
    commands.erase(commands.begin());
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
    return commands.empty();
}

bool RemoteCmdQueue::waitForRecord(std::chrono::milliseconds limit)
{
    std::unique_lock guard(mutex);
    return added.wait_for(guard, limit, [this] { return !commands.empty(); });
}

size_t RemoteCmdQueue::size()
{
    std::lock_guard guard(mutex);
    return commands.size();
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
    std::lock_guard guard(mutex);
    locked = false;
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

void RemoteCmdQueue::addAheadOfSettings(RemoteCmd record)
{
    record.aheadOfSettings = true;
    record.isProtected = true;
    addRecord(record);
}

void RemoteCmdQueue::addExclusiveAheadOfSettings(const std::string& command)
{
    RemoteCmd record(command);
    record.aheadOfSettings = true;
    addExclusiveRecord(record);
}

} // namespace ks
