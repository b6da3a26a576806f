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

} // namespace
} // namespace ks
