/*
 * Feeds presses, each with a button, a time and a place, to a counter and compares the count
 * returned for each one with a table. Every row gets a fresh counter, so no run carries over into
 * the next row.
 */
#include "fw/ClickCounter.h"

#include <gtest/gtest.h>

#include <vector>

using ks::fw::ClickCounter;
using ks::fw::StampedPress;

namespace {

struct Row {
    const char* what;
    std::vector<StampedPress> presses;
    std::vector<int> counts;
};

} // namespace

TEST(ClickCounter, countsPressesInARowByTheirOwnTimesAndPlaces)
{
    // A gap of 300 still counts and 301 does not. For the wrap, 0x20 - 0xFFFFFF00 in unsigned
    // 32-bit arithmetic is 0x120, or 288, which is within the limit.
    const std::vector<Row> rows = {
        {"a double click", {{1, 1000, {10, 10}}, {1, 1280, {10, 10}}}, {1, 2}},
        {"at the time limit", {{1, 1000, {10, 10}}, {1, 1300, {10, 10}}}, {1, 2}},
        {"just past it", {{1, 1000, {10, 10}}, {1, 1301, {10, 10}}}, {1, 1}},
        {"a third and a fourth press go on counting", {{1, 0, {5, 5}}, {1, 100, {5, 5}}, {1, 200, {5, 5}}, {1, 300, {5, 5}}},
         {1, 2, 3, 4}},
        {"a hand that moved a little", {{1, 50, {10, 10}}, {1, 150, {15, 5}}}, {1, 2}},
        {"on the next row of a list", {{1, 50, {10, 10}}, {1, 150, {10, 39}}}, {1, 1}},
        {"another button in between", {{1, 50, {10, 10}}, {3, 100, {10, 10}}, {1, 150, {10, 10}}}, {1, 1, 1}},
        {"across the clock's wrap", {{1, 0xFFFFFF00u, {1, 1}}, {1, 0x20u, {1, 1}}}, {1, 2}},
        {"a press stamped before the last", {{1, 5000, {1, 1}}, {1, 4000, {1, 1}}}, {1, 1}},
    };
    for (const auto& row : rows) {
        ClickCounter counter;
        std::vector<int> counts;
        for (const auto& press : row.presses)
            counts.push_back(counter.press(press));
        EXPECT_EQ(counts, row.counts) << row.what;
    }
}
