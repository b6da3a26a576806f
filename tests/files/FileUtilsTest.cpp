#include "app/Cursor.h"
#include "export/RqExport.h"
#include "export/ZpoiGenerator.h"
#include "files/FileUtils.h"
#include "model/TrackList.h"

#include "fw/Dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(FileUtils, numberSuffix)
{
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
    EXPECT_GT(seen.size(), 15u);
    EXPECT_TRUE(utils::randomString(0).empty());
}

TEST(FileUtils, saveDialogAnswers)
{
    Cursor::type = 5;
    std::vector<std::string> asked;
    fw::dialogs::setRunner([&asked](const std::vector<std::string>& argv) {
        asked = argv;
        return fw::dialogs::RunResult{0, "/home/me/out file.png\n"};
    });
    EXPECT_EQ(utils::getSaveFilePath("/lib/tree.png", {"png", "jpg"}), fs::path("/home/me/out file.png"));
    const std::vector<std::string> expected = {"zenity", "--file-selection", "--save", "--filename=/lib/tree.png",
                                               "--file-filter=*.png *.jpg"};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(Cursor::type, -1); // the system pointer for the dialog
    fw::dialogs::setRunner([](const std::vector<std::string>&) { return fw::dialogs::RunResult{1, ""}; });
    EXPECT_TRUE(utils::getSaveFilePath("/lib/tree.png", {}).empty());
    fw::dialogs::setRunner({});
}

// Native dialogs need the system pointer: a custom cursor must be gone before any opens.
TEST(FileUtils, everyChooserShowsTheSystemPointerFirst)
{
    auto show = std::make_shared<TrackList>();
    RqExport rq;
    ZpoiGenerator zpoi;
    const std::pair<const char*, std::function<void()>> choosers[] = {
        {"save file", [] { utils::getSaveFilePath("/lib/tree.png", {}); }},
        {"folder", [] { utils::getFolderPath("/lib"); }},
        {"script export", [&] { rq.save(show); }},
        {"pixel-prop export", [&] { zpoi.exportWithDialog(*show, false); }},
    };
    for (const auto& [name, open] : choosers) {
        SCOPED_TRACE(name);
        Cursor::type = 5;
        std::vector<int> typeAtDialog;
        fw::dialogs::setRunner([&typeAtDialog](const std::vector<std::string>&) {
            typeAtDialog.push_back(Cursor::type);
            return fw::dialogs::RunResult{1, ""};
        });
        open();
        EXPECT_EQ(typeAtDialog, std::vector<int>{-1});
    }
}

} // namespace
} // namespace ks
