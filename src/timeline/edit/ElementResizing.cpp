/*
 * Turns a drag on an element edge into new start and end times. mouseMove looks for an edge near
 * the pointer, mouseDown fixes its time and kind, and the first mouseDrag takes the affected
 * elements out of their tracks into trackRecords, together with the times they had. From then on
 * applyResize works out the result from those recorded times, and mouseUp or cancelOperation
 * inserts the elements again. A double click runs the same collect and commit steps around
 * extendToNeighbours. The flag hovering doubles as the sign that nothing has been collected yet,
 * which is why prepareResizing clears it.
 */
#include "timeline/edit/ElementResizing.h"

#include "core/Callbacks.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "model/TrackHandle.h"
#include "model/TrackList.h"
#include "ui/UiComponent.h"
#include "utils/MouseEvent.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ks {

ElementResizing::ElementResizing(std::shared_ptr<TrackList> trackList_) : EditingElementsManager(std::move(trackList_))
{
    addCallbacksEditedElements();
}

ElementResizing::~ElementResizing()
{
    trackRecords.clear();
    hoverTrack.reset();
}

// The pointers lead into the vectors of the record, so they hold only until its runs are changed
// or the record is moved. Callers use the list at once and build a new one next time.
std::vector<ResizeElement*> ElementResizing::elementsOf(ResizeTrack& record)
{
    std::vector<ResizeElement*> list;
    for (auto& run : record.runs)
        for (auto& e : run.elements)
            list.push_back(&e);
    return list;
}

std::vector<AbstractElementRef> ElementResizing::getEditedElements()
{
    std::vector<AbstractElementRef> list;
    for (const auto& record : trackRecords)
        for (const auto& run : record.runs)
            for (const auto& e : run.elements)
                list.push_back(e.element);
    return list;
}

// --- hover and grab ----------------------------------------------------------------------------------

void ElementResizing::mouseMove(fw::MouseEvent& event)
{
    const vec2 p = utils::getEventPos(event);
    // findEdge has to come last in this condition: when it succeeds it overwrites hoverTrack and
    // mouseTime, which must not happen for a handled event or a pointer outside the visible area.
    if (UiComponent::contains(trackList->getVisibleRect(), p) && !event.isHandled() && findEdge(p)) {
        cursorType = 0;
        hovering = true;
        event.setHandled();
        return;
    }
    // The cursor is given back only if this manager was the one that had set it; otherwise a
    // cursor chosen elsewhere would be lost on every move.
    if (hovering)
        cursorType = -1;
    hovering = false;
}

// On success hoverTrack and mouseTime describe the edge; on failure both keep their old values.
// The first track with an edge in reach ends the search, so distances are compared within one
// track and not between tracks.
bool ElementResizing::findEdge(vec2 position)
{
    // Elements narrower than this have no grips. At the limit of 20 pixels, the two inner reaches
    // of 6 pixels still leave 8 pixels in the middle for other actions.
    const int shortest = utils::pixelsToTime(minElementPixels);
    for (const auto& group : trackList->getGroups()) {
        const auto& handle = group->getTrackHandle();
        for (const auto& track : group->getTracks()) {
            // Sideways the area grows by the reach, so an edge at the very border of the track can
            // be caught from outside. Vertically it shrinks by 3 pixels at top and bottom.
            if (!UiComponent::contains(track->getRect().inflated(vec2(edgeReach, -3.0f)), position))
                continue;
            if (handle && UiComponent::contains(handle->rect, position))
                continue;
            const float x = position.x - track->getOffsetX();
            bool chosen = false;
            int best = 0;
            float bestDistance = 0.0f;
            for (const auto& e : track->getElements()) {
                if (e->getDuration() < shortest)
                    continue;
                for (const int t : {e->startTime, e->endTime}) {
                    const float distance = std::fabs(utils::timeToPixels(t) - x);
                    // The nearest edge wins; on a tie the earlier one stays.
                    if (distance < edgeReach && (!chosen || distance < bestDistance)) {
                        chosen = true;
                        best = t;
                        bestDistance = distance;
                    }
                }
            }
            if (chosen) {
                hoverTrack = track;
                // The mouse time is set to the exact edge time. mouseDown copies it into edgeTime,
                // and the later searches compare edge times for equality, so a time merely close
                // to the edge would match nothing.
                mouseTime = best;
                return true;
            }
        }
    }
    return false;
}

