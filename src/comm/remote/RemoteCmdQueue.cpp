/*
 * Decides, under one mutex, what becomes of each command offered to a remote: it joins the waiting
 * list, is held for later, or is refused. An add first stamps a copy with its live kind, then goes
 * through refuseOrHold when the queue is locked or closed and through place otherwise; popFront
 * hands records out at the other end. What senders must hear is gathered in a Told while the mutex
 * is held and passed on by tell afterwards. A thread sleeping in waitForRecord is woken through
 * `added`.
 */
#include "comm/remote/RemoteCmdQueue.h"

#include <algorithm>
#include <iterator>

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

// place, refuseOrHold and clear only read `live`, so a record has to pass through here before it
// enters a list; otherwise it would be judged by whatever kind it happened to carry.
RemoteCmd RemoteCmdQueue::classified(const RemoteCmd& record)
{
    RemoteCmd copy = record;
    copy.live = liveKindOfCommand(copy.command, copy.leadIn);
    return copy;
}

bool RemoteCmdQueue::isDuplicate(const RemoteCmd& record) const
{
    // The new record's own mode decides; the modes of the queued ones are not looked at. Mode 1
    // needs the whole text to match, mode 2 only the first word, and with any other value nothing
    // counts as a duplicate. A command already popped is no longer found, so the same text can be
    // queued again while its reply is awaited.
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
    // Tested before anything is erased, so that a refused record leaves the waiting ones as they
    // were.
    if (isDuplicate(record))
        return false;
    // A reference into `record`, which therefore must not be an element of `commands`: the erasing
    // below would shift another record under it.
    const LiveKind& kind = record.live;
    std::erase_if(commands, [&](const RemoteCmd& queued) { return kind.makesMoot(queued.live); });
    if (!kind.isStop()) {
        commands.push_back(record);
        return true;
    }
    // The brightness waiting goes behind the stop, which must not wait for it.
    std::vector<RemoteCmd> behind;
    // Taking these out first also lets the search below see past them. With "sstop 1" and "bright
    // 40" waiting, a new "sstop 1" that passes the brightness finds the old stop last, replaces
    // it, and the queue is again "sstop 1", "bright 40". Those set aside keep their order among
    // themselves.
    for (auto it = commands.begin(); it != commands.end();) {
        if (kind.passes(it->live)) {
            behind.push_back(std::move(*it));
            it = commands.erase(it);
        } else {
            ++it;
        }
    }
    // The same stop waiting with only stops after it: the two are one, at the newer place (a
    // blackout, a standby, a blackout end muted).
    for (auto it = commands.rbegin(); it != commands.rend() && it->live.isStop(); ++it)
        if (it->command == record.command) {
            // The base of a reverse iterator lies one element past the one it shows, so the base
            // of the next one is the element itself. The erase invalidates `it`, hence the break.
            commands.erase(std::next(it).base());
            break;
        }
    commands.push_back(record);
    commands.insert(commands.end(), std::make_move_iterator(behind.begin()), std::make_move_iterator(behind.end()));
    return true;
}

RemoteCmdQueue::Placement RemoteCmdQueue::refuseOrHold(const RemoteCmd& record, Told& told)
{
    if (!record.live.isStop())
        return Placement::Dropped;
    // Tested first because a closed queue never releases what it holds: a stop held now would wait
    // for ever. Its sender is told only when the remote itself is gone.
    if (closed) {
        if (gone) {
            told.records.push_back(record);
            told.what = RemoteCmd::Hold::Lost;
        }
        return Placement::Dropped;
    }
    // Pressed twice while the upload runs, it is sent once, at the place of the newer press.
    std::erase_if(held, [&](const RemoteCmd& waiting) { return waiting.command == record.command; });
    // Only the same text replaces a held stop, so "sstop 1" and "sstop 2" can both wait, in the
    // order of their latest press.
    held.push_back(record);
    told.records.push_back(record);
    told.what = RemoteCmd::Hold::Waits;
    return Placement::Held;
}

