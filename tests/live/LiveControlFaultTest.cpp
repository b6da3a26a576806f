// The live control panel while the remote misbehaves: it stalls, answers with errors, damages or
// delays its answers, or vanishes, while the panel sends. The panel only queues, so it never
// waits for the remote and nothing crashes; the texts reach the wire in the order they were made,
// the newest last, unless the port went away, when those that came before it still did.
#include "LivePanelFixture.h"

#include "sim/FaultTable.h"
#include "support/DiscoveryPasses.h"

#include <functional>
#include <ostream>

namespace ks::test {
namespace {

using Fault = sim::PtyPeer::Fault;

class LiveControlFaultTest : public LivePanelFixture {
protected:
    // Chooses the first `count` variants of the mode grid in turn; each sends a program. Returns
    // the lines they made, in order.
    std::vector<std::string> sendPrograms(int count)
    {
        std::vector<std::string> made;
        for (int i = 0; i < count; ++i) {
            // The cells after the five family names are the variants 0 to 39.
            clickCell(Modes, static_cast<size_t>(5 + (i * 3) % 40));
            made.push_back(program());
        }
        return made;
    }

    // The live player lines that reached the remote.
    std::vector<std::string> programLines() const { return startingWith(remote->sent(), "lprog"); }
};

TEST_F(LiveControlFaultTest, aStalledRemoteGetsEveryTextInOrderOnceItRecovers)
{
    build();
    remote->sim.peer().stall(true);
    const auto made = sendPrograms(12);
    // Every text was made while the remote read nothing: the panel did not wait for it.
    EXPECT_TRUE(remote->sent().empty());
    remote->sim.peer().stall(false);
    ASSERT_TRUE(remote->waitLine(made.back(), std::chrono::seconds(60))) << testing::PrintToString(remote->sent());
    EXPECT_EQ(programLines(), made);
}

TEST_F(LiveControlFaultTest, errorAnswersChangeNothingForTheTextsAfterThem)
{
    build();
    // The texts the panel is about to make, each refused by the remote.
    LiveControlVariables preview;
    std::vector<std::string> made;
    for (int i = 0; i < 8; ++i) {
        preview.getCurrentSegment()->mode = (i * 3) % 40;
        const std::string line = "lprog 0," + preview.buildProgramCommand();
        sim::RemoteSim::Reply refused;
        refused.final = i % 2 ? "CMD>Error 1" : "CMD>Error 5";
        remote->sim.script(line, refused);
        made.push_back(line);
    }
    EXPECT_EQ(sendPrograms(8), made);
    ASSERT_TRUE(remote->waitLine(made.back()));
    ASSERT_TRUE(remote->settle());
    EXPECT_EQ(programLines(), made) << "a refused text is neither sent again nor holds back the next";
}

struct FaultCase {
    Fault fault;
    // The port closes: the texts after the fault never reach the remote.
    bool closes;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    for (const auto& [fault, name] : sim::allFaults())
        if (fault == c.fault)
            *out << name;
}

class LiveControlFaultPlan : public LiveControlFaultTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(LiveControlFaultPlan, theTextsThatReachTheRemoteKeepTheirOrder)
{
    build();
    const FaultCase c = GetParam();
    // At the second text.
    remote->sim.peer().planFault(c.fault, 2);
    const auto made = sendPrograms(6);
    if (!c.closes) {
        ASSERT_TRUE(remote->waitLine(made.back(), std::chrono::seconds(60))) << testing::PrintToString(remote->sent());
        EXPECT_EQ(programLines(), made);
        return;
    }
    // What came before the port closed, in order; the rest is gone with the remote.
    ASSERT_TRUE(remote->waitSent(2));
    ASSERT_TRUE(waitFor([&] { return remote->remote->isIdle(); }));
    const auto lines = programLines();
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines, std::vector<std::string>(made.begin(), made.begin() + 2));

    // The list lets the remote go; the panel goes on changing the model and sends to nobody.
    // The port closes on the simulator's thread, which may not have had its turn yet.
    EXPECT_TRUE(test::passUntil(*remote->list, [&] { return remote->list->getRemoteDevices().empty(); }));
    clickPart(Blackout);
    clickCell(Speed, 3);
    clickPart(Random);
    EXPECT_EQ(variables->getCurrentSegment()->speed, 3);
    EXPECT_EQ(variables->randomActive, 1);
}

std::string faultName(const testing::TestParamInfo<FaultCase>& info)
{
    for (const auto& [fault, name] : sim::allFaults())
        if (fault == info.param.fault)
            return name;
    return "none";
}

INSTANTIATE_TEST_SUITE_P(LiveControlFaultTest, LiveControlFaultPlan,
                         testing::Values(FaultCase{Fault::Drop, false}, FaultCase{Fault::Delay, false},
                                         FaultCase{Fault::Damage, false}, FaultCase{Fault::Short, false},
                                         FaultCase{Fault::Garbage, false}, FaultCase{Fault::Cut, true},
                                         FaultCase{Fault::Vanish, true}),
                         faultName);

} // namespace
} // namespace ks::test
