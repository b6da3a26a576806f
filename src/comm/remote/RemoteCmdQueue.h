#pragma once
// The command queue of one remote controller. Any thread adds (the main thread's user actions,
// reply callbacks on the serial thread, workers); the remote's serial loop is the only consumer.
// Every operation takes the queue's mutex for its own duration only, so a callback may add to
// the queue it came from.
//
// Rules on top of first-in first-out:
// - A duplicate check per record (`RemoteCmd::dedupMode`) that compares with queued records only.
// - A lock: an upload or firmware procedure that owns the remote calls lock(); from then on every
//   ordinary add, exclusive ones included, is dropped, while the procedure's own records go in
//   through addUniqueRaw and addAll and the loop's retries through pushFront. The procedure ends
//   it with unlock() or with a record whose `releaseLock` is set. Stops (stop, blackout, standby)
//   are not dropped: they are held and queued the moment the lock ends, and clear() keeps them.
// - An exclusive add for user actions that must go out at once: it drops every pending record
//   that is not protected (settings and stops count as protected) and adds its own, protected.
// - Live commands, by the table of LiveCommands: at most one setting waits per key, the newest,
//   at the place of its latest arrival. A stop drops the waiting settings it ends and, a show
//   stop, the waiting starts; it goes behind the other commands waiting, but ahead of a waiting
//   brightness, which outlives it (a standby ends the live control's brightness, a line that
//   would start the live player again). The same stop twice with only stops between them is one.
//   So a burst of fader moves never holds back a stop, and a stop never leaves the props playing.
//   A ping is one record with the stop an older remote needs before it, so the two go together.
#include "comm/remote/RemoteCmd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class AbstractSerial;
class FirmwareConfig;
class RqFirmware;

class RemoteCmdQueue {
public:
    using LineListener = std::function<void(const std::string& line)>;

    RemoteCmdQueue(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                   std::shared_ptr<RqFirmware> rqFirmware);
    RemoteCmdQueue(const RemoteCmdQueue&) = delete;
    RemoteCmdQueue& operator=(const RemoteCmdQueue&) = delete;

    // What became of an add.
    enum class Placement {
        Queued,
        // A stop while a procedure holds the queue: queued when the lock ends.
        Held,
        // Refused: a duplicate, or an ordinary add while locked.
        Dropped,
    };

    // Places a copy (see `place`) unless the record's duplicate check finds a match; ignores the
    // lock.
    Placement addUniqueRaw(const RemoteCmd& record);
    // While locked: held when a stop, else dropped. Otherwise as addUniqueRaw.
    Placement addRecord(const RemoteCmd& record);
    // All records in order, in one step; no duplicate check, ignores the lock.
    void addAll(const std::vector<RemoteCmd>& records);
    // Goes out next; no duplicate check, ignores the lock. A retry is dropped when a record
    // waits that makes it moot (a newer value of its setting, a stop that ends it).
    void pushFront(const RemoteCmd& record);
    // Marks `record` protected (also when refused). While locked as addRecord; otherwise drops
    // every unprotected record and places a copy, in one step.
    Placement addExclusiveRecord(RemoteCmd& record);
    // The first record, or nothing when the queue is empty (another thread may have just
    // cleared it).
    std::optional<RemoteCmd> popFront();
    void dropFront();
    bool isEmpty();
    // Returns as soon as a record is queued, or after `limit`; true when one is.
    bool waitForRecord(std::chrono::milliseconds limit);
    size_t size();
    // Drops every queued record but the stops: while locked they are held for the lock's end,
    // otherwise they stay where they are.
    void clear();
    // Lines read from the remote go nowhere again. Serial thread only, like the listener itself.
    void disableListenLines();

    // The lock of a procedure that owns the remote; survives an exclusive add that runs while
    // it is taken. unlock() queues the stops held meanwhile, then tells each (`onHold`).
    void lock();
    void unlock();
    // Stops waiting for the lock to end.
    size_t heldCount();

    // Convenience adds: a record of `command` with the named fields set, through addRecord (so
    // dropped while locked), or through addExclusiveRecord for the exclusive ones.
    void add(const std::string& command);
    void addNoReply(const std::string& command);
    void addDelayed(const std::string& command, int64_t delayAfterMs);
    void addWithCallback(const std::string& command, RemoteCmd::ReplyCallback callback);
    void addUnique(const std::string& command, int dedupMode);
    void addUniqueWithCallback(const std::string& command, RemoteCmd::ReplyCallback callback, int dedupMode);
    void addWithFollowUp(const std::string& command, const std::string& followUp);
    void addAlwaysWithAttempts(const std::string& command, RemoteCmd::ReplyCallback callback, int readAttempts);
    void addAlwaysDelayed(const std::string& command, int64_t delayAfterMs, RemoteCmd::ReplyCallback callback);
    void addAlwaysUnique(const std::string& command, RemoteCmd::ReplyCallback callback, int dedupMode);
    void addExclusive(const std::string& command);
    void addExclusiveDelayed(const std::string& command, int64_t delayAfterMs);

    // The remote's loop has ended for good: every record goes, held ones too, and later adds are
    // dropped. With `remoteGone` each stop among them, and each stop added later, is told Lost.
    void close(bool remoteGone);

    std::shared_ptr<RqFirmware> rqFirmware;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<FirmwareConfig> firmwareConfig;
    // Sees every raw line the serial loop reads, line end included. Always callable.
    LineListener callbackListenLines;
    // Set while a procedure owns the queue. Adds test it under the queue's mutex; lock() and
    // unlock() set it under the same mutex. Readers elsewhere only look.
    std::atomic<bool> locked{false};

private:
    // What the caller of an add is told once the mutex is let go.
    struct Told {
        std::vector<RemoteCmd> records;
        RemoteCmd::Hold what = RemoteCmd::Hold::Waits;
    };

    // A copy with its live kind.
    static RemoteCmd classified(const RemoteCmd& record);
    // True when `record` must be dropped as a duplicate; `mutex` held.
    bool isDuplicate(const RemoteCmd& record) const;
    // Unless a duplicate: places the classified record by the live rules above. `mutex` held;
    // false when dropped.
    bool place(const RemoteCmd& record);
    // While locked, or closed: a stop is held (once per command text), anything else dropped.
    // `mutex` held; a held or lost stop is added to `told`.
    Placement refuseOrHold(const RemoteCmd& record, Told& told);
    // addUniqueRaw, or with `heedLock` addRecord.
    Placement add(const RemoteCmd& record, bool heedLock);
    // Held stops are queued when the lock is off, also when something cleared `locked` without
    // unlock(). `mutex` held; returns the records queued, for their `onHold`.
    std::vector<RemoteCmd> releaseHeld();
    static void tell(const Told& told);

    std::mutex mutex;
    std::condition_variable added;
    std::vector<RemoteCmd> commands;
    std::vector<RemoteCmd> held;
    // Set by close(); `gone` when the remote went with it.
    bool closed = false;
    bool gone = false;
};

using RemoteCmdQueueRef = std::shared_ptr<RemoteCmdQueue>;

} // namespace ks
