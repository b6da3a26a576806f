// The marks by which a start tells the runs that ended from the copies still running.
#include "files/RunMarks.h"
#include "files/UnsavedWorkNote.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"
#include "support/Unchangeable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>

namespace ks {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A running copy's mark is never listed; an ended run's is listed by one claim at a time and stays
// until its run is settled; a clean exit leaves no mark unless it leaves unsaved work; files of
// other names are left alone.
TEST(RunMarksTest, endedRunsAreClaimedByOneStartAndStayUntilSettled)
{
    test::TempDataDir data;
    const fs::path runs = data.root() / "runs";
    RunMark running;
    ASSERT_TRUE(running.hold(runs));
    ASSERT_TRUE(isRunMarkName(running.id() + ".run")) << running.id();
    std::ofstream(runs / "notes.txt") << "x";
    std::ofstream(runs / "a1b2c3d4e5.run.new").close();
    std::ofstream(runs / "a1b2c3d4e.run").close();
    std::string cleanId, unsavedId;
    {
        RunMark clean;
        ASSERT_TRUE(clean.hold(runs));
        cleanId = clean.id();
        RunMark unsaved;
        ASSERT_TRUE(unsaved.hold(runs));
        unsavedId = unsaved.id();
        EXPECT_NE(cleanId, unsavedId);
        EndedRuns none;
        EXPECT_TRUE(none.claim(runs).empty()) << "held marks are never listed";
        clean.end(false);
        unsaved.end(true);
    }
    EXPECT_FALSE(fs::exists(runs / (cleanId + ".run")));
    // Killed: the process is gone, the file stays with nobody holding it.
    std::ofstream(runs / "K1lledRun0.run").close();
    std::vector<std::string> expected = {"K1lledRun0", unsavedId};
    std::sort(expected.begin(), expected.end());
    const auto sorted = [](std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(markedRuns(runs), (std::set<std::string>{"K1lledRun0", unsavedId, running.id()}));

    test::LogCapture log;
    EndedRuns first;
    EXPECT_EQ(sorted(first.claim(runs)), expected);
    EXPECT_TRUE(first.claimed());
    EXPECT_TRUE(log.contains("A run that did not end cleanly or left unsaved work: K1lledRun0"));
    EndedRuns second;
    EXPECT_TRUE(second.claim(runs).empty()) << "claimed by the first start";
    EXPECT_FALSE(second.claimed());

    // Let go unanswered, the next start lists the same runs; a settled one is gone for good.
    first.release();
    EndedRuns third;
    EXPECT_EQ(sorted(third.claim(runs)), expected);
    third.settle("K1lledRun0");
    third.settle("Unlisted00");
    EXPECT_EQ(third.ids(), std::vector<std::string>{unsavedId});
    third.release();
    EXPECT_EQ(second.claim(runs), std::vector<std::string>{unsavedId});
    second.release();
    // Settled after the claim was let go, as a restore that ends later does.
    second.settle(unsavedId);
    EXPECT_TRUE(EndedRuns().claim(runs).empty());

    std::vector<std::string> left = {"a1b2c3d4e.run", "a1b2c3d4e5.run.new", "notes.txt", "offer.lock",
                                     running.id() + ".run"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(runs), left);
}

// A restored run is held by the run that restores it: another claim takes it for a run still
// going, until it is settled or let go (let go, it is listed again). A mark that cannot be removed
// is written settled, said once, and never listed again.
TEST(RunMarksTest, anAdoptedRunIsNotListedAndAMarkThatStaysIsSettledForGood)
{
    test::TempDataDir data;
    const fs::path runs = data.root() / "runs";
    fs::create_directories(runs);
    for (const char* id : {"Adopted000", "Stays00000", "Settled000"})
        std::ofstream(runs / (std::string(id) + ".run")).close();
    test::LogCapture log;
    bool refuse = true;
    EndedRuns first([&](const fs::path& mark) {
        if (!refuse)
            return fs::remove(mark);
        errno = EPERM;
        return false;
    });
    ASSERT_EQ(first.claim(runs).size(), 3u);
    EXPECT_FALSE(first.adopt("Unlisted00"));
    ASSERT_TRUE(first.adopt("Adopted000"));
    EXPECT_TRUE(first.adopted("Adopted000"));
    EXPECT_TRUE(first.settle("Stays00000")) << "marked settled";
    refuse = false;
    EXPECT_TRUE(first.settle("Settled000"));
    first.release();
    EXPECT_EQ(log.count("Could not remove the mark " + (runs / "Stays00000.run").string()), 1) << log.text();
    EXPECT_TRUE(log.contains("it is marked settled and not offered again"));
    EXPECT_TRUE(fs::exists(runs / "Stays00000.run"));
    EXPECT_FALSE(fs::exists(runs / "Settled000.run"));

    EXPECT_TRUE(EndedRuns().claim(runs).empty()) << "adopted, or settled";
    first.letGo("Adopted000");
    EXPECT_FALSE(first.adopted("Adopted000"));
    EXPECT_EQ(EndedRuns().claim(runs), std::vector<std::string>{"Adopted000"});

    // Adopted again, then settled with the work kept.
    EndedRuns second;
    ASSERT_EQ(second.claim(runs), std::vector<std::string>{"Adopted000"});
    ASSERT_TRUE(second.adopt("Adopted000"));
    second.release();
    second.settleAdopted();
    EXPECT_FALSE(second.adopted("Adopted000"));
    EXPECT_FALSE(fs::exists(runs / "Adopted000.run"));
    EXPECT_EQ(log.count("Could not remove"), 1) << "said once";
}

// A mark that can neither be removed nor written (immutable, or read-only in a folder that keeps
// its files) is listed until answered, then never again: its answer is kept beside the folder,
// until the mark is gone. Marks that do change are settled as ever.
TEST(RunMarksTest, aMarkThatCannotChangeIsNotListedOnceAnswered)
{
    test::TempDataDir data;
    const fs::path runs = data.root() / "runs";
    fs::create_directories(runs);
    for (const char* id : {"Stuck00000", "Other00000"})
        std::ofstream(runs / (std::string(id) + ".run")).close();
    const fs::path answers = data.root() / "runs.settled";
    {
        EndedRuns first;
        ASSERT_EQ(first.claim(runs).size(), 2u);
        test::Unchangeable stuck(runs / "Stuck00000.run");
        if (!stuck.holds())
            GTEST_SKIP() << "no way to keep a file from changing here";
        test::LogCapture log;
        EXPECT_TRUE(first.settle("Stuck00000"));
        EXPECT_EQ(log.count("its answer is kept in " + answers.string()), 1) << log.text();
        first.release();
        for (int start = 0; start < 2; ++start) {
            EndedRuns next;
            EXPECT_EQ(next.claim(runs), std::vector<std::string>{"Other00000"}) << "start " << start;
        }
        EndedRuns last;
        ASSERT_EQ(last.claim(runs), std::vector<std::string>{"Other00000"});
        EXPECT_TRUE(last.settle("Other00000"));
    }
    EXPECT_TRUE(fs::exists(runs / "Stuck00000.run"));
    EXPECT_TRUE(EndedRuns().claim(runs).empty()) << "answered, also once the mark could change";
    EXPECT_TRUE(fs::exists(answers));
    fs::remove(runs / "Stuck00000.run");
    fs::remove(runs / "Other00000.run");
    EXPECT_TRUE(EndedRuns().claim(runs).empty());
    EXPECT_FALSE(fs::exists(answers)) << "nothing left to remember";
}

// The note of unsaved work reads back whatever the show's file name holds, line breaks and bytes
// that are no UTF-8 too; the older form, a line each, still reads; anything else is no note.
TEST(RunMarksTest, theNoteOfUnsavedWorkReadsBackAnyFileName)
{
    const std::string since = "2026-12-17 10:00:00";
    for (const std::string& show : {std::string("show.ksp"), std::string("two\nlines.ksp"), std::string("\n"),
                                    std::string("latin\xE9.ksp"), std::string(), std::string(255, '\n')}) {
        const std::optional<UnsavedWork> read = parseUnsavedWorkNote(unsavedWorkNoteText({show, since}));
        ASSERT_TRUE(read) << show;
        EXPECT_EQ(read->show, show);
        EXPECT_EQ(read->since, since);
    }
    struct Case {
        std::string note;
        std::optional<std::string> show;
    };
    const std::vector<Case> cases = {
        {"unsaved\nshow.ksp\n" + since + "\n", "show.ksp"},
        {"unsaved\n\n" + since + "\n", ""},
        {"unsaved 13\ntwo\nlines.ksp\n" + since + "\n", "two\nlines.ksp"},
        // An older note of a name with a line break: not read as some other show.
        {"unsaved\ntwo\nlines.ksp\n" + since + "\n", std::nullopt},
        {"unsaved 13\ntwo\nlines.ksp\n" + since, std::nullopt},
        {"unsaved 13\ntwo\nlines.ksp\n" + since + "\nmore\n", std::nullopt},
        {"unsaved 12\ntwo\nlines.ksp\n" + since + "\n", std::nullopt},
        {"unsaved 99\nshow.ksp\n" + since + "\n", std::nullopt},
        {"unsaved 999999\nshow.ksp\n" + since + "\n", std::nullopt},
        {"unsaved -1\nshow.ksp\n" + since + "\n", std::nullopt},
        {"unsaved \nshow.ksp\n" + since + "\n", std::nullopt},
        {"unsaved 8", std::nullopt},
        {"settled\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<UnsavedWork> read = parseUnsavedWorkNote(c.note);
        EXPECT_EQ(read.has_value(), c.show.has_value()) << ::testing::PrintToString(c.note);
        if (read && c.show) {
            EXPECT_EQ(read->show, *c.show) << ::testing::PrintToString(c.note);
            EXPECT_EQ(read->since, since);
        }
    }
}

// A claim whose lock cannot be taken (a link has its name) tells nothing and says so; one held by
// another copy is no failure, and a folder of that name locks as well as a file. Ten thousand
// ended runs log twenty names and a count.
TEST(RunMarksTest, aClaimThatCannotBeLockedIsToldAndManyRunsLogFewLines)
{
    test::TempDataDir data;
    const fs::path runs = data.root() / "runs";
    fs::create_directories(runs);
    fs::create_symlink(data.root() / "elsewhere", runs / "offer.lock");
    for (int i = 0; i < 10000; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "M%09d", i);
        std::ofstream(runs / (std::string(id) + ".run")).close();
    }
    {
        test::LogCapture log;
        EndedRuns unchecked;
        EXPECT_TRUE(unchecked.claim(runs).empty());
        EXPECT_TRUE(unchecked.unchecked());
        EXPECT_FALSE(unchecked.claimed());
        EXPECT_TRUE(log.contains("Could not tell which runs ended")) << log.text();
    }
    fs::remove(runs / "offer.lock");
    fs::create_directories(runs / "offer.lock");
    test::LogCapture log;
    EndedRuns first;
    EXPECT_EQ(first.claim(runs).size(), 10000u);
    EXPECT_FALSE(first.unchecked());
    EXPECT_EQ(log.count("A run that did not end cleanly or left unsaved work: "), 20);
    EXPECT_EQ(log.count("Runs that did not end cleanly or left unsaved work: 10000"), 1);
    EndedRuns second;
    EXPECT_TRUE(second.claim(runs).empty());
    EXPECT_FALSE(second.unchecked()) << "held by another copy";
}

} // namespace
} // namespace ks
