// Selection of the show, the queries the editors, panels and previews read it through, the edits
// the track list makes itself and the change check of the undo history.
#include "model/TrackList.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "model/ElementList.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace ks {

namespace {

// The model whose options a panel shows while no group is selected.
constexpr int32_t fallbackModelType = 136;

} // namespace

// --- selection derivation ----------------------------------------------------------------------

void TrackList::refreshSelection()
{
    // Derives the selected group from the main element. The old selection is dropped everywhere
    // first, then the first track that has a main element is selected together with its group.
    // Without a main element no group is selected afterwards.
    auto& current = getGroups();
    for (const auto& g : current)
        g->unselect();
    for (const auto& g : current) {
        for (const auto& t : g->getTracks()) {
            if (t->hasMainElement()) {
                t->setSelected();
                g->select();
                return;
            }
        }
    }
}

void TrackList::updateMainElement()
{
    // Turns the selected flags of the elements into one main element. Call it after changing those
    // flags: the main flags and the group selection are not brought up to date by the flags
    // themselves.
    const auto tracks = getTracks();
    for (const auto& t : tracks)
        t->clearMainFlags();
    // The first selected element in group, track and list order wins, not the earliest in time.
    // The return after it keeps a second element from being marked.
    for (const auto& t : tracks) {
        for (const auto& e : t->getElements()) {
            if (!e->selected)
                continue;
            e->mainSelected = true;
            // Has to follow the line above, because refreshSelection() looks for the track with
            // the main element. The options callback comes last and so finds the new selection in
            // place.
            refreshSelection();
            onShowOptions.call(e->type);
            return;
        }
    }
    // Reached when no element is selected: the main flags are already cleared, so this leaves the
    // groups unselected, and no options are shown.
    refreshSelection();
}

void TrackList::updateActiveGroups()
{
    // setActive(false) also drops the group's selected flags, which refreshSelection drops anyway.
    for (const auto& g : getGroups()) {
        // A group is active when at least one of its tracks has a selected element; a group
        // without tracks becomes inactive.
        const auto& tracks = g->getTracks();
        g->setActive(std::any_of(tracks.begin(), tracks.end(), [](const TrackRef& t) { return t->hasSelectedElements(); }));
    }
    // Puts the selection back on the group of the main element. It relies on the main flags being
    // current, which is why updateMainElement() runs before this method in selectAllElements() and
    // splitAtCurrentTime().
    refreshSelection();
}

void TrackList::updateGroupSelection()
{
    // Goes the other way from refreshSelection(): here the flags of the tracks decide, and the
    // group follows them.
    for (const auto& g : getGroups()) {
        const auto& tracks = g->getTracks();
        // any_of over no tracks would be false and clear the flag, so an empty group is left with
        // the one it has.
        if (tracks.empty())
            continue;
        g->setSelectedFlag(std::any_of(tracks.begin(), tracks.end(), [](const TrackRef& t) { return t->isSelected(); }));
    }
}

// --- selection commands ------------------------------------------------------------------------

void TrackList::selectTrack(int index)
{
    auto& current = getGroups();
    for (const auto& g : current)
        g->deselectAll();
    // The groups are already deselected at this point, so a negative index serves to clear the
    // selection. An index past the last track ends the same way, by running out of the loop.
    if (index < 0)
        return;
    int n = 0;
    for (const auto& g : current) {
        for (const auto& t : g->getTracks()) {
            // Counts through the groups without a restart: with groups of 2 and 3 tracks, index 3
            // is the second track of the second group.
            if (n++ == index) {
                t->setSelected();
                g->setSelectedFlag(true);
                return;
            }
        }
    }
}

void TrackList::selectGroup(const TrackGroupRef& group, bool exclusive)
{
    // The other groups lose their selected state in both cases; exclusive also calls deselectAll()
    // on them. If the group passed in is not in the list, no group ends up selected.
    for (const auto& g : getGroups()) {
        if (g == group) {
            g->select();
            continue;
        }
        g->unselect();
        if (exclusive)
            g->deselectAll();
    }
}

void TrackList::selectGroupAt(size_t index)
{
    auto& current = getGroups();
    // Runs before the index is checked, so an index past the end clears the selection and selects
    // nothing.
    for (const auto& g : current)
        g->deselectAll();
    if (index < current.size())
        current[index]->select();
}