void ElementResizing::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeft() || !hovering)
        return;
    edgeTime = mouseTime;
    edgeKind = detectEdgeKind();
    if (edgeKind != ResizeEdge::None) {
        altDown = event.isAltDown();
        setEnabled(true);
    }
    event.setHandled();
}

// Selected elements decide first. Two selected edges at this time form a joint, while a single one
// is moved alone even if an unselected neighbour touches it: with 0-1000 selected and 1000-2000
// not, an edge at 1000 gives End. Without a selected edge here, the selection is replaced by the
// element found at the edge.
ResizeEdge ElementResizing::detectEdgeKind()
{
    if (!hoverTrack)
        return ResizeEdge::None;
    int count = 0;
    ResizeEdge kind = ResizeEdge::None;
    for (const auto& e : hoverTrack->getElements()) {
        if (!e->selected)
            continue;
        if (e->endTime == edgeTime) {
            ++count;
            kind = ResizeEdge::End;
        }
        if (e->startTime == edgeTime) {
            ++count;
            kind = ResizeEdge::Start;
        }
    }
    if (count >= 2)
        return ResizeEdge::Joint;
    if (count == 1)
        return kind;

    AbstractElementRef ending;
    AbstractElementRef starting;
    for (const auto& e : hoverTrack->getElements()) {
        if (!ending && e->endTime == edgeTime)
            ending = e;
        if (!starting && e->startTime == edgeTime)
            starting = e;
    }
    trackList->deselectAllElements();
    // At a joint the ending element becomes the main one. The starting one need not be selected,
    // because collectElements also takes elements of the hovered track by their edge time.
    if (ending)
        trackList->setMainElement(ending);
    else if (starting)
        trackList->setMainElement(starting);
    if (ending && starting)
        return ResizeEdge::Joint;
    if (ending)
        return ResizeEdge::End;
    if (starting)
        return ResizeEdge::Start;
    return ResizeEdge::None;
}

// --- the resize --------------------------------------------------------------------------------------

void ElementResizing::prepareResizing()
{
    KS_LOG_I("Prepare elements for resizing.");
    // The order matters: computeRange reads the records that collectElements fills, and both
    // depend on edgeKind and edgeTime from the press.
    trackRecords.clear();
    collectElements();
    computeRange();
    hovering = false;
}

// Moves the affected elements from the tracks into records. A track that gives up nothing still
// gets a record, with no runs, so code that walks the records must cope with empty ones.
void ElementResizing::collectElements()
{
    for (const auto& track : trackList->getTracks()) {
        ResizeTrack record{track, {}};
        const bool onHover = track == hoverTrack;
        auto& list = track->elements;
        int lastEnd = -1;
        std::vector<AbstractElementRef> kept;
        kept.reserve(list.size());
        for (const auto& e : list) {
            bool take = e->selected;
            if (onHover) {
                // On the hovered track the grabbed edge counts as well as the selection, since the
                // element under the pointer may be unselected. Other tracks contribute their
                // selected elements only.
                if (edgeKind == ResizeEdge::Start)
                    take = take || e->startTime == edgeTime;
                else if (edgeKind == ResizeEdge::End)
                    take = take || e->endTime == edgeTime;
                else if (edgeKind == ResizeEdge::Joint)
                    take = take || e->startTime == edgeTime || e->endTime == edgeTime;
                else
                    take = false;
            }
            if (!take) {
                kept.push_back(e);
                continue;
            }
            // A gap opens a new run. Elements 0-1000, 1000-2000 and 3000-4000 give the runs 0-2000
            // and 3000-4000, each of which is later resized as a unit.
            if (record.runs.empty() || e->startTime != lastEnd)
                record.runs.push_back(ResizeRun{e->startTime, e->endTime, {}});
            auto& run = record.runs.back();
            run.end = e->endTime;
            // These times and the length scale are the reference for the whole drag and for
            // Escape. They stay untouched while the element itself is changed.
            run.elements.push_back(
                ResizeElement{e, e->startTime, e->endTime, -1.0, -1.0, e->calcScaleForLength(track->getDeviceSegment())});
            lastEnd = e->endTime;
        }
        if (kept.size() != list.size()) {
            list = std::move(kept);
            track->markEdited();
            track->dirty = true;
            track->refreshNeighbors();
        }
        trackRecords.push_back(std::move(record));
    }
}

