#include "model/ElementList.h"

#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "model/Track.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace ks::utils {

namespace {

using ElementRef = std::shared_ptr<AbstractElement>;
// Part of a list keyed by start time; starts are distinct in an overlap-free list.
using Region = std::map<int32_t, ElementRef>;

// The first steps of the insertion rule; false when the element is refused.
bool admit(const ElementRef& element, bool extendShowEnd)
{
    if (!element || element->getDuration() == 0)
        return false;
    if (element->startTime > element->endTime)
        std::swap(element->startTime, element->endTime);
    element->selected = true;
    if (element->endTime <= 0)
        return false;
    if (element->startTime < 0)
        element->startTime = 0;
    if (extendShowEnd && element->endTime > showEndTime)
        showEndTime = element->endTime;
    return true;
}

// The cutting rule for one element, applied to a region that holds every element it can
// overlap.
void insertIntoRegion(Region& region, const ElementRef& element, const DeviceSegment& segment)
{
    const int32_t start = element->startTime;
    const int32_t end = element->endTime;
    // Ends ascend with the starts, so only the element starting at or before `start` may
    // reach past it from the left.
    auto it = region.upper_bound(start);
    if (it != region.begin() && std::prev(it)->second->endTime > start)
        --it;
    while (it != region.end() && it->second->startTime < end) {
        AbstractElement& current = *it->second;
        const int32_t s = current.startTime;
        const int32_t e = current.endTime;
        if (s < start && e > end) {
            auto tail = current.clone();
            tail->editMark = current.editMark;
            current.setEndTime(start, segment);
            tail->setStartTime(end, segment);
            const int32_t key = tail->startTime;
            region.emplace_hint(std::next(it), key, std::move(tail));
            break;
        }
        if (s < start) {
            current.setEndTime(start, segment);
            ++it;
        } else if (e <= end) {
            it = region.erase(it);
        } else {
            // The last one it can reach: it now starts where the new one ends.
            current.setStartTime(end, segment);
            auto node = region.extract(it);
            node.key() = node.mapped()->startTime;
            region.insert(std::move(node));
            break;
        }
    }
    region.emplace(start, element);
}

// A batch in start order whose elements do not overlap each other (moves, retimes, merged
// pieces) meets the list from left to right: an element of the list is cut by the batch
// elements in turn, and only its last piece can reach the next one. One walk applies the rule.
void insertOrdered(const std::vector<ElementRef>& batch, std::vector<ElementRef>& list, std::vector<TimeSpan>& times,
                   const DeviceSegment& segment, std::vector<TimeSpan>& changed)
{
    const size_t n = list.size();
    std::vector<ElementRef> out;
    std::vector<TimeSpan> outTimes;
    out.reserve(n + 2 * batch.size());
    outTimes.reserve(n + 2 * batch.size());
    auto emit = [&](ElementRef e) {
        outTimes.emplace_back(e->startTime, e->endTime);
        out.push_back(std::move(e));
    };
    size_t i = 0;
    // The last piece of a cut element, after the batch element that cut it.
    ElementRef pending;
    for (const auto& element : batch) {
        const int32_t start = element->startTime;
        const int32_t end = element->endTime;
        if (pending && pending->endTime <= start)
            emit(std::move(pending));
        if (!pending) {
            const size_t j = partitionFrom(times, i, [start](const TimeSpan& t) { return t.second <= start; });
            for (; i < j; ++i) {
                out.push_back(std::move(list[i]));
                outTimes.push_back(times[i]);
            }
        }
        while (true) {
            ElementRef current;
            if (pending) {
                current = std::move(pending);
            } else if (i < n && times[i].first < end) {
                changed.push_back(times[i]);
                current = std::move(list[i++]);
            } else {
                break;
            }
            const int32_t s = current->startTime;
            const int32_t e = current->endTime;
            if (s < start && e > end) {
                auto tail = current->clone();
                tail->editMark = current->editMark;
                current->setEndTime(start, segment);
                tail->setStartTime(end, segment);
                emit(std::move(current));
                pending = std::move(tail);
                break;
            }
            if (s < start) {
                current->setEndTime(start, segment);
                emit(std::move(current));
            } else if (e > end) {
                current->setStartTime(end, segment);
                pending = std::move(current);
                break;
            }
            // Otherwise it lies within the new element and goes.
        }
        emit(element);
    }
    if (pending)
        emit(std::move(pending));
    for (; i < n; ++i) {
        out.push_back(std::move(list[i]));
        outTimes.push_back(times[i]);
    }
    list = std::move(out);
    times = std::move(outTimes);
}

} // namespace