void TrackList::deselectAll()
{
    for (const auto& g : getGroups())
        g->deselectAll();
}

void TrackList::unselectGroups()
{
    for (const auto& g : getGroups())
        g->unselect();
}

bool TrackList::hasSelectedGroup()
{
    const auto& current = getGroups();
    return std::any_of(current.begin(), current.end(), [](const TrackGroupRef& g) { return g->isSelected(); });
}

void TrackList::selectAllElements()
{
    for (const auto& t : getTracks())
        t->selectAll();
    // The order matters: the main element must be settled before updateActiveGroups(), whose last
    // step selects the group by it.
    updateMainElement();
    updateActiveGroups();
}

void TrackList::deselectAllElements()
{
    for (const auto& t : getTracks())
        t->deselectAll();
}

bool TrackList::areAllElementsSelected()
{
    const auto tracks = getTracks();
    // With no tracks this is true, since all_of holds for an empty list.
    return std::all_of(tracks.begin(), tracks.end(), [](const TrackRef& t) { return t->areAllSelected(); });
}

bool TrackList::hasSelectedElements()
{
    for (const auto& g : getGroups())
        for (const auto& t : g->getTracks())
            if (t->hasSelectedElements())
                return true;
    return false;
}

// --- queries -----------------------------------------------------------------------------------

std::vector<AbstractElementRef> TrackList::getSelectedElements()
{
    // The result is in group, track and list order and shares the elements with the tracks: a
    // change made through it changes the show.
    std::vector<AbstractElementRef> result;
    for (const auto& g : getGroups())
        for (const auto& t : g->getTracks())
            for (const auto& e : t->getElements())
                if (e->selected)
                    result.push_back(e);
    return result;
}

std::vector<AbstractElementRef> TrackList::getAllElements(bool main)
{
    std::vector<AbstractElementRef> result;
    for (const auto& g : getGroups(main))
        for (const auto& t : g->getTracks())
            result.insert(result.end(), t->getElements().begin(), t->getElements().end());
    return result;
}

AbstractElementRef TrackList::getMainElement()
{
    // Leaves the loops by break instead of return, so that the filters get their turn whether or
    // not an element was found. They can replace the result, and callers still have to expect
    // null.
    AbstractElementRef found;
    for (const auto& g : getGroups()) {
        for (const auto& t : g->getTracks()) {
            found = utils::findMainElement(t->getElements());
            if (found)
                break;
        }
        if (found)
            break;
    }
    return mainElementFilters.run(found);
}

int TrackList::getSelectionStart()
{
    const auto selected = getSelectedElements();
    // An empty selection has no time range, so 0 stands in for it before the filters run. A result
    // of 0 can thus also mean that nothing is selected.
    const int start = selected.empty() ? 0 : utils::getTimeRange(selected).first;
    return startTimeFilters.run(start);
}

int TrackList::getMainElementDuration()
{
    const auto main = getMainElement();
    return durationFilters.run(main ? main->getDuration() : 0);
}

int TrackList::getSelectedTrackIndex()
{
    // Counts across groups as selectTrack() does; -1 means that no track is selected.
    int index = 0;
    for (const auto& g : getGroups()) {
        for (const auto& t : g->getTracks()) {
            if (t->isSelected())
                return index;
            ++index;
        }
    }
    return -1;
}

int TrackList::getSelectedGroupIndex()
{
    const auto& current = getGroups();
    for (size_t i = 0; i < current.size(); ++i)
        if (current[i]->isSelected())
            return static_cast<int>(i);
    return -1;
}

TrackRef TrackList::getSelectedTrack()
{
    // As in getMainElement(), the search ends by break so that trackFilters also sees a null
    // result.
    TrackRef found;
    for (const auto& g : getGroups()) {
        for (const auto& t : g->getTracks()) {
            if (t->isSelected()) {
                found = t;
                break;
            }
        }
        if (found)
            break;
    }
    return trackFilters.run(found);
}

TrackGroupRef TrackList::getSelectedGroup()
{
    for (const auto& g : getGroups())
        if (g->isSelected())
            return g;
    return nullptr;
}

std::vector<TrackGroupRef> TrackList::getActiveGroups()
{
    std::vector<TrackGroupRef> result;
    for (const auto& g : getGroups())
        if (g->isActive())
            result.push_back(g);
    return result;
}

