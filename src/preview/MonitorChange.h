#pragma once
// What every group monitor redraws for: the element under the cursor or the main element of a
// group changed, another group was selected, or play started or stopped.
namespace ks {

class TrackList;

struct MonitorChange {
    int lastSelectedIndex = -1;
    bool lastPlaying = false;

    // True when one of them changed since the last call; runs both element checks every time.
    bool check(TrackList& trackList);
};

} // namespace ks
