/*
 * Repeats the selected elements on neighbouring tracks when the upper or lower border of an
 * element is dragged. A press moves the selection out of the tracks into originals, which stays
 * the source for the whole drag, and applyDrag rebuilds copies from it whenever the pointer or the
 * Shift state changes. Releasing puts the copies into the tracks, while cancelling puts the
 * originals back. Both lists and copyTimes hold one entry per track in track order, so an index
 * means the same track in all of them. A double click uses the same copying to fill the free
 * tracks next to the selection.
 */
#include "timeline/edit/ElementVerticalResizing.h"

#include "core/Callbacks.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "model/TrackList.h"
#include "ui/UiComponent.h"
#include "utils/MouseEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ks {

namespace {

constexpr float lineReach = 51.0f;

// The physical length of a track's strip.
double stripLength(const Track& track)
{
    const auto& segment = track.getDeviceSegment();
    const double density = static_cast<double>(segment.hardware.getLedDensity());
    return density > 0.0 ? static_cast<double>(segment.resolution) / density : 0.0;
}

bool isSpreadable(const AbstractElementRef& e)
{
    return e->isType(ElementType::Img) || e->isType(ElementType::Crossfade);
}

} // namespace

ElementVerticalResizing::ElementVerticalResizing(std::shared_ptr<TrackList> trackList_)
    : TrackEventManager(std::move(trackList_))
{
    using Weak = std::weak_ptr<ElementVerticalResizing*>;
    // The callbacks are held by the track list and may outlive this object. They capture a weak
    // reference to the member alive instead of this, so after destruction the lock fails and they
    // do nothing.
    trackList->addEditedElementsCallback([weak = Weak(alive)] {
        auto self = weak.lock();
        if (!self || !(*self)->isEnabled())
            return;
        (*self)->drawGhosts();
        (*self)->drawCopies();
    });
    // During a drag the selection is absent from its tracks, so the list could not find the main
    // element, start time or duration there. These three filters answer from the values saved at
    // the press.
    trackList->addMainElementFilter([weak = Weak(alive)](AbstractElementRef element) {
        auto self = weak.lock();
        if (!self || !(*self)->isEnabled())
            return element;
        auto main = utils::findMainElement((*self)->originals);
        return main ? main : element;
    });
    trackList->addStartTimeFilter([weak = Weak(alive)](int start) {
        auto self = weak.lock();
        return self && (*self)->isEnabled() ? (*self)->selectionStart : start;
    });
    trackList->addDurationFilter([weak = Weak(alive)](int duration) {
        auto self = weak.lock();
        return self && (*self)->isEnabled() ? (*self)->mainDuration : duration;
    });
}

ElementVerticalResizing::~ElementVerticalResizing() = default;

// --- state -----------------------------------------------------------------------------------------

void ElementVerticalResizing::setEnabled(bool value)
{
    enabled = value;
    // The ruler's mouse line gives way to the guide lines while the drag runs.
    onRulerMarkColor.call(value ? hiddenColor : freeColor);
    if (!value) {
        startLineColor.target = hiddenColor;
        endLineColor.target = hiddenColor;
        return;
    }
    // The line on the side towards which the mouse has moved is the free one; the other keeps the
    // snapped colour. Without a sideways move both count as snapped.
    const bool left = mouseTime < pressTime;
    startLineColor.target = timeMoved && left ? freeColor : snappedColor;
    endLineColor.target = timeMoved && !left ? freeColor : snappedColor;
}

void ElementVerticalResizing::setSnapped(bool snapped)
{
    if (!isEnabled()) {
        startLineColor.target = hiddenColor;
        endLineColor.target = hiddenColor;
        return;
    }
    // Same choice as in setEnabled, except that the moving side too takes the snapped colour while
    // its time is snapped.
    const bool left = mouseTime < pressTime;
    startLineColor.target = timeMoved && left && !snapped ? freeColor : snappedColor;
    endLineColor.target = timeMoved && !left && !snapped ? freeColor : snappedColor;
}

// Gives the time of the leading edge of the selection. For a range of 1000-3000 pressed at 2000
// and dragged to 1500, this is the start moved by -500, so 500; dragged to 2600 it is the end,
// 3600.
int ElementVerticalResizing::getDraggedEdgeTime()
{
    const auto [start, end] = utils::getTimeRange(originals);
    const int shift = timeMoved ? mouseTime - pressTime : 0;
    return (mouseTime < pressTime ? start : end) + shift;
}

