/*
 * Keeps the elements of one track ordered by start time and free of overlaps, which the binary
 * searches here rely on. Moving and resizing take the selected elements out, change their times
 * and put them back through insertBatch, which cuts whatever they land on. Deletion stops after
 * taking them out. The spans touched on the way are collected and passed to
 * refreshNeighborsAround, so crossfades are rebound only near the change. A list of times runs in
 * parallel with the elements during an edit and must match them index by index. Changes are
 * reported through flags that checkChanged and takeDirty read and reset.
 */
#include "model/Track.h"

#include "core/ViewState.h"
#include "draw/Draw.h"
#include "props/DeviceConfig.h"
#include "model/ElementList.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace ks {

namespace {
// Elements lie apart in memory: a walk over a long track asks for the ones a few steps ahead
// early rather than waiting on each in turn.
constexpr size_t kPrefetchAhead = 32;
} // namespace

// The rectangle is computed only when both area and clip are given: the clip sets the horizontal
// extent, the area the vertical origin.
Track::Track(Rectf* area, Rectf* clip, float y) : clip(clip), area(area)
{
    if (area && clip)
        rect = Rectf(clip->x1, y + area->y1, clip->x2, y + area->y1 + height);
    setDeviceSegment(DeviceSegment());
}

Track::Track() : height(0.0f), targetHeight(0.0f), heightRate(0.4f)
{
    const DeviceConfig defaultModel;
    segment = defaultModel.segments.empty() ? DeviceSegment() : defaultModel.segments.front();
}

// The segment is set while the copy is still empty, so segmentChanged runs on none of the cloned
// elements. The target height is the current height, not the original's target: a track at 20 on
// its way to 60 gives a copy resting at 20.
TrackRef Track::clone() const
{
    auto copy = std::make_shared<Track>(area, clip, -1.0f);
    copy->setDeviceSegment(segment);
    copy->cloneElementsFrom(elements);
    copy->selected = selected;
    copy->height = height;
    copy->targetHeight = height;
    return copy;
}

// Appends the clones as they come, without the insertion rule, so the list must already be in
// order, free of overlaps and later than what the track holds.
void Track::cloneElementsFrom(const std::vector<AbstractElementRef>& list)
{
    elements.reserve(elements.size() + list.size());
    for (const auto& e : list) {
        elements.push_back(e->clone());
        adopt(elements.back());
    }
    markEdited();
}

std::vector<AbstractElementRef> Track::getClonedElements() const
{
    std::vector<AbstractElementRef> copies;
    copies.reserve(elements.size());
    for (const auto& e : elements)
        copies.push_back(e->clone());
    return copies;
}

// The copies are not passed through adopt, so they receive neither the new track's edit mark nor
// an owner callback from it.
TrackRef Track::cloneForExport() const
{
    auto copy = std::make_shared<Track>();
    copy->segment = segment;
    copy->elements.reserve(elements.size());
    for (const auto& e : elements)
        copy->elements.push_back(e->cloneForExport());
    return copy;
}

void Track::setDeviceSegment(const DeviceSegment& newSegment)
{
    // Copied before the assignment, because each element is told both the old and the new segment.
    const DeviceSegment previous = segment;
    segment = newSegment;
    for (const auto& e : elements)
        e->segmentChanged(previous, segment);
    dirty = true;
    markEdited();
    // The owner record carries the segment.
    ownerBindingStale = true;
}

void Track::prepareExport(const DeviceSegment& exportSegment)
{
    for (const auto& e : elements)
        e->prepareExport(exportSegment);
}

// The mark is shared between track and elements, which lets checkChanged test one flag before
// asking each element. Without a callback of its own the track leaves the element's callback as it
// is.
void Track::adopt(const AbstractElementRef& element)
{
    element->editMark = editMark;
    if (ownerCallback)
        element->setTrackOwnerInfoCllbck(ownerCallback);
}

// On entry `times` must match `elements`, and `changed` may already hold the gaps left by elements
// taken out. The insertion adds its own spans, so one refresh covers both the places left and the
// places entered.
void Track::insertBatch(const std::vector<AbstractElementRef>& batch, bool extendShowEnd,
                        std::vector<utils::TimeSpan>& times, std::vector<utils::TimeSpan> changed)
{
    utils::insertElements(batch, elements, times, segment, extendShowEnd, changed);
    refreshNeighborsAround(std::move(changed), times);
    dirty = true;
    elementsChanged = true;
    markEdited();
}

