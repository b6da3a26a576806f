/*
 * Passes messages and one progress caption from any thread to the status line. Posters append
 * under a single mutex and the reader takes everything at once.
 */
#include "core/StatusMessages.h"

#include <utility>

namespace ks {

std::mutex statusMessageMutex;

namespace {

std::vector<StatusMessage> statusMessageQueue;
std::string statusProgressCaption;

} // namespace

void pushStatusMessage(const std::string& text, bool replace)
{
    std::lock_guard lock(statusMessageMutex);
    // Clears everything pending, including outcomes, warnings and withdrawals not yet taken.
    if (replace)
        statusMessageQueue.clear();
    statusMessageQueue.push_back({text, replace});
}

void pushStatusResult(const std::string& text)
{
    std::lock_guard lock(statusMessageMutex);
    statusMessageQueue.push_back({text, false, true});
}

void pushStatusWarning(const std::string& text)
{
    std::lock_guard lock(statusMessageMutex);
    statusMessageQueue.push_back({.text = text, .result = true, .overShow = true});
}

void withdrawStatusMessage(const std::string& text)
{
    std::lock_guard lock(statusMessageMutex);
    // Earlier withdrawals of the same text are kept; only messages to be shown are removed.
    std::erase_if(statusMessageQueue, [&](const StatusMessage& m) { return !m.withdraw && m.text == text; });
    // The status line may have taken it already.
    statusMessageQueue.push_back({text, false, false, true});
}

std::vector<StatusMessage> takeStatusMessages()
{
    std::lock_guard lock(statusMessageMutex);
    // Moves the queue out and leaves it empty, so the caller can work through the messages without
    // holding the lock.
    return std::exchange(statusMessageQueue, {});
}

void setStatusProgressCaption(const std::string& text)
{
    std::lock_guard lock(statusMessageMutex);
    statusProgressCaption = text;
}

std::string takeStatusProgressCaption()
{
    std::lock_guard lock(statusMessageMutex);
    return std::exchange(statusProgressCaption, {});
}

} // namespace ks