bool ElementVerticalResizing::cancelOperation()
{
    if (!isEnabled())
        return false;
    // Restoring must come before resetState, which empties the originals. The drag works on
    // clones, so these elements still have the times they were taken with.
    for (const auto& [track, list] : originals)
        track->addElements(list, false);
    resetState();
    setEnabled(false);
    return true;
}

// --- hover -----------------------------------------------------------------------------------------

void ElementVerticalResizing::mouseMove(fw::MouseEvent& event)
{
    const vec2 p = utils::getEventPos(event);
    if (UiComponent::contains(trackList->getVisibleRect(), p) && !event.isHandled()) {
        findBorder(p);
        if (side != VerticalEdge::None) {
            cursorType = cursorVerticalResize;
            hovering = true;
            event.setHandled();
            return;
        }
    }
    side = VerticalEdge::None;
    // Only a cursor set by this manager is reset, so that one chosen by another stays.
    if (hovering) {
        cursorType = -1;
        hovering = false;
    }
}

// Sets side, hitElement and trackIndex together. When nothing qualifies or the choice is
// ambiguous, side remains None and a press is ignored.
void ElementVerticalResizing::findBorder(vec2 p)
{
    side = VerticalEdge::None;
    hitElement.reset();
    trackIndex = -1;
    const auto tracks = trackList->getTracks();
    // A point is on the band if it lies in the enlarged rectangle but not in the reduced one: a
    // strip around the top and bottom borders that reaches both outwards and inwards.
    auto onBand = [&p](const Rectf& r) {
        const Rectf grown(r.x1, r.y1 - bandOutside, r.x2, r.y2 + bandOutside);
        const Rectf shrunk(r.x1, r.y1 + bandInside, r.x2, r.y2 - bandInside);
        return UiComponent::contains(grown, p) && !UiComponent::contains(shrunk, p);
    };
    // Selected elements first; any element only where no selected one qualifies. Two qualifying
    // elements leave no border: the drag could not tell which to take.
    for (const bool selectedPass : {true, false}) {
        VerticalEdge found = VerticalEdge::None;
        const float topReach = selectedPass ? bandOutside : bandInside;
        for (size_t i = 0; i < tracks.size(); ++i) {
            const auto& track = tracks[i];
            if (!onBand(track->getRect()))
                continue;
            for (const auto& e : track->getElements()) {
                if ((selectedPass && !e->selected) || !e->isInTimeWindow())
                    continue;
                if (hitElement) {
                    hitElement.reset();
                    trackIndex = -1;
                    return;
                }
                hitElement = e;
                trackIndex = static_cast<int>(i);
                found = std::fabs(p.y - track->getRect().y1) < topReach ? VerticalEdge::Top : VerticalEdge::Bottom;
            }
        }
        if (hitElement) {
            side = found;
            return;
        }
    }
}

// --- press and drag ----------------------------------------------------------------------------------

void ElementVerticalResizing::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeft() || !hovering)
        return;
    pressPos = currentPos = utils::getEventPos(event);
    // The steps build on each other: findOtherEnd needs the originals from takeSelection as well
    // as the press time, and applyDrag needs the other end.
    takeSelection();
    pressTime = mouseTime;
    targetIndex = trackIndex;
    otherEnd = findOtherEnd();
    // The Shift mode survives from the previous drag. If it is unchanged, the lists filled by
    // takeSelection can stand; otherwise the copies are rebuilt for the new mode.
    if (event.isShiftDown() != spread) {
        spread = event.isShiftDown();
        applyDrag(currentPos);
        trackList->setDirty();
    }
    setEnabled(true);
    hovering = false;
    event.setHandled();
}

// Records the selection of every track and then removes it from the tracks. From here on the
// caller has to put something back, either the originals or the copies, or the elements are gone.
void ElementVerticalResizing::takeSelection()
{
    originals.clear();
    copies.clear();
    copyTimes.clear();
    // Grabbing an unselected element makes it the whole selection; grabbing a selected one keeps
    // the others and drags them all.
    if (hitElement && !hitElement->selected) {
        trackList->deselectAllElements();
        trackList->setMainElement(hitElement);
        // A press that changed the selection is an undo step of its own.
        onStoreHistoryStep.call();
    }
    // Tracks without selected elements get empty entries as well, because the lists are addressed
    // by track index.
    for (const auto& track : trackList->getTracks()) {
        originals.emplace_back(track, track->getSelectedElements());
        copies.emplace_back(track, track->getSelectedElements());
        copyTimes.emplace_back(utils::getTimes(copies.back().second));
    }
    selectionStart = -1;
    for (const auto& [track, list] : originals)
        for (const auto& e : list)
            selectionStart = selectionStart < 0 ? e->startTime : std::min(selectionStart, e->startTime);
    mainDuration = utils::getMainElementDuration(originals);
    trackList->deleteSelectedElements(true);
}

