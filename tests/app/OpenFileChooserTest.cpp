/*
 * Replaces the runner of the dialog command with one that records its arguments and the cursor
 * type, then checks what getOpenFilePath passes to zenity and makes of the answer.
 */
#include "app/Cursor.h"
#include "app/OpenFileChooser.h"

#include "fw/Dialogs.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(OpenFileChooser, showsTheSystemPointerAndReturnsTheAnswerUnchanged)
{
    test::TempDataDir data;
    const fs::path folder = data.root() / "shows";
    fs::create_directories(folder);
    std::vector<std::vector<std::string>> asked;
    std::vector<int> typeAtDialog;
    fw::dialogs::setRunner([&](const std::vector<std::string>& argv) {
        asked.push_back(argv);
        typeAtDialog.push_back(Cursor::type);
        return fw::dialogs::RunResult{0, "/home/me/my show.ksp\n"};
    });
    // Set again before the second call too, so that each recorded -1 comes from its own call.
    Cursor::type = 3;
    EXPECT_EQ(utils::getOpenFilePath(folder, {"ksp", "zpp"}), fs::path("/home/me/my show.ksp"));
    Cursor::type = 3;
    EXPECT_EQ(utils::getOpenFilePath(folder / "last.ksp", {}), fs::path("/home/me/my show.ksp"));
    EXPECT_EQ(typeAtDialog, (std::vector<int>{-1, -1}));
    // The folder gets a trailing slash, and an empty extension list leaves the filter argument
    // out.
    const std::vector<std::vector<std::string>> expected = {
        // A folder opens as itself, a file is preselected.
        {"zenity", "--file-selection", "--title=Open File", "--filename=" + folder.string() + "/",
         "--file-filter=*.ksp *.zpp"},
        {"zenity", "--file-selection", "--title=Open File", "--filename=" + (folder / "last.ksp").string()},
    };
    EXPECT_EQ(asked, expected);

    // Exit status 1, as zenity gives on Cancel, yields an empty path. This runner captures
    // nothing, while the first refers to locals that end with the test.
    fw::dialogs::setRunner([](const std::vector<std::string>&) { return fw::dialogs::RunResult{1, ""}; });
    EXPECT_TRUE(utils::getOpenFilePath(folder, {"ksp"}).empty());
}

} // namespace
} // namespace ks
