/*
 * Converts between milliseconds, clock moments and their texts. The overloads without an argument
 * pass the current system time to those taking a moment, so the same code serves live and fixed
 * times. Wall-clock texts all go through localText and therefore follow the local time zone, while
 * the minute stamp is counted in UTC.
 */
#include "utils/Time.h"

#include "utils/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <thread>
#include <vector>

namespace ks::utils {
namespace {

// The largest time with three minute digits: 999 * 60000 + 59999, which formatTime writes as
// 999:59.999.
constexpr int64_t kMaxTimeFieldMs = 59999999;
constexpr int64_t kEpoch2025 = 1735689600;

// Empty when the moment cannot be converted or the result does not fit the buffer. localtime_r
// fills the caller's own tm, so threads do not share a result.
std::string localText(std::time_t t, const char* pattern)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

} // namespace

bool isTimeSeparator(char c)
{
    return c == ',' || c == '.' || c == ':' || c == ';';
}

// The first three pieces weigh minutes, seconds and milliseconds; later ones are ignored. "1:30"
// is 60000 + 30000, and ":5" has an empty first piece worth 0, giving 5000.
int parseTimeText(const std::string& text)
{
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (isTimeSeparator(c)) {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // A separator at the end adds no empty piece: "1:" equals "1".
    if (!text.empty() && !isTimeSeparator(text.back()))
        pieces.push_back(current);

    static constexpr int64_t weights[] = {60000, 1000, 1};
    int64_t total = 0;
    for (size_t i = 0; i < pieces.size() && i < 3; ++i) {
        // Held in 64 bits, since a piece can be as large as an int and is then multiplied by up to
        // 60000.
        int64_t v = parseInt(pieces[i]);
        int64_t counted = (i == 0 && v >= 1000) ? 999 : std::llabs(v);
        total += counted * weights[i];
    }
    return static_cast<int>(std::min(total, kMaxTimeFieldMs));
}

std::string formatTime(int ms, bool withMillis)
{
    // Widened before negating, because the smallest int has no positive counterpart. -90500
    // becomes "-01:30.500".
    int64_t t = ms;
    const char* sign = t < 0 ? "-" : "";
    t = t < 0 ? -t : t;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%s%02lld:%02lld", sign, static_cast<long long>(t / 60000),
                          static_cast<long long>((t / 1000) % 60));
    if (withMillis)
        std::snprintf(buf + n, sizeof buf - n, ".%03lld", static_cast<long long>(t % 1000));
    return buf;
}

std::string getTimeText()
{
    return getTimeText(std::chrono::system_clock::now());
}

std::string getTimeText(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    auto sinceEpoch = when.time_since_epoch();
    auto secs = duration_cast<seconds>(sinceEpoch);
    auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
    // duration_cast truncates toward zero, so moments before 1970 leave a negative rest: -250 ms
    // becomes second -1 plus 750 ms.
    if (millis < 0) {
        secs -= seconds(1);
        millis += 1000;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(millis));
    return localText(static_cast<std::time_t>(secs.count()), "%H:%M:%S") + buf;
}

std::string getTimestamp()
{
    return getTimestamp(std::chrono::system_clock::now());
}

std::string getTimestamp(std::chrono::system_clock::time_point when)
{
    return localText(std::chrono::system_clock::to_time_t(when), "%F %T");
}

std::string getFileTimestamp()
{
    return getFileTimestamp(std::chrono::system_clock::now());
}

std::string getFileTimestamp(std::chrono::system_clock::time_point when)
{
    std::string text = getTimestamp(when);
    std::replace(text.begin(), text.end(), ':', '.');
    return text;
}

uint32_t getMinutesSince2025()
{
    return getMinutesSince2025(std::chrono::system_clock::now());
}

uint32_t getMinutesSince2025(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    int64_t secs = duration_cast<seconds>(when.time_since_epoch()).count();
    return static_cast<uint32_t>((secs - kEpoch2025) / 60);
}

std::string minutesToTimeText(uint32_t minutes)
{
    // Widened before multiplying, as 32 bits would overflow above 71582788 minutes.
    return localText(static_cast<std::time_t>(static_cast<int64_t>(minutes) * 60 + kEpoch2025), "%Y-%m-%d %H:%M");
}

void sleepMs(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace ks::utils
