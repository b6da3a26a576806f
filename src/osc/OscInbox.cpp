/*
 * Queues decoded messages under one mutex and tells the producer when the consumer has to be asked
 * for a take. put sorts each message by its LiveKind into setting, stop or other and thins the
 * queue accordingly; take hands out a batch and clears takeAsked, so that the next put or fail can
 * ask again. The failure text and the dropped count travel beside the queue and are emptied by
 * their own calls.
 */
#include "osc/OscInbox.h"

#include "osc/OscArguments.h"

#include <algorithm>
#include <utility>

namespace ks {

LiveKind OscInbox::kindOf(const osc::Message& message)
{
    // "/kestrelon/dynmode" sets the mode alone, or the mode and its effect when a second value is given.
    return liveKindOfAddress(message.getAddress(), givenInt(message, 1).has_value());
}

// True once per round: the flag then holds further requests back until take clears it.
bool OscInbox::askForTake()
{
    if (takeAsked || (waiting.empty() && !failure))
        return false;
    takeAsked = true;
    return true;
}

// With stop A, a setting and stop A waiting, erasing the setting gives at = 1 and leaves two A
// side by side, of which the older goes. An erase at either end, or next to a non-stop, joins
// nothing.
void OscInbox::joinStopsAt(size_t at)
{
    if (at == 0 || at >= waiting.size() || !waiting[at - 1].kind.isStop() || !waiting[at].kind.isStop())
        return;
    size_t first = at - 1;
    while (first > 0 && waiting[first - 1].kind.isStop())
        --first;
    size_t end = at + 1;
    while (end < waiting.size() && waiting[end].kind.isStop())
        ++end;
    // From the newest back, a stop already seen later in the run goes.
    std::vector<std::string> seen;
    // Going downwards keeps the indexes still to be visited valid after an erase.
    for (size_t i = end; i-- > first;) {
        const std::string& key = waiting[i].kind.key;
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
        else
            seen.push_back(key);
    }
}

bool OscInbox::put(std::vector<osc::Message> messages)
{
    std::lock_guard lock(mutex);
    for (osc::Message& message : messages) {
        Waiting item{std::move(message), {}};
        item.kind = kindOf(item.message);
        if (item.kind.isSetting()) {
            // At most one waits per setting.
            const auto older = std::find_if(waiting.begin(), waiting.end(), [&](const Waiting& w) {
                return w.kind.isSetting() && w.kind.key == item.kind.key;
            });
            if (older != waiting.end()) {
                // The index is taken first, since erase invalidates the iterator.
                const auto at = static_cast<size_t>(older - waiting.begin());
                waiting.erase(older);
                joinStopsAt(at);
            }
        } else if (item.kind.isStop()) {
            // Only the run of stops at the tail is searched; a key stands in it at most once, so
            // the first match ends the search.
            for (size_t i = waiting.size(); i-- > 0 && waiting[i].kind.isStop();)
                if (waiting[i].kind.key == item.kind.key) {
                    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
        } else if (waiting.size() >= maxWaiting) {
            ++dropped;
            continue;
        }
        waiting.push_back(std::move(item));
    }
    return askForTake();
}

bool OscInbox::fail(std::string text)
{
    std::lock_guard lock(mutex);
    failure = std::move(text);
    return askForTake();
}

// With start, stop, start waiting, this returns start and stop and leaves the last start for
// another call.
std::vector<osc::Message> OscInbox::take()
{
    std::lock_guard lock(mutex);
    takeAsked = false;
    std::vector<osc::Message> out;
    while (!waiting.empty()) {
        const bool stop = waiting.front().kind.isStop();
        out.push_back(std::move(waiting.front().message));
        waiting.pop_front();
        if (stop)
            break;
    }
    // A flood that has passed leaves no memory behind.
    if (waiting.empty())
        waiting.shrink_to_fit();
    return out;
}

std::optional<std::string> OscInbox::takeFailure()
{
    std::lock_guard lock(mutex);
    // Moving out of an optional leaves it engaged, so the reset is what marks the failure as
    // taken.
    auto out = std::move(failure);
    failure.reset();
    return out;
}

size_t OscInbox::takeDropped()
{
    std::lock_guard lock(mutex);
    return std::exchange(dropped, 0);
}

bool OscInbox::empty()
{
    std::lock_guard lock(mutex);
    return waiting.empty();
}

size_t OscInbox::size()
{
    std::lock_guard lock(mutex);
    return waiting.size();
}

} // namespace ks
