// The hand-over of decoded OSC messages from the receiving thread to the main thread: settings
// keep their newest value, stop, blackout and standby are never dropped, and a take ends at a
// stop.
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

TEST(OscInbox, aPuttingThreadAndATakingThreadLoseNoStop)
{
    OscInbox inbox;
    std::atomic<bool> finished{false};
    std::thread receiving([&] {
        for (int i = 0; i < 20000; ++i)
            inbox.put({message(i % 1000 == 999 ? "/kestrelon/stop" : "/kestrelon/dynpos", i % 1000 == 999 ? -1 : i)});
        finished = true;
    });
    int stops = 0;
    int last = -1;
    while (true) {
        const bool wasFinished = finished;
        for (const auto& m : inbox.take()) {
            if (m.getAddress() == "/kestrelon/stop")
                ++stops;
            else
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