void sortSpans(std::vector<TimeSpan>& spans)
{
    constexpr size_t kMostRuns = 8;
    std::vector<size_t> runEnds;
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i] < spans[i - 1]) {
            runEnds.push_back(i);
            if (runEnds.size() >= kMostRuns) {
                std::sort(spans.begin(), spans.end());
                return;
            }
        }
    }
    runEnds.push_back(spans.size());
    // Each run joins the sorted part before it.
    for (size_t r = 0; r + 1 < runEnds.size(); ++r)
        std::inplace_merge(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(runEnds[r]),
                           spans.begin() + static_cast<std::ptrdiff_t>(runEnds[r + 1]));
}

std::vector<TimeSpan> getTimes(const std::vector<std::shared_ptr<AbstractElement>>& list)
{
    std::vector<TimeSpan> times;
    const size_t count = list.size();
    times.reserve(count);
    // The elements lie apart in memory: the ones a few steps ahead are asked for early.
    constexpr size_t ahead = 32;
    for (size_t i = 0; i < count; ++i) {
        if (i + ahead < count)
            __builtin_prefetch(&list[i + ahead]->startTime);
        times.emplace_back(list[i]->startTime, list[i]->endTime);
    }
    return times;
}

void insertElements(const std::vector<std::shared_ptr<AbstractElement>>& batch,
                    std::vector<std::shared_ptr<AbstractElement>>& list, std::vector<TimeSpan>& times,
                    const DeviceSegment& segment, bool extendShowEnd, std::vector<TimeSpan>& changed)
{
    std::vector<ElementRef> admitted;
    admitted.reserve(batch.size());
    for (const auto& e : batch)
        if (admit(e, extendShowEnd))
            admitted.push_back(e);
    if (admitted.empty())
        return;
    const size_t firstChanged = changed.size();
    for (const auto& e : admitted)
        changed.emplace_back(e->startTime, e->endTime);

    bool ordered = true;
    for (size_t i = 1; i < admitted.size() && ordered; ++i)
        ordered = admitted[i]->startTime >= admitted[i - 1]->endTime;
    // Building a track: ascending elements after its end go straight to the back.
    if (ordered && (times.empty() || admitted.front()->startTime >= times.back().second)) {
        list.insert(list.end(), admitted.begin(), admitted.end());
        times.insert(times.end(), changed.begin() + static_cast<std::ptrdiff_t>(firstChanged), changed.end());
        return;
    }
    if (ordered) {
        insertOrdered(admitted, list, times, segment, changed);
        return;
    }

    // The index ranges of the elements of the list that some element of the batch overlaps.
    // Starts and ends ascend, so two searches bound each batch element; taken in start order,
    // each search begins where the last one ended.
    std::vector<TimeSpan> spans(changed.begin() + static_cast<std::ptrdiff_t>(firstChanged), changed.end());
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<size_t, size_t>> touched;
    size_t lo = 0;
    for (const TimeSpan& span : spans) {
        const auto start = span.first;
        const auto end = span.second;
        lo = partitionFrom(times, lo, [start](const TimeSpan& t) { return t.second <= start; });
        const size_t hi = partitionFrom(times, lo, [end](const TimeSpan& t) { return t.first < end; });
        if (lo >= hi)
            continue;
        if (!touched.empty() && lo <= touched.back().second)
            touched.back().second = std::max(touched.back().second, hi);
        else
            touched.emplace_back(lo, hi);
    }
    Region region;
    for (const auto& [from, to] : touched) {
        for (size_t i = from; i < to; ++i) {
            changed.push_back(times[i]);
            region.emplace_hint(region.end(), times[i].first, list[i]);
        }
    }

    // The untouched elements cannot meet any element of the batch, so the rule needs only the
    // region; then both, disjoint in time, are merged back in start order.
    for (const auto& e : admitted)
        insertIntoRegion(region, e, segment);
    const size_t n = list.size();
    std::vector<ElementRef> merged;
    std::vector<TimeSpan> mergedTimes;
    merged.reserve(n + region.size());
    mergedTimes.reserve(n + region.size());
    auto r = region.begin();
    auto nextTouched = touched.begin();
    for (size_t i = 0; i < n; ++i) {
        if (nextTouched != touched.end() && i == nextTouched->first) {
            i = nextTouched->second - 1;
            ++nextTouched;
            continue;
        }
        for (; r != region.end() && r->first < times[i].first; ++r) {
            mergedTimes.emplace_back(r->second->startTime, r->second->endTime);
            merged.push_back(std::move(r->second));
        }
        merged.push_back(std::move(list[i]));
        mergedTimes.push_back(times[i]);
    }
    for (; r != region.end(); ++r) {
        mergedTimes.emplace_back(r->second->startTime, r->second->endTime);
        merged.push_back(std::move(r->second));
    }
    list = std::move(merged);
    times = std::move(mergedTimes);
}

