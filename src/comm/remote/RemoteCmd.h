#pragma once
// One command for the remote controller, as queued on its RemoteCmdQueue: the text and how its
// reply is read and handled (pauses, retry, follow-up, callbacks, duplicate check). A value: the
// queue keeps copies, and the serial loop works on the copy it took and calls the callbacks on
// its own thread.
#include "comm/remote/LiveCommands.h"
#include "comm/remote/RemoteCmdList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ks {

class RemoteCmd {
public:
    using ReplyCallback = std::function<void(RemoteCmdList reply)>;
    using ProgressCallback = std::function<void(int value)>;
    using DoneCallback = std::function<void()>;
    using LegacyEndCallback = std::function<void(RemoteCmdList reply, int bank, std::string name)>;
    using AfterErasingCallback = std::function<void(RemoteCmdList reply, int bank)>;

    explicit RemoteCmd(std::string command);

    // Setters chain: RemoteCmd("gping 0").setReplyCallback(f).setProtected(true).
    RemoteCmd& setReplyCallback(ReplyCallback callback);
    // The callback also sees a reply that never came (`noResponse` set).
    RemoteCmd& setReplyCallbackAlways(ReplyCallback callback);
    RemoteCmd& setProgressCallback(ProgressCallback callback, int value);
    RemoteCmd& setDoneCallback(DoneCallback callback);
    RemoteCmd& setLegacyEndCallback(LegacyEndCallback callback, int bank, std::string name);
    RemoteCmd& setAfterErasingCallback(AfterErasingCallback callback, int bank);
    RemoteCmd& setProtected(bool value);
    RemoteCmd& setDedupMode(int mode);

    // The command up to its first space, leading spaces skipped; empty for a blank command.
    std::string getFirstWord() const;
    // Calls, each only when set: onReply, onProgress, onDone, onLegacyEnd, onAfterErasing.
    void dispatch(const RemoteCmdList& reply) const;

    // "Error 1" puts a copy back at the front of the queue, at most maxError1Retries times.
    bool retryOnError1 = false;
    // After this record, whatever its reply, the port's busy flag and the queue's lock are cleared.
    bool releaseLock = false;
    // Sent after a returned reply until it is answered OK, at most 20 times.
    std::string followUp;
    // Only written: no reply, no callback, no follow-up.
    bool noReply = false;
    // Without line end.
    std::string command;
    // Written just before `command` as its part, no reply read for it: the two go out, or are
    // dropped, together (an older remote's ping stops the prop's live player first).
    std::string leadIn;
    static constexpr int defaultReadAttempts = 100;
    // Read passes of 10 ms each; below 1 nothing is read and the reply is a no-response.
    int readAttempts = defaultReadAttempts;
    // The remote does not echo this command: the reply starts with the first line read.
    bool noEcho = false;
    int64_t delayBeforeReadMs = 0;
    // Pause after the callbacks of a returned reply.
    int64_t delayAfterMs = 0;
    // The callbacks also run for a reply that never came.
    bool callbackAlways = false;
    ReplyCallback onReply;
    int progressValue = -1;
    ProgressCallback onProgress;
    DoneCallback onDone;
    // Only onLegacyEnd and onAfterErasing read these.
    int bank = -1;
    std::string name;
    LegacyEndCallback onLegacyEnd;
    AfterErasingCallback onAfterErasing;
    // Survives an exclusive add; the exclusive add marks the record it adds.
    bool isProtected = false;
    // 0: no check; 1: dropped when a queued record has the same text; 2: the same first word.
    int dedupMode = 0;
    // What the command does to the props (LiveCommands), set by the queue as it takes the record.
    LiveKind live;
    // A stop the queue holds while a procedure owns the remote is told, outside the queue's mutex:
    // Waits as it is held, Released as it is queued at the procedure's end, Lost when it is
    // dropped unsent because the remote is gone (a queued one too).
    enum class Hold : uint8_t { Waits, Released, Lost };
    std::function<void(Hold)> onHold;
    // How often this record has come back after "Error 1".
    int error1Retries = 0;

    // A remote that keeps answering "Error 1" is given up on after this many retries.
    static constexpr int maxError1Retries = 10;
};

} // namespace ks
