/*
 * Moves or copies elements with the mouse as a block of rows, one for each track entry. A press
 * arms the move, and the first drag takes the selection out of the tracks with takeSelection and
 * builds the rows in prepareMoving. Each later position goes through updateRows, which finds the
 * row under the mouse, lets fitBetweenStaying pick a free time and gives every row its target.
 * dropElements commits the rows and reset ends the move. originals keeps untouched clones for
 * copies, refusals and cancelling, and the enabled flag marks a running move.
 */
#include "timeline/edit/ElementMouseMoving.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/AppClock.h"
#include "core/Callbacks.h"
#include "core/KeyShortcut.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "model/MoveRoom.h"
#include "model/TrackList.h"
#include "ui/UiComponent.h"
#include "utils/MouseEvent.h"

#include <algorithm>
#include <limits>

namespace ks {

namespace {

// findRowUnderMouse divides by the same 40 as a whole number, so the two have to change together.
constexpr float rowPitch = 40.0f;
// How far above the visible area the mouse must go before the rows float free of the tracks.
constexpr float freeMargin = 65.0f;
constexpr float lineReach = 51.0f;

} // namespace

ElementMouseMoving::ElementMouseMoving(const std::shared_ptr<TrackList>& trackList_) : TrackEventManager(trackList_)
{
    addKeyShortcut(KeyShortcut{MOD_CMD, 100, 0}, [this] { duplicateElements(); });
    addKeyShortcut(KeyShortcut{MOD_CMD, 99, 0}, [this] { copyElements(); });
    addKeyShortcut(KeyShortcut{MOD_CMD, 120, 0}, [this] { cutElements(); });
    addKeyShortcut(KeyShortcut{MOD_CMD, 118, 0}, [this] { pasteElements(); });

    // The clipboard's pictures stay in the show's image buffer while they can still be pasted.
    // The track list can outlive this manager (a main window rebuilt over the same show): its
    // hooks reach the manager only while it lives.
    trackList->addElementSetFilter([weak = std::weak_ptr<ElementMouseMoving*>(alive)](std::set<int> ids) {
        auto self = weak.lock();
        return self ? utils::collectImageIds((*self)->clipboard) : ids;
    });
    trackList->addEditedElementsCallback([weak = std::weak_ptr<ElementMouseMoving*>(alive)] {
        auto self = weak.lock();
        // A plain move draws no originals, as nothing stays behind.
        if (!self || !(*self)->isEnabled() || !(*self)->copying)
            return;
        // The originals stay visible in place during a copy move.
        for (const auto& [track, list] : (*self)->originals)
            for (const auto& e : list)
                e->draw(track->getDeviceSegment(), track->getRect(), track->getOffsetX(), 1.0f);
    });
    addFilterMainElement();
    addFilterStartTime();
    addFilterDuration();
}

void ElementMouseMoving::addFilterMainElement()
{
    // Moving elements are out of their tracks, so during a move the main element is looked up in
    // the rows. Without a flagged one the given element passes through.
    trackList->addMainElementFilter([weak = std::weak_ptr<ElementMouseMoving*>(alive)](AbstractElementRef element) {
        auto self = weak.lock();
        if (!self || !(*self)->isEnabled())
            return element;
        for (const auto& row : (*self)->rows)
            for (const auto& e : row.elements)
                if (e->mainSelected)
                    return e;
        return element;
    });
}

void ElementMouseMoving::addFilterStartTime()
{
    trackList->addStartTimeFilter([weak = std::weak_ptr<ElementMouseMoving*>(alive)](int start) {
        auto self = weak.lock();
        if (!self || !(*self)->isEnabled())
            return start;
        const ElementMouseMoving& m = **self;
        // The block's start shifted as far as the mouse has carried it: a block at 1000 pressed at
        // 1200 with its target at 1700 reports 1500.
        return m.targetTime + m.blockStart - m.pressTime;
    });
}

void ElementMouseMoving::addFilterDuration()
{
    trackList->addDurationFilter([weak = std::weak_ptr<ElementMouseMoving*>(alive)](int duration) {
        auto self = weak.lock();
        return self && (*self)->isEnabled() ? (*self)->mainDuration : duration;
    });
}

float ElementMouseMoving::originX() const
{
    const auto tracks = trackList->getTracks();
    // The first track's offset serves all rows, including those drawn off the tracks.
    return tracks.empty() ? 0.0f : tracks.front()->getOffsetX();
}

// --- state -----------------------------------------------------------------------------------------

void ElementMouseMoving::setEnabled(bool value)
{
    // Set first, because pickLineColors reads the flag.
    enabled = value;
    // The time ruler hides its mouse line while elements move.
    onRulerMarkColor.call(value ? hiddenColor : normalColor);
    startSnapped = false;
    endSnapped = false;
    pickLineColors();
}

void ElementMouseMoving::pickLineColors()
{
    auto pick = [this](bool snapped) {
        // Hidden comes before locked, and locked before snapped: with the time locked, the lines
        // keep the locked colour even on a snap.
        if (!isEnabled())
            return hiddenColor;
        if (timeLocked)
            return lockedColor;
        return snapped ? snappedColor : normalColor;
    };
    // Only the targets change here; update() brings the current colours along.
    startLineColor.target = pick(startSnapped);
    endLineColor.target = pick(endSnapped);
}

void ElementMouseMoving::setSnapState(bool startSnapped_, bool endSnapped_)
{
    startSnapped = startSnapped_;
    endSnapped = endSnapped_;
    pickLineColors();
}

std::vector<int> ElementMouseMoving::getExtraSnapTimes()
{
    // Only a copy leaves its originals in place to snap to. A block at 1000 with a main duration
    // of 500 offers 1000 and 1500.
    if (!isEnabled() || !copying)
        return {};
    return {blockStart, blockStart + mainDuration};
}

void ElementMouseMoving::applyModifiers(bool shift, bool cmd)
{
    // Each flag is stored before updateRows, which reads it. When no move is running updateRows
    // returns at once, so a press only records the modifiers.
    if (shift != timeLocked) {
        timeLocked = shift;
        updateRows(lastMousePos);
    }
    if (cmd != copying) {
        copying = cmd;
        trackList->setDirty();
        // The originals stay in the way of a copy, not of a move.
        updateRows(lastMousePos);
    }
    pickLineColors();
}

// --- events ----------------------------------------------------------------------------------------

void ElementMouseMoving::mouseDown(fw::MouseEvent& event)
{
    // Stored before the checks, so the position stays current for events that others handled too.
    lastMousePos = utils::getEventPos(event);
    if (event.isHandled() || !event.isLeft())
        return;
    if (UiComponent::contains(trackList->getVisibleRect(), lastMousePos)) {
        // Without Cmd any element under the mouse arms a move. With Cmd it must be selected
        // already, or nothing may be selected, so Cmd on an unselected element beside a selection
        // starts no copy.
        const auto element = trackList->getElementAt(lastMousePos);
        if (!element)
            pressArmed = false;
        else if (!event.isMetaDown())
            pressArmed = true;
        else
            pressArmed = element->selected || !trackList->hasSelectedElements();
        applyModifiers(event.isShiftDown(), event.isMetaDown());
    }
    // While a move is running, a press belongs to it and must not start anything else.
    if (isEnabled())
        event.setHandled();
}

void ElementMouseMoving::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    if (pressArmed) {
        // lastMousePos still holds the point before this drag, so the move is anchored there and
        // the update has to come after. prepareMoving clears pressArmed, so this happens once per
        // press.
        prepareMoving(lastMousePos, takeSelection());
        setEnabled(true);
    }
    lastMousePos = utils::getEventPos(event);
    if (isEnabled())
        updateRows(lastMousePos);
}

