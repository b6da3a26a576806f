#include "model/MoveRoom.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace ks::utils {

namespace {

// The overlaps of the block at one shift: the least shift that clears all of them to the right
// and the greatest that clears them to the left.
struct Overlaps {
    bool any = false;
    int64_t right = std::numeric_limits<int64_t>::min();
    int64_t left = std::numeric_limits<int64_t>::max();
};

Overlaps overlapsAt(const std::vector<RowSpans>& rows, int64_t shift)
{
    Overlaps found;
    for (const RowSpans& row : rows) {
        for (const TimeSpan& m : row.moved) {
            const int64_t start = m.first + shift;
            const int64_t end = m.second + shift;
            if (start >= end)
                continue;
            // The staying spans lie apart, so their ends ascend with their starts.
            auto it = std::partition_point(row.staying.begin(), row.staying.end(),
                                           [start](const TimeSpan& s) { return s.second <= start; });
            for (; it != row.staying.end() && it->first < end; ++it) {
                found.any = true;
                found.right = std::max(found.right, static_cast<int64_t>(it->second) - m.first);
                found.left = std::min(found.left, static_cast<int64_t>(it->first) - m.second);
            }
        }
    }
    return found;
}

} // namespace

bool isFreeShift(const std::vector<RowSpans>& rows, int64_t shift)
{
    return !overlapsAt(rows, shift).any;
}

int64_t nearestFreeShift(const std::vector<RowSpans>& rows, int64_t wanted, int64_t lowest)
{
    wanted = std::max(wanted, lowest);
    // Each step moves past every overlap found, so each search ends after at most as many steps
    // as there are staying spans.
    int64_t right = wanted;
    for (Overlaps o = overlapsAt(rows, right); o.any; o = overlapsAt(rows, right))
        right = o.right;
    if (right == wanted)
        return wanted;
    int64_t left = wanted;
    bool leftFree = true;
    for (Overlaps o = overlapsAt(rows, left); o.any; o = overlapsAt(rows, left)) {
        left = o.left;
        if (left < lowest) {
            leftFree = false;
            break;
        }
    }
    if (!leftFree)
        return right;
    const int64_t toRight = right - wanted;
    const int64_t toLeft = wanted - left;
    if (toRight != toLeft)
        return toRight < toLeft ? right : left;
    return std::abs(right) <= std::abs(left) ? right : left;
}

} // namespace ks::utils
