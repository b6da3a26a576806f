#pragma once
// OSC time tags: whole seconds since 1900-01-01 00:00 UTC in the high 32 bits and microseconds
// (0 to 999999) in the low 32 bits; 1 means immediately. Now is the system clock.
#include <cstdint>
#include <string>

namespace ks::osc {

inline constexpr uint64_t timeTagImmediate = 1;
// Seconds from 1900 to 1970.
inline constexpr uint64_t secondsFrom1900To1970 = 2208988800ull;

uint64_t timeTagNow(int64_t offsetMillis = 0);
// Now plus offsetMillis, with offsetSeconds added to the seconds and offsetMicros to the
// microseconds, whole seconds of that sum carried over.
uint64_t timeTagAfter(int64_t offsetMillis, int64_t offsetSeconds, int64_t offsetMicros);
// Local calendar time of the tag's seconds; any output may be null.
void timeTagToDate(uint64_t tag, int* year, int* month, int* day, int* hours, int* minutes, int* seconds);
// "month/day/year hh:mm:ss" with the date, else "hh:mm:ss", local time.
std::string timeTagToString(uint64_t tag, bool includeDate);
// Seconds and microseconds from now to the tag, each word apart; either may be negative.
void timeUntil(uint64_t tag, int64_t* seconds, int64_t* micros);

} // namespace ks::osc
