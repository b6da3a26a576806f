#include "model/ElementList.h"

#include "core/ViewState.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ks::utils {

void insertElement(std::shared_ptr<AbstractElement>& element, std::vector<std::shared_ptr<AbstractElement>>& list,
                   const DeviceSegment& segment, bool extendShowEnd)
{
    if (!element || element->getDuration() == 0)
        return;
    if (element->startTime > element->endTime)
        std::swap(element->startTime, element->endTime);
    element->selected = true;

    const int32_t end = element->endTime;
    if (end <= 0)
        return;
    if (element->startTime < 0)
        element->startTime = 0;
    const int32_t start = element->startTime;

    if (extendShowEnd && end > showEndTime)
        showEndTime = end;

    if (list.empty() || start >= list.back()->endTime) {
        list.push_back(element);
        return;
    }
    if (end <= list.front()->startTime) {
        list.insert(list.begin(), element);
        return;
    }

    // The list is ordered and overlap-free, so ends ascend too: everything ending at or
    // before the new start is untouched and can be skipped in one search.
    auto firstAffected = std::partition_point(list.begin(), list.end(),
                                              [start](const auto& e) { return e->endTime <= start; });
    size_t i = static_cast<size_t>(firstAffected - list.begin());
    while (i < list.size() && list[i]->startTime < end) {
        auto& current = list[i];
        const int32_t s = current->startTime;
        const int32_t e = current->endTime;
        if (e <= start) {
            ++i;
        } else if (s < start && e > end) {
            auto tail = current->clone();
            current->setEndTime(start, segment);
            tail->setStartTime(end, segment);
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            i += 2;
        } else if (s < start) {
            current->setEndTime(start, segment);
            ++i;
        } else if (e <= end) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            current->setStartTime(end, segment);
            ++i;
        }
    }

    auto at = std::partition_point(list.begin(), list.end(), [end](const auto& e) { return e->startTime < end; });
    list.insert(at, element);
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

} // namespace ks::utils