// Finds the far end of the selected stack at the press time: the last matching track when the top
// border is held, the first when the bottom one is. With tracks 2 to 5 selected and the bottom of
// 5 grabbed, the result is 2. No match gives -1, and users then fall back to trackIndex.
int ElementVerticalResizing::findOtherEnd() const
{
    int found = -1;
    for (size_t i = 0; i < originals.size(); ++i) {
        const auto& list = originals[i].second;
        const bool holds = std::any_of(list.begin(), list.end(),
                                       [this](const auto& e) { return e->startTime <= pressTime && pressTime <= e->endTime; });
        if (!holds)
            continue;
        if (side == VerticalEdge::Top)
            found = static_cast<int>(i);
        else if (found < 0)
            found = static_cast<int>(i);
    }
    return found;
}

void ElementVerticalResizing::mouseDrag(fw::MouseEvent& event)
{
    if (!isEnabled())
        return;
    currentPos = utils::getEventPos(event);
    // Evaluated anew on every drag event, so coming back near the press time returns the copies to
    // their original times. The threshold depends on the Shift mode.
    timeMoved = utils::timeToPixels(std::abs(mouseTime - pressTime)) > (spread ? spreadSideThreshold : sideThreshold);
    applyDrag(currentPos);
    trackList->setDirty();
}

void ElementVerticalResizing::clearCopyLists()
{
    for (size_t i = 0; i < copies.size(); ++i) {
        copies[i].second.clear();
        copyTimes[i].clear();
    }
}

// Rebuilds the copies for a pointer position. It starts from the originals each time, so moving
// back and forth leaves no leftovers. The caller marks the list dirty.
void ElementVerticalResizing::applyDrag(vec2 p)
{
    const auto tracks = trackList->getTracks();
    const int count = static_cast<int>(tracks.size());
    if (trackIndex < 0 || trackIndex >= count)
        return;
    const int far = otherEnd >= 0 && otherEnd < count ? otherEnd : trackIndex;
    const Rectf& grabbed = tracks[static_cast<size_t>(trackIndex)]->getRect();
    const Rectf& farRect = tracks[static_cast<size_t>(far)]->getRect();
    // The band between these two borders spans the stack from the grabbed border to the opposite
    // border of its far end. Inside it there is nothing to repeat.
    const float yA = side == VerticalEdge::Top ? grabbed.y1 : grabbed.y2;
    const float yB = side == VerticalEdge::Top ? farRect.y2 : farRect.y1;
    const float lo = std::min(yA, yB);
    const float hi = std::max(yA, yB);
    if (p.y >= lo && p.y <= hi) {
        // Back inside the stack: the selection as it was, nothing elsewhere.
        targetIndex = -1;
        overshoot = 0.0f;
        for (size_t i = 0; i < copies.size(); ++i) {
            copies[i].second = originals[i].second;
            copyTimes[i] = utils::getTimes(copies[i].second);
        }
        return;
    }
    const bool up = p.y < lo;
    targetIndex = targetTrackIndex(p, up);
    // Negative above the stack and positive below it; other methods read the direction from this
    // sign. It and targetIndex must be set before buildCopies runs.
    overshoot = up ? p.y - lo : p.y - hi;
    clearCopyLists();
    buildCopies(0);
    if (up) {
        // Each step places the stack one track further out and stops short of the track under the
        // pointer, which shows a ghost instead. With track 3 grabbed and the pointer over track 1,
        // only step -1 runs and fills track 2.
        for (int k = -1; k >= targetIndex - std::min(trackIndex, far) + 1; --k)
            buildCopies(k);
    } else {
        for (int k = 1; k <= targetIndex - std::max(trackIndex, far) - 1; ++k)
            buildCopies(k);
    }
    if (!timeMoved) {
        const auto [start, end] = utils::getTimeRange(originals);
        if (start <= end)
            onRulerMarkTimes.call(std::vector<int>{start, end});
    }
}

