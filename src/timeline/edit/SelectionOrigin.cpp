/*
 * Keeps the fixed end of a range selection and passes it, with the new point, to the track list,
 * which does the selecting. The anchor is placed through set or setFromPoint, or re-read from the
 * main element by refresh, which the callbacks registered in the constructor run. selectTo and
 * selectRange only read it.
 */
#include "timeline/edit/SelectionOrigin.h"

#include "model/TrackList.h"

#include <algorithm>
#include <utility>

namespace ks {

SelectionOrigin::SelectionOrigin(std::shared_ptr<TrackList> trackList_) : trackList(std::move(trackList_))
{
    // The track list may outlive the composition that made this origin.
    std::weak_ptr<int> alive = lifeToken;
    // The lambda holds a raw this, so the weak token must be tested before refresh touches any
    // member.
    auto onChange = [this, alive] {
        if (!alive.expired())
            refresh();
    };
    trackList->addGroupsChangedCallback(onChange);
    trackList->addElementsChangedCallback(onChange);
}

void SelectionOrigin::set(int trackIndex_, int time_, int startTime_, int endTime_)
{
    trackIndex = trackIndex_;
    time = time_;
    startTime = startTime_;
    endTime = endTime_;
    if (trackIndex != -1)
        valid = true;
}

void SelectionOrigin::setFromPoint(vec2 point)
{
    // A point has no span, so start and end both equal its time.
    const int t = trackList->positionToTime(point);
    set(trackList->getTrackIndexAtY(point), t, t, t);
}

void SelectionOrigin::refresh()
{
    const auto tracks = trackList->getTracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        for (const auto& e : tracks[i]->getElements()) {
            // The first match in track order wins and ends the search. An element starting at 1000
            // with duration 500 puts the anchor time at 1250.
            if (!e->mainSelected)
                continue;
            trackIndex = static_cast<int>(i);
            time = e->startTime + e->getDuration() / 2;
            startTime = e->startTime;
            endTime = e->endTime;
            valid = true;
            return;
        }
    }
    if (tracks.empty())
        valid = false;
}

void SelectionOrigin::selectTo(int trackIndex_, int time_)
{
    if (valid)
        trackList->selectElementsInRange(trackIndex_, trackIndex, time_, time);
}

void SelectionOrigin::selectRange(int trackIndex_, int startTime_, int endTime_)
{
    // An anchor span of 3000 to 4000 and a given span of 1000 to 2000 select 1000 to 4000.
    if (valid)
        trackList->selectElementsInRange(trackIndex, trackIndex_, std::min(startTime, startTime_),
                                         std::max(endTime, endTime_));
}

} // namespace ks
