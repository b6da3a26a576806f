#pragma once
// The loop over the selected elements that the prop preview plays while the show is stopped: the
// time range of the selection and a millisecond counter that runs on the application clock. One
// instance per process; the preview fills and advances it, the time ruler and the visualisations
// read it. Main thread only.
#include <memory>
#include <vector>

namespace ks {

class TrackGroup;

class SelectionTimer {
public:
    static std::shared_ptr<SelectionTimer> get();

    // The range of the selected elements of the active groups; starts the loop from 0 now.
    // Without a selected element the loop stops.
    static void clickedOnElement(const std::vector<std::shared_ptr<TrackGroup>>& groups);
    static void clickedOnElementInGroup(std::shared_ptr<TrackGroup> group);
    // Advances the counter while active, running and the show is stopped; playback stops the loop.
    static void update();
    // start + counter mod the range length; start for an empty or inverted range.
    static int getLoopTime();
    static int getDuration();
    // True when start, end, counter, active or running changed since the previous call.
    static bool hasChanged();

    int start = 0;
    int end = 0;
    int counter = 0;
    bool active = false;
    bool running = false;
    double lastTime = 0.0;
    int seenStart = 0;
    int seenEnd = 0;
    int seenCounter = 0;
    bool seenActive = false;
    bool seenRunning = false;
};

} // namespace ks