void Track::addElement(AbstractElementRef element, bool extendShowEnd)
{
    addElements({element}, extendShowEnd);
}

void Track::addElements(const std::vector<AbstractElementRef>& list, bool extendShowEnd)
{
    // Moves and duration changes call insertBatch directly, since their elements already belong to
    // this track; elements coming in from outside are adopted afterwards.
    auto times = utils::getTimes(elements);
    insertBatch(list, extendShowEnd, times, {});
    // The refused ones (no length, or over before 0) stay outside.
    for (const auto& e : list)
        if (e && e->getDuration() != 0 && e->endTime > 0)
            adopt(e);
}

// Both groups keep their order. `gaps` gets the span of each taken element and `times` those of
// the kept ones, index by index with what remains in `elements`. Neighbours are not refreshed
// here, so the caller must pass the gaps on.
std::vector<AbstractElementRef> Track::takeSelectedElements(std::vector<utils::TimeSpan>& gaps,
                                                            std::vector<utils::TimeSpan>& times)
{
    std::vector<AbstractElementRef> taken;
    times.reserve(elements.size());
    // Compacted in place: the kept ones slide down over the taken ones.
    size_t kept = 0;
    const size_t count = elements.size();
    for (size_t i = 0; i < count; ++i) {
        // Slots ahead of `i` have not been moved from yet, so the pointer read here still holds
        // its element.
        if (i + kPrefetchAhead < count)
            __builtin_prefetch(&elements[i + kPrefetchAhead]->startTime);
        auto& e = elements[i];
        if (e->selected) {
            gaps.emplace_back(e->startTime, e->endTime);
            taken.push_back(std::move(e));
        } else {
            times.emplace_back(e->startTime, e->endTime);
            // Until something is taken, `kept` equals `i` and the pointer is moved onto itself.
            // Move assignment of a shared_ptr works through a temporary, so the element survives
            // that.
            elements[kept++] = std::move(e);
        }
    }
    elements.resize(kept);
    return taken;
}

// The track turns dirty even when nothing is selected. A deletion does not raise elementsChanged;
// checkChanged notices it by the element count.
void Track::deleteSelectedElements()
{
    dirty = true;
    std::vector<utils::TimeSpan> gaps;
    std::vector<utils::TimeSpan> times;
    if (takeSelectedElements(gaps, times).empty())
        return;
    refreshNeighborsAround(std::move(gaps), times);
    markEdited();
}

void Track::moveSelectedElementsBy(int32_t deltaMs)
{
    std::vector<utils::TimeSpan> gaps;
    std::vector<utils::TimeSpan> times;
    auto taken = takeSelectedElements(gaps, times);
    if (taken.empty())
        return;
    // The earliest start limits a move to the left for the whole selection, which keeps the
    // distances within it. With starts 300 and 900 and a shift of -500, the shift becomes -300 and
    // the starts 0 and 600. If the earliest start is 0 or less, a move to the left becomes 0.
    int32_t earliest = std::numeric_limits<int32_t>::max();
    for (const auto& e : taken)
        earliest = std::min(earliest, e->startTime);
    // A selected element pushed to end at or before 0 would not go back in.
    if (deltaMs < 0 && earliest + deltaMs < 0)
        deltaMs = earliest > 0 ? -earliest : 0;
    for (auto& e : taken) {
        e->startTime += deltaMs;
        e->endTime += deltaMs;
    }
    insertBatch(taken, true, times, std::move(gaps));
}

// Gives each selected element the new duration and keeps runs together. At 300 ms, 0-100 and
// 100-200 become 0-300 and 300-600, since the second would otherwise be overlapped. At 50 ms they
// become 0-50 and 50-100, because the second started exactly where the first used to end. An
// element at 500 after them stays put in the second case and moves to 600 in the first.
void Track::setSelectedElementsDuration(int32_t durationMs)
{
    std::vector<utils::TimeSpan> gaps;
    std::vector<utils::TimeSpan> times;
    auto taken = takeSelectedElements(gaps, times);
    if (taken.empty())
        return;
    // Starting both at 0 does no harm: a first element at 0 matches the old end and is moved to 0,
    // where it already is.
    int32_t previousNewEnd = 0;
    int32_t previousOldEnd = 0;
    for (auto& e : taken) {
        const int32_t oldEnd = e->endTime;
        if (e->startTime < previousNewEnd || e->startTime == previousOldEnd)
            e->moveTo(previousNewEnd);
        e->setEndTime(e->startTime + durationMs, segment);
        // Read back from the element, so the next one lines up with the end it really has.
        previousNewEnd = e->endTime;
        previousOldEnd = oldEnd;
    }
    insertBatch(taken, true, times, std::move(gaps));
}

