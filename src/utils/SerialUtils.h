#pragma once
// Helpers of the device code: number parsing that never throws, splitting and searching of reply
// texts, bit masks as decimal text, and the line-end marking of traffic logs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ks::utils {

// The standard conversions, with `defaultValue` wherever they would throw.
int safeStoi(const std::string& text, int defaultValue, size_t* pos = nullptr, int base = 10);
uint64_t safeStoul(const std::string& text, uint64_t defaultValue, size_t* pos = nullptr, int base = 10);
float safeStof(const std::string& text, float defaultValue, size_t* pos = nullptr);

// Cuts at every character found in `delimiters`; empty pieces are dropped.
std::vector<std::string> split(const std::string& text, const std::string& delimiters);
// Before and after the first `c`; second is empty when `c` does not occur.
std::pair<std::string, std::string> splitOnce(const std::string& text, char c);
// Pieces of `length` characters (at least 1), the last one holding the rest.
std::vector<std::string> splitToChunks(const std::string& text, size_t length);
// An empty part always occurs.
bool contains(const std::string& text, const std::string& part);
bool containsAny(const std::string& text, const std::vector<std::string>& parts);
// Without line ends and NULs, which would end or cut the command that carries the text.
std::string lineSafe(std::string text);
// At most `maxBytes` of `text` for a log line: CR and LF as `\r` and `\n`, other bytes outside
// printable ASCII as `\xHH`, and "... (<size> bytes)" when the text was longer.
std::string printableExcerpt(const std::string& text, size_t maxBytes);
// "[n]" before every line feed and "[r]" before every carriage return; both stay.
std::string markLineEnds(const std::string& text);

// Decimal text of the signed 32-bit value with only bit `bit` (0..31) set: bit 31 is negative.
std::string bitMaskText(int bit);
// Decimal text of the unsigned 32-bit sum of 2^b; a bit listed twice counts twice.
std::string bitsToMaskText(const std::vector<int>& bits);

} // namespace ks::utils
