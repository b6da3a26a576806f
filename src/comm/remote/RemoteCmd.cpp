/*
 * Fills in a command record through chained setters and later hands its reply to whichever
 * callbacks were set. The setters return the record itself, so a chain changes one object, and
 * dispatch changes nothing in it, so a record can be dispatched again.
 */
#include "comm/remote/RemoteCmd.h"

namespace ks {

RemoteCmd::RemoteCmd(std::string command) : command(std::move(command)) {}

RemoteCmd& RemoteCmd::setReplyCallback(ReplyCallback callback)
{
    onReply = std::move(callback);
    return *this;
}

RemoteCmd& RemoteCmd::setReplyCallbackAlways(ReplyCallback callback)
{
    onReply = std::move(callback);
    // Nothing here resets this flag: a later setReplyCallback replaces the callback but still
    // leaves it called for missing replies.
    callbackAlways = true;
    return *this;
}

RemoteCmd& RemoteCmd::setProgressCallback(ProgressCallback callback, int value)
{
    onProgress = std::move(callback);
    progressValue = value;
    return *this;
}

RemoteCmd& RemoteCmd::setDoneCallback(DoneCallback callback)
{
    onDone = std::move(callback);
    return *this;
}

RemoteCmd& RemoteCmd::setLegacyEndCallback(LegacyEndCallback callback, int bank, std::string name)
{
    onLegacyEnd = std::move(callback);
    this->bank = bank;
    this->name = std::move(name);
    return *this;
}

RemoteCmd& RemoteCmd::setAfterErasingCallback(AfterErasingCallback callback, int bank)
{
    onAfterErasing = std::move(callback);
    // The bank is shared with setLegacyEndCallback, so when both are used the later call decides
    // it for both.
    this->bank = bank;
    return *this;
}

RemoteCmd& RemoteCmd::setProtected(bool value)
{
    isProtected = value;
    return *this;
}

RemoteCmd& RemoteCmd::setDedupMode(int mode)
{
    dedupMode = mode;
    return *this;
}

std::string RemoteCmd::getFirstWord() const
{
    const size_t start = command.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    // For "  gping 0" start is 2 and end is 7, which gives "gping".
    const size_t end = command.find(' ', start);
    return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void RemoteCmd::dispatch(const RemoteCmdList& reply) const
{
    if (onReply)
        onReply(reply);
    if (onProgress)
        onProgress(progressValue);
    if (onDone)
        onDone();
    if (onLegacyEnd)
        onLegacyEnd(reply, bank, name);
    if (onAfterErasing)
        onAfterErasing(reply, bank);
}

} // namespace ks