// Goes over the whole list, where refreshNeighborsAround handles just the stretches near changed
// spans.
void Track::refreshNeighbors()
{
    // Every list is emptied before any crossfade registers on it: crossfades register only on
    // the elements right beside them, so emptying one step ahead does it in a single pass.
    if (!elements.empty())
        elements.front()->changeListeners.clear();
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i + 1 < elements.size())
            elements[i + 1]->changeListeners.clear();
        elements[i]->checkNeighbors(elements, i);
    }
}

// Relies on the ends ascending, which holds while elements do not overlap. An element ending
// exactly at the time counts, and the result is the list size when all end earlier.
size_t Track::firstEndingFrom(int32_t timeMs) const
{
    return static_cast<size_t>(
        std::partition_point(elements.begin(), elements.end(), [timeMs](const auto& e) { return e->endTime < timeMs; }) -
        elements.begin());
}

void Track::refreshNeighborsAround(std::vector<utils::TimeSpan> spans, const std::vector<utils::TimeSpan>& times)
{
    // Only crossfades register listeners, on the elements sharing a boundary with them. Every
    // element touching a changed span is emptied (split pieces carry copies of listeners, and
    // removed crossfades leave theirs behind); then every crossfade among them or right beside
    // them finds its neighbours again, dropping its own listeners from its old ones.
    utils::sortSpans(spans);
    // Half-open index ranges into `elements`, ascending and apart from each other.
    std::vector<std::pair<size_t, size_t>> stretches;
    size_t a = 0;
    for (const auto& [start, end] : spans) {
        // Touching counts at both ends. For elements 0-100, 100-200 and 300-400 and a changed span
        // of 100-200, `a` is 0 and `b` is 2. The spans are sorted by start, so the search can
        // resume from the previous `a`.
        a = utils::partitionFrom(times, a, [first = start](const utils::TimeSpan& t) { return t.second < first; });
        const size_t b = utils::partitionFrom(times, a, [last = end](const utils::TimeSpan& t) { return t.first <= last; });
        if (a >= b)
            continue;
        // Joining ranges that overlap or touch keeps an element from being emptied twice.
        if (!stretches.empty() && a <= stretches.back().second)
            stretches.back().second = std::max(stretches.back().second, b);
        else
            stretches.emplace_back(a, b);
    }
    // The stretches are short and many: the elements ahead are asked for across them.
    std::vector<size_t> visits;
    // Neighbouring stretches can share the elements just outside them; comparing with the last
    // index lists each one once.
    for (const auto& [a, b] : stretches)
        for (size_t i = a > 0 ? a - 1 : 0; i < std::min(b + 1, elements.size()); ++i)
            if (visits.empty() || i > visits.back())
                visits.push_back(i);
    for (size_t k = 0; k < visits.size(); ++k) {
        if (k + kPrefetchAhead < visits.size()) {
            const AbstractElement* ahead = elements[visits[k + kPrefetchAhead]].get();
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->changeListeners);
        }
    }
    for (const auto& [a, b] : stretches) {
        // The whole stretch is emptied before any element is checked, because emptying one later
        // would drop what its neighbour had just registered. The elements just outside keep their
        // listeners, which may belong to a crossfade on their far side.
        for (size_t i = a; i < b; ++i)
            elements[i]->changeListeners.clear();
        // Widened by one on each side, since a crossfade just outside the stretch has its
        // neighbour inside it.
        const size_t last = std::min(b + 1, elements.size());
        for (size_t i = a > 0 ? a - 1 : 0; i < last; ++i)
            elements[i]->checkNeighbors(elements, i);
    }
}

// Reaches the elements held now; adopt hands the stored callback to those added later. It also
// settles the stale binding that setDeviceSegment leaves behind.
void Track::setOwnerInfoCallback(const TrackOwnerInfoCallback& callback)
{
    ownerCallback = callback;
    ownerBindingStale = false;
    for (const auto& e : elements)
        e->setTrackOwnerInfoCllbck(callback);
    // A new owner can change an element: a picture drops the warp its prop model cannot show.
    markEdited();
}

