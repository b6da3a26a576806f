// The kept radio props whose firmware write was left unfinished: what the file's reader keeps and
// leaves out, and a record that outlives the store that wrote it until it is forgotten.
#include "firmware/UnfinishedRadioProps.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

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

// Copies of the application share the file: each change is made to what the file holds at that
// moment, under a lock every copy takes, so records of copies that write at the same time all stay.
TEST(UnfinishedRadioPropsTest, copiesWritingAtOnceKeepEachOthersRecords)
{
    TempDataDir data;
    const auto file = data.root() / UnfinishedRadioProps::fileName;
    UnfinishedRadioProps mine(file);
    constexpr int copies = 4;
    constexpr uint32_t perCopy = 12;
    std::vector<pid_t> children;
    for (int c = 0; c < copies; ++c) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Each copy read the file before any of the others wrote.
            UnfinishedRadioProps store(file);
            for (uint32_t i = 0; i < perCopy; ++i)
                store.remember({0x100u * (c + 1) + i, 2, "copy " + std::to_string(c), "10"});
            // Its own first prop was finished.
            store.forget(0x100u * (c + 1));
            ::_exit(0);
        }
        children.push_back(child);
    }
    mine.remember({0x2a, 2, "Left staff", "10"});
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A record another copy made goes when this one finishes that prop.
    mine.forget(0x101);

    std::set<uint32_t> uids;
    for (const auto& prop : UnfinishedRadioProps(file).list())
        uids.insert(prop.uid);
    std::set<uint32_t> expected = {0x2a};
    for (uint32_t c = 0; c < copies; ++c)
        for (uint32_t i = 1; i < perCopy; ++i)
            if (0x100u * (c + 1) + i != 0x101)
                expected.insert(0x100u * (c + 1) + i);
    EXPECT_EQ(uids, expected);
    EXPECT_EQ(mine.list(), (std::vector<UnfinishedRadioProp>{{0x2a, 2, "Left staff", "10"}}))
        << "this copy's own list: what it read at start and its own changes";
}

} // namespace
} // namespace ks::test