void ElementMouseMoving::mouseMove(fw::MouseEvent& event)
{
    lastMousePos = utils::getEventPos(event);
    // Keeps the rows following the mouse in a move that has no button held.
    if (!event.isHandled() && isEnabled())
        updateRows(lastMousePos);
}

void ElementMouseMoving::mouseUp(fw::MouseEvent&)
{
    if (isEnabled()) {
        dropElements();
        // dropElements returns early when there are no rows, so the state is cleared here as well.
        reset();
    }
    pressArmed = false;
}

void ElementMouseMoving::keyDown(fw::KeyEvent& event)
{
    TrackEventManager::keyDown(event);
    if (event.isHandled() || !isEnabled())
        return;
    applyModifiers(event.isShiftDown(), event.isMetaDown());
}

void ElementMouseMoving::keyUp(fw::KeyEvent& event)
{
    if (event.isHandled() || !isEnabled())
        return;
    applyModifiers(event.isShiftDown(), event.isMetaDown());
}

bool ElementMouseMoving::cancelOperation()
{
    if (!isEnabled())
        return false;
    // Makes updateRows use the press time instead of the mouse time.
    timeLocked = true;
    // A paste (the only move without a press time) never drops on Escape, whatever Cmd says now.
    const bool pasting = pressSeconds < 0.0;
    if (!copying && !pasting) {
        // Every row goes back to its own track at its own time.
        updateRows(pressPos);
        // The row offsets are counted from the pressed row, so putting that row under the mouse
        // sends each row home. If the press was on track 2, a row with offset -1 returns to track
        // 1.
        rowUnderMouse = std::max(0, trackList->getTrackIndexAtY(pressPos));
        dropElements();
    } else {
        // The originals were taken out of their tracks when the move began, so dropping the rows
        // alone would lose them.
        for (const auto& [track, list] : originals)
            track->addElements(list);
        rows.clear();
        trackList->setDirty();
    }
    reset();
    return true;
}