// An index out of range gives null, so the -1 of indexAt and getMainElementIndex can be passed
// straight in.
AbstractElementRef Track::getElement(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= elements.size())
        return nullptr;
    return elements[static_cast<size_t>(index)];
}

// The start belongs to an element and the end does not: with 0-100 and 100-200, time 100 gives
// index 1. A time in a gap gives -1.
int Track::indexAt(int32_t timeMs) const
{
    // The first element ending after the time is the only one that can cover it.
    const auto it = std::partition_point(elements.begin(), elements.end(),
                                         [timeMs](const auto& e) { return e->endTime <= timeMs; });
    if (it != elements.end() && (*it)->startTime <= timeMs)
        return static_cast<int>(it - elements.begin());
    return -1;
}

AbstractElementRef Track::getElementAt(int32_t timeMs) const
{
    return getElement(indexAt(timeMs));
}

AbstractElementRef Track::getElementAtCurrentTime() const
{
    return getElementAt(currentTime);
}

AbstractElementRef Track::getMainElement() const
{
    return getElement(getMainElementIndex());
}

int Track::getMainElementIndex() const
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i]->mainSelected)
            return static_cast<int>(i);
    return -1;
}

std::vector<AbstractElementRef> Track::getSelectedElements() const
{
    std::vector<AbstractElementRef> result;
    for (const auto& e : elements)
        if (e->selected)
            result.push_back(e);
    return result;
}

std::vector<AbstractElementRef> Track::getSelectedElementsCloned() const
{
    std::vector<AbstractElementRef> result;
    for (const auto& e : elements)
        if (e->selected)
            result.push_back(e->clone());
    return result;
}

bool Track::hasSelectedElements() const
{
    return std::any_of(elements.begin(), elements.end(), [](const auto& e) { return e->selected; });
}

// True for a track without elements, so test for an empty track where that matters.
bool Track::areAllSelected() const
{
    return std::all_of(elements.begin(), elements.end(), [](const auto& e) { return e->selected; });
}

std::optional<int32_t> Track::getEarliestSelectedStart() const
{
    std::optional<int32_t> earliest;
    for (const auto& e : elements)
        if (e->selected && (!earliest || e->startTime < *earliest))
            earliest = e->startTime;
    return earliest;
}

// Elements that merely touch an edge of the visible range are included. The raw pointers do not
// keep the elements alive, so use them before the track changes.
std::vector<AbstractElement*> Track::getVisibleElements() const
{
    std::vector<AbstractElement*> visible;
    for (size_t i = firstEndingFrom(visibleStartTime); i < elements.size(); ++i) {
        if (elements[i]->startTime > visibleEndTime)
            break;
        visible.push_back(elements[i].get());
    }
    return visible;
}

// Of two equally near the lower index wins: with 2 and 6 selected, index 4 gives 2. The result is
// -1 without a selection.
int Track::getNearestSelectedIndex(int index) const
{
    int nearest = -1;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]->selected)
            continue;
        const int candidate = static_cast<int>(i);
        if (nearest < 0 || std::abs(candidate - index) < std::abs(nearest - index))
            nearest = candidate;
    }
    return nearest;
}

// Selecting everything leaves no main element on this track.
void Track::selectAll()
{
    for (const auto& e : elements) {
        e->selected = true;
        e->mainSelected = false;
    }
    dirty = true;
}

void Track::deselectAll()
{
    for (const auto& e : elements) {
        e->selected = false;
        e->mainSelected = false;
    }
    dirty = true;
}

void Track::clearMainFlags()
{
    for (const auto& e : elements)
        e->mainSelected = false;
    dirty = true;
}

// Unlike deselectAll, this also drops the selection of the track itself.
void Track::clearSelection()
{
    deselectAll();
    selected = false;
}

float Track::getOffsetX() const
{
    return area ? area->x1 : 0.0f;
}

bool Track::contains(const vec2& p) const
{
    return p.x >= rect.x1 && p.x <= rect.x2 && p.y >= rect.y1 && p.y <= rect.y2;
}

