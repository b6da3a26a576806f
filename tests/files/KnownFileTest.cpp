// A show's file as this copy knows it: a save replaces it only while it is still that file, and
// of this copy's own saves, ending in any order, the later show is the one that stays.
#include "files/KnownFile.h"
#include "support/TempDataDir.h"

#include "fw/SafeFile.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;
using Verdict = KnownFile::Verdict;

TEST(KnownFile, aSaveReplacesOnlyTheFileAsKnownAndNeverAfterALaterSaveOfThisCopy)
{
    TempDataDir dir;
    const fs::path file = dir.root() / "show.ksp";
    ASSERT_TRUE(fw::writeFileSafely(file, "opened"));
    KnownFile known(file, fileStampOf(file));
    EXPECT_FALSE(known.changedOnDisk());

    // Two saves; the later one renames first.
    const auto earlier = known.startSave();
    const auto later = known.startSave();
    EXPECT_FALSE(known.changedOnDisk()) << "while this copy saves, its saves look for themselves";
    ASSERT_EQ(known.judge(later, fileStampOf(file)), Verdict::Replace);
    ASSERT_TRUE(fw::writeFileSafely(file, "later"));
    known.written(later, fileStampOf(file));
    known.endSave();
    EXPECT_EQ(known.judge(earlier, fileStampOf(file)), Verdict::Superseded);
    known.endSave();
    EXPECT_FALSE(known.changedOnDisk());

    // Another copy writes the file: the next save stops, and so does the file's check.
    ASSERT_TRUE(fw::writeFileSafely(file, "other copy"));
    EXPECT_TRUE(known.changedOnDisk());
    const auto next = known.startSave();
    EXPECT_EQ(known.judge(next, fileStampOf(file)), Verdict::Changed);
    known.endSave();
    // Until the user agrees to replace the file as it is now.
    known.accept(fileStampOf(file));
    EXPECT_FALSE(known.changedOnDisk());
    EXPECT_EQ(known.judge(known.startSave(), fileStampOf(file)), Verdict::Replace);
    known.endSave();

    // Known to be missing: a file that appears is someone else's.
    KnownFile fresh(dir.root() / "new.ksp", std::nullopt);
    EXPECT_EQ(fresh.judge(fresh.startSave(), std::nullopt), Verdict::Replace);
    fresh.endSave();
    ASSERT_TRUE(fw::writeFileSafely(fresh.path(), "other copy"));
    EXPECT_EQ(fresh.judge(fresh.startSave(), fileStampOf(fresh.path())), Verdict::Changed);
}

} // namespace
} // namespace ks::test