// --- the move --------------------------------------------------------------------------------------

std::vector<TrackElements> ElementMouseMoving::takeSelection()
{
    originals.clear();
    std::vector<TrackElements> result;
    for (const auto& track : trackList->getTracks()) {
        // Each track gets an entry, even with nothing selected, so the entry's index equals the
        // track's index; prepareMoving builds the row offsets on that.
        auto copies = track->getSelectedElementsCloned();
        // The rows get clones of their own, as the move changes them while originals must keep the
        // old times.
        result.emplace_back(track, utils::cloneElements(copies));
        originals.emplace_back(track, std::move(copies));
    }
    // Silent: the start of a move asks for no undo step.
    trackList->deleteSelectedElements(true);
    return result;
}

void ElementMouseMoving::prepareMoving(vec2 pressPoint, const std::vector<TrackElements>& entries)
{
    rows.clear();
    // All shifts are measured from this time, so the block keeps its place relative to the mouse.
    pressTime = trackList->positionToTime(pressPoint);
    blockStart = utils::getTimeRange(entries).first;
    mainDuration = utils::getMainElementDuration(entries);
    pressSeconds = appElapsedSeconds();
    pressPos = pressPoint;
    pressRow = std::max(0, trackList->getTrackIndexAtY(pressPoint));
    rowUnderMouse = pressRow;
    rows.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [track, list] = entries[i];
        DraggedRow row(list, pressTime, track->getDeviceSegment(), track->getRect().y1, track->getRect().getHeight());
        // With the press on track 3, entry 1 gets the offset -2.
        row.rowOffset = static_cast<int>(i) - pressRow;
        rows.push_back(std::move(row));
    }
    // Without any element the offsets stay 0: the lines and the snapping see the press point.
    int first = std::numeric_limits<int>::max();
    int last = std::numeric_limits<int>::min();
    for (const auto& row : rows) {
        if (row.empty)
            continue;
        first = std::min(first, row.firstStart);
        last = std::max(last, row.lastEnd);
    }
    // Distances from the press time to the outer edges: elements over 1000-3000 pressed at 1200
    // give -200 and 1800. The edge lines add them to the target time.
    startOffset = first == std::numeric_limits<int>::max() ? 0 : first - pressTime;
    endOffset = last == std::numeric_limits<int>::min() ? 0 : std::max(last, 0) - pressTime;
    // Disarmed here, so the next drag event does not take the selection a second time.
    pressArmed = false;
    trackList->setDirty();
}

