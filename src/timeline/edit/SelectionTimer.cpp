/*
 * Runs a looping time position over the span of the selected elements. A click sets the range and
 * restarts the counter, update adds the elapsed milliseconds, and getLoopTime folds the counter
 * into the range. All state sits in the one instance from get, so every caller sees the same loop.
 */
#include "timeline/edit/SelectionTimer.h"

#include "core/AppClock.h"
#include "core/ViewState.h"
#include "model/Track.h"
#include "model/TrackGroup.h"

#include "fw/Log.h"

#include <climits>

namespace ks {

std::shared_ptr<SelectionTimer> SelectionTimer::get()
{
    static std::shared_ptr<SelectionTimer> instance = std::make_shared<SelectionTimer>();
    return instance;
}

void SelectionTimer::clickedOnElement(const std::vector<std::shared_ptr<TrackGroup>>& groups)
{
    auto t = get();
    // These start values leave first above last when no element is found, which the test after the
    // loops relies on.
    int first = INT_MAX;
    int last = 0;
    for (const auto& group : groups) {
        if (!group || !group->isActive())
            continue;
        for (const auto& track : group->getTracks())
            for (const auto& element : track->getSelectedElements()) {
                first = std::min(first, static_cast<int>(element->startTime));
                last = std::max(last, static_cast<int>(element->endTime));
            }
    }
    // Nothing selected: no empty range is looped.
    if (first > last) {
        t->running = false;
        return;
    }
    t->running = true;
    t->start = first;
    t->end = last;
    t->counter = 0;
    // The new loop counts from now, not from whenever the timer last advanced.
    t->lastTime = appElapsedSeconds();
    KS_LOG_I("Start: " << t->start << " End: " << t->end);
}

void SelectionTimer::clickedOnElementInGroup(std::shared_ptr<TrackGroup> group)
{
    // A null group leaves a running loop as it is, whereas a list holding only null groups stops
    // it.
    if (group)
        clickedOnElement({std::move(group)});
}

void SelectionTimer::update()
{
    auto t = get();
    if (!t->active)
        return;
    if (isPlaying) {
        // The loop does not resume when playback ends; clickedOnElement has to start it again.
        t->running = false;
        return;
    }
    if (t->running) {
        double now = appElapsedSeconds();
        t->counter += static_cast<int>((now - t->lastTime) * 1000.0);
        t->lastTime = now;
    }
}

int SelectionTimer::getLoopTime()
{
    auto t = get();
    // An empty range has nothing to sweep; the division would be by zero or negative.
    if (t->end <= t->start)
        return t->start;
    long long length = static_cast<long long>(t->end) - t->start;
    // With start 1000, end 3000 and counter 4500, the length is 2000 and the result 1500. The end
    // itself is never returned, as the remainder stays below the length.
    return static_cast<int>(t->start + t->counter % length);
}

int SelectionTimer::getDuration()
{
    auto t = get();
    return t->end - t->start;
}

// Each call stores the values it compares, so a change is reported once, to whichever caller asks
// first.
bool SelectionTimer::hasChanged()
{
    auto t = get();
    bool changed = false;
    auto watch = [&changed](auto& seen, const auto& value) {
        if (seen != value) {
            seen = value;
            changed = true;
        }
    };
    watch(t->seenStart, t->start);
    watch(t->seenEnd, t->end);
    watch(t->seenCounter, t->counter);
    watch(t->seenActive, t->active);
    watch(t->seenRunning, t->running);
    return changed;
}

} // namespace ks
