#pragma once
// The anchor of range selections on the timeline: a track (by index among the current tracks),
// a time and, for keyboard work, the span of the element at the anchor. Shift-clicks and
// Shift-arrows select everything between it and the new point. It follows the main element
// whenever the show's groups or elements change. Main thread only.
#include "fw/Geometry.h"

#include <memory>

namespace ks {

class TrackList;

class SelectionOrigin {
public:
    // Registers refresh on the track list's change lists; the origin must outlive neither.
    explicit SelectionOrigin(std::shared_ptr<TrackList> trackList);

    // Index -1 keeps `valid` as it is.
    void set(int trackIndex, int time, int startTime, int endTime);
    void setFromPoint(vec2 point);
    // Moves to the main element; without one it stays, unless the show has no track left.
    void refresh();
    // Selects from the origin to the point; nothing while not valid.
    void selectTo(int trackIndex, int time);
    // Selects over the union of the origin's span and the given one; nothing while not valid.
    void selectRange(int trackIndex, int startTime, int endTime);

    std::shared_ptr<TrackList> trackList;
    int trackIndex = -1;
    int time = -1;
    int startTime = -1;
    int endTime = -1;
    bool valid = false;

private:
    std::shared_ptr<int> lifeToken = std::make_shared<int>(0);
};

} // namespace ks
