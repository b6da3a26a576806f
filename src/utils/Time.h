#pragma once
// Time texts of the time fields and the ruler, wall-clock stamps and sleeps.
#include <chrono>
#include <cstdint>
#include <string>

namespace ks::utils {

// "," "." ":" and ";" separate minutes, seconds and milliseconds in a time field.
bool isTimeSeparator(char c);

// Milliseconds of a time field's text ("1:30" is 90000, "2" is two minutes), at most 59999999.
int parseTimeText(const std::string& text);
// "mm:ss" or "mm:ss.mmm"; minutes take as many digits as they need, a minus sign leads.
std::string formatTime(int ms, bool withMillis);

// Local wall-clock time "HH:MM:SS.mmm".
std::string getTimeText();
std::string getTimeText(std::chrono::system_clock::time_point when);

// Local date and time "YYYY-MM-DD HH:MM:SS"; the file form has "." for ":" (safe in file names).
std::string getTimestamp();
std::string getTimestamp(std::chrono::system_clock::time_point when);
std::string getFileTimestamp();
std::string getFileTimestamp(std::chrono::system_clock::time_point when);

// Whole minutes since 2025-01-01 00:00 UTC: a compact stamp the devices store.
uint32_t getMinutesSince2025();
uint32_t getMinutesSince2025(std::chrono::system_clock::time_point when);
// The moment of such a stamp as local "YYYY-MM-DD HH:MM"; empty when it cannot be converted.
std::string minutesToTimeText(uint32_t minutes);

// Blocks the calling thread; 0 or less returns at once.
void sleepMs(int64_t ms);

} // namespace ks::utils
