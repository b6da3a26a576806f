// How an upload's devices tell their ends to its tally, from any thread, and what the status line
// gets: a failure as it comes, "Upload finished" once when all hold the show (a single device's
// own words), and outcomes no tally waits for as they come.
#include "comm/UploadTally.h"
#include "core/StatusMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace ks {
namespace {

std::vector<std::string> outcomes()
{
    std::vector<std::string> texts;
    for (const auto& m : takeStatusMessages()) {
        EXPECT_TRUE(m.result) << m.text;
        texts.push_back(m.text);
    }
    return texts;
}

using Texts = std::vector<std::string>;

class UploadTallyTest : public ::testing::Test {
protected:
    void SetUp() override { takeStatusMessages(); }
    void TearDown() override { takeStatusMessages(); }

    // Three devices: only their addresses count.
    int a = 0, b = 0, c = 0;
    double now = 10.0;
    std::function<double()> clock = [this] { return now; };
};

TEST_F(UploadTallyTest, theEndIsToldOnceWhenEveryDeviceHasTheShowAndAFailureAtOnce)
{
    struct Case {
        const char* name;
        // Each device's end, in order: ok and text.
        std::vector<std::pair<bool, std::string>> ends;
        // What the status line gets after each end and update, in order.
        std::vector<Texts> told;
    };
    const std::string finished = "Upload finished 1.5 sec";
    const std::string failed = "Upload to Bank 2 failed: disconnected";
    const Case cases[] = {
        {"all written", {{true, "Upload finished 0.4 sec"}, {true, "x"}, {true, "y"}},
         {{}, {}, {UploadTally::finishedText(2.5)}}},
        {"one fails first", {{false, failed}, {true, finished}, {true, finished}}, {{failed}, {}, {}}},
        {"one fails last", {{true, finished}, {true, finished}, {false, failed}}, {{}, {}, {failed}}},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.name);
        now = 10.0;
        UploadTally tally({{&a, "A"}, {&b, "B"}, {&c, "C"}}, clock);
        const void* devices[] = {&a, &b, &c};
        for (size_t i = 0; i < 3; ++i) {
            now += 2.5 / 3.0;
            EXPECT_FALSE(tally.update());
            tellUploadOutcome(devices[i], c0.ends[i].first, c0.ends[i].second);
            EXPECT_EQ(tally.update(), i == 2);
            EXPECT_EQ(outcomes(), c0.told[i]) << "after end " << i;
            EXPECT_EQ(tally.pending().size(), 2 - i);
        }
        // Said once.
        EXPECT_TRUE(tally.update());
        EXPECT_EQ(outcomes(), Texts{});
    }
}

TEST_F(UploadTallyTest, aSingleDevicesEndIsItsOwnWords)
{
    UploadTally tally({{&a, "A"}}, clock);
    tellUploadOutcome(&a, true, "Upload finished 0.61 sec");
    EXPECT_EQ(outcomes(), Texts{}) << "told by the upload's next update";
    EXPECT_TRUE(tally.update());
    EXPECT_EQ(outcomes(), Texts{"Upload finished 0.61 sec"});
}

TEST_F(UploadTallyTest, outcomesNoTallyWaitsForGoStraightToTheStatusLine)
{
    // Before any tally, and for a device none holds.
    tellUploadOutcome(&a, true, "Upload finished 1 sec");
    EXPECT_EQ(outcomes(), Texts{"Upload finished 1 sec"});
    {
        UploadTally tally({{&a, "A"}}, clock);
        tellUploadOutcome(&b, false, "Upload to Bank 1 failed: the prop is busy");
        EXPECT_EQ(outcomes(), Texts{"Upload to Bank 1 failed: the prop is busy"});
        // Ended by the upload itself: a later word of the device is one no tally waits for.
        tally.end(&a, false, "A: nothing was uploaded.");
        EXPECT_EQ(outcomes(), Texts{"A: nothing was uploaded."});
        EXPECT_TRUE(tally.hasEnded(&a));
        tellUploadOutcome(&a, true, "Upload finished 2 sec");
        EXPECT_EQ(outcomes(), Texts{"Upload finished 2 sec"});
        EXPECT_TRUE(tally.update());
        EXPECT_EQ(outcomes(), Texts{});
    }
    // Gone with its upload.
    tellUploadOutcome(&a, true, "Upload finished 3 sec");
    EXPECT_EQ(outcomes(), Texts{"Upload finished 3 sec"});
}

TEST_F(UploadTallyTest, aDeviceInTwoUploadsEndsTheOlderOneFirst)
{
    UploadTally older({{&a, "A"}}, clock);
    UploadTally newer({{&a, "A"}, {&b, "B"}}, clock);
    tellUploadOutcome(&a, true, "Upload finished 1 sec");
    EXPECT_TRUE(older.hasEnded(&a));
    EXPECT_FALSE(newer.hasEnded(&a));
    tellUploadOutcome(&a, true, "Upload finished 1 sec");
    EXPECT_TRUE(newer.hasEnded(&a));
    EXPECT_EQ(newer.pending().size(), 1u);
    EXPECT_EQ(newer.pending()[0].name, "B");
}

TEST_F(UploadTallyTest, devicesTellFromTheirOwnThreads)
{
    std::vector<int> props(16);
    std::vector<UploadTally::Part> parts;
    for (size_t i = 0; i < props.size(); ++i)
        parts.push_back({&props[i], "P" + std::to_string(i)});
    UploadTally tally(parts, clock);
    {
        std::vector<std::jthread> workers;
        for (auto& prop : props)
            workers.emplace_back([&prop] { tellUploadOutcome(&prop, true, "Upload finished 1 sec"); });
    }
    EXPECT_TRUE(tally.pending().empty());
    EXPECT_TRUE(tally.update());
    EXPECT_EQ(outcomes(), Texts{UploadTally::finishedText(0.0)});
}

} // namespace
} // namespace ks
