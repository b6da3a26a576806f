#pragma once
// Integer helpers of grouped elements and snapping, and the id source of the text fields.
#include <cstdint>
#include <vector>

namespace ks::utils {

// Greatest common divisor of the values, zeros skipped; 1 for an empty list (and as soon as it is 1).
int reduceInts(const std::vector<int>& values);
// The values v with lo <= v <= hi, in order.
std::vector<int> filterInRange(const std::vector<int>& values, int lo, int hi);
// Takes the value nearest to target (never target itself) when it beats bestDistance; earlier
// values win ties. True when a value was taken.
bool findClosestValue(int& result, int& bestDistance, int target, const std::vector<int>& values);
// trunc(value) and round(value) (halves away from zero) held inside the 32-bit range; NaN gives 0.
int32_t truncToInt32(double value);
int32_t roundToInt32(double value);
// 1, 2, 3, ... Main thread only.
int nextUniqueId();

} // namespace ks::utils