void ElementMouseMoving::findRowUnderMouse(vec2 position)
{
    const auto tracks = trackList->getTracks();
    // With no tracks the row and the insideTracks flag keep their last values.
    if (tracks.empty())
        return;
    insideTracks = true;
    const int y = static_cast<int>(position.y);
    const int top = static_cast<int>(tracks.front()->getRect().y1);
    const int bottom = static_cast<int>(tracks.back()->getRect().y2);
    const int count = static_cast<int>(tracks.size());
    // Above the tracks the rows count on upwards from -1: 10 pixels over the top gives -1, and 100
    // gives -3.
    if (top - y > 0)
        rowUnderMouse = (top - y) / -40 - 1;
    // Below four tracks, 50 pixels past the bottom gives row 5.
    if (y - bottom > 0)
        rowUnderMouse = (y - bottom) / 40 + count;
    // A mouse in a gap between two tracks matches none, and the previous row stays.
    for (int i = 0; i < count; ++i) {
        const auto& r = tracks[static_cast<size_t>(i)]->getRect();
        if (position.y >= r.y1 && position.y <= r.y2) {
            rowUnderMouse = i;
            return;
        }
    }
    // Only the space above has a free zone; below the last track the rows go on counting.
    if (position.y < trackList->getVisibleRect().y1 - freeMargin)
        insideTracks = false;
}

void ElementMouseMoving::updateRows(vec2 position)
{
    if (!isEnabled())
        return;
    trackList->deselectAll();
    findRowUnderMouse(position);
    const vec2 d = lastMousePos - pressPos;
    // Within 10 pixels and 0.3 seconds of the press the time does not change, so a short shaky
    // click leaves elements where they were. Passing either limit ends the hold.
    const bool held = d.x * d.x + d.y * d.y < 100.0f && appElapsedSeconds() - pressSeconds < 0.3;
    targetTime = held || timeLocked ? pressTime : mouseTime;
    // A block keeps the length of every element: it stops where its earliest element meets 0,
    // the same shift for every row.
    if (blockStart != std::numeric_limits<int>::max())
        targetTime = std::max(targetTime, pressTime - std::max(blockStart, 0));
    // Kept apart from targetTime, which fitting may change; the drop fits again from this value.
    wantedTime = targetTime;
    fitBetweenStaying();
    // Half a row pitch up, so a floating row is centred on the mouse.
    const float baseY = position.y - 20.0f;
    const auto tracks = trackList->getTracks();
    const int count = static_cast<int>(tracks.size());
    for (auto& row : rows) {
        const float r = static_cast<float>(row.rowOffset);
        if (tracks.empty() || !insideTracks) {
            row.setTarget(targetTime, DraggedRow::Free, r * rowPitch + baseY, rowPitch);
            continue;
        }
        const int t = row.rowOffset + rowUnderMouse;
        if (t < 0) {
            // Rows without a track stack upwards from the first one. With the mouse up there too,
            // max keeps them no higher than their place beside it, as y grows downwards.
            float y = static_cast<float>(t) * rowPitch + tracks.front()->getRect().y1 - 20.0f;
            if (rowUnderMouse < 0)
                y = std::max(y, r * rowPitch + baseY);
            row.setTarget(targetTime, DraggedRow::Above, y, rowPitch);
        } else if (t >= count) {
            // The mirror image below the last track, with min as the limit.
            float y = static_cast<float>(t - count) * rowPitch + tracks.back()->getRect().y2 + 20.0f;
            if (rowUnderMouse >= count)
                y = std::min(y, r * rowPitch + baseY);
            row.setTarget(targetTime, DraggedRow::Below, y, rowPitch);
        } else {
            const auto& track = tracks[static_cast<size_t>(t)];
            row.setTarget(targetTime, DraggedRow::OnTrack, track->getRect().y1, track->getRect().getHeight());
            row.setTargetSegment(track->getDeviceSegment());
        }
    }
}

