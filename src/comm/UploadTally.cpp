/*
 * Collects how each device's write ended and turns the outcomes into status lines. A tally enters
 * itself in a shared list when it is made; tellUploadOutcome offers an outcome to the listed
 * tallies in turn, and the first one with an open part for that device takes it. update is meant
 * to be called repeatedly: it answers false while a part is open, then settles the end once.
 */
#include "comm/UploadTally.h"

#include "core/AppClock.h"
#include "core/StatusMessages.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <sstream>

namespace ks {
namespace {

std::mutex tallyMutex;
// Every tally alive, oldest first.
std::vector<UploadTally*> openTallies;

} // namespace

UploadTally::UploadTally(std::vector<Part> parts, std::function<double()> clock)
    : clock(clock ? std::move(clock) : std::function<double()>(appElapsedSeconds))
{
    // `this->` matters: the parameter of the same name hides the member and may have been moved
    // from.
    startTime = this->clock();
    for (auto& part : parts) {
        State state;
        state.part = std::move(part);
        states.push_back(std::move(state));
    }
    // Listed last, with the parts in place, so a device telling from another thread meets a
    // complete tally.
    std::lock_guard lock(tallyMutex);
    openTallies.push_back(this);
}

UploadTally::~UploadTally()
{
    std::lock_guard lock(tallyMutex);
    std::erase(openTallies, this);
}

std::string UploadTally::finishedText(double seconds)
{
    std::ostringstream text;
    // Rounded to hundredths, and the stream prints no trailing zeros: 2.104 becomes "2.1 sec".
    text << "Upload finished " << std::round(seconds * 100.0) / 100.0 << " sec";
    return text.str();
}

bool UploadTally::takeLocked(const void* device, bool ok, const std::string& text)
{
    // Ended parts do not match, so a device listed twice takes one outcome for each part, in list
    // order.
    const auto found = std::find_if(states.begin(), states.end(),
                                    [&](const State& s) { return !s.ended && s.part.device == device; });
    if (found == states.end())
        return false;
    found->ended = true;
    found->ok = ok;
    found->text = text;
    // A failure is news while the others are still written: at once.
    if (!ok && !text.empty())
        pushStatusResult(text);
    return true;
}

void UploadTally::end(const void* device, bool ok, const std::string& text)
{
    std::lock_guard lock(tallyMutex);
    // The result is dropped on purpose: for a device with no open part this changes nothing and
    // says nothing, unlike tellUploadOutcome.
    takeLocked(device, ok, text);
}

bool UploadTally::hasEnded(const void* device) const
{
    std::lock_guard lock(tallyMutex);
    return std::none_of(states.begin(), states.end(),
                        [&](const State& s) { return !s.ended && s.part.device == device; });
}

std::vector<UploadTally::Part> UploadTally::pending() const
{
    std::lock_guard lock(tallyMutex);
    std::vector<Part> parts;
    for (const auto& s : states)
        if (!s.ended)
            parts.push_back(s.part);
    return parts;
}

bool UploadTally::update()
{
    std::string text;
    {
        std::lock_guard lock(tallyMutex);
        if (said)
            return true;
        // A tally without parts passes this test at once and ends without a text.
        if (std::any_of(states.begin(), states.end(), [](const State& s) { return !s.ended; }))
            return false;
        said = true;
        // Each failure was told as it came, and the last one stays on the line: the end is told
        // only when every device holds the show.
        const bool allWritten = std::all_of(states.begin(), states.end(), [](const State& s) { return s.ok; });
        if (allWritten && !states.empty())
            text = states.size() == 1 && !states.front().text.empty() ? states.front().text
                                                                       : finishedText(clock() - startTime);
    }
    // The text is pushed after the mutex is released, so devices that are telling their outcomes
    // do not wait for it.
    if (!text.empty())
        pushStatusResult(text);
    return true;
}

void tellUploadOutcome(const void* device, bool ok, const std::string& text)
{
    {
        // Held over the whole walk: a tally's destructor needs the same mutex to leave the list,
        // so the pointers stay valid.
        std::lock_guard lock(tallyMutex);
        for (auto* tally : openTallies)
            if (tally->takeLocked(device, ok, text))
                return;
    }
    if (!text.empty())
        pushStatusResult(text);
}

} // namespace ks