// A pointer in the gap between two tracks counts for the track it has just left, seen in the drag
// direction. The result can lie outside the show, below 0 or from the track count upwards.
int ElementVerticalResizing::targetTrackIndex(vec2 p, bool up) const
{
    const auto tracks = trackList->getTracks();
    const int count = static_cast<int>(tracks.size());
    if (up) {
        for (int i = count - 1; i >= 0; --i)
            if (tracks[static_cast<size_t>(i)]->getRect().y1 < p.y)
                return i;
        const float top = count > 0 ? tracks.front()->getRect().y1 : 0.0f;
        // Beyond the show the count goes on in imaginary tracks, so that a tall stack can still
        // move step by step. At 2.5 track heights above the top the index is -3.
        return -1 - static_cast<int>(std::floor(std::fabs(p.y - top) / virtualTrackHeight));
    }
    for (int i = 0; i < count; ++i)
        if (tracks[static_cast<size_t>(i)]->getRect().y2 > p.y)
            return i;
    const float bottom = count > 0 ? tracks.back()->getRect().y2 : 0.0f;
    return count + static_cast<int>(std::floor(std::fabs(p.y - bottom) / virtualTrackHeight));
}

// Adds clones of all originals, moved by k tracks, to the copies. Step 0 puts clones on their own
// tracks, so that spreading and time shifts do not touch the originals.
void ElementVerticalResizing::buildCopies(int k)
{
    const int records = static_cast<int>(copies.size());
    std::vector<utils::TimeSpan> changed;
    for (int i = 0; i < static_cast<int>(originals.size()); ++i) {
        const int j = i + k;
        if (j < 0 || j >= records)
            continue;
        int shift = 0;
        if (k != 0 && timeMoved) {
            const int far = otherEnd >= 0 ? otherEnd : trackIndex;
            // The sideways move is divided over the steps. With 600 of time and a target four
            // tracks from the nearer end, n is 3 and the steps are shifted by 200, 400 and 600.
            // The lower bound of 1 prevents a division by zero.
            const int n = std::max(1, std::min(std::abs(targetIndex - trackIndex), std::abs(targetIndex - far)) - 1);
            shift = static_cast<int>(static_cast<double>(mouseTime - pressTime) / n * std::abs(k));
        }
        const auto& from = originals[static_cast<size_t>(i)];
        auto& to = copies[static_cast<size_t>(j)];
        for (const auto& e : from.second) {
            // Spreading is computed against the strip the copy comes from, so it precedes
            // segmentChanged, which then adapts the copy to the strip it goes to.
            auto copy = e->clone();
            if (spread && isSpreadable(copy))
                spreadCopy(copy, i, j);
            copy->moveTo(copy->startTime + shift);
            copy->segmentChanged(from.first->getDeviceSegment(), to.first->getDeviceSegment());
            utils::insertElements({copy}, to.second, copyTimes[static_cast<size_t>(j)], to.first->getDeviceSegment(),
                                  true, changed);
        }
    }
}

// Shows one picture over all the tracks that an original i is repeated on, with the copy on track
// j as its window. The offsets are fractions of the strip's own length, and negative values push
// the picture beyond that strip.
void ElementVerticalResizing::spreadCopy(const AbstractElementRef& copy, int i, int j)
{
    const int records = static_cast<int>(originals.size());
    const int far = otherEnd >= 0 ? otherEnd : trackIndex;
    const int e = overshoot > 0.0f ? std::max(trackIndex, far) : std::min(trackIndex, far);
    const int d = std::abs(targetIndex - e);
    // The tracks covered are i and the d - 1 tracks next to it in the drag direction, cut off at
    // the borders of the show. For i = 2 and d = 3 downwards these are 2, 3 and 4.
    const int first = std::max(0, overshoot > 0.0f ? i : i + 1 - d);
    const int last = std::min(records - 1, overshoot > 0.0f ? i + d - 1 : i);
    double before = 0.0;
    double own = 0.0;
    double after = 0.0;
    for (int m = first; m <= last; ++m) {
        const double length = stripLength(*originals[static_cast<size_t>(m)].first);
        if (m < j)
            before += length;
        else if (m == j)
            own = length;
        else
            after += length;
    }
    if (own <= 0.0)
        return;
    const double total = before + own + after;
    const double vs = copy->getVerticalStart();
    const double ve = copy->getVerticalEnd();
    const auto& segment = originals[static_cast<size_t>(i)].first->getDeviceSegment();
    // With three strips of length 2 and a picture starting and ending at 0, the middle copy gets
    // (0 - 2) / 2 = -1 at both ends and the top one gets 0 and -2. The cap of 1 keeps the offset
    // from exceeding one full strip.
    copy->setVerticalStart(segment, static_cast<float>(std::min(1.0, (std::floor(vs * total) - before) / own)));
    copy->setVerticalEnd(segment, static_cast<float>(std::min(1.0, (std::floor(ve * total) - after) / own)));
}

