// Which "source" of a save note may become the show's file: only a file this application reads as
// a show, in a folder reached without links, or a show file not saved yet in such a folder.
#include "project/SaveNote.h"
#include "support/TempDataDir.h"
#include "support/ZipEntries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

TEST(SaveNoteSource, onlyAShowFileThisApplicationReadsOrAMissingOneReachedWithoutLinksCounts)
{
    TempDataDir dir;
    const fs::path root = dir.root();
    ASSERT_TRUE(writeZipEntries(root / "show.ksp", {{"project.ks3", "{}"}}));
    ASSERT_TRUE(writeZipEntries(root / "pictures.ksp", {{"images/a.png", "png"}}));
    std::ofstream(root / "older.zpp") << R"({"soundLoaded": false, "buff": [], "devType": 136})";
    std::ofstream(root / "notes.zpp") << "{}";
    std::ofstream(root / "thesis.txt") << "words";
    std::ofstream(root / "thesis.ksp") << "words";
    std::ofstream(root / "upper.KSP") << "PK";
    fs::create_directories(root / "folder.ksp");
    fs::create_directories(root / "sub");
    fs::create_symlink(root / "show.ksp", root / "link.ksp");
    fs::create_directory_symlink(root, root / "linked");
    ASSERT_EQ(::mkfifo((root / "pipe.ksp").c_str(), 0600), 0);
    const struct {
        std::string source;
        fs::path usable;
    } cases[] = {
        {(root / "show.ksp").string(), root / "show.ksp"},
        {(root / "new.ksp").string(), root / "new.ksp"},
        {(root / "older.zpp").string(), root / "older.zpp"},
        // Named like a show, read as none.
        {(root / "thesis.ksp").string(), {}},
        {(root / "pictures.ksp").string(), {}},
        {(root / "notes.zpp").string(), {}},
        {(root / "thesis.txt").string(), {}},
        {(root / "upper.KSP").string(), {}},
        {(root / "folder.ksp").string(), {}},
        {(root / "pipe.ksp").string(), {}},
        {(root / "link.ksp").string(), {}},
        // Through a linked folder, or a way that is not the folder's own.
        {(root / "linked" / "show.ksp").string(), {}},
        {(root / "linked" / "new.ksp").string(), {}},
        {(root / "sub" / ".." / "show.ksp").string(), {}},
        {(root / "gone" / "new.ksp").string(), {}},
        {(root / "thesis.txt" / "new.ksp").string(), {}},
        {"show.ksp", {}},
        {"", {}},
        {root.string() + "/", {}},
        {std::string("/tmp/\xff\xfe.ksp"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usableNoteSource(SaveNote{1, c.source, {}}), c.usable) << c.source;
}

// A time still to come says nothing of when the show was saved.
TEST(SaveNoteSource, aSavedTimeLaterThanNowIsNotKnown)
{
    TempDataDir dir;
    const fs::path file = dir.root() / "show.ksp";
    const int64_t now = saveNoteNow();
    ASSERT_TRUE(writeZipEntries(file, {{"project.ks3", "{}"}, {saveNoteEntry, saveNoteText(SaveNote{now - 1000, {}, {}})}}));
    EXPECT_EQ(lastSavedMs(file), now - 1000);
    ASSERT_TRUE(writeZipEntries(file, {{"project.ks3", "{}"}, {saveNoteEntry, saveNoteText(SaveNote{now + 3600000, {}, {}})}}));
    EXPECT_FALSE(lastSavedMs(file));
    // Without a note, the file's own time, which may be set ahead too.
    ASSERT_TRUE(writeZipEntries(file, {{"project.ks3", "{}"}}));
    EXPECT_TRUE(lastSavedMs(file));
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(lastSavedMs(file));
    EXPECT_FALSE(lastSavedMs(dir.root() / "missing.ksp"));
}

} // namespace
} // namespace ks::test
