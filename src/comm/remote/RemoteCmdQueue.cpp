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

void RemoteCmdQueue::addUniqueRaw(const RemoteCmd& record)
{
    {
        std::lock_guard guard(mutex);
        if (isDuplicate(record))
            return;
        commands.push_back(record);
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
        commands.insert(commands.begin(), record);
    }
    added.notify_all();
}

void RemoteCmdQueue::addExclusiveRecord(RemoteCmd& record)
{
    record.isProtected = true;
    // One step: two exclusive adds, or an exclusive add and a procedure, never both pass.
    bool expected = false;
    if (!locked.compare_exchange_strong(expected, true))
        return;
    {
        std::lock_guard guard(mutex);
        std::erase_if(commands, [](const RemoteCmd& queued) { return !queued.isProtected; });
    }
    addUniqueRaw(record);
    std::lock_guard guard(mutex);
    // A procedure that took the lock meanwhile keeps it.
    if (!procedureLocked)
        locked = false;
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
    procedureLocked = true;
    locked = true;
}

void RemoteCmdQueue::unlock()
{
    std::lock_guard guard(mutex);
    procedureLocked = false;
    locked.exchange(false);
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

} // namespace ks
