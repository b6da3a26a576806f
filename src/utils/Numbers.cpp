/*
 * Converts doubles to integers within range, reduces and searches integer lists, and hands out
 * ids. The id counter is the one piece of state kept between calls.
 */
#include "utils/Numbers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace ks::utils {

int32_t truncToInt32(double value)
{
    // Clamping lets NaN through, and casting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

int32_t roundToInt32(double value)
{
    return truncToInt32(std::round(value));
}

int reduceInts(const std::vector<int>& values)
{
    if (values.empty())
        return 1;
    // Starting at 0 makes the first nonzero value the divisor: 12 then 18 goes 12, then 6. A list
    // of zeros alone returns 0.
    int divisor = 0;
    for (int v : values) {
        if (v == 0)
            continue;
        int a = std::abs(divisor), b = std::abs(v);
        while (b != 0) {
            int t = a % b;
            a = b;
            b = t;
        }
        divisor = a;
        if (divisor == 1)
            return 1;
    }
    return divisor;
}

std::vector<int> filterInRange(const std::vector<int>& values, int lo, int hi)
{
    std::vector<int> out;
    for (int v : values)
        if (v >= lo && v <= hi)
            out.push_back(v);
    return out;
}

bool findClosestValue(int& result, int& bestDistance, int target, const std::vector<int>& values)
{
    bool taken = false;
    for (int v : values) {
        if (v == target)
            continue;
        // Widened because the distance between two ints can exceed an int; below bestDistance it
        // fits again.
        long long d = std::llabs(static_cast<long long>(v) - target);
        // bestDistance carries over between calls, so several lists can be searched for one
        // overall nearest value.
        if (d < bestDistance) {
            bestDistance = static_cast<int>(d);
            result = v;
            taken = true;
        }
    }
    return taken;
}

int nextUniqueId()
{
    // Track groups, and the handles they make, are also built on the project threads.
    static std::atomic<int> counter{0};
    return ++counter;
}

} // namespace ks::utils