DeviceConfig TrackList::getSelectedDeviceConfig()
{
    if (auto g = getSelectedGroup())
        return g->getDeviceConfig();
    return DeviceConfig(fallbackModelType);
}

std::vector<TrackRef> TrackList::getVisibleTracks()
{
    std::vector<TrackRef> result;
    // Without a clip no track counts as visible, so getVisibleElementPointers() is empty then too.
    if (!clip)
        return result;
    for (const auto& g : getGroups())
        for (const auto& t : g->getTracks())
            if (t->getRect().intersects(*clip))
                result.push_back(t);
    return result;
}

std::vector<AbstractElement*> TrackList::getVisibleElementPointers()
{
    // These are plain pointers that keep nothing alive. Use them before the tracks change, since a
    // deleted element would leave its pointer dangling.
    std::vector<AbstractElement*> result;
    for (const auto& t : getVisibleTracks()) {
        const auto visible = t->getVisibleElements();
        result.insert(result.end(), visible.begin(), visible.end());
    }
    return result;
}

// --- edits -------------------------------------------------------------------------------------

void TrackList::deleteSelectedElements(bool silent)
{
    for (const auto& t : getTracks())
        t->deleteSelectedElements();
    // The callbacks run even if nothing was selected; silent holds them back for callers that do
    // their own follow-up.
    if (!silent)
        elementsChangedCallbacks.call();
}

void TrackList::purgeUnusedImages()
{
    // The set starts with the ids the filters add, so users of images outside the elements can
    // keep theirs. An id missing from it is not reported as used to the image buffer below.
    std::set<int> used = elementSetFilters.run(std::set<int>());
    for (const auto& e : getAllElements(true))
        if (e->isType(ElementType::Img))
            if (auto image = std::dynamic_pointer_cast<ImgElement>(e))
                used.insert(image->imageId);
    imageBuffer.removeUnused(used);
}

void TrackList::splitAtCurrentTime()
{
    const int t = currentTime;
    const auto tracks = getTracks();
    // Strict on both sides, so neither half can be empty: at t = 1000 an element from 0 to 1000 is
    // not cut, one from 0 to 1001 is.
    const auto under = [t](const AbstractElementRef& e) { return e->startTime < t && t < e->endTime; };

    // Decides what may be cut. If a selected element lies under the current time anywhere,
    // unselected ones are left alone in every track; otherwise whatever lies under it is cut.
    bool spans = false;
    for (const auto& track : tracks)
        for (const auto& e : track->getElements())
            spans = spans || (e->selected && under(e));

    for (const auto& track : tracks) {
        auto& elements = track->elements;
        for (size_t i = 0; i < elements.size(); ++i) {
            const AbstractElementRef e = elements[i];
            if (spans && !e->selected)
                continue;
            // A visited element that is not under the time loses its selection here. The one to be
            // cut gets the flag back below, before it is cloned.
            e->selected = false;
            if (!under(e))
                continue;
            e->selected = true;
            auto first = e->clone();
            auto second = e->clone();
            // Both halves are full clones that differ in their times: 1000 to 5000 cut at 3000
            // becomes 1000 to 3000 and 3000 to 5000.
            first->setEndTime(t, track->segment);
            second->setStartTime(t, track->segment);
            track->deselectAll();
            // The list changes under the loop from here on, so i must not be used again; the break
            // below sees to that.
            elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
            track->addElements({first, second});
            // One cut per track.
            break;
        }
    }
    // Flags and elements have changed, so the main element is chosen anew first and the groups
    // follow it.
    updateMainElement();
    updateActiveGroups();
}

