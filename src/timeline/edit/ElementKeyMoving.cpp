/*
 * Turns arrow keys either into jumps of the cursor and selection or into edits of one element held
 * outside its track. keyDown picks the branch from the modifiers. The editing branches first call
 * liftMainElement, which takes the main element into lifted and records its track in firstTrack
 * and lastTrack; the move functions then change only lifted and those two indices. commitKeyMove,
 * reached from keyUp and mouseDown, writes clones into the spanned tracks and ends the edit.
 * swapWithNeighbour is the exception: it edits the track in place and leaves nothing lifted.
 */
#include "timeline/edit/ElementKeyMoving.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "model/ElementList.h"
#include "model/TrackList.h"
#include "timeline/edit/SelectionOrigin.h"
#include "ui/Focusable.h"
#include "utils/Numbers.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace ks {

ElementKeyMoving::ElementKeyMoving(std::shared_ptr<TrackList> trackList_, std::shared_ptr<SelectionOrigin> origin_)
    : EditingElementsManager(std::move(trackList_)), origin(std::move(origin_))
{
    addCallbacksEditedElements();
}

std::vector<AbstractElementRef> ElementKeyMoving::getEditedElements()
{
    // A lifted element sits in no track, so this list is how it is reported; it is empty when
    // nothing is lifted.
    if (lifted)
        return {lifted};
    return {};
}

std::vector<int> ElementKeyMoving::boundaries()
{
    // Collected anew on each call, because the edits below move the very edges these times come
    // from.
    return utils::collectKeyTimes(trackList->getAllElements());
}

int ElementKeyMoving::clampTrack(int index)
{
    const int count = static_cast<int>(trackList->getTrackCount());
    // With no tracks count - 1 is -1, and std::clamp needs its upper bound not below the lower
    // one. The 0 returned then is not a valid index, so loops over tracks still check the count.
    return std::clamp(index, 0, std::max(count - 1, 0));
}

// --- keys ----------------------------------------------------------------------------------------

void ElementKeyMoving::keyDown(fw::KeyEvent& event)
{
    // A focusedId other than -1 means something holds the key focus, and the arrows then belong to
    // it.
    if (focusedId != -1 || event.isHandled())
        return;
    const int code = event.getCode();
    if (code != fw::key::Up && code != fw::key::Down && code != fw::key::Left && code != fw::key::Right)
        return;
    const bool cmd = event.isMetaDown();
    const bool alt = event.isAltDown();
    const bool shift = event.isShiftDown();
    const bool vertical = code == fw::key::Up || code == fw::key::Down;
    // Used by the vertical branches only; Left and Right go by the right flag.
    const int delta = code == fw::key::Up ? -1 : 1;
    const bool right = code == fw::key::Right;
    // Alt+Up and Alt+Down zoom the timeline (the key table's rows); they leave the selection where
    // it is.
    if (vertical && alt && !cmd && !shift)
        return;

    if (vertical) {
        // With no main element to lift, Cmd+Shift falls back to plain navigation and does not
        // extend the selection.
        if (cmd && shift) {
            liftMainElement();
            if (lifted)
                spanTracks(delta);
            else
                navigateVertical(delta, false);
        } else if (cmd) {
            // The test is on the selected track, not on lifted. With a track selected but no main
            // element, the lift does nothing and moveTracks returns at once.
            if (trackList->getSelectedTrackIndex() != -1) {
                liftMainElement();
                moveTracks(delta);
            } else {
                navigateVertical(delta, false);
            }
        } else {
            navigateVertical(delta, shift);
        }
    } else if (cmd && shift) {
        moveEdge(right);
    } else if (cmd) {
        cmdHorizontal(right);
    } else if (alt) {
        nudge(right);
    } else {
        navigateHorizontal(right, shift);
    }
    // Reached after every branch above, also when it moved nothing; only the early returns skip
    // it.
    postAction(action::ScrollToSelection);
}

void ElementKeyMoving::keyUp(fw::KeyEvent& event)
{
    // Looks at the modifier state, not at which key came up: letting go of an arrow while Cmd is
    // held keeps the element lifted for the next press.
    if (!event.isMetaDown() && lifted)
        commitKeyMove();
}

void ElementKeyMoving::mouseDown(fw::MouseEvent&)
{
    // The event is not marked handled, so the same press can still do its ordinary work after the
    // commit.
    if (lifted)
        commitKeyMove();
}

// --- navigation ----------------------------------------------------------------------------------

AbstractElementRef ElementKeyMoving::selectAtCursor(const TrackRef& track)
{
    // Runs before the checks, so a missing track or an empty spot under the cursor leaves no
    // element selected.
    trackList->deselectAllElements();
    if (!track)
        return nullptr;
    AbstractElementRef found;
    // Both ends count as inside and the loop does not stop at a match. With elements 0-1000 and
    // 1000-2000 in that order and the cursor at 1000, both match and the second wins.
    for (const auto& e : track->getElements())
        if (e->startTime <= currentTime && currentTime <= e->endTime)
            found = e;
    if (found) {
        trackList->setMainElement(found);
        postAction(action::SelectionChanged);
    }
    return found;
}

