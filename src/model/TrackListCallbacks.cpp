// How editors hook into the show: plain listener lists, the filter chains that let an edit in
// progress shape what the show answers, and the main-element and selection edits around them.
#include "model/TrackList.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace ks {

// The maker is built on the first call and shared by all callers after that. The returned
// reference lets a caller replace it in place, and the change is then seen by each later user.
TrackList::TileElementMaker& TrackList::tileElementMaker()
{
    static TileElementMaker maker;
    return maker;
}

void TrackList::addGroupsChangedCallback(std::function<void()> callback)
{
    groupsChangedCallbacks.add(std::move(callback));
}

void TrackList::addElementsChangedCallback(std::function<void()> callback)
{
    elementsChangedCallbacks.add(std::move(callback));
}

void TrackList::addEditedElementsCallback(std::function<void()> callback)
{
    editedElementsCallbacks.add(std::move(callback));
}

void TrackList::notifyElementsChanged()
{
    elementsChangedCallbacks.call();
}

void TrackList::addElementSetFilter(std::function<std::set<int>(std::set<int>)> filter)
{
    elementSetFilters.add(std::move(filter));
}

void TrackList::addMainElementFilter(std::function<AbstractElementRef(AbstractElementRef)> filter)
{
    mainElementFilters.add(std::move(filter));
}

void TrackList::addTrackFilter(std::function<TrackRef(TrackRef)> filter)
{
    trackFilters.add(std::move(filter));
}

void TrackList::addStartTimeFilter(std::function<int(int)> filter)
{
    startTimeFilters.add(std::move(filter));
}

void TrackList::addDurationFilter(std::function<int(int)> filter)
{
    durationFilters.add(std::move(filter));
}

// Tracks are marked edited for both kinds of change. The argument picks which flag is raised and
// leaves the other as it was, so a structural change does not by itself report a selection change.
void TrackList::markChanged(bool structural)
{
    markAllTracksEdited();
    if (structural)
        showChanged = true;
    else
        selectionChanged = true;
    postAction(action::ShowChanged);
}

void TrackList::markAllTracksEdited()
{
    for (const auto& g : getGroups(true))
        for (const auto& t : g->getTracks())
            t->markEdited();
}

// Takes a non-null element. Old main flags are cleared first, since clearing them afterwards would
// also wipe the flag set here. The element is marked selected as well, so the main element is part
// of the selection when refreshSelection() reads the flags.
void TrackList::setMainElement(const AbstractElementRef& element)
{
    clearMainFlags();
    element->selected = true;
    element->mainSelected = true;
    refreshSelection();
    onShowOptions.call(element->type);
}

void TrackList::clearMainFlags()
{
    for (const auto& t : getTracks())
        t->clearMainFlags();
}

// Prefers the selected element closest to elementIndex on the given track. If that track has no
// selection, the first selected element of the nearest track that has one becomes main. An index
// outside the track list, or a show with no selection, leaves the main element as it was.
void TrackList::setMainNearest(int trackIndex, int elementIndex)
{
    const auto tracks = getTracks();
    if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= tracks.size())
        return;
    const auto& track = tracks[static_cast<size_t>(trackIndex)];
    if (track->hasSelectedElements()) {
        setMainElement(track->getElement(track->getNearestSelectedIndex(elementIndex)));
        return;
    }
    if (!hasSelectedElements())
        return;
    track->clearSelection();
    // elementIndex counts elements of the original track and means nothing on another one, so the
    // first selected element is taken here.
    if (auto nearest = getNearestTrackWithSelection(trackIndex)) {
        const auto selected = nearest->getSelectedElements();
        if (!selected.empty())
            setMainElement(selected.front());
    }
}

// Returns null when no track has a selection. With selections on tracks 1 and 4 and trackIndex 2,
// the distances are 1 and 2, so track 1 wins; with trackIndex 1 the distance is 0 and nothing can
// beat it.
TrackRef TrackList::getNearestTrackWithSelection(int trackIndex)
{
    const auto tracks = getTracks();
    TrackRef nearest;
    // Starting at the maximum lets the first track with a selection become the candidate, however
    // far away it is.
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i]->hasSelectedElements())
            continue;
        // Ascending walk with a strict comparison: a tie keeps the lower index.
        const int64_t distance = std::llabs(static_cast<int64_t>(i) - trackIndex);
        if (distance < bestDistance) {
            bestDistance = distance;
            nearest = tracks[i];
        }
    }
    return nearest;
}

// Turns the target time into a shift: a selection starting at 2000 and moved to 500 asks for
// -1500. That request is then limited by clampSelectionShift() before it is applied.
void TrackList::moveSelectionTo(int startMs)
{
    if (!hasSelectedElements())
        return;
    const auto tracks = getTracks();
    // One limit for all tracks keeps the selected elements in place relative to each other.
    const int64_t wanted = static_cast<int64_t>(startMs) - getSelectionStart();
    // The difference is taken in 64 bits and cut to the 32-bit range before narrowing, so a very
    // large request ends at the limit instead of wrapping round and moving the selection the
    // opposite way.
    const auto delta = clampSelectionShift(
        tracks, static_cast<int32_t>(std::clamp<int64_t>(wanted, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max())));
    for (const auto& t : tracks)
        t->moveSelectedElementsBy(delta);
}

void TrackList::setSelectedDuration(int durationMs)
{
    for (const auto& t : getTracks())
        t->setSelectedElementsDuration(durationMs);
}

} // namespace ks
