// The live command table: which remote commands and OSC messages set the same thing, which are
// stops, and what a stop ends.
#include "comm/remote/LiveCommands.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(LiveCommands, commandsAndAddressesByWhatTheyDoToTheProps)
{
    struct Case {
        const char* text;
        LiveRole role;
        bool outlivesStop;
    };
    // A program line is judged by what it sets, not by a b somewhere in it: b3 is a brightness and
    // outlives a stop, while the long program that ends in b5 does not. A bare lprog without
    // arguments sets nothing and is Other.
    const Case commands[] = {
        {"bright 3", LiveRole::Setting, true},       {"lprog 0,b3", LiveRole::Setting, true},
        {"lprog 0,S5", LiveRole::Setting, false},    {"lprog 0,c0xff0000", LiveRole::Setting, false},
        {"lprog 0,mM*B!0*A!0c0x0000ffeCOb5", LiveRole::Setting, false},
        {"lprog 0,x9", LiveRole::Setting, false},    {"leach 0,1,2,3,-1,-1,-1", LiveRole::Setting, false},
        {"lrand 0,B0s3", LiveRole::Setting, false},  {"splay 0,1,o0,b5", LiveRole::Start, false},
        {"sstart 31,0,0,0", LiveRole::Start, false}, {"sstop 0", LiveRole::Stop, false},
        {"gmute 1", LiveRole::Stop, false},          {"gmute 3,1", LiveRole::Stop, false},
        {"lstop 0", LiveRole::Stop, false},          {"gping 0", LiveRole::Ping, false},
        {"minfo", LiveRole::Other, false},           {"", LiveRole::Other, false},
        {"lprog", LiveRole::Other, false},
    };
    for (const Case& c : commands) {
        SCOPED_TRACE(c.text);
        const LiveKind kind = liveKindOfCommand(c.text);
        EXPECT_EQ(kind.role, c.role);
        EXPECT_EQ(kind.outlivesStop, c.outlivesStop);
    }
    // Both are stops, but only sstop ends the show. This decides below whether a waiting start is
    // dropped.
    EXPECT_TRUE(liveKindOfCommand("sstop 31").endsShow);
    EXPECT_FALSE(liveKindOfCommand("gmute 1").endsShow);

    // An address has to match as a whole: a further part, as in stop/now or dynmode/3, makes it
    // Other. The start and ping addresses are Other too, although the commands of that kind have
    // roles of their own.
    const Case addresses[] = {
        {"/kestrelon/brightness", LiveRole::Setting, true}, {"/kestrelon/dynpos", LiveRole::Setting, false},
        {"/kestrelon/color", LiveRole::Setting, false},     {"/kestrelon/random", LiveRole::Setting, false},
        {"/kestrelon/stop", LiveRole::Stop, false},         {"/kestrelon/blackout", LiveRole::Stop, false},
        {"/kestrelon/standby", LiveRole::Stop, false},      {"/kestrelon/start", LiveRole::Other, false},
        {"/kestrelon/ping", LiveRole::Other, false},        {"/kestrelon/stop/now", LiveRole::Other, false},
        {"/kestrelon/dynmode/3", LiveRole::Other, false},
    };
    for (const Case& c : addresses) {
        SCOPED_TRACE(c.text);
        const LiveKind kind = liveKindOfAddress(c.text);
        EXPECT_EQ(kind.role, c.role);
        EXPECT_EQ(kind.outlivesStop, c.outlivesStop);
    }
}

TEST(LiveCommands, theSameSettingIsTheSameKeyAndAStopEndsWhatItMakesMoot)
{
    // Two commands with one key set the same thing. The key holds what is set and for which
    // target, but not the value: S5 and S77 to target 0 share a key, S5 to target 31 has another.
    // Letters count by case, so s and S differ.
    const auto key = [](const char* command) { return liveKindOfCommand(command).key; };
    EXPECT_EQ(key("lprog 0,S5"), key("lprog 0,S77"));
    EXPECT_EQ(key("lprog 0,c0xff0000"), key("lprog 0,c0x00ff00"));
    EXPECT_EQ(key("bright 1"), key("bright 5"));
    // Two forms of the dynamic mode, two channels, two groups, a brightness of each kind.
    EXPECT_NE(key("lprog 0,B2"), key("lprog 0,e24"));
    EXPECT_NE(key("lprog 0,cr9"), key("lprog 0,cg9"));
    EXPECT_NE(key("lprog 0,S5"), key("lprog 31,S5"));
    EXPECT_NE(key("lprog 0,b3"), key("bright 3"));
    EXPECT_NE(key("lprog 0,s5"), key("lprog 0,S5"));
    EXPECT_EQ(liveKindOfAddress("/kestrelon/dynmode", false).key, liveKindOfAddress("/kestrelon/dynmode").key);
    // The second argument is false by default; true gives the same address a key of its own.
    EXPECT_NE(liveKindOfAddress("/kestrelon/dynmode", true).key, liveKindOfAddress("/kestrelon/dynmode").key);
    EXPECT_NE(liveKindOfAddress("/kestrelon/dyncolorr").key, liveKindOfAddress("/kestrelon/dyncolorg").key);

    const LiveKind stop = liveKindOfCommand("sstop 0");
    const LiveKind blackout = liveKindOfCommand("gmute 1");
    EXPECT_TRUE(stop.makesMoot(liveKindOfCommand("lprog 0,S5")));
    EXPECT_TRUE(stop.makesMoot(liveKindOfCommand("splay 0,1,o0,b5")));
    // A blackout does not end the show, so a waiting splay stays valid. The settings of the live
    // player are dropped all the same.
    EXPECT_FALSE(blackout.makesMoot(liveKindOfCommand("splay 0,1,o0,b5")));
    EXPECT_TRUE(blackout.makesMoot(liveKindOfCommand("leach 0,1,2,3")));
    for (const char* persisting : {"bright 3", "lprog 0,b3"}) {
        EXPECT_FALSE(stop.makesMoot(liveKindOfCommand(persisting))) << persisting;
        EXPECT_TRUE(blackout.passes(liveKindOfCommand(persisting))) << persisting;
    }
    EXPECT_FALSE(stop.makesMoot(liveKindOfCommand("gping 0")));
    // Only a stop, or a ping that carries one, makes anything moot; a setting never drops another
    // one.
    EXPECT_FALSE(liveKindOfCommand("lprog 0,S5").makesMoot(liveKindOfCommand("lprog 0,B5")));
}

