// Callbacks kept by other threads after their owner went: closing waits for a call under way,
// and every later call does nothing.
#include "utils/CallGate.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using ks::utils::CallGate;

TEST(CallGate, closingWaitsForACallUnderWayAndLaterCallsDoNothing)
{
    auto gate = std::make_unique<CallGate>();
    std::atomic<bool> inside{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> closedDuringCall{false};
    std::atomic<int> calls{0};
    std::function<void(int)> report = gate->wrap([&](int n) {
        inside = true;
        ASSERT_TRUE(ks::test::waitFor([&] { return closing.load(); }));
        // Time for the owner's end to run past the gate, were it not held.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closedDuringCall = closed.load();
        calls += n;
    });
    std::function<int(int&)> answer = gate->wrap([](int& kind) {
        kind = 7;
        return 3;
    });
    // A call may make another through the same gate.
    std::function<void()> nested = gate->wrap([&] {
        int kind = 0;
        EXPECT_EQ(answer(kind), 3);
        EXPECT_EQ(kind, 7);
    });
    nested();

    std::thread caller([&] { report(2); });
    ASSERT_TRUE(ks::test::waitFor([&] { return inside.load(); }));
    std::thread closer([&] {
        closing = true;
        gate.reset();
        closed = true;
    });
    caller.join();
    closer.join();
    // The owner's end waited for the report under way, which reached it whole.
    EXPECT_FALSE(closedDuringCall.load());
    EXPECT_EQ(calls.load(), 2);

    report(5);
    EXPECT_EQ(calls.load(), 2);
    int kind = 1;
    EXPECT_EQ(answer(kind), 0);
    EXPECT_EQ(kind, 1);
}
