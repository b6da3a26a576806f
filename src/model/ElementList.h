#pragma once
// Free helpers on lists of timeline elements.
#include "elements/AbstractElement.h"
#include "props/DeviceSegment.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace ks {
class Track;
}

namespace ks::utils {

// Elements lifted out of one track, with the track they came from.
using TrackElements = std::pair<std::shared_ptr<Track>, std::vector<std::shared_ptr<AbstractElement>>>;

// An element with the segment of the track it is meant for, the segment copied so the pair
// outlives any change of the track.
struct ElementDevicePair {
    std::shared_ptr<AbstractElement> element;
    DeviceSegment segment;
};

// A time span in milliseconds, start first.
using TimeSpan = std::pair<int32_t, int32_t>;

// For a predicate that holds on a prefix of `list`: the first index at or after `from` where it
// fails. The search widens from `from`, so a run of ascending searches reads the list near
// where the last one stopped.
template <typename List, typename Pred>
size_t partitionFrom(const List& list, size_t from, Pred pred)
{
    const size_t n = list.size();
    size_t lo = from;
    size_t step = 1;
    while (lo < n && pred(list[lo])) {
        from = lo + 1;
        lo += step;
        step *= 2;
    }
    const size_t hi = std::min(lo, n);
    const auto begin = list.begin();
    return static_cast<size_t>(std::partition_point(begin + static_cast<std::ptrdiff_t>(from),
                                                    begin + static_cast<std::ptrdiff_t>(hi), pred) -
                               begin);
}

// Sorts spans that mostly come as a few ascending runs (an edit's gaps, its batch, the elements
// it cut) by merging the runs, which is linear where a sort is not; other input is sorted.
void sortSpans(std::vector<TimeSpan>& spans);

// The times of every element in list order. Searches over a long list read these instead of
// the elements: one pass over scattered elements, then every step of a search in one block.
std::vector<TimeSpan> getTimes(const std::vector<std::shared_ptr<AbstractElement>>& list);

// Puts a batch of elements into a list ordered by start time, each in turn winning over whatever
// it overlaps (earlier elements of the batch included): an element it lies strictly inside is
// split in two (the part after it a clone), one it overlaps at either end is shortened, one
// within its span is removed, and the list stays free of overlaps. Existing elements are
// re-timed through their own setters with the list's segment. Each element is selected;
// zero-length elements and elements ending at or before 0 are not inserted, a start before 0
// moves to 0; with extendShowEnd the show end grows to take in the element.
// One pass over the list: only the elements the batch overlaps are handled one by one.
// `times` holds the times of `list` (getTimes) and is kept up to date. `changed` receives the
// spans within which elements were added, cut or removed.
void insertElements(const std::vector<std::shared_ptr<AbstractElement>>& batch,
                    std::vector<std::shared_ptr<AbstractElement>>& list, std::vector<TimeSpan>& times,
                    const DeviceSegment& segment, bool extendShowEnd, std::vector<TimeSpan>& changed);

// The first element carrying the main flag, or null; pairs in order, then each one's elements.
std::shared_ptr<AbstractElement> findMainElement(const std::vector<std::shared_ptr<AbstractElement>>& list);
std::shared_ptr<AbstractElement> findMainElement(const std::vector<TrackElements>& pairs);

// (earliest start, latest end); (INT32_MAX, INT32_MIN) for no elements, so callers test for an
// empty list first.
std::pair<int32_t, int32_t> getTimeRange(const std::vector<std::shared_ptr<AbstractElement>>& list);
std::pair<int32_t, int32_t> getTimeRange(const std::vector<TrackElements>& pairs);

// |end - start| of the first element carrying the main flag; 0 without one.
int32_t getMainElementDuration(const std::vector<TrackElements>& pairs);
// The picture ids of every image element in the pairs.
std::set<int32_t> collectImageIds(const std::vector<TrackElements>& pairs);
// New elements: a clone of each, in order.
std::vector<std::shared_ptr<AbstractElement>> cloneElements(const std::vector<std::shared_ptr<AbstractElement>>& list);
// The same elements in a new list.
std::vector<std::shared_ptr<AbstractElement>> copyElements(const std::vector<std::shared_ptr<AbstractElement>>& list);
// Element i with a copy of the segment of track i, for as many as both lists hold.
std::vector<ElementDevicePair> makeElementDevicePairs(const std::vector<std::shared_ptr<AbstractElement>>& list,
                                                      const std::vector<std::shared_ptr<Track>>& tracks);
// The times the arrow keys jump between: the play range, every element's start and end and the
// shown markers; ascending, each once.
std::vector<int32_t> collectKeyTimes(const std::vector<std::shared_ptr<AbstractElement>>& list);

} // namespace ks::utils
