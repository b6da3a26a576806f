// The kept radio props whose firmware write was left unfinished: what the file's reader keeps and
// leaves out, and a record that outlives the store that wrote it until it is forgotten.
#include "firmware/UnfinishedRadioProps.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ks::test {
namespace {

TEST(UnfinishedRadioPropsTest, theReaderKeepsOnlyUsableRecordsOnePerProp)
{
    struct Case {
        const char* text;
        size_t kept;
    };
    const Case cases[] = {
        {R"({"props":[{"uid":"0x2a","kind":2,"name":"Left","remote":"10"}]})", 1},
        {R"({"props":[{"uid":"0x2a","kind":2,"name":"Left","remote":"10"},
                      {"uid":"0x2a","kind":4,"name":"Again","remote":"10"}]})", 1},
        {R"({"props":[{"uid":"0x0","kind":2,"name":"","remote":"10"}]})", 0},
        {R"({"props":[{"uid":"0xffffff00","kind":2,"name":"","remote":"10"}]})", 0},
        {R"({"props":[{"uid":"2a","kind":2,"name":"","remote":"10"}]})", 0},
        {R"({"props":[{"uid":"0x2a","kind":7,"name":"","remote":"10"}]})", 0},
        {R"({"props":[{"uid":"0x2a","kind":"2","name":"","remote":"10"}]})", 0},
        {R"({"props":[{"uid":"0x2a","kind":2,"remote":"10"}]})", 0},
        {R"({"props":{"uid":"0x2a"}})", 0},
        {R"([1,2])", 0},
        {R"({"props":[)", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseUnfinishedRadioProps(c.text).size(), c.kept);
    }
    const auto again = parseUnfinishedRadioProps(cases[1].text);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].kind, 4) << "the later record of a prop wins";
}

TEST(UnfinishedRadioPropsTest, aRecordIsReadByTheNextRunUntilItIsForgotten)
{
    TempDataDir data;
    const auto file = data.root() / UnfinishedRadioProps::fileName;
    UnfinishedRadioProp prop{0x2a, 2, "Left staff", "10"};
    {
        UnfinishedRadioProps store(file);
        store.remember(prop);
        store.remember({0x2b, 8, "", "10"});
        // Not a radio prop's kind: nothing to keep.
        store.remember({0x2c, 7, "", "10"});
    }
    UnfinishedRadioProps next(file);
    ASSERT_EQ(next.list().size(), 2u);
    EXPECT_EQ(next.list()[0], prop);
    next.forget(0x2a);
    ASSERT_EQ(UnfinishedRadioProps(file).list().size(), 1u);
    EXPECT_EQ(UnfinishedRadioProps(file).list()[0].uid, 0x2bu);

    // A damaged file keeps nothing, and the next record writes it whole again.
    std::ofstream(file, std::ios::trunc) << "{\"props\":[{";
    UnfinishedRadioProps damaged(file);
    EXPECT_TRUE(damaged.list().empty());
    damaged.remember(prop);
    EXPECT_EQ(UnfinishedRadioProps(file).list(), std::vector<UnfinishedRadioProp>{prop});
}

} // namespace
} // namespace ks::test