void ElementMouseMoving::fitBetweenStaying()
{
    // Starts from the wanted time on every call, so repeated fitting does not add up.
    targetTime = wantedTime;
    refused = false;
    const auto tracks = trackList->getTracks();
    const int count = static_cast<int>(tracks.size());
    // Also rows shown off the tracks land by the row under the mouse.
    if (tracks.empty())
        return;
    // What each track holds at the drop, besides the rows: its own elements, the originals of a
    // copy, and the elements of a plain move's rows that find no track and go back.
    std::vector<std::vector<utils::TimeSpan>> staying(tracks.size());
    auto addOriginals = [&](size_t i) {
        // There may be more rows than originals, and a row without one adds nothing.
        if (i >= originals.size())
            return;
        // Tracks are matched by identity, not by index.
        for (size_t t = 0; t < tracks.size(); ++t)
            if (tracks[t] == originals[i].first)
                for (const auto& e : originals[i].second)
                    staying[t].emplace_back(e->startTime, e->endTime);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const int t = rows[i].rowOffset + rowUnderMouse;
        if (copying || t < 0 || t >= count)
            addOriginals(i);
    }
    std::vector<utils::RowSpans> spans;
    for (const auto& row : rows) {
        const int t = row.rowOffset + rowUnderMouse;
        // Only rows that land on a track can collide, so the others put no limit on the shift.
        if (row.empty || t < 0 || t >= count)
            continue;
        const auto& track = tracks[static_cast<size_t>(t)];
        utils::RowSpans r;
        r.moved = utils::getTimes(row.elements);
        r.staying = utils::getTimes(track->getElements());
        auto& extra = staying[static_cast<size_t>(t)];
        r.staying.insert(r.staying.end(), extra.begin(), extra.end());
        // The added spans were appended at the end, so the combined list has to be put back in
        // order.
        utils::sortSpans(r.staying);
        spans.push_back(std::move(r));
    }
    if (spans.empty())
        return;
    // Taken in 64 bits, as the difference of two ints may not fit in an int.
    const int64_t wanted = static_cast<int64_t>(wantedTime) - pressTime;
    if (timeLocked) {
        // A locked time may not give way sideways, so a collision refuses the drop instead of
        // shifting it.
        refused = !utils::isFreeShift(spans, wanted);
        return;
    }
    // The block goes no further back than where its earliest element meets 0.
    const int64_t lowest = -static_cast<int64_t>(std::max(blockStart, 0));
    // One shift is sought for all rows together, so the block keeps its layout. With a press at
    // 1000 and a wanted 1600 the wanted shift is 600; if the nearest free one is 750, the target
    // becomes 1750.
    const int64_t shift = utils::nearestFreeShift(spans, wanted, lowest);
    targetTime = static_cast<int>(std::clamp<int64_t>(pressTime + shift, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

void ElementMouseMoving::dropElements()
{
    if (!isEnabled() || rows.empty())
        return;
    // Cmd may have changed since the last layout: the drop fits what it will really leave.
    fitBetweenStaying();
    if (refused) {
        pushStatusMessage("Not moved: other elements are in the way.", false);
        const bool pasting = pressSeconds < 0.0;
        // The originals have to be added back before reset, which clears them.
        if (copying || pasting) {
            // Nothing is added; the originals of a copy go back as they were.
            for (const auto& [track, list] : originals)
                track->addElements(list);
            rows.clear();
            reset();
            trackList->setDirty();
            onRulerMarkTimes.call(std::vector<int>{});
            return;
        }
        // Every row goes back to its own track at its own time, as on Escape.
        rowUnderMouse = pressRow;
        wantedTime = pressTime;
        fitBetweenStaying();
    }
    if (copying) {
        // The originals return and are deselected before the copies land, so they do not share the
        // selection with them.
        for (const auto& [track, list] : originals)
            track->addElements(list);
        trackList->deselectAllElements();
    }

    const auto tracks = trackList->getTracks();
    const int count = static_cast<int>(tracks.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        const int t = row.rowOffset + rowUnderMouse;
        // Any row that found a track gets the same target time, whatever its own place in the
        // block.
        if (t >= 0 && t < count) {
            tracks[static_cast<size_t>(t)]->addElements(row.commit(targetTime));
        } else if (!copying && i < originals.size()) {
            // A row with no track under it goes back where it came from rather than leave the show.
            originals[i].first->addElements(originals[i].second);
        }
    }

    AbstractElementRef main;
    for (const auto& row : rows)
        for (const auto& e : row.elements)
            if (e->mainSelected)
                main = e;
    // Only elements that reached a track can become main.
    if (main && !main->editMark)
        main = nullptr;
    // When no moved element can be main, the first selected one in the track nearest the mouse
    // takes over, unless a whole group is selected.
    if (!main && trackList->hasSelectedElements() && !trackList->hasSelectedGroup()) {
        if (auto track = trackList->getNearestTrackWithSelection(rowUnderMouse)) {
            const auto selected = track->getSelectedElements();
            if (!selected.empty())
                main = selected.front();
        }
    }
    if (main)
        trackList->setMainElement(main);
    // The filters answer from the rows while the manager is enabled, so the move has to end before
    // listeners are told of the change.
    reset();
    trackList->notifyElementsChanged();
    trackList->updateActiveGroups();
    trackList->purgeUnusedImages();
    // The empty list clears the times marked on the ruler.
    onRulerMarkTimes.call(std::vector<int>{});
}

void ElementMouseMoving::reset()
{
    rows.clear();
    pressArmed = false;
    copying = false;
    originals.clear();
    // Hides the edge lines and gives the ruler its normal mouse line back.
    setEnabled(false);
    startSnapped = false;
    endSnapped = false;
    pickLineColors();
}

// --- per frame -------------------------------------------------------------------------------------

void ElementMouseMoving::update()
{
    // Rows and line colours approach their targets here, a step per call.
    for (auto& row : rows)
        row.update();
    startLineColor.update();
    endLineColor.update();
    // The clipboard commands also arrive as posted actions, which are picked up here beside the
    // key shortcuts.
    if (takeAction(action::Copy))
        copyElements();
    if (takeAction(action::Cut))
        cutElements();
    if (takeAction(action::Paste))
        pasteElements();
}

void ElementMouseMoving::drawOverlay()
{
    if (!isEnabled() || rows.empty())
        return;
    const float x = originX();
    for (auto& row : rows)
        row.draw(x);
    // Drawn after the rows, so the lines stay visible on top of them.
    drawEdgeLines();
}

void ElementMouseMoving::drawEdgeLines()
{
    const Rectf view = trackList->getVisibleRect();
    const float x = originX();
    // With offsets of -200 and 1800 and a target of 1700, the lines stand at 1500 and 3500. They
    // follow the fitted time, so they show where the block will land.
    const float xs = x + utils::timeToPixels(targetTime + startOffset);
    const float xe = x + utils::timeToPixels(targetTime + endOffset);
    Draw::line(vec2(xs, view.y1), vec2(xs, view.y2 + lineReach), startLineColor.current, false, 1.0f);
    Draw::line(vec2(xe, view.y1), vec2(xe, view.y2 + lineReach), endLineColor.current, false, 1.0f);
}

} // namespace ks