// A standby ends the live player, and nothing still waiting may change or restart it: both
// brightnesses (the live control's is a program line) end with it. The stops that leave the
// player running pass them.
TEST(LiveCommands, aStandbyEndsEveryWaitingSettingABrightnessToo)
{
    const LiveKind standby = liveKindOfCommand("lstop 0");
    EXPECT_TRUE(standby.endsLive);
    EXPECT_TRUE(liveKindOfAddress("/kestrelon/standby").endsLive);
    // The brightness sent as a program line starts the live player, the one sent as bright does
    // not. A standby drops both, so startsLive is not what decides here.
    EXPECT_TRUE(liveKindOfCommand("lprog 0,b3").startsLive);
    EXPECT_FALSE(liveKindOfCommand("bright 3").startsLive);
    for (const char* brightness : {"lprog 0,b3", "bright 3"}) {
        SCOPED_TRACE(brightness);
        const LiveKind waiting = liveKindOfCommand(brightness);
        EXPECT_TRUE(standby.makesMoot(waiting));
        EXPECT_FALSE(standby.passes(waiting));
        // A brightness that outlives a stop does so only while the live player keeps running:
        // sstop and either form of gmute let it pass, lstop does not.
        for (const char* stop : {"sstop 0", "gmute 1", "gmute 0"}) {
            EXPECT_FALSE(liveKindOfCommand(stop).makesMoot(waiting)) << stop;
            EXPECT_TRUE(liveKindOfCommand(stop).passes(waiting)) << stop;
        }
    }
}

// An older remote's ping stops the prop's live player first, as part of the ping: no standby. It
// ends only what waits for its own target; a newer remote's ping ends nothing.
TEST(LiveCommands, aPingsStopEndsOnlyWhatWaitsForItsOwnTarget)
{
    // The second argument is the stop that goes out with the ping. The kind keeps the role Ping
    // and isStop stays false, so code that looks for stops by role does not take it for one.
    const LiveKind ping = liveKindOfCommand("gping 0x1a", "lstop 0x1a");
    EXPECT_EQ(ping.role, LiveRole::Ping);
    EXPECT_FALSE(ping.isStop());
    EXPECT_TRUE(ping.isLive());
    EXPECT_EQ(ping.target, "0x1a");
    struct Case {
        const char* waiting;
        bool moot;
    };
    // The target has to be the same: a ping of 0x1a drops what waits for 0x1a, its b3 included,
    // but not what waits for 0 or 0x1b. A bright names no target, and another ping to the same
    // prop is not a setting, so both stay.
    const Case cases[] = {
        {"lprog 0x1a,S5", true},  {"lprog 0x1a,b3", true},  {"leach 0x1a,1,2,3", true},
        {"lprog 0,S5", false},    {"lprog 0,b3", false},    {"leach 0,1,2,3", false},
        {"lrand 0,B0s3", false},  {"bright 3", false},      {"splay 0,1o0,b5", false},
        {"lprog 0x1b,S5", false}, {"gping 0x1a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiting);
        EXPECT_EQ(ping.makesMoot(liveKindOfCommand(c.waiting)), c.moot);
        // passes is not the opposite of makesMoot. For a ping it is false even where nothing is
        // dropped, so a caller must not read a false here as an order to drop the command.
        EXPECT_FALSE(ping.passes(liveKindOfCommand(c.waiting)));
        EXPECT_FALSE(liveKindOfCommand("gping 0x1a").makesMoot(liveKindOfCommand(c.waiting)));
    }
    // Pinging the whole group ends the group's settings.
    EXPECT_TRUE(liveKindOfCommand("gping 0", "lstop 0").makesMoot(liveKindOfCommand("leach 0,1,2,3")));
    // Even with target 0 the ping leaves bright alone, unlike a standby sent as lstop 0, which
    // drops it.
    EXPECT_FALSE(liveKindOfCommand("gping 0", "lstop 0").makesMoot(liveKindOfCommand("bright 3")));
}

} // namespace
} // namespace ks