void ElementKeyMoving::updateOrigin(const AbstractElementRef& selected, bool shift)
{
    // Without a selected track the origin stays as it was.
    const int t = trackList->getSelectedTrackIndex();
    if (t == -1)
        return;
    // Without an element the range shrinks to the cursor time. With one starting at 1000 and
    // lasting 500, the middle is 1250.
    int middle = currentTime;
    int start = currentTime;
    int end = currentTime;
    if (selected) {
        middle = selected->startTime + selected->getDuration() / 2;
        start = selected->startTime;
        end = selected->endTime;
    }
    // The origin's validity is read after selectRange. If there is none to extend from, the
    // current place becomes the origin for the next Shift press.
    if (shift) {
        origin->selectRange(t, start, end);
        if (!origin->valid)
            origin->set(t, middle, start, end);
    } else {
        origin->set(t, middle, start, end);
    }
    // Selection only; the functions that change elements pass true here.
    trackList->markChanged(false);
}

void ElementKeyMoving::navigateVertical(int delta, bool shift)
{
    const int count = static_cast<int>(trackList->getTrackCount());
    const int selectedIndex = trackList->getSelectedTrackIndex();
    // With no track selected, Up enters at the last track and Down at the first. A target past
    // either end changes no selection, but updateOrigin still runs with the cursor time.
    const int target = selectedIndex == -1 ? (delta < 0 ? count - 1 : 0) : selectedIndex + delta;
    AbstractElementRef selected;
    if (target >= 0 && target < count) {
        // A cursor outside the main element goes to that element's start, so the next track is
        // searched beside the element being left. This has to happen before the selection is
        // cleared, while the main element can still be asked for.
        if (auto main = trackList->getMainElement(); main && !main->containsCursorTime())
            currentTime = main->startTime;
        trackList->selectTrack(target);
        trackList->deselectAllElements();
        selected = selectAtCursor(trackList->getTracks()[static_cast<size_t>(target)]);
    }
    updateOrigin(selected, shift);
}

void ElementKeyMoving::navigateHorizontal(bool right, bool shift)
{
    if (auto main = trackList->getMainElement()) {
        // A cursor away from the main element first goes to its edge on the pressed side, and the
        // jump counts from there.
        if (currentTime < main->startTime || currentTime > main->endTime)
            currentTime = right ? main->endTime : main->startTime;
    }
    // During playback the cursor keeps running, so near boundaries are skipped. At 2000 with a
    // skip of 500, Right searches from 2501 and Left up to 1499.
    const int skip = isPlaying ? playSkip : 0;
    const int span = visibleEndTime - visibleStartTime;
    const auto times = boundaries();
    if (right) {
        const auto candidates = utils::filterInRange(times, currentTime + 1 + skip, showEndTime);
        // One press goes no further than the visible span. With 4000 visible, the cursor at 1000
        // and the next boundary at 9000, it stops at 5000. Taking front() here and back() below as
        // the nearest relies on ascending times.
        if (!candidates.empty())
            currentTime = std::min(candidates.front(), currentTime + span);
    } else {
        const auto candidates = utils::filterInRange(times, showStartTime, currentTime - 1 - skip);
        if (!candidates.empty())
            currentTime = std::max(candidates.back(), currentTime - span);
    }
    AbstractElementRef selected;
    // The cursor has already moved, so this selects at the new time.
    if (trackList->getSelectedTrackIndex() != -1)
        selected = selectAtCursor(trackList->getSelectedTrack());
    updateOrigin(selected, shift);
    // The new time is sent out only while playing; otherwise assigning currentTime is enough here.
    if (isPlaying)
        onSetTime.call(currentTime);
}

void ElementKeyMoving::nudge(bool right)
{
    // At high zoom one pixel can be worth less than one time unit; the minimum of 1 keeps the key
    // working. Selection and origin stay as they are.
    const int step = std::max(1, utils::pixelsToTime(1.0f));
    currentTime += right ? step : -step;
}

// --- editing with Cmd ----------------------------------------------------------------------------

void ElementKeyMoving::liftMainElement()
{
    // Later presses keep working on the element already held.
    if (lifted)
        return;
    auto main = trackList->getMainElement();
    if (!main)
        return;
    // Everything else is deselected first, because the delete below takes whatever is selected.
    // main was read beforehand, so it survives the deselection.
    trackList->deselectAllElements();
    trackList->setMainElement(main);
    // Both ends of the span start on the element's own track. At -1 nothing is lifted, and the
    // move functions check lifted before using the indices.
    firstTrack = lastTrack = trackList->getSelectedTrackIndex();
    if (firstTrack < 0)
        return;
    lifted = main;
    // The reference in lifted keeps the element alive once its track lets go of it.
    trackList->deleteSelectedElements(true);
    setEnabled(true);
}