// Expresses each element as fractions of the common range, for the proportional resize. In a range
// of 1000 to 3000 an element at 1500-2000 gets 0.25 and 0.5.
void ElementResizing::computeRange()
{
    rangeStart = std::numeric_limits<int>::max();
    rangeEnd = std::numeric_limits<int>::min();
    for (auto& record : trackRecords)
        for (auto* e : elementsOf(record)) {
            rangeStart = std::min(rangeStart, e->startTime);
            rangeEnd = std::max(rangeEnd, e->endTime);
        }
    // The range is pinned to the grabbed edge so that this edge follows the mouse exactly.
    // Elements of other tracks may reach beyond it and then have fractions outside 0 to 1.
    if (edgeKind == ResizeEdge::End)
        rangeEnd = edgeTime;
    else if (edgeKind == ResizeEdge::Start)
        rangeStart = edgeTime;
    const double span = static_cast<double>(static_cast<int64_t>(rangeEnd) - rangeStart);
    for (auto& record : trackRecords)
        for (auto* e : elementsOf(record)) {
            e->relStart = static_cast<double>(e->startTime - rangeStart) / span;
            e->relEnd = static_cast<double>(e->endTime - rangeStart) / span;
        }
}

void ElementResizing::applyResize()
{
    const int delta = dragTime - edgeTime;
    const bool right = dragTime > edgeTime;
    for (auto& record : trackRecords) {
        const auto& segment = record.track->getDeviceSegment();
        for (auto* e : elementsOf(record)) {
            // Starting again from the recorded times keeps repeated calls from adding up, and lets
            // Alt be pressed or released in mid-drag without a trace of the other mode.
            e->element->startTime = e->startTime;
            e->element->endTime = e->endTime;
        }
        if (altDown) {
            // A joint is stretched like an end: the start stays and the end moves. With the range
            // 1000 to 3000 and a delta of 1000 the span becomes 3000, so fractions 0.25 and 0.5
            // give 1750 and 2500.
            const int newStart = rangeStart + (edgeKind == ResizeEdge::Start ? delta : 0);
            const double span = rangeEnd + (edgeKind == ResizeEdge::Start ? 0 : delta) - newStart;
            for (auto* e : elementsOf(record)) {
                e->element->startTime = static_cast<int>(e->relStart * span + newStart);
                e->element->endTime = static_cast<int>(e->relEnd * span + newStart);
                e->element->normalizeTimes();
            }
        } else if (edgeKind == ResizeEdge::End) {
            for (auto& run : record.runs) {
                const int newEnd = run.end + delta;
                if (right) {
                    // Growing to the right affects just the last element of the run; those before
                    // it keep their lengths.
                    run.elements.back().element->endTime = newEnd;
                } else if (newEnd < run.start) {
                    // The end was dragged past the start of the run, so the run turns over. For a
                    // run of 1000-2000 and a new end of 400, the first element becomes 400-1000
                    // and the others shrink to nothing at 400.
                    for (auto& e : run.elements)
                        e.element->startTime = e.element->endTime = newEnd;
                    run.elements.front().element->startTime = newEnd;
                    run.elements.front().element->endTime = run.start;
                } else {
                    // Shortening cuts from the right. With 1000-2000 and 2000-3000 and a new end
                    // of 1500, the second element collapses to 1500-1500 and the first becomes
                    // 1000-1500.
                    for (auto& e : run.elements) {
                        if (e.startTime > newEnd)
                            e.element->startTime = e.element->endTime = newEnd;
                        else if (e.endTime > newEnd)
                            e.element->endTime = newEnd;
                    }
                }
            }
        } else if (edgeKind == ResizeEdge::Start) {
            // Mirror image of the end case: growing left changes the first element, shortening
            // cuts from the left, and passing the end of the run leaves the last element between
            // the old end and the mouse.
            for (auto& run : record.runs) {
                const int newStart = run.start + delta;
                if (!right) {
                    run.elements.front().element->startTime = newStart;
                } else if (newStart > run.end) {
                    for (auto& e : run.elements)
                        e.element->startTime = e.element->endTime = newStart;
                    run.elements.back().element->startTime = run.end;
                    run.elements.back().element->endTime = newStart;
                } else {
                    for (auto& e : run.elements) {
                        if (e.endTime < newStart)
                            e.element->startTime = e.element->endTime = newStart;
                        else if (e.startTime < newStart)
                            e.element->startTime = newStart;
                    }
                }
            }
        } else if (edgeKind == ResizeEdge::Joint) {
            // A run of one element has no joint and keeps its times. In longer runs the outer
            // edges stay put, while the elements between the first and the last shift as a whole.
            for (auto& run : record.runs) {
                if (run.elements.size() < 2)
                    continue;
                run.elements.front().element->setEndTime(run.elements.front().endTime + delta, segment);
                for (size_t i = 1; i + 1 < run.elements.size(); ++i)
                    run.elements[i].element->moveTo(run.elements[i].startTime + delta);
                run.elements.back().element->setStartTime(run.elements.back().startTime + delta, segment);
            }
        }
        // Runs were resized independently of one another and may now overlap, so they are
        // separated before the kept sizes are derived from the final times.
        separateRuns(record, right);
        refreshKeptSizes(record);
    }
}