std::shared_ptr<AbstractElement> findMainElement(const std::vector<std::shared_ptr<AbstractElement>>& list)
{
    for (const auto& e : list)
        if (e->mainSelected)
            return e;
    return nullptr;
}

std::shared_ptr<AbstractElement> findMainElement(const std::vector<TrackElements>& pairs)
{
    for (const auto& [track, list] : pairs)
        if (auto e = findMainElement(list))
            return e;
    return nullptr;
}

namespace {

void widenRange(std::pair<int32_t, int32_t>& range, const std::vector<std::shared_ptr<AbstractElement>>& list)
{
    for (const auto& e : list) {
        range.first = std::min(range.first, e->startTime);
        range.second = std::max(range.second, e->endTime);
    }
}

} // namespace

std::pair<int32_t, int32_t> getTimeRange(const std::vector<std::shared_ptr<AbstractElement>>& list)
{
    std::pair<int32_t, int32_t> range(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
    widenRange(range, list);
    return range;
}

std::pair<int32_t, int32_t> getTimeRange(const std::vector<TrackElements>& pairs)
{
    std::pair<int32_t, int32_t> range(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
    for (const auto& entry : pairs)
        widenRange(range, entry.second);
    return range;
}

int32_t getMainElementDuration(const std::vector<TrackElements>& pairs)
{
    const auto main = findMainElement(pairs);
    return main ? main->getDuration() : 0;
}

std::set<int32_t> collectImageIds(const std::vector<TrackElements>& pairs)
{
    std::set<int32_t> ids;
    for (const auto& entry : pairs)
        for (const auto& e : entry.second)
            if (const auto* image = dynamic_cast<const ImgElement*>(e.get()))
                ids.insert(image->imageId);
    return ids;
}

std::vector<std::shared_ptr<AbstractElement>> cloneElements(const std::vector<std::shared_ptr<AbstractElement>>& list)
{
    std::vector<std::shared_ptr<AbstractElement>> result;
    result.reserve(list.size());
    for (const auto& e : list)
        result.push_back(e->clone());
    return result;
}

std::vector<std::shared_ptr<AbstractElement>> copyElements(const std::vector<std::shared_ptr<AbstractElement>>& list)
{
    return list;
}

std::vector<ElementDevicePair> makeElementDevicePairs(const std::vector<std::shared_ptr<AbstractElement>>& list,
                                                      const std::vector<std::shared_ptr<Track>>& tracks)
{
    std::vector<ElementDevicePair> pairs;
    const size_t n = std::min(list.size(), tracks.size());
    pairs.reserve(n);
    for (size_t i = 0; i < n; ++i)
        pairs.push_back(ElementDevicePair{list[i], tracks[i]->getDeviceSegment()});
    return pairs;
}

std::vector<int32_t> collectKeyTimes(const std::vector<std::shared_ptr<AbstractElement>>& list)
{
    std::vector<int32_t> times;
    times.reserve(2 + 2 * list.size() + (showMarkers ? timeMarkers.size() : 0));
    times.push_back(showStartTime);
    times.push_back(showEndTime);
    for (const auto& e : list) {
        times.push_back(e->startTime);
        times.push_back(e->endTime);
    }
    if (showMarkers)
        for (const auto& m : timeMarkers)
            times.push_back(m.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

} // namespace ks::utils