// Exchanges the slots of the main element and a neighbour that touches it. Every refusal returns
// false before anything has changed, so the caller can lift the element instead.
bool ElementKeyMoving::swapWithNeighbour(bool right)
{
    auto track = trackList->getSelectedTrack();
    if (!track)
        return false;
    const int index = track->getMainElementIndex();
    if (index < 0)
        return false;
    const int other = right ? index + 1 : index - 1;
    if (other < 0 || other >= static_cast<int>(track->getElementCount()))
        return false;
    auto m = track->getElement(index);
    auto n = track->getElement(other);
    const bool touching = right ? m->endTime == n->startTime : n->endTime == m->startTime;
    if (!touching)
        return false;
    // All four times are read before either element is changed. With m at 0-1000 and n at
    // 1000-1500, Right puts m at 1000-1500 and n at 0-1000.
    const int ms = m->startTime;
    const int me = m->endTime;
    const int ns = n->startTime;
    const int ne = n->endTime;
    // Each takes the other's slot, and with it the slot's length.
    m->setTimes(ns, ne);
    n->setTimes(ms, me);
    // The exchange leaves the list out of start order, so it is sorted before the neighbours are
    // refreshed.
    std::stable_sort(track->elements.begin(), track->elements.end(),
                     [](const AbstractElementRef& a, const AbstractElementRef& b) { return a->startTime < b->startTime; });
    track->refreshNeighbors();
    track->markEdited();
    trackList->markChanged(true);
    // The cursor follows the moved element to its new slot.
    currentTime = m->startTime;
    return true;
}

void ElementKeyMoving::moveLiftedToBoundary(bool right)
{
    const int start = lifted->startTime;
    const int end = lifted->endTime;
    const auto times = boundaries();
    std::vector<int> starts;
    std::vector<int> ends;
    if (right) {
        // The start looks no further than the present end; the end looks on to the end of the
        // show.
        starts = utils::filterInRange(times, start, end);
        ends = utils::filterInRange(times, end, showEndTime);
    } else {
        starts = utils::filterInRange(times, showStartTime, start);
        // The end is kept off showStartTime, where the whole element would lie before the show.
        ends = utils::filterInRange(times, std::max(showStartTime + 1, start), end);
    }
    int best = 0;
    int distance = INT_MAX;
    // best and distance are shared by both searches. For 1000-2000 with boundaries at 1300 and
    // 2200, the start is 300 away and the end 200, so the element moves to 1200-2200.
    const bool startTook = utils::findClosestValue(best, distance, start, starts);
    // The end side wins only when strictly nearer.
    const bool endTook = utils::findClosestValue(best, distance, end, ends);
    // Read before the move, so that the cursor stays on the same edge afterwards.
    const bool cursorOnEnd = currentTime == end;
    if (endTook)
        lifted->moveTo(best - (end - start));
    else if (startTook)
        lifted->moveTo(best);
    else
        return;
    currentTime = cursorOnEnd ? lifted->endTime : lifted->startTime;
}

void ElementKeyMoving::cmdHorizontal(bool right)
{
    // A swap is tried only while nothing is lifted. When it succeeds lifted stays empty, the move
    // below is skipped and no commit is needed.
    if (!lifted && !swapWithNeighbour(right))
        liftMainElement();
    if (lifted)
        moveLiftedToBoundary(right);
    trackList->setDirty();
}

void ElementKeyMoving::moveEdge(bool right)
{
    liftMainElement();
    if (!lifted) {
        navigateHorizontal(right, false);
        return;
    }
    const int start = lifted->startTime;
    const int end = lifted->endTime;
    // A cursor on neither edge picks the one on the pressed side.
    if (currentTime != start && currentTime != end)
        currentTime = right ? end : start;
    const bool onStart = currentTime == start;
    const int edge = onStart ? start : end;
    const int opposite = onStart ? end : start;
    auto candidates = right ? utils::filterInRange(boundaries(), edge, showEndTime)
                            : utils::filterInRange(boundaries(), showStartTime, edge);
    // An edge landing on the other one would leave no length, and the commit would drop the element.
    candidates.erase(std::remove(candidates.begin(), candidates.end(), opposite), candidates.end());
    int best = 0;
    int distance = INT_MAX;
    if (utils::findClosestValue(best, distance, edge, candidates)) {
        // The cursor goes with the edge, which is how the next press knows which edge to carry on.
        // The start of 1000-2000 may pass the end and reach 2600; the commit restores the order.
        currentTime = best;
        if (onStart)
            lifted->setTimes(best, end);
        else
            lifted->setTimes(start, best);
    }
    trackList->setDirty();
}