// Lets the run that moves in the drag direction push into the next one. Going right, a run that
// now ends at 5000 trims a following 4000-6000 to 5000-6000 and collapses a following 4000-4800 to
// 5000-5000.
void ElementResizing::separateRuns(ResizeTrack& record, bool right)
{
    if (right) {
        int limit = -1;
        for (auto& run : record.runs) {
            for (auto& e : run.elements) {
                auto& el = *e.element;
                if (el.endTime <= limit)
                    el.startTime = el.endTime = limit;
                else if (el.startTime < limit)
                    el.startTime = limit;
            }
            // The limit is raised after the run is finished, so that elements of one run are not
            // trimmed against each other.
            for (auto& e : run.elements)
                limit = std::max(limit, e.element->endTime);
        }
    } else {
        // Going left, the runs are visited from last to first and the limit is the smallest start
        // so far; here the later run wins over the earlier one.
        int limit = std::numeric_limits<int>::max();
        for (auto it = record.runs.rbegin(); it != record.runs.rend(); ++it) {
            for (auto& e : it->elements) {
                auto& el = *e.element;
                if (el.startTime >= limit)
                    el.startTime = el.endTime = limit;
                else if (el.endTime > limit)
                    el.endTime = limit;
            }
            int smallest = std::numeric_limits<int>::max();
            for (auto& e : it->elements)
                smallest = std::min(smallest, e.element->startTime);
            limit = smallest;
        }
    }
}

void ElementResizing::refreshKeptSizes(ResizeTrack& record)
{
    const auto& segment = record.track->getDeviceSegment();
    for (auto* e : elementsOf(record)) {
        // The scale is taken from the value recorded at collection, not from the current one, so
        // it does not drift over many drag events.
        if (e->element->keepOrigSize)
            e->element->updateScaleForOrigSize(segment, e->lengthScale);
        e->element->normalizeTimes();
    }
}

