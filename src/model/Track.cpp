#include "model/Track.h"

#include "core/ViewState.h"
#include "draw/Draw.h"
#include "props/DeviceConfig.h"
#include "model/ElementList.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace ks {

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

void Track::cloneElementsFrom(const std::vector<AbstractElementRef>& list)
{
    elements.reserve(elements.size() + list.size());
    for (const auto& e : list)
        elements.push_back(e->clone());
}

std::vector<AbstractElementRef> Track::getClonedElements() const
{
    std::vector<AbstractElementRef> copies;
    copies.reserve(elements.size());
    for (const auto& e : elements)
        copies.push_back(e->clone());
    return copies;
}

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
    const DeviceSegment previous = segment;
    segment = newSegment;
    for (const auto& e : elements)
        e->segmentChanged(previous, segment);
    dirty = true;
}

void Track::prepareExport(const DeviceSegment& exportSegment)
{
    for (const auto& e : elements)
        e->prepareExport(exportSegment);
}

void Track::addElement(AbstractElementRef element, bool extendShowEnd)
{
    utils::insertElement(element, elements, segment, extendShowEnd);
    refreshNeighbors();
    dirty = true;
    elementsChanged = true;
}

void Track::addElements(const std::vector<AbstractElementRef>& list)
{
    for (auto e : list)
        utils::insertElement(e, elements, segment, true);
    // One neighbour refresh for the batch leaves the same links as one per insertion.
    refreshNeighbors();
    dirty = true;
    elementsChanged = true;
}

std::vector<AbstractElementRef> Track::takeSelectedElements()
{
    std::vector<AbstractElementRef> taken;
    std::vector<AbstractElementRef> kept;
    kept.reserve(elements.size());
    for (auto& e : elements)
        (e->selected ? taken : kept).push_back(std::move(e));
    elements = std::move(kept);
    return taken;
}

void Track::deleteSelectedElements()
{
    dirty = true;
    if (!takeSelectedElements().empty())
        refreshNeighbors();
}

void Track::moveSelectedElementsBy(int32_t deltaMs)
{
    auto taken = takeSelectedElements();
    if (taken.empty())
        return;
    int32_t earliest = std::numeric_limits<int32_t>::max();
    for (const auto& e : taken)
        earliest = std::min(earliest, e->startTime);
    // A selected element pushed to end at or before 0 would not go back in.
    if (deltaMs < 0 && earliest + deltaMs < 0)
        deltaMs = earliest > 0 ? -earliest : 0;
    for (auto& e : taken) {
        e->startTime += deltaMs;
        e->endTime += deltaMs;
        utils::insertElement(e, elements, segment, true);
    }
    refreshNeighbors();
    dirty = true;
    elementsChanged = true;
}

void Track::setSelectedElementsDuration(int32_t durationMs)
{
    auto taken = takeSelectedElements();
    if (taken.empty())
        return;
    int32_t previousNewEnd = 0;
    int32_t previousOldEnd = 0;
    for (auto& e : taken) {
        const int32_t oldEnd = e->endTime;
        if (e->startTime < previousNewEnd || e->startTime == previousOldEnd)
            e->moveTo(previousNewEnd);
        e->setEndTime(e->startTime + durationMs, segment);
        previousNewEnd = e->endTime;
        previousOldEnd = oldEnd;
    }
    for (auto& e : taken)
        utils::insertElement(e, elements, segment, true);
    refreshNeighbors();
    dirty = true;
    elementsChanged = true;
}

void Track::refreshNeighbors()
{
    for (const auto& e : elements)
        e->changeListeners.clear();
    for (const auto& e : elements)
        e->checkNeighbors(elements);
}

void Track::setOwnerInfoCallback(const TrackOwnerInfoCallback& callback)
{
    for (const auto& e : elements)
        e->setTrackOwnerInfoCllbck(callback);
}

AbstractElementRef Track::getElement(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= elements.size())
        return nullptr;
    return elements[static_cast<size_t>(index)];
}

AbstractElementRef Track::getElementAt(int32_t timeMs) const
{
    for (const auto& e : elements)
        if (e->startTime <= timeMs && timeMs < e->endTime)
            return e;
    return nullptr;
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

std::vector<AbstractElement*> Track::getVisibleElements() const
{
    std::vector<AbstractElement*> visible;
    for (const auto& e : elements) {
        if (e->startTime > visibleEndTime)
            break;
        if (e->endTime < visibleStartTime)
            continue;
        visible.push_back(e.get());
    }
    return visible;
}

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
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i]->isInTimeWindow())
            return static_cast<int>(i);
    return -1;
}

void Track::animateHeight()
{
    if (height == targetHeight)
        return;
    const float diff = targetHeight - height;
    height += heightRate * diff;
    if (heightSnap > std::abs(diff))
        height = targetHeight;
}

bool Track::updateCurrentElement()
{
    int index = -1;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i]->startTime <= currentTime && currentTime < elements[i]->endTime) {
            index = static_cast<int>(i);
            break;
        }
    }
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

bool Track::checkChanged()
{
    bool changed = elementsChanged;
    elementsChanged = false;
    for (const auto& e : elements)
        changed = e->checkChanged() || changed;
    if (elements.size() != lastElementCount) {
        lastElementCount = elements.size();
        cachesStale = true;
        return true;
    }
    if (changed)
        cachesStale = true;
    return changed;
}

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
    for (const auto& e : elements) {
        if (!e->selected || e->mainSelected || !e->isInVisibleRange())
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
    if (auto main = getMainElement(); main && main->isInVisibleRange())
        Draw::rectOutlineInside(main->getTrackRect(rect, offset), ColorA(1, 1, 1, 1), 2.0f);
}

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
    return std::max(deltaMs, -std::max(*earliest, 0));
}

} // namespace ks
