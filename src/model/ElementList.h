#pragma once
// Free helpers on lists of timeline elements.
#include "elements/AbstractElement.h"
#include "props/DeviceSegment.h"

#include <memory>
#include <utility>
#include <vector>

namespace ks {
class Track;
}

namespace ks::utils {

// Elements lifted out of one track, with the track they came from.
using TrackElements = std::pair<std::shared_ptr<Track>, std::vector<std::shared_ptr<AbstractElement>>>;

// Puts an element into a list ordered by start time so that the newcomer wins: whatever it
// overlaps is shortened, split or removed, and the list stays free of overlaps. Existing
// elements are re-timed through their own setters with the list's segment. Zero-length
// elements and elements ending at or before 0 are not inserted. With extendShowEnd the show
// end grows to take in the element.
void insertElement(std::shared_ptr<AbstractElement>& element, std::vector<std::shared_ptr<AbstractElement>>& list,
                   const DeviceSegment& segment, bool extendShowEnd);

// The first element carrying the main flag, or null; pairs in order, then each one's elements.
std::shared_ptr<AbstractElement> findMainElement(const std::vector<std::shared_ptr<AbstractElement>>& list);
std::shared_ptr<AbstractElement> findMainElement(const std::vector<TrackElements>& pairs);

// (earliest start, latest end); (INT32_MAX, INT32_MIN) for no elements, so callers test for an
// empty list first.
std::pair<int32_t, int32_t> getTimeRange(const std::vector<std::shared_ptr<AbstractElement>>& list);
std::pair<int32_t, int32_t> getTimeRange(const std::vector<TrackElements>& pairs);

} // namespace ks::utils