// --- release, double click, keys ------------------------------------------------------------------

void ElementVerticalResizing::mouseUp(fw::MouseEvent& event)
{
    if (!isEnabled())
        return;
    commitCopies();
    setEnabled(false);
    cursorType = -1;
    event.setHandled();
}

void ElementVerticalResizing::commitCopies()
{
    // Clones may carry the main flag of their source, which would leave several main elements. It
    // is cleared on all of them, and updateMainElement chooses one after the insertion.
    for (const auto& [track, list] : copies)
        for (const auto& e : list)
            e->mainSelected = false;
    for (const auto& [track, list] : copies)
        track->addElements(list);
    trackList->updateMainElement();
    trackList->updateActiveGroups();
    trackList->setDirty();
    trackList->markChanged(true);
    resetState();
}

// Ends the bookkeeping of a drag without returning elements to the tracks, so the lists must have
// been inserted before. The Shift mode is left alone because the next press compares against it.
void ElementVerticalResizing::resetState()
{
    hovering = false;
    timeMoved = false;
    hitElement.reset();
    pressTime = -1;
    otherEnd = -1;
    targetIndex = -1;
    overshoot = 0.0f;
    selectionStart = -1;
    mainDuration = -1;
    originals.clear();
    copies.clear();
    copyTimes.clear();
    trackList->setDirty();
    onRulerMarkTimes.call(std::vector<int>{});
}

void ElementVerticalResizing::mouseDoubleClick(fw::MouseEvent& event)
{
    if (event.isHandled() || side == VerticalEdge::None)
        return;
    // The drag state is not entered here: the selection is taken out, copied and put back within
    // this one call.
    takeSelection();
    fillFreeTracks();
    trackList->setDirty();
    resetState();
    event.setHandled();
}

// Repeats the selection from the chosen border outwards until an element is in the way. One step
// count applies to the whole stack, so the track with the least room limits all of them.
void ElementVerticalResizing::fillFreeTracks()
{
    auto tracks = trackList->getTracks();
    auto recs = originals;
    const int trackCount = static_cast<int>(tracks.size());
    // Upwards both lists are turned round, so that the search below can count away from the
    // selection in either direction. Only these local lists are reversed; buildCopies still uses
    // the real order.
    if (side == VerticalEdge::Top) {
        std::reverse(tracks.begin(), tracks.end());
        std::reverse(recs.begin(), recs.end());
        trackIndex = trackCount - 1 - trackIndex;
    }
    // With nothing in the way the count stays at the number of tracks. That is more than needed,
    // but buildCopies skips targets outside the show.
    int count = trackCount;
    for (int p = 0; p < static_cast<int>(recs.size()); ++p) {
        if (p + 1 >= trackCount || recs[static_cast<size_t>(p)].second.empty())
            continue;
        for (int i = p + 1; i < trackCount; ++i)
            for (const auto& s : recs[static_cast<size_t>(p)].second)
                for (const auto& c : tracks[static_cast<size_t>(i)]->getElements()) {
                    // Elements that only touch the selection leave the track free.
                    const bool overlaps = (c->startTime > s->startTime && c->startTime < s->endTime) ||
                                          (s->startTime > c->startTime && s->startTime < c->endTime) ||
                                          (c->startTime == s->startTime && c->endTime == s->endTime);
                    // The obstacle's own track is excluded: a selection on track 2 with an
                    // obstacle on track 5 allows 5 - 2 - 1 = 2 steps, onto tracks 3 and 4.
                    if (overlaps)
                        count = std::min(count, i - p - 1);
                }
    }
    // A double click has no stack span to spread over: the copies keep their own slices.
    const bool keptSpread = spread;
    spread = false;
    clearCopyLists();
    buildCopies(0);
    // Done after the copies for the own tracks were made and before the further ones, so that the
    // further copies cannot take over the main flag from their source.
    for (const auto& [track, list] : originals)
        for (const auto& e : list)
            e->mainSelected = false;
    if (side == VerticalEdge::Bottom) {
        for (int k = 1; k <= count; ++k)
            buildCopies(k);
    } else {
        for (int k = -1; k >= -count; --k)
            buildCopies(k);
    }
    spread = keptSpread;
    for (const auto& [track, list] : copies)
        track->addElements(list);
    if (!trackList->getMainElement())
        trackList->updateMainElement();
    trackList->updateActiveGroups();
    trackList->markChanged(true);
}

