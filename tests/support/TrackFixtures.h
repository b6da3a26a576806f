#pragma once
// Small helpers for the track structure tests: real solid elements at chosen times, and the
// times of a track's elements in a form that compares and prints well.
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "model/Track.h"

#include <memory>
#include <utility>
#include <vector>

namespace ks::test {

using Span = std::pair<int32_t, int32_t>;

inline std::shared_ptr<AbstractElement> solid(int32_t start, int32_t end)
{
    auto e = std::make_shared<RqSolidElement>();
    e->setTimes(start, end);
    return e;
}

inline std::vector<Span> spans(const std::vector<AbstractElementRef>& list)
{
    std::vector<Span> result;
    for (const auto& e : list)
        result.emplace_back(e->startTime, e->endTime);
    return result;
}

inline std::vector<Span> spans(const Track& track)
{
    return spans(track.elements);
}

// A track holding unselected elements at the given spans.
inline TrackRef trackWith(const std::vector<Span>& list)
{
    auto track = std::make_shared<Track>();
    for (auto [s, e] : list)
        track->addElement(solid(s, e), false);
    track->deselectAll();
    return track;
}

// The show-wide times the track code reads, all 0 for the test.
struct ShowTimes {
    ShowTimes()
    {
        currentTime = 0;
        showStartTime = 0;
        showEndTime = 0;
        visibleStartTime = 0;
        visibleEndTime = 0;
        mouseTime = 0;
    }
};

} // namespace ks::test
