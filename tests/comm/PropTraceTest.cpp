// The one rule by which a pixel prop that comes back under a port is told to be a prop seen before:
// the serial number when both sides have one, else the port's name; names known on both sides agree;
// and it is taken only when no other one seen with it can be that prop.
#include "comm/PropTrace.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(PropTrace, aPropIsTheSameOnlyWhenNothingKnownOfItSaysOtherwise)
{
    struct Case {
        const char* name;
        PropTrace known;
        PropTrace seen;
        bool same;
    };
    const Case cases[] = {
        {"its serial number on another port", {"S1", "/a", "PoiA"}, {"S1", "/b", "PoiA"}, true},
        {"another serial number on its port", {"S1", "/a", ""}, {"S2", "/a", ""}, false},
        {"no serial numbers, its port", {"", "/a", "PoiA"}, {"", "/a", "PoiA"}, true},
        {"no serial numbers, another port", {"", "/a", "PoiA"}, {"", "/b", "PoiA"}, false},
        {"a serial number on one side only, its port", {"S1", "/a", ""}, {"", "/a", ""}, true},
        {"a serial number on one side only, another port", {"", "/a", ""}, {"S1", "/b", ""}, false},
        {"its serial number, another name", {"S1", "/a", "PoiA"}, {"S1", "/b", "PoiB"}, false},
        {"its port, another name", {"", "/a", "PoiA"}, {"", "/a", "PoiB"}, false},
        {"its serial number, a boot loader that tells no name", {"S1", "/a", "PoiA"}, {"S1", "/b", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canBeSameProp(c.known, c.seen), c.same);
        EXPECT_EQ(canBeSameProp(c.seen, c.known), c.same) << "either way round";
    }
}

TEST(PropTrace, aCandidateIsTakenOnlyWhenNoOtherCanBeTheProp)
{
    struct Case {
        const char* name;
        PropTrace known;
        std::vector<PropTrace> candidates;
        std::optional<size_t> chosen;
        bool unsure;
    };
    const Case cases[] = {
        {"none can be it", {"S1", "/a", ""}, {{"S2", "/b", ""}, {"", "/c", ""}}, std::nullopt, false},
        {"one can be it", {"S1", "/a", ""}, {{"S2", "/b", ""}, {"S1", "/c", ""}}, 1, false},
        {"clones, the name tells", {"S1", "/a", "PoiA"}, {{"S1", "/b", "PoiB"}, {"S1", "/c", "PoiA"}}, 1, false},
        {"clones, one told no name", {"S1", "/a", "PoiA"}, {{"S1", "/b", ""}, {"S1", "/c", "PoiA"}}, std::nullopt,
         true},
        {"clones of one name, one on its port", {"S1", "/a", "My poi"},
         {{"S1", "/b", "My poi"}, {"S1", "/a", "My poi"}}, std::nullopt, true},
        {"clones that tell no name", {"S1", "/a", ""}, {{"S1", "/b", ""}, {"S1", "/c", ""}}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropChoice choice = chooseSameProp(c.known, c.candidates);
        EXPECT_EQ(choice.index, c.chosen);
        EXPECT_EQ(choice.unsure, c.unsure);
    }
}


TEST(PropTrace, thePropAnUpdateWaitsForIsToldByAPortItHadOrASerialNumberNoOtherDeviceShares)
{
    // Listed in its boot loader only, on /boot.
    const PropPast rescued{{"S1", "/boot", ""}, {"/boot"}, false};
    // Ran its application on /app as "PoiA", then its boot loader on /boot.
    const PropPast listed{{"S1", "/boot", "PoiA"}, {"/app", "/boot"}, true};
    // As rescued, then unplugged and listed again in its boot loader on /again.
    const PropPast relisted{{"S1", "/again", ""}, {"/boot", "/again"}, false};
    const PropPast noSerial{{"", "/boot", "PoiA"}, {"/app", "/boot"}, true};
    struct Case {
        const char* name;
        PropPast past;
        PropTrace back;
        // Two devices listed at once carried the serial number during the run.
        bool serialShared;
        PropReturn verdict;
    };
    const Case cases[] = {
        {"a rescue: its application on a new port, its own serial number", rescued, {"S1", "/new", "PoiA"}, false,
         PropReturn::Same},
        {"a rescue, a clone listed beside it in the run", rescued, {"S1", "/new", "PoiA"}, true,
         PropReturn::CannotTell},
        {"a rescue, another serial number", rescued, {"S2", "/new", ""}, false, PropReturn::Another},
        {"back on the port of its application", listed, {"S1", "/app", "PoiA"}, true, PropReturn::Same},
        {"back on its boot loader's port", listed, {"S1", "/boot", "PoiA"}, false, PropReturn::Same},
        {"a clone's application on a port it never had", listed, {"S1", "/new", "PoiA"}, false,
         PropReturn::CannotTell},
        {"back late on a port it never had", listed, {"S1", "/late", ""}, false, PropReturn::CannotTell},
        {"back late on the port of its application", listed, {"S1", "/app", "PoiA"}, false, PropReturn::Same},
        {"another name on a port it had", listed, {"S1", "/app", "PoiB"}, false, PropReturn::Another},
        {"listed again in its boot loader under another name", listed, {"S1", "/again", "", true}, false,
         PropReturn::Same},
        {"listed again in its boot loader beside a clone", listed, {"S1", "/again", "", true}, true,
         PropReturn::CannotTell},
        {"a rescue listed again: its application on yet another port", relisted, {"S1", "/new", "PoiA"}, false,
         PropReturn::Same},
        {"a rescue listed again: back on its first boot port", relisted, {"S1", "/boot", "", true}, false,
         PropReturn::Same},
        {"no serial numbers: a port it had", noSerial, {"", "/app", "PoiA"}, false, PropReturn::Same},
        {"no serial numbers: a port it never had", noSerial, {"", "/new", "PoiA"}, false, PropReturn::Another},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judgeReturn(c.past, c.back, c.serialShared), c.verdict);
    }
}

} // namespace
} // namespace ks
