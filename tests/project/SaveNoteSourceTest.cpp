// Which "source" of a save note may become the show's file: only a show file, or a show file not
// saved yet in a folder that exists.
#include "project/SaveNote.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

TEST(SaveNoteSource, onlyAnAbsoluteShowFileOrAMissingOneInAnExistingFolderCounts)
{
    TempDataDir dir;
    const fs::path root = dir.root();
    std::ofstream(root / "show.ksp") << "PK";
    std::ofstream(root / "older.zpp") << "{}";
    std::ofstream(root / "thesis.txt") << "words";
    std::ofstream(root / "upper.KSP") << "PK";
    fs::create_directories(root / "folder.ksp");
    fs::create_symlink(root / "thesis.txt", root / "link.ksp");
    ASSERT_EQ(::mkfifo((root / "pipe.ksp").c_str(), 0600), 0);
    const struct {
        std::string source;
        fs::path usable;
    } cases[] = {
        {(root / "show.ksp").string(), root / "show.ksp"},
        {(root / "new.ksp").string(), root / "new.ksp"},
        {(root / "older.zpp").string(), root / "older.zpp"},
        {(root / "thesis.txt").string(), {}},
        {(root / "upper.KSP").string(), {}},
        {(root / "folder.ksp").string(), {}},
        {(root / "pipe.ksp").string(), {}},
        {(root / "link.ksp").string(), {}},
        {(root / "gone" / "new.ksp").string(), {}},
        {"show.ksp", {}},
        {"", {}},
        {root.string() + "/", {}},
        {std::string("/tmp/\xff\xfe.ksp"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usableNoteSource(SaveNote{1, c.source, {}}), c.usable) << c.source;
}

} // namespace
} // namespace ks::test
