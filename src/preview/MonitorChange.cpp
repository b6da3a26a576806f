/*
 * Compares the monitor state with what the previous call saw and remembers the new values.
 */
#include "preview/MonitorChange.h"

#include "core/ViewState.h"
#include "model/TrackList.h"

namespace ks {

bool MonitorChange::check(TrackList& trackList)
{
    // Both results are stored first, since || between the calls would skip the second after a
    // true.
    const bool current = trackList.updateCurrentElements();
    const bool main = trackList.updateMainElements();
    bool changed = current || main;
    const int selected = trackList.getSelectedGroupIndex();
    if (selected != lastSelectedIndex) {
        lastSelectedIndex = selected;
        changed = true;
    }
    if (isPlaying != lastPlaying) {
        lastPlaying = isPlaying;
        changed = true;
    }
    return changed;
}

} // namespace ks
