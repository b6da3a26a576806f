// The hand-over of decoded OSC messages from the receiving thread to the main thread: settings
// keep their newest value, stop, blackout and standby are never dropped but the same stop with
// only stops between is one, a take ends at a stop, and a flood of anything stays bounded.
#include "osc/OscInbox.h"

#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <thread>
#include <vector>

namespace ks {
namespace {

osc::Message message(const std::string& address, int value = -1)
{
    osc::Message m(address);
    if (value >= 0)
        m.append(int32_t(value));
    return m;
}

std::vector<std::string> texts(const std::vector<osc::Message>& messages)
{
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.getAddress().substr(std::string("/kestrelon/").size()) +
                      (m.getNumArgs() ? " " + std::to_string(m.getInt32(0)) : ""));
    return out;
}

TEST(OscInbox, takesInOrderKeepingTheNewestOfEachSettingAndEndingAtAStop)
{
    struct Case {
        std::vector<std::pair<std::string, int>> put;
        std::vector<std::vector<std::string>> takes;
    };
    const Case cases[] = {
        {{{"dynpos", 1}, {"dynpos", 2}, {"brightness", 3}, {"dynpos", 4}}, {{"brightness 3", "dynpos 4"}}},
        // A show command and a ping are kept, each of them.
        {{{"start", 1}, {"ping", -1}, {"ping", -1}, {"start", 2}}, {{"start 1", "ping", "ping", "start 2"}}},
        // What follows a stop comes with the next take.
        {{{"dynpos", 1}, {"ping", -1}, {"stop", -1}, {"start", 2}, {"blackout", -1}},
         {{"dynpos 1", "ping", "stop"}, {"start 2", "blackout"}}},
        // A setting newer than a stop takes the place after it; the older one, stale, is gone.
        {{{"dynpos", 1}, {"stop", -1}, {"dynpos", 2}, {"blackout", -1}}, {{"stop"}, {"dynpos 2", "blackout"}}},
        {{{"color", 1}, {"stop", -1}, {"color", 2}, {"stop", -1}, {"standby", -1}},
         {{"stop"}, {"color 2", "stop"}, {"standby"}}},
        // Stops with nothing between them are one, at the newest place.
        {{{"stop", -1}, {"stop", -1}, {"stop", -1}}, {{"stop"}}},
        {{{"blackout", -1}, {"standby", -1}, {"blackout", -1}}, {{"standby"}, {"blackout"}}},
        // A setting between them that a newer value replaced is nothing between them.
        {{{"stop", -1}, {"dynpos", 1}, {"stop", -1}, {"dynpos", 2}}, {{"stop"}, {"dynpos 2"}}},
        {{{"stop", -1}, {"ping", -1}, {"stop", -1}}, {{"stop"}, {"ping", "stop"}}},
    };
    for (const Case& c : cases) {
        OscInbox inbox;
        std::vector<osc::Message> batch;
        for (const auto& [address, value] : c.put)
            batch.push_back(message("/kestrelon/" + address, value));
        EXPECT_TRUE(inbox.put(batch));
        std::vector<std::vector<std::string>> takes;
        while (!inbox.empty())
            takes.push_back(texts(inbox.take()));
        EXPECT_EQ(takes, c.takes);
    }
}

TEST(OscInbox, asksForATakeOnceUntilTaken)
{
    OscInbox inbox;
    EXPECT_TRUE(inbox.put({message("/kestrelon/ping")}));
    EXPECT_FALSE(inbox.put({message("/kestrelon/ping")}));
    EXPECT_EQ(inbox.take().size(), 2u);
    EXPECT_FALSE(inbox.put({}));
    EXPECT_TRUE(inbox.fail("broken"));
    EXPECT_EQ(inbox.takeFailure(), std::optional<std::string>("broken"));
    EXPECT_FALSE(inbox.takeFailure());
}

TEST(OscInbox, whenFullOnlyStopsBlackoutsAndStandbysAndSettingsGetIn)
{
    OscInbox inbox;
    std::vector<osc::Message> flood(OscInbox::maxWaiting + 10, message("/kestrelon/ping"));
    inbox.put(flood);
    inbox.put({message("/kestrelon/direct"), message("/kestrelon/stop"), message("/kestrelon/blackout"),
               message("/kestrelon/standby"), message("/kestrelon/dynpos", 5)});
    EXPECT_EQ(inbox.takeDropped(), 11u);
    EXPECT_EQ(inbox.takeDropped(), 0u);
    std::vector<osc::Message> all;
    while (!inbox.empty())
        for (auto& m : inbox.take())
            all.push_back(std::move(m));
    ASSERT_EQ(all.size(), OscInbox::maxWaiting + 4);
    EXPECT_EQ(texts({all.end() - 4, all.end()}), (std::vector<std::string>{"stop", "blackout", "standby", "dynpos 5"}));
}

TEST(OscInbox, theTwoFormsOfADynamicModeAreTwoSettings)
{
    OscInbox inbox;
    const auto dynmode = [](int mode, int sub) {
        osc::Message m("/kestrelon/dynmode");
        m.append(int32_t(mode));
        if (sub != 0)
            m.append(int32_t(sub));
        return m;
    };
    // One bundle: a mode, a mode with its effect, a newer mode; a second value of -1 is none.
    inbox.put({dynmode(3, 0), dynmode(3, 5), dynmode(4, 0), dynmode(6, 2), dynmode(7, -1)});
    std::vector<std::pair<int, int>> taken;
    for (const auto& m : inbox.take())
        taken.emplace_back(m.getInt32(0), m.getNumArgs() > 1 ? m.getInt32(1) : 0);
    EXPECT_EQ(taken, (std::vector<std::pair<int, int>>{{6, 2}, {7, -1}}));
}

TEST(OscInbox, aFloodOfStopsStaysBoundedAndWhatFollowsStillComes)
{
    OscInbox inbox;
    const char* stops[] = {"/kestrelon/stop", "/kestrelon/blackout", "/kestrelon/standby"};
    for (int i = 0; i < 200000; ++i) {
        std::vector<osc::Message> batch{message(stops[i % 3])};
        // A desk's fader between them.
        if (i % 7 == 0)
            batch.push_back(message("/kestrelon/dynpos", i % 100));
        inbox.put(std::move(batch));
        ASSERT_LE(inbox.size(), 8u) << i;
    }
    inbox.put({message("/kestrelon/start", 2)});
    std::vector<std::string> last;
    while (!inbox.empty())
        last = texts(inbox.take());
    EXPECT_EQ(last, std::vector<std::string>{"start 2"});
}

TEST(OscInbox, aPuttingThreadAndATakingThreadLoseNoStop)
{
    OscInbox inbox;
    std::atomic<bool> finished{false};
    std::thread receiving([&] {
        // A ping between each two stops keeps them apart: each of them counts.
        for (int i = 0; i < 20000; ++i)
            inbox.put({i % 1000 == 999   ? message("/kestrelon/stop")
                       : i % 1000 == 500 ? message("/kestrelon/ping")
                                         : message("/kestrelon/dynpos", i)});
        finished = true;
    });
    int stops = 0;
    int last = -1;
    while (true) {
        const bool wasFinished = finished;
        for (const auto& m : inbox.take()) {
            if (m.getAddress() == "/kestrelon/stop")
                ++stops;
            else if (m.getNumArgs() > 0)
                last = m.getInt32(0);
        }
        if (wasFinished && inbox.empty())
            break;
    }
    receiving.join();
    EXPECT_EQ(stops, 20);
    EXPECT_EQ(last, 19998);
}

} // namespace
} // namespace ks
