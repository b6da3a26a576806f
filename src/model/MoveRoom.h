#pragma once
// Where a block of elements moved in time may land without touching the elements that stay:
// every row of the block is shifted by the same amount, and no moved span may overlap a span
// that stays in the track the row lands on. Pure functions over time spans.
#include "model/ElementList.h"

#include <cstdint>
#include <vector>

namespace ks::utils {

// One row of a moved block: its spans at shift 0, and the spans it must not overlap where it
// lands (sorted by start, apart from each other).
struct RowSpans {
    std::vector<TimeSpan> moved;
    std::vector<TimeSpan> staying;
};

// True when no row overlaps a staying span at `shift`; touching ends do not overlap.
bool isFreeShift(const std::vector<RowSpans>& rows, int64_t shift);

// The free shift nearest `wanted` that is at least `lowest`; of two equally near, the one nearer
// 0 (the block's own place). Past every staying span there is always room, so one is found.
int64_t nearestFreeShift(const std::vector<RowSpans>& rows, int64_t wanted, int64_t lowest);

} // namespace ks::utils
