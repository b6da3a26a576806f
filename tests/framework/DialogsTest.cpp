#include "fw/Dialogs.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ks::fw {
namespace {

class DialogsTest : public ::testing::Test {};

TEST_F(DialogsTest, chooseFolderPassesTheStartFolderVerbatim)
{
    std::vector<std::string> seen;
    dialogs::setRunner([&](const std::vector<std::string>& argv) {
        seen = argv;
        return dialogs::RunResult{0, "/home/me/Shows out\n"};
    });
    const auto chosen = dialogs::chooseFolder("/tmp/a b/$(touch x)", "Export");
    EXPECT_EQ(chosen, std::filesystem::path("/home/me/Shows out"));
    const std::vector<std::string> expected = {"zenity", "--file-selection", "--directory", "--title=Export",
                                               "--filename=/tmp/a b/$(touch x)/"};
    EXPECT_EQ(seen, expected);
}

TEST_F(DialogsTest, cancelGivesAnEmptyPath)
{
    dialogs::setRunner([](const std::vector<std::string>&) { return dialogs::RunResult{1, ""}; });
    EXPECT_TRUE(dialogs::chooseFolder("/tmp").empty());
    dialogs::setRunner([](const std::vector<std::string>&) { return dialogs::RunResult{-1, ""}; });
    EXPECT_TRUE(dialogs::chooseFolder("/tmp").empty());
}

TEST_F(DialogsTest, runPassesArgumentsWithoutAShell)
{
    // A real child process: arguments with blanks and shell syntax arrive as they were given.
    test::TempDataDir dir;
    const auto marker = dir.root() / "marker";
    const auto r = dialogs::run({"printf", "%s|%s", "a b", "$(touch " + marker.string() + ")"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "a b|$(touch " + marker.string() + ")");
    EXPECT_FALSE(std::filesystem::exists(marker));

    EXPECT_EQ(dialogs::run({"sh", "-c", "exit 3"}).exitCode, 3);
    EXPECT_EQ(dialogs::run({"no-such-program-here"}).exitCode, -1);
}

} // namespace
} // namespace ks::fw