int Track::getElementIndexAt(const vec2& p) const
{
    if (!contains(p))
        return -1;
    // Only the elements ending at or after the mouse time can contain it, and only up to two of
    // them start at or before it.
    for (size_t i = firstEndingFrom(mouseTime); i < elements.size() && elements[i]->startTime <= mouseTime; ++i)
        if (elements[i]->isInTimeWindow())
            return static_cast<int>(i);
    return -1;
}

void Track::animateHeight()
{
    if (height == targetHeight)
        return;
    // Each call covers a fixed share of what is left: from 0 to 100 at a rate of 0.4 the heights
    // are 40, 64 and 78.4. The steps keep shrinking, so once the gap before a step is below
    // heightSnap the height jumps to the target.
    const float diff = targetHeight - height;
    height += heightRate * diff;
    if (heightSnap > std::abs(diff))
        height = targetHeight;
}

// Compares positions in the list, with -1 for a gap, and returns true once for each change.
bool Track::updateCurrentElement()
{
    const int index = indexAt(currentTime);
    const bool changed = index != currentIndex;
    currentIndex = index;
    return changed;
}

bool Track::updateMainElement()
{
    const int index = getMainElementIndex();
    const bool changed = index != mainIndex;
    mainIndex = index;
    return changed;
}

// Reading resets the flags, so a second call with no edit in between returns false.
bool Track::checkChanged()
{
    bool changed = elementsChanged;
    elementsChanged = false;
    // Unmarked, no element changed since the last check: asking them would find nothing.
    if (editMark->raised) {
        editMark->raised = false;
        // The element is asked before `changed` is tested; the other way round, the first change
        // would stop the rest from being asked and leave their changes for a later check.
        for (const auto& e : elements)
            changed = e->checkChanged() || changed;
    }
    // Catches additions and removals by count alone, including those that raise no flag.
    if (elements.size() != lastElementCount) {
        lastElementCount = elements.size();
        cachesStale = true;
        return true;
    }
    if (changed)
        cachesStale = true;
    return changed;
}

// Reports the flag and lowers it, so one caller consumes each change.
bool Track::takeDirty()
{
    const bool was = dirty;
    dirty = false;
    return was;
}

void Track::draw()
{
    const float offset = getOffsetX();
    for (AbstractElement* e : getVisibleElements())
        e->draw(segment, rect, offset, 1.0f);
}

void Track::drawSelection()
{
    const float offset = getOffsetX();
    // The main element is remembered and outlined after the loop, so that its thicker frame lies
    // on top of the other selected ones.
    const AbstractElement* main = nullptr;
    for (size_t i = firstEndingFrom(visibleStartTime); i < elements.size(); ++i) {
        const auto& e = elements[i];
        if (e->startTime > visibleEndTime)
            break;
        if (e->mainSelected && !main)
            main = e.get();
        if (!e->selected || e->mainSelected)
            continue;
        const Rectf r = e->getTrackRect(rect, offset);
        if (r.getWidth() > 2.0f) {
            Draw::rect(r, ColorA(1, 1, 1, 0.6f));
            Draw::rectOutlineInside(r, ColorA(1, 1, 1, 1), 1.0f);
        } else {
            // Too narrow for an outline: a solid bar stays visible.
            Draw::rect(r, ColorA(1, 1, 1, 1));
        }
    }
    // There is one main element in the show; only the one in view can be drawn.
    if (main)
        Draw::rectOutlineInside(main->getTrackRect(rect, offset), ColorA(1, 1, 1, 1), 2.0f);
}

// Finds one shift for the selection across all tracks, so that elements on different tracks stay
// aligned. With earliest starts of 300 and 120, a shift of -500 becomes -120; clamped per track,
// the two would move by different amounts. Shifts to the right, and calls with nothing selected,
// return the value unchanged.
int32_t clampSelectionShift(const std::vector<TrackRef>& tracks, int32_t deltaMs)
{
    if (deltaMs >= 0)
        return deltaMs;
    std::optional<int32_t> earliest;
    for (const auto& track : tracks) {
        if (auto start = track->getEarliestSelectedStart(); start && (!earliest || *start < *earliest))
            earliest = start;
    }
    if (!earliest)
        return deltaMs;
    // An earliest start below 0 counts as 0, which turns the shift into 0 instead of pushing the
    // selection to the right.
    return std::max(deltaMs, -std::max(*earliest, 0));
}

} // namespace ks