std::vector<RemoteCmd> RemoteCmdQueue::releaseHeld()
{
    if (locked || closed || held.empty())
        return {};
    std::vector<RemoteCmd> released;
    // The list is emptied before placing, so no stop can be released twice. Each then goes through
    // place like a new arrival and may drop settings or merge with a stop queued during the lock.
    released.swap(held);
    for (const RemoteCmd& record : released)
        place(record);
    // All of them are returned, whatever place answered, so that each sender whose stop was still
    // held hears how the wait ended.
    return released;
}

// Must run without the mutex: it is not recursive, and an `onHold` that adds to this queue would
// block on it. The records are the caller's own, so other threads may change the lists meanwhile.
void RemoteCmdQueue::tell(const Told& told)
{
    for (const RemoteCmd& record : told.records)
        if (record.onHold)
            record.onHold(told.what);
}

RemoteCmdQueue::Placement RemoteCmdQueue::addUniqueRaw(const RemoteCmd& record)
{
    return add(record, false);
}

RemoteCmdQueue::Placement RemoteCmdQueue::addRecord(const RemoteCmd& record)
{
    return add(record, true);
}

RemoteCmdQueue::Placement RemoteCmdQueue::add(const RemoteCmd& record, bool heedLock)
{
    const RemoteCmd copy = classified(record);
    Told told;
    Placement placement = Placement::Queued;
    {
        // Tested under the mutex that lock() takes, so that no add slips in behind a lock.
        std::lock_guard guard(mutex);
        // A raw add passes a lock but not a closed queue.
        if ((heedLock && locked) || closed)
            placement = refuseOrHold(copy, told);
        else if (!place(copy))
            placement = Placement::Dropped;
    }
    tell(told);
    // A held record wakes nobody, since a waiting consumer could not take it before the lock ends.
    if (placement == Placement::Queued)
        added.notify_all();
    return placement;
}

void RemoteCmdQueue::addAll(const std::vector<RemoteCmd>& records)
{
    {
        std::lock_guard guard(mutex);
        if (closed)
            return;
        // These bypass place, so the live rules do not apply either: nothing waiting is dropped or
        // overtaken, and the batch stays together in its given order.
        for (const RemoteCmd& record : records)
            commands.push_back(classified(record));
    }
    added.notify_all();
}

void RemoteCmdQueue::pushFront(const RemoteCmd& record)
{
    const RemoteCmd copy = classified(record);
    {
        std::lock_guard guard(mutex);
        // The question is put the other way round than in place: a retry is older than what waits,
        // so the waiting records judge it. With "bright 60" queued, a retry of "bright 40" would
        // only undo the newer value.
        const bool stale = closed || std::any_of(commands.begin(), commands.end(), [&](const RemoteCmd& queued) {
                               return queued.live.makesMoot(copy.live);
                           });
        if (stale)
            return;
        commands.insert(commands.begin(), copy);
    }
    added.notify_all();
}

RemoteCmdQueue::Placement RemoteCmdQueue::addExclusiveRecord(RemoteCmd& record)
{
    // Set before the copy is made, so that the queued copy carries it and survives the next
    // exclusive add.
    record.isProtected = true;
    const RemoteCmd copy = classified(record);
    Told told;
    Placement placement = Placement::Queued;
    {
        // The purge and the add in one step: a record another thread adds meanwhile comes after,
        // and a procedure's lock, taken under the same mutex, either refuses this add or follows it.
        std::lock_guard guard(mutex);
        if (locked || closed) {
            placement = refuseOrHold(copy, told);
        } else {
            // A setting keeps only its newest value waiting and a stop is never dropped: both stay.
            std::erase_if(commands, [](const RemoteCmd& queued) {
                return !queued.isProtected && !queued.live.isSetting() && !queued.live.isStop();
            });
            // After the purge a duplicate can only match a record that was spared: a protected
            // one, a setting or a stop.
            if (!place(copy))
                placement = Placement::Dropped;
        }
    }
    tell(told);
    if (placement == Placement::Queued)
        added.notify_all();
    return placement;
}