void ElementResizing::mouseDrag(fw::MouseEvent& event)
{
    if (!isEnabled())
        return;
    // The time is kept apart from mouseTime because the key handlers call applyResize again
    // without a new drag position.
    dragTime = mouseTime;
    // Collecting waits for the first drag event. A press and release without movement therefore
    // leaves the elements in their tracks and commits an empty set.
    if (hovering)
        prepareResizing();
    applyResize();
    trackList->setDirty();
    event.setHandled();
}

void ElementResizing::resetEdge()
{
    trackRecords.clear();
    altDown = false;
    // Left set so that the next mouseMove away from an edge restores the cursor, which it does
    // only while this flag is on.
    hovering = true;
    edgeKind = ResizeEdge::None;
    edgeTime = -1;
}

void ElementResizing::commitResize()
{
    const bool right = dragTime > edgeTime;
    for (auto& record : trackRecords)
        for (auto* e : elementsOf(record))
            e->element->normalizeTimes();
    const auto edited = getEditedElements();
    bool anyMain = false;
    for (const auto& e : edited) {
        e->selected = true;
        anyMain = anyMain || e->mainSelected;
    }
    // One of the edited elements has to be the main one. If none is, the first takes the role and
    // the options for its type are requested.
    if (!anyMain && !edited.empty()) {
        edited.front()->mainSelected = true;
        onShowOptions.call(edited.front()->type);
    }
    for (auto& record : trackRecords) {
        std::vector<AbstractElementRef> list;
        for (auto* e : elementsOf(record))
            list.push_back(e->element);
        // After a move to the right the elements go in from last to first, the same order in which
        // drawEditedElements paints them.
        if (right)
            std::reverse(list.begin(), list.end());
        record.track->addElements(list, true);
        trackList->setDirty();
    }
    resetEdge();
    trackList->purgeUnusedImages();
    onRulerMarkTimes.call(std::vector<int>{});
}

void ElementResizing::mouseUp(fw::MouseEvent& event)
{
    if (!isEnabled())
        return;
    commitResize();
    setEnabled(false);
    event.setHandled();
}

// --- keys and Escape -----------------------------------------------------------------------------------

void ElementResizing::keyDown(fw::KeyEvent& event)
{
    // The base class handles the key first and may end the resize, hence the check for the enabled
    // state comes after it.
    TrackEventManager::keyDown(event);
    if (!isEnabled())
        return;
    altDown = event.isAltDown();
    applyResize();
}

void ElementResizing::keyUp(fw::KeyEvent& event)
{
    if (!isEnabled())
        return;
    altDown = event.isAltDown();
    applyResize();
}

bool ElementResizing::cancelOperation()
{
    if (!isEnabled())
        return false;
    for (auto& record : trackRecords) {
        const auto& segment = record.track->getDeviceSegment();
        for (auto* e : elementsOf(record)) {
            // The start is placed before the end, because the end time is meaningful only once the
            // element is back at its old position.
            e->element->moveTo(e->startTime);
            e->element->setEndTime(e->endTime, segment);
            record.track->addElement(e->element, true);
        }
        trackList->setDirty();
    }
    resetEdge();
    setEnabled(false);
    cursorType = -1;
    return true;
}

// --- double click --------------------------------------------------------------------------------------

void ElementResizing::mouseDoubleClick(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeft() || !hovering)
        return;
    edgeTime = mouseTime;
    edgeKind = detectEdgeKind();
    if (edgeKind != ResizeEdge::End && edgeKind != ResizeEdge::Start)
        return;
    // Equal times mean a delta of zero, and commitResize then sees no move to the right and
    // inserts in plain order.
    dragTime = edgeTime;
    prepareResizing();
    extendToNeighbours();
    commitResize();
    resetEdge();
    event.setHandled();
}