void ElementVerticalResizing::applyShift(bool shift)
{
    // A held key repeats its event, and an unchanged state must not rebuild the copies each time.
    // Key events bring no position, hence the stored one is used.
    if (!isEnabled() || shift == spread)
        return;
    spread = shift;
    applyDrag(currentPos);
    trackList->setDirty();
}

void ElementVerticalResizing::keyDown(fw::KeyEvent& event)
{
    // The base class comes first, and a key it has handled does not change the Shift mode.
    TrackEventManager::keyDown(event);
    if (!event.isHandled())
        applyShift(event.isShiftDown());
}

void ElementVerticalResizing::keyUp(fw::KeyEvent& event)
{
    if (!event.isHandled())
        applyShift(event.isShiftDown());
}

// --- drawing ---------------------------------------------------------------------------------------

void ElementVerticalResizing::drawGhosts()
{
    const auto tracks = trackList->getTracks();
    const int count = static_cast<int>(std::min(tracks.size(), originals.size()));
    const float xShift = timeMoved ? utils::timeToPixels(mouseTime - pressTime) : 0.0f;
    const int far = otherEnd >= 0 ? otherEnd : trackIndex;
    int offset = 0;
    if (overshoot > 0.0f)
        offset = targetIndex - std::max(trackIndex, far);
    else if (overshoot < 0.0f)
        offset = targetIndex - std::min(trackIndex, far);
    for (int i = 0; i < count; ++i) {
        const int g = i + offset;
        if (g < 0 || g >= count)
            continue;
        const auto& [track, list] = originals[static_cast<size_t>(i)];
        const Rectf& target = tracks[static_cast<size_t>(g)]->getRect();
        for (const auto& e : list) {
            Rectf r = e->getTrackRect(track->getRect(), track->getOffsetX() + xShift);
            // For a track at 100-140 and a pointer at 170 the overshoot is 30, and the rectangle
            // grows to 100-170. Clamped to a next track at 142-182 it leaves 142-170, so the ghost
            // ends at the pointer.
            if (overshoot > 0.0f)
                r.y2 += overshoot;
            else
                r.y1 += overshoot;
            r.y1 = std::clamp(r.y1, target.y1, target.y2);
            r.y2 = std::clamp(r.y2, target.y1, target.y2);
            Draw::rect(r, ColorA(1.0f, 1.0f, 1.0f, 0.3f));
        }
    }
    // Flushed here so that the translucent ghosts are out before drawCopies, which the callback
    // runs next, and lie below the copies.
    Draw::flush();
}

void ElementVerticalResizing::drawCopies()
{
    for (const auto& [track, list] : copies)
        for (const auto& e : list) {
            e->draw(track->getDeviceSegment(), track->getRect(), track->getOffsetX(), 1.0f);
            Draw::rectOutlineInside(e->getTrackRect(track->getRect(), track->getOffsetX()), ColorA(1.0f, 1.0f, 1.0f, 1.0f),
                                    1.0f);
        }
    DrawRealtime::flush();
    Draw::flush();
}

void ElementVerticalResizing::drawOverlay()
{
    if (!isEnabled() || originals.empty())
        return;
    const auto [start, end] = utils::getTimeRange(originals);
    if (start > end)
        return;
    const int delta = timeMoved ? mouseTime - pressTime : 0;
    const Rectf visible = trackList->getVisibleRect();
    const auto tracks = trackList->getTracks();
    // The offset of the first track serves for the whole overlay, which assumes that the tracks
    // share one time origin.
    const float originX = tracks.empty() ? 0.0f : tracks.front()->getOffsetX();
    auto lineAt = [&](int time, const fw::ColorA& color) {
        const float x = utils::timeToPixels(time) + originX;
        Draw::line(vec2(x, visible.y1), vec2(x, visible.y2 + lineReach), color, false, 1.0f);
    };
    // The lines enclose both the old and the moved range. For 1000-3000 and a delta of -400 they
    // stand at 600 and 3000, for +400 at 1000 and 3400.
    lineAt(start + std::min(0, delta), startLineColor.current);
    lineAt(end + std::max(0, delta), endLineColor.current);
}

void ElementVerticalResizing::update()
{
    startLineColor.update();
    endLineColor.update();
}

} // namespace ks