void ElementKeyMoving::moveTracks(int delta)
{
    if (!lifted)
        return;
    const int oldFirst = firstTrack;
    // Each end is clamped on its own, so a span pushed against the border shrinks: with four
    // tracks, 2-3 moved down becomes 3-3.
    firstTrack = clampTrack(firstTrack + delta);
    lastTrack = clampTrack(lastTrack + delta);
    if (lifted->isKeepOrigSize()) {
        const auto tracks = trackList->getTracks();
        // The scale is measured on the old first track and applied to the new one, so the element
        // keeps its size across tracks of different segments.
        const double scale = lifted->calcScaleForLength(tracks[static_cast<size_t>(oldFirst)]->getDeviceSegment());
        lifted->updateScaleForOrigSize(tracks[static_cast<size_t>(firstTrack)]->getDeviceSegment(), scale);
    }
    refreshTrackSelection();
}

void ElementKeyMoving::spanTracks(int delta)
{
    // firstTrack stays as the anchor. The refresh selects lastTrack, so the next press continues
    // from there and may cross to the other side of the anchor.
    lastTrack = clampTrack(trackList->getSelectedTrackIndex() + delta);
    refreshTrackSelection();
}

void ElementKeyMoving::refreshTrackSelection()
{
    const int lo = std::min(firstTrack, lastTrack);
    const int hi = std::max(firstTrack, lastTrack);
    const auto tracks = trackList->getTracks();
    for (int i = 0; i < static_cast<int>(tracks.size()); ++i) {
        const auto& track = tracks[static_cast<size_t>(i)];
        // Tracks outside the span lose their selection, lastTrack becomes the selected track, and
        // those between only have their own flag cleared.
        if (i < lo || i > hi)
            track->clearSelection();
        else if (i == lastTrack)
            track->setSelected();
        else
            track->selected = false;
    }
    trackList->updateGroupSelection();
    trackList->setDirty();
}

void ElementKeyMoving::commitKeyMove()
{
    if (!lifted)
        return;
    // Cleared before cloning, so no copy carries the flag; the copy on lastTrack is made main
    // afterwards.
    lifted->mainSelected = false;
    // An edge carried past the other one is put back in order.
    lifted->normalizeTimes();
    const auto tracks = trackList->getTracks();
    const int count = static_cast<int>(tracks.size());
    const int lo = std::min(firstTrack, lastTrack);
    const int hi = std::max(firstTrack, lastTrack);
    AbstractElementRef mainClone;
    // A span of 1-3 yields three clones. The lifted object itself never enters a track.
    for (int i = std::max(lo, 0); i <= hi && i < count; ++i) {
        const auto& track = tracks[static_cast<size_t>(i)];
        auto copy = lifted->clone();
        if (lifted->isKeepOrigSize() && firstTrack < count) {
            // Every copy takes its scale from the first track, so all of them show the same size.
            const double scale = lifted->calcScaleForLength(tracks[static_cast<size_t>(firstTrack)]->getDeviceSegment());
            copy->updateScaleForOrigSize(track->getDeviceSegment(), scale);
        }
        track->addElement(copy, false);
        if (i == lastTrack)
            mainClone = copy;
    }
    if (mainClone)
        trackList->setMainElement(mainClone);
    trackList->markChanged(true);
    trackList->updateActiveGroups();
    if (lastTrack >= 0 && lastTrack < count)
        tracks[static_cast<size_t>(lastTrack)]->setSelected();
    // Last, since the loop above still reads lifted; from here the overlay draws nothing.
    setEnabled(false);
    lifted.reset();
}

// --- drawing -------------------------------------------------------------------------------------

void ElementKeyMoving::drawOverlay()
{
    if (!lifted)
        return;
    const auto tracks = trackList->getTracks();
    const int count = static_cast<int>(tracks.size());
    const int lo = std::min(firstTrack, lastTrack);
    const int hi = std::max(firstTrack, lastTrack);
    // The same range as in commitKeyMove, so the overlay covers the tracks that will receive a
    // copy.
    for (int i = std::max(lo, 0); i <= hi && i < count; ++i) {
        const auto& track = tracks[static_cast<size_t>(i)];
        // An element that keeps its original size is drawn with the first track's segment on every
        // track, matching the scale the commit uses.
        const auto& segment = lifted->isKeepOrigSize() && firstTrack < count
                                  ? tracks[static_cast<size_t>(firstTrack)]->getDeviceSegment()
                                  : track->getDeviceSegment();
        const float offset = track->getOffsetX();
        lifted->draw(segment, track->getRect(), offset, 1.0f);
        Draw::rectOutlineInside(lifted->getTrackRect(track->getRect(), offset), ColorA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    }
}

} // namespace ks
