/*
 * Checks the numbered file names, whose stem ends in " - " and two digits, and the random names.
 */
#include "files/FileUtils.h"

#include <gtest/gtest.h>

#include <set>

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(FileUtils, numberSuffix)
{
    // 0 is a valid number, so -1 stands for no suffix. " - 07" counts with nothing before it,
    // while "- 07" lacks the leading space.
    const std::pair<const char*, int> cases[] = {
        {"a - 07", 7}, {" - 07", 7}, {"photo - 99", 99}, {"x - 00", 0},
        {"photo - 7", -1}, {"a-07", -1}, {"a - 7x", -1}, {"- 07", -1}, {"", -1}, {"a  07", -1},
    };
    for (const auto& [stem, n] : cases) {
        EXPECT_EQ(utils::getNumberSuffix(stem), n) << '"' << stem << '"';
        EXPECT_EQ(utils::hasNumberSuffix(stem), n >= 0) << '"' << stem << '"';
    }
}

TEST(FileUtils, nextImageFileName)
{
    // 99 has no two-digit successor, so a new suffix goes behind the old one.
    const std::pair<fs::path, fs::path> cases[] = {
        {"a.png", "a - 01.png"},
        {"dir/a - 41.png", "dir/a - 42.png"},
        {"a - 09.jpg", "a - 10.jpg"},
        {"a - 99.png", "a - 99 - 01.png"},
        {"/x/readme", "/x/readme - 01"},
        {"/x/a - 7.png", "/x/a - 7 - 01.png"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(utils::imageFileName(from), to) << from;
}

TEST(FileUtils, randomNamesUseTheAlphabet)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string name = utils::randomString(10);
        ASSERT_EQ(name.size(), 10u);
        for (char c : name)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
        seen.insert(name);
    }
    // Random names may repeat, so a few equal ones among the 20 are let pass.
    EXPECT_GT(seen.size(), 15u);
    EXPECT_TRUE(utils::randomString(0).empty());
}

} // namespace
} // namespace ks