void ElementResizing::extendToNeighbours()
{
    // The edge times every record shares: markers there move with the edge and do not stop it.
    std::vector<int> common;
    bool first = true;
    for (auto& record : trackRecords) {
        std::vector<int> times;
        for (auto* e : elementsOf(record)) {
            times.push_back(e->element->startTime);
            times.push_back(e->element->endTime);
        }
        // Tracks without collected elements are passed over; intersecting with their empty set
        // would leave nothing in common.
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (first) {
            common = times;
            first = false;
        } else {
            std::vector<int> both;
            std::set_intersection(common.begin(), common.end(), times.begin(), times.end(), std::back_inserter(both));
            common = both;
        }
    }
    const bool isEnd = edgeKind == ResizeEdge::End;
    for (auto& record : trackRecords) {
        const auto& segment = record.track->getDeviceSegment();
        auto stops = collectStops(record, common);
        std::sort(stops.begin(), stops.end());
        auto elements = elementsOf(record);
        if (!isEnd) {
            std::reverse(stops.begin(), stops.end());
            std::reverse(elements.begin(), elements.end());
        }
        // The position is carried on from element to element, since both lists run in the
        // direction of the extension and a stop already passed cannot serve a later element.
        size_t pos = 0;
        for (auto* e : elements) {
            auto& el = *e->element;
            if (isEnd) {
                // A stop equal to the current edge is not skipped, so an element that already
                // touches its neighbour stays as it is. With an end at 2000 and stops at 1000,
                // 2500 and 4000 the end moves to 2500.
                while (pos < stops.size() && stops[pos] < el.endTime)
                    ++pos;
                if (pos >= stops.size())
                    break;
                if (stops[pos] > el.endTime)
                    el.setEndTime(stops[pos], segment);
            } else {
                while (pos < stops.size() && stops[pos] > el.startTime)
                    ++pos;
                if (pos >= stops.size())
                    break;
                if (stops[pos] < el.startTime)
                    el.setStartTime(stops[pos], segment);
            }
        }
    }
}

// Gathers the times at which a moving edge must halt: opposite edges of collected and remaining
// elements, markers, and both ends of the show. The result is unsorted and may hold duplicates.
std::vector<int> ElementResizing::collectStops(const ResizeTrack& record, const std::vector<int>& common) const
{
    const bool isEnd = edgeKind == ResizeEdge::End;
    std::vector<int> stops;
    std::vector<int> noted;
    for (const auto& run : record.runs)
        for (const auto& e : run.elements) {
            // Collected elements stop each other too. In a run of 1000-2000 and 2000-3000 the
            // start at 2000 holds back the first element, so only the second grows.
            stops.push_back(isEnd ? e.element->startTime : e.element->endTime);
            const int moving = isEnd ? e.element->endTime : e.element->startTime;
            if (std::binary_search(common.begin(), common.end(), moving))
                noted.push_back(moving);
        }
    for (const auto& marker : timeMarkers)
        if (std::find(noted.begin(), noted.end(), marker.time) == noted.end())
            stops.push_back(marker.time);
    for (const auto& e : record.track->getElements())
        stops.push_back(isEnd ? e->startTime : e->endTime);
    stops.push_back(showStartTime);
    stops.push_back(showEndTime);
    return stops;
}

// --- drawing ---------------------------------------------------------------------------------------

void ElementResizing::drawEditedElements()
{
    if (!isEnabled())
        return;
    const bool right = dragTime > edgeTime;
    for (auto& record : trackRecords) {
        auto list = elementsOf(record);
        if (right)
            std::reverse(list.begin(), list.end());
        const auto& track = *record.track;
        for (auto* e : list)
            e->element->draw(track.getDeviceSegment(), track.getRect(), track.getOffsetX(), 1.0f);
    }
    DrawRealtime::flush();
    Draw::flush();
    // The outlines form a second pass after the flush, so that no element drawn later can cover
    // the outline of an earlier one.
    for (auto& record : trackRecords) {
        const auto& track = *record.track;
        for (auto* e : elementsOf(record))
            Draw::rectOutlineInside(e->element->getTrackRect(track.getRect(), track.getOffsetX()),
                                    ColorA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    }
}

} // namespace ks
