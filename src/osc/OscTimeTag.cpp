/*
 * Builds time tags from the system clock and turns them back into local calendar fields, text or a
 * distance from now. New tags start in makeTag(), which packs seconds and microseconds into one
 * word; calendar output goes through localTimeOf(), which ignores the microseconds. Nothing is
 * stored between calls.
 */
#include "osc/OscTimeTag.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ks::osc {
namespace {

int64_t microsNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

uint64_t makeTag(int64_t unixMicros)
{
    // Rounds down rather than toward zero, so micros stays within 0 to 999999 before 1970 too: -1
    // gives seconds -1 and micros 999999.
    const int64_t seconds = unixMicros >= 0 ? unixMicros / 1000000 : (unixMicros - 999999) / 1000000;
    const int64_t micros = unixMicros - seconds * 1000000;
    // Keeps the low 32 bits, so the seconds wrap to 0 after 4294967295.
    const uint64_t tagSeconds = (static_cast<uint64_t>(seconds) + secondsFrom1900To1970) & 0xffffffffull;
    return (tagSeconds << 32) | static_cast<uint64_t>(micros);
}

std::tm localTimeOf(uint64_t tag)
{
    const auto unixSeconds = static_cast<std::time_t>(static_cast<int64_t>(tag >> 32) -
                                                      static_cast<int64_t>(secondsFrom1900To1970));
    std::tm local{};
    // The reentrant form fills local instead of a buffer shared between threads.
    localtime_r(&unixSeconds, &local);
    return local;
}

} // namespace

uint64_t timeTagNow(int64_t offsetMillis)
{
    return makeTag(microsNow() + offsetMillis * 1000);
}

uint64_t timeTagAfter(int64_t offsetMillis, int64_t offsetSeconds, int64_t offsetMicros)
{
    const uint64_t base = timeTagNow(offsetMillis);
    int64_t seconds = static_cast<int64_t>(base >> 32) + offsetSeconds;
    // With 700000 in the base and an offset of 2500000 the sum is 3200000: 3 seconds carry over
    // and 200000 remains.
    int64_t micros = static_cast<int64_t>(base & 0xffffffffull) + offsetMicros;
    // Truncated toward zero, as the carried seconds are.
    seconds += micros / 1000000;
    micros %= 1000000;
    return (static_cast<uint64_t>(seconds) << 32) | (static_cast<uint64_t>(micros) & 0xffffffffull);
}

void timeTagToDate(uint64_t tag, int* year, int* month, int* day, int* hours, int* minutes, int* seconds)
{
    const std::tm local = localTimeOf(tag);
    if (year)
        *year = local.tm_year + 1900;
    if (month)
        *month = local.tm_mon + 1;
    if (day)
        *day = local.tm_mday;
    if (hours)
        *hours = local.tm_hour;
    if (minutes)
        *minutes = local.tm_min;
    if (seconds)
        *seconds = local.tm_sec;
}

std::string timeTagToString(uint64_t tag, bool includeDate)
{
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    timeTagToDate(tag, &year, &month, &day, &hours, &minutes, &seconds);
    char text[64];
    if (includeDate)
        std::snprintf(text, sizeof text, "%d/%d/%d %02d:%02d:%02d", month, day, year, hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

void timeUntil(uint64_t tag, int64_t* seconds, int64_t* micros)
{
    const uint64_t now = timeTagNow(0);
    // The two words are not normalised. With the tag at 10 s 100 µs and now at 9 s 900000 µs, the
    // results are 1 and -899900, together 100100 µs.
    if (seconds)
        *seconds = static_cast<int64_t>(tag >> 32) - static_cast<int64_t>(now >> 32);
    if (micros)
        *micros = static_cast<int64_t>(tag & 0xffffffffull) - static_cast<int64_t>(now & 0xffffffffull);
}

} // namespace ks::osc
