/*
 * Keeps the state of one device operation and decides where its ending is reported. A worker's
 * begin records its thread id, and finish compares that id with its caller's to tell the running
 * operation's end from a start refused elsewhere. One mutex guards the texts, the read mark and
 * the runner id; the progress values and upload mark are atomics.
 */
#include "comm/OperationOutcome.h"

#include "comm/UploadTally.h"
#include "core/StatusMessages.h"

namespace ks {

OperationOutcome::OperationOutcome(std::function<void()> onFinish, const void* owner)
    : onFinish(std::move(onFinish)), owner(owner)
{
}

void OperationOutcome::begin(bool upload)
{
    {
        std::lock_guard lock(mutex);
        runner = std::this_thread::get_id();
    }
    uploading = upload;
}

void OperationOutcome::finish(bool ok, const std::string& text)
{
    bool announce = ok;
    {
        std::lock_guard lock(mutex);
        const auto self = std::this_thread::get_id();
        if (runner != std::thread::id() && runner != self) {
            // A start refused while another operation runs: that one goes on undisturbed.
            if (!ok) {
                message = text;
                messageRead = false;
            }
            announce = false;
        } else {
            // A failure with no operation begun stays off the status line: runner is then the
            // empty id, which equals no running thread's.
            announce = ok || runner == self;
            if (announce && uploading && !text.empty()) {
                // Runs with the mutex held, and std::mutex is not recursive, so nothing reached
                // from here may call this object's locking methods.
                tellUploadOutcome(owner, ok, text);
                announce = false;
            }
            runner = {};
            // A message left by a start refused meanwhile outlives a success.
            if (!ok) {
                message = text;
                messageRead = false;
            }
            statusActive = false;
            statusText.clear();
            progress = -1;
            eraseProgress = -1;
            uploading = false;
        }
    }
    if (announce && !text.empty())
        pushStatusResult(text);
    // Called with the mutex released, so the callback may read the status or message; a refused
    // start triggers it too.
    if (onFinish)
        onFinish();
}

void OperationOutcome::setStatus(bool active, const std::string& text)
{
    std::lock_guard lock(mutex);
    statusActive = active;
    statusText = text;
}

std::pair<bool, std::string> OperationOutcome::getStatus() const
{
    std::lock_guard lock(mutex);
    return {statusActive, statusText};
}

std::string OperationOutcome::getMessage() const
{
    std::lock_guard lock(mutex);
    return message;
}

std::string OperationOutcome::takeMessage()
{
    std::lock_guard lock(mutex);
    if (!message.empty())
        messageRead = true;
    return message;
}

void OperationOutcome::clearReadMessage()
{
    std::lock_guard lock(mutex);
    if (messageRead) {
        message.clear();
        messageRead = false;
    }
}

void OperationOutcome::clearMessage()
{
    std::lock_guard lock(mutex);
    message.clear();
    messageRead = false;
}

} // namespace ks
