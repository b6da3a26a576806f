/*
 * Checks time parsing and formatting, clock stamps, sleeping, and the scaling between time and
 * timeline pixels. Fixed time points built by at() go through the stamp functions under a time
 * zone set for the test, so the expected texts do not depend on the machine. Both the zone and the
 * timeline zoom are process-wide state, which each test that changes them puts back.
 */
#include "utils/Time.h"

#include "core/ViewState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

using namespace ks::utils;

TEST(Time, parseTimeTextWeighsMinutesSecondsMillis)
{
    struct Case {
        const char* text;
        int expected;
    };
    // The separators are interchangeable and the fields count by position: minutes, seconds,
    // milliseconds. Thus "1;2,3.4" is 60000 + 2000 + 3, with the fourth field ignored, and "1::5"
    // has empty seconds. Milliseconds are a plain number, not a fraction: ".5" adds 5, not 500.
    // Minutes stop at 999, so "1500:00" gives 999 * 60000, while seconds may pass 59.
    for (const Case& c : std::initializer_list<Case>{
             {"2", 120000},
             {"1:30", 90000},
             {"0:05.250", 5250},
             {"0:05.5", 5005},
             {"1500:00", 59940000},
             {"-1500:00", 59999999},
             {"0:75", 75000},
             {"1::5", 60005},
             {"", 0},
             {"1:", 60000},
             {"1;2,3.4", 62003},
             {"999:59.999", 59999999},
         })
        EXPECT_EQ(parseTimeText(c.text), c.expected) << c.text;
}

TEST(Time, formatTimePadsAndSigns)
{
    struct Case {
        int ms;
        bool millis;
        const char* expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, false, "00:00"},
             {6000000, false, "100:00"},
             {-61000, false, "-01:01"},
             {5250, true, "00:05.250"},
             {59999999, true, "999:59.999"},
             {7, true, "00:00.007"},
         })
        EXPECT_EQ(formatTime(c.ms, c.millis), c.expected) << c.ms;
}

TEST(Time, timeSeparators)
{
    for (char c : std::string(",.:;"))
        EXPECT_TRUE(isTimeSeparator(c));
    for (char c : std::string("0 -/"))
        EXPECT_FALSE(isTimeSeparator(c));
}

namespace {

// Local time of these tests is UTC unless the test changes it.
struct ScopedTimeZone {
    explicit ScopedTimeZone(const char* tz)
    {
        // The old value is copied before setenv runs, as the pointer from getenv may not outlive
        // that change.
        if (const char* old = std::getenv("TZ"))
            old_ = old, had_ = true;
        setenv("TZ", tz, 1);
        // The C library's zone data follows a changed TZ reliably only after tzset.
        tzset();
    }
    ~ScopedTimeZone()
    {
        had_ ? setenv("TZ", old_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    std::string old_;
    bool had_ = false;
};

std::chrono::system_clock::time_point at(int64_t unixSeconds, int millis = 0)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds) + std::chrono::milliseconds(millis));
}

} // namespace

TEST(Time, fileTimestampIsSafeInFileNames)
{
    const std::string stamp = getFileTimestamp();
    EXPECT_EQ(stamp.find(':'), std::string::npos) << stamp;
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d)"))) << stamp;
    EXPECT_TRUE(std::regex_match(getTimestamp(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

TEST(Time, minuteStampsCountFrom2025)
{
    ScopedTimeZone tz("UTC");
    // 1735689600 is 2025-01-01 00:00 UTC. Minutes are cut, not rounded: 119 seconds count as 1 and
    // 59 as 0.
    EXPECT_EQ(getMinutesSince2025(at(1735689600 + 119)), 1u);
    EXPECT_EQ(getMinutesSince2025(at(1735689600 + 59)), 0u);
    EXPECT_EQ(minutesToTimeText(0), "2025-01-01 00:00");
    EXPECT_EQ(minutesToTimeText(61), "2025-01-01 01:01");
    EXPECT_GT(getMinutesSince2025(), 0u);
}

TEST(Time, minuteStampIsShownInLocalTime)
{
    // The sign in a POSIX zone text is reversed: "CET-1" lies one hour ahead of UTC, so minute 0
    // shows as 01:00.
    ScopedTimeZone tz("CET-1");
    EXPECT_EQ(minutesToTimeText(0), "2025-01-01 01:00");
}

TEST(Time, timeTextHasZeroFilledMillis)
{
    ScopedTimeZone tz("UTC");
    EXPECT_EQ(getTimeText(at(1735689600 + 9 * 3600 + 5 * 60 + 3, 7)), "09:05:03.007");
    EXPECT_TRUE(std::regex_match(getTimeText(), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
}

TEST(Time, sleepMsWaitsAndIgnoresNonPositive)
{
    auto start = std::chrono::steady_clock::now();
    sleepMs(-5);
    sleepMs(0);
    sleepMs(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(Time, timelineScalingFollowsTheZoom)
{
    // The zoom is restored by hand at the end, so the checks between must be EXPECT: a failing
    // ASSERT would return early and leave the changed zoom to later tests.
    float saved = ks::timelineZoom;
    ks::timelineZoom = 0.5f;
    EXPECT_FLOAT_EQ(timeToPixels(1000), 500.0f);
    EXPECT_FLOAT_EQ(timeToPixels(-10), -5.0f);
    EXPECT_EQ(pixelsToTime(500.0f), 1000);
    EXPECT_EQ(pixelsToTime(0.75f), 2);  // 1.5 rounds up
    EXPECT_EQ(pixelsToTime(-0.75f), -1); // -1.5 rounds up too
    // At this zoom the largest time is about 35996 pixels, where neighbouring floats lie 0.0039
    // apart, or about 0.4 ms. Rounding to the nearest millisecond still recovers the exact value;
    // cutting off could land one lower.
    ks::timelineZoom = 0.009999f;
    for (int ms : {0, 1, 999, 123456, 3599999})
        EXPECT_EQ(pixelsToTime(timeToPixels(ms)), ms) << ms;
    ks::timelineZoom = saved;
}
