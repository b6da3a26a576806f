/*
 * Checks that a clock set by a test replaces the steady one, on another thread as well, and that
 * removing it brings the steady time back.
 */
#include "core/AppClock.h"

#include <gtest/gtest.h>

#include <thread>

TEST(AppClock, aSetClockIsReadEverywhereUntilItIsTakenAway)
{
    const double before = ks::appElapsedSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double steady = ks::appElapsedSeconds();
    EXPECT_GT(steady, before);

    double now = 1000.0;
    // Reads the local by reference, so it has to be removed before the test returns.
    ks::setAppClock([&now] { return now; });
    EXPECT_EQ(ks::appElapsedSeconds(), 1000.0);
    now = 1002.5;
    double onWorker = 0.0;
    std::thread([&onWorker] { onWorker = ks::appElapsedSeconds(); }).join();
    EXPECT_EQ(onWorker, 1002.5);

    // The steady clock goes on from where it was, not from the test's time.
    ks::setAppClock({});
    const double after = ks::appElapsedSeconds();
    EXPECT_GE(after, steady);
    EXPECT_LT(after, 1000.0);
}