void TrackList::replaceSelectedWith(const AbstractElementRef& templateElement)
{
    if (!templateElement)
        return;
    for (const auto& track : getTracks()) {
        // A copy of the list, because the old elements are still needed while the replacements are
        // built and the track is changed afterwards.
        const std::vector<AbstractElementRef> selected = track->getSelectedElements();
        if (selected.empty())
            continue;
        const DeviceSegment& segment = track->getDeviceSegment();
        std::vector<AbstractElementRef> replacements;
        for (const auto& e : selected) {
            // One clone for each selected element, so that replacements do not share state with
            // each other or with the template.
            AbstractElementRef n = templateElement->clone();
            n->setTimes(e->startTime, e->endTime);
            n->keepOrigSize = e->keepOrigSize;
            auto oldImage = std::dynamic_pointer_cast<ImgElement>(e);
            auto newImage = std::dynamic_pointer_cast<ImgElement>(n);
            // The new image id is read before the assignment, which overwrites it with the old
            // one. setImage() then puts the new picture back into the otherwise old settings.
            if (e->isType(ElementType::Img) && oldImage && newImage) {
                // The old element with the new picture: every setting is the old one's.
                const int32_t id = newImage->imageId;
                *newImage = *oldImage;
                newImage->setImage(&imageBuffer, id);
                newImage->setModifiers();
            }
            // The scale is worked out from the old element, which is why this happens while it
            // still exists.
            if (e->keepOrigSize)
                n->updateScaleForOrigSize(segment, e->calcScaleForLength(segment));
            replacements.push_back(n);
        }
        // Deleting goes first: a replacement may have taken over the selected flag with the old
        // settings and would be deleted too if it were added before.
        track->deleteSelectedElements();
        track->addElements(replacements);
    }
    // Clears the caches of the groups before the refresh is posted, so that the preview does not
    // draw from data of the replaced elements.
    for (const auto& group : getGroups())
        group->getDataCacheList().clear();
    postAction(action::RefreshPreview);
}

// --- preview support ---------------------------------------------------------------------------

bool TrackList::updateCurrentElements()
{
    // The call stands left of the || on purpose: the other way round, the first change would keep
    // the remaining tracks from being updated. updateMainElements() and checkForChanges() do the
    // same.
    bool changed = false;
    for (const auto& t : getTracks())
        changed = t->updateCurrentElement() || changed;
    // A group that comes or goes counts as a change even when no track reports one.
    const uint64_t count = getGroupCount();
    if (count != lastGroupCount) {
        lastGroupCount = count;
        changed = true;
    }
    return changed;
}

bool TrackList::updateMainElements()
{
    bool changed = false;
    for (const auto& t : getTracks())
        changed = t->updateMainElement() || changed;
    return changed;
}

// --- change check ------------------------------------------------------------------------------

bool TrackList::checkForChanges()
{
    // Compares the show with the state of the last call and takes over the new state as it goes. A
    // change is therefore reported once: a second call with no edit in between finds nothing from
    // these comparisons.
    lastCheckShowChanged = false;
    bool changed = false;
    auto& current = getGroups();
    for (const auto& g : current) {
        changed = g->checkChanged() || changed;
        // Which groups are active is part of the selection, not of the show.
        if (g->takeActiveChanged())
            selectionChanged = true;
    }

    // Each marker carries its own last known time, so a moved marker is noticed although the
    // number of markers stays the same.
    for (auto& marker : timeMarkers) {
        if (marker.time != marker.committedTime) {
            marker.committedTime = marker.time;
            changed = true;
        }
    }

    const uint64_t trackCount = getTrackCount();
    if (trackCount != lastTrackCount) {
        lastTrackCount = trackCount;
        changed = true;
    }
    if (timeMarkers.size() != lastMarkerCount) {
        lastMarkerCount = timeMarkers.size();
        changed = true;
    }

    // The play range and the repeat flag shape every generated show, so cached shows go stale,
    // those of groups the active filter hides too; a change of the repeat flag alone asks for no
    // undo step.
    bool rangeChanged = showStartTime != lastShowStartTime || showEndTime != lastShowEndTime;
    // Both comparisons are made before the last values are overwritten below; afterwards the
    // difference would be gone and the caches would stay.
    bool repeatChanged = isRepeat != lastRepeat;
    lastRepeat = isRepeat;
    if (rangeChanged || repeatChanged)
        releaseExportCaches();

    if (showStartTime != lastShowStartTime) {
        lastShowStartTime = showStartTime;
        changed = true;
    }
    if (showEndTime != lastShowEndTime) {
        lastShowEndTime = showEndTime;
        changed = true;
    }

    bool result = changed;
    if (showChanged) {
        showChanged = false;
        result = true;
    }
    // Set before the selection is added to the result. A mere selection change thus returns true
    // with lastCheckShowChanged still false, which lets a caller tell the two apart.
    if (result)
        lastCheckShowChanged = true;
    if (selectionChanged) {
        selectionChanged = false;
        result = true;
    }
    return result;
}

} // namespace ks