std::optional<RemoteCmd> RemoteCmdQueue::popFront()
{
    Told told;
    told.what = RemoteCmd::Hold::Released;
    std::optional<RemoteCmd> record;
    {
        std::lock_guard guard(mutex);
        // Done before looking at the front, so that a stop whose lock has just ended can be the
        // very record this call returns.
        told.records = releaseHeld();
        if (!commands.empty()) {
            record = std::move(commands.front());
            commands.erase(commands.begin());
        }
    }
    // The sender hears of the release before the caller gets the record to send.
    tell(told);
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
    // Held stops count as content once the lock is off, because the next popFront queues them. The
    // test must stay the opposite of the one in waitForRecord, or a consumer could sleep on work
    // it has.
    return commands.empty() && (locked || closed || held.empty());
}

bool RemoteCmdQueue::waitForRecord(std::chrono::milliseconds limit)
{
    std::unique_lock guard(mutex);
    // The condition is tested before sleeping and after each wake, so a record queued earlier is
    // not missed and a wake without work does not end the wait. Clearing `locked` directly
    // notifies nobody; that is noticed at the limit at the latest.
    return added.wait_for(guard, limit,
                          [this] { return !commands.empty() || (!locked && !closed && !held.empty()); });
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
    Told told;
    {
        std::lock_guard guard(mutex);
        std::vector<RemoteCmd> stops;
        for (RemoteCmd& record : commands)
            if (record.live.isStop())
                stops.push_back(std::move(record));
        commands.clear();
        if (!locked) {
            // Nothing changes for these stops, so nobody is told.
            commands = std::move(stops);
        } else {
            // A procedure is taking the remote over: they go when it lets go, ahead of the stops
            // held since, which came after them. One held since in their stead is the same stop.
            std::erase_if(stops, [&](const RemoteCmd& record) {
                return std::any_of(held.begin(), held.end(),
                                   [&](const RemoteCmd& later) { return later.command == record.command; });
            });
            // Copied here and moved on the next line: both lists need them. `told.what` keeps its
            // initial Waits, so the senders learn that their queued stop is now held.
            held.insert(held.begin(), stops.begin(), stops.end());
            told.records = std::move(stops);
        }
    }
    tell(told);
}

void RemoteCmdQueue::disableListenLines()
{
    // A function that does nothing rather than an empty one, since calling an empty std::function
    // throws.
    callbackListenLines = ignoreLine;
}

// Records already queued stay and can still be popped. Locks are not counted: one unlock() ends
// any number of them.
void RemoteCmdQueue::lock()
{
    std::lock_guard guard(mutex);
    locked = true;
}

void RemoteCmdQueue::unlock()
{
    Told told;
    told.what = RemoteCmd::Hold::Released;
    {
        std::lock_guard guard(mutex);
        locked = false;
        // Released in the same step that ends the lock, so no ordinary add can get in ahead of the
        // held stops.
        told.records = releaseHeld();
    }
    if (!told.records.empty())
        added.notify_all();
    tell(told);
}

void RemoteCmdQueue::close(bool remoteGone)
{
    Told told;
    told.what = RemoteCmd::Hold::Lost;
    {
        std::lock_guard guard(mutex);
        // Nothing sets this back, so the queue cannot be used again.
        closed = true;
        gone = remoteGone;
        if (remoteGone) {
            // Queued stops are reported before held ones. Without `remoteGone` both kinds go
            // silently.
            for (RemoteCmd& record : commands)
                if (record.live.isStop())
                    told.records.push_back(std::move(record));
            for (RemoteCmd& record : held)
                told.records.push_back(std::move(record));
        }
        commands.clear();
        held.clear();
    }
    added.notify_all();
    tell(told);
}

void RemoteCmdQueue::add(const std::string& command)
{
    // The placement is ignored here and in the adds below; a caller that must react to a refusal
    // calls addRecord or addExclusiveRecord itself.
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
    // Such a callback can get a reply with `noResponse` set and has to test for it.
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
    // A named record, because addExclusiveRecord takes a reference it writes to.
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
