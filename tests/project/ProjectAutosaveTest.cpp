// Autosave on a hand-moved clock: the rule, the stamped names, the pruned folder and its listing.
#include "project/ProjectFixture.h"

#include "core/AppClock.h"
#include "files/RunMarks.h"
#include "project/AutosaveName.h"
#include "project/SaveNote.h"
#include "support/FakeClock.h"
#include "support/FileSizeLimit.h"
#include "support/Waiting.h"
#include "support/ZipEntries.h"
#include "utils/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class ProjectAutosave : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        appDataDir = folder.root() / "appdata";
        setAppClock(clock.fn());
        ProjectTree::Options options;
        options.getChangeCount = [this] { return changes; };
        options.changeMark = [this] { return made; };
        options.changesKept = [this](std::uint64_t mark) {
            changes = std::min(changes, static_cast<int>(made - mark));
        };
        options.autosaveHeld = [this] { return gesture; };
        tree = std::make_shared<ProjectTree>(list, nullptr, preview, options);
        projectPath = folder.root() / "show.ksp";
    }

    void TearDown() override
    {
        tree.reset();
        setAppClock({});
    }

    fs::path autosaveDir() const { return appDataDir / "autosave"; }

    // Runs frames until every save thread ended, and one more: a save posts its end before it
    // stops counting, and the frame after takes that end.
    void finishSaves()
    {
        EXPECT_TRUE(waitFor([&] {
            tree->update();
            return tree->getRunningSaves() == 0;
        }));
        tree->update();
    }

    size_t autosaveCount() { return ProjectTree::listAutosaveFiles(autosaveDir()).size(); }

    // An edit, as the undo history counts it.
    void edit(int steps = 1)
    {
        changes += steps;
        made += static_cast<std::uint64_t>(steps);
    }

    FakeClock clock{1.0};
    // The undo history's count: `changes` not in a file, `made` ever.
    int changes = 0;
    std::uint64_t made = 0;
    bool gesture = false;
};

TEST_F(ProjectAutosave, tenChangesWaitForTheWindowTheEleventhSaves)
{
    addGroup(model(10), {solid(0, 1000)});
    changes = 10;
    clock.set(100.0);
    tree->update();
    EXPECT_EQ(changes, 10);
    EXPECT_FALSE(fs::exists(autosaveDir()));

    changes = 11;
    tree->update();
    finishSaves();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(autosaveCount(), 1u);

    // After two quiet minutes one change is enough, at the next frame.
    changes = 1;
    clock.advance(119.0);
    tree->update();
    EXPECT_EQ(changes, 1);
    clock.advance(2.0);
    tree->update();
    finishSaves();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(autosaveCount(), 2u);

    // Nothing while a project loads or a timeline gesture holds elements, whatever the count.
    tree->loadRunning = true;
    changes = 50;
    clock.advance(500.0);
    tree->update();
    EXPECT_EQ(changes, 50);
    tree->loadRunning = false;
    gesture = true;
    tree->update();
    EXPECT_EQ(changes, 50);
    gesture = false;
    tree->update();
    finishSaves();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(autosaveCount(), 3u);
}

// An autosave that fails (its folder cannot be made, its archive cannot be written) leaves its
// changes counted: the next frame does not try again at once, the one after the two minutes
// does, and only the autosave that reached its file takes them off the count. What a running
// autosave holds starts no second one; edits made while it runs stay counted.
TEST_F(ProjectAutosave, aFailedAutosaveKeepsItsChangesForTheNextOneTwoMinutesLater)
{
    addGroup(model(10), {solid(0, 1000)});
    clock.set(100.0);
    struct Case {
        const char* name;
        // Makes the autosave fail, and lets the next one through when it returns.
        std::function<std::function<void()>()> fail;
    };
    const Case cases[] = {
        {"its folder is a file",
         [&] {
             fs::create_directories(appDataDir);
             std::ofstream(autosaveDir()) << "a file";
             return [&] { fs::remove(autosaveDir()); };
         }},
        {"its archive cannot be written",
         [&] {
             auto full = std::make_shared<FileSizeLimit>(64);
             return [full]() mutable { full.reset(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::function<void()> lift = c.fail();
        edit(11);
        tree->update();
        finishSaves();
        lift();
        EXPECT_EQ(changes, 11);
        EXPECT_EQ(autosaveCount(), 0u);
        clock.advance(60.0);
        tree->update();
        finishSaves();
        EXPECT_EQ(autosaveCount(), 0u) << "tried again before the two minutes";
        EXPECT_EQ(changes, 11);

        clock.advance(61.0);
        tree->update();
        // What it holds starts no second one; three edits while it runs stay counted.
        tree->update();
        edit(3);
        tree->update();
        finishSaves();
        EXPECT_EQ(autosaveCount(), 1u) << "a second autosave of what the first holds";
        EXPECT_EQ(changes, 3);
        // Kept: the count of eleven starts the next one at once again.
        edit(8);
        tree->update();
        finishSaves();
        EXPECT_EQ(autosaveCount(), 2u);
        EXPECT_EQ(changes, 0);
        fs::remove_all(autosaveDir());
        clock.advance(1.0);
    }
}

TEST_F(ProjectAutosave, folderKeepsTheTenNewestAndLeavesOtherFiles)
{
    fs::create_directories(autosaveDir());
    for (int i = 10; i < 22; ++i)
        std::ofstream(autosaveDir() / ("Autosave-2020.01.01-00.00-" + std::to_string(i) + "-old.ksp")) << "x";
    std::ofstream(autosaveDir() / "notes.txt") << "mine";
    fs::create_directories(autosaveDir() / "Autosave-folder");

    tree->autosave();
    finishSaves();
    auto files = ProjectTree::listAutosaveFiles(autosaveDir());
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(fs::path(files.front()).filename(), "Autosave-2020.01.01-00.00-13-old.ksp");
    EXPECT_EQ(ProjectTree::autosaveShowName(files.back()), "show.ksp");
    EXPECT_TRUE(fs::exists(autosaveDir() / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(autosaveDir() / "Autosave-folder"));
}

// The name holds the stamp, the run that took the autosave and the show's file name; an autosave
// of an autosave (a file in the autosave folder), of either form, keeps one stamp and the show's
// own name.
TEST_F(ProjectAutosave, theNameCarriesTheRunAndAnAutosaveOfAnAutosaveHasOneStamp)
{
    const auto when = std::chrono::system_clock::now();
    const std::string run = "R1nAbc0042";
    const std::string name = ProjectTree::autosaveName(folder.root() / "show.ksp", when, run);
    EXPECT_EQ(name.size(), 40u + std::string("show.ksp").size()) << name;
    EXPECT_EQ(name.substr(28, 12), "." + run + "-") << name;
    struct Case {
        std::string name;
        std::string run;
        std::string show;
    };
    const std::vector<Case> cases = {
        {name, run, "show.ksp"},
        {"Autosave-2024.03.07-09.05-02-show.ksp", "", "show.ksp"},
        // An older name whose show is named like a run id is still an older name.
        {"Autosave-2024.03.07-09.05-02-R1nAbc0042-x.ksp", "", "R1nAbc0042-x.ksp"},
        {"Autosave-2024.03.07-09.05-02.R1nAbc004-x.ksp", "", "R1nAbc004-x.ksp"},
        {"Autosave-2024.03.07-09.05-02.R1nAbc0042.3-show.ksp", run, "show.ksp"},
        {"Autosave-2024.03.07-09.05-02.R1nAbc0042.-show.ksp", "", "R1nAbc0042.-show.ksp"},
        // No whole stamp: a show's own name.
        {"Autosave-2024", "", "Autosave-2024"},
        {"show.ksp", "", "show.ksp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectTree::autosaveRunOf(c.name), c.run) << c.name;
        EXPECT_EQ(ProjectTree::autosaveShowName(c.name), c.show) << c.name;
        if (!c.show.empty() && ProjectTree::isAutosaveName(c.name)) {
            EXPECT_EQ(ProjectTree::autosaveShowName(ProjectTree::autosaveName(autosaveDir() / c.name, when, "Other00001")),
                      c.show)
                << c.name;
        }
    }

    projectPath = autosaveDir() / name;
    tree->autosave();
    finishSaves();
    auto files = ProjectTree::listAutosaveFiles(autosaveDir());
    ASSERT_EQ(files.size(), 1u);
    const std::string made = fs::path(files[0]).filename().string();
    EXPECT_EQ(made.rfind("Autosave-", 0), 0u);
    EXPECT_EQ(made.find("Autosave-", 1), std::string::npos);
    EXPECT_EQ(ProjectTree::autosaveShowName(made), "show.ksp");
    EXPECT_TRUE(isRunId(ProjectTree::autosaveRunOf(made))) << made;
    EXPECT_EQ(ProjectTree::autosaveRun(files[0]), ProjectTree::autosaveRunOf(made));

    // Again at once, most likely in the same second: a name of its own.
    tree->autosave();
    finishSaves();
    files = ProjectTree::listAutosaveFiles(autosaveDir());
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files)
        EXPECT_EQ(ProjectTree::autosaveShowName(file), "show.ksp") << file;
}

// Every show gets an autosave name that can be made and that reads back to the show: a show
// whose own name begins "Autosave-" keeps it whole, also a stamped one outside the autosave
// folder, an autosave's name in that folder gives its show, and a name too long for the folder is
// cut (never inside a character) and marked, with its extension kept.
TEST_F(ProjectAutosave, everyShowNameGivesAnAutosaveNameThatCanBeMadeAndReadsBack)
{
    const auto when = std::chrono::system_clock::now();
    const std::string run = "R1nAbc0042";
    std::string accented;
    for (int i = 0; i < 120; ++i)
        accented += "\xC3\xA9"; // é
    struct Case {
        std::string show;
        // What the name reads back as when the show is a file in the autosave folder; the show
        // itself when empty, and always for a show anywhere else.
        std::string readBack;
        bool shortened = false;
    };
    const std::vector<Case> cases = {
        {"show.ksp", "", false},
        {"Autosave-party.ksp", "", false},
        {"Autosave-.ksp", "", false},
        {"Autosave-", "", false},
        {"Autosave-2024.03.07-09.05-0x-show.ksp", "", false},
        {"Autosave-2024.03.07-09.05-02-show.ksp", "show.ksp", false},
        {"Autosave-2026.12.17-10.00-00.ksp", "ksp", false},
        {"Autosave-2024.03.07-09.05-02.R1nAbc0042.3-show.ksp", "show.ksp", false},
        {"Autosave-2024.03.07-09.05-02.Other00001-Autosave-party.ksp", "Autosave-party.ksp", false},
        {std::string(176, 'a') + ".ksp", "", false},
        {std::string(180, 'a') + ".ksp", "", true},
        {std::string(215, 'a') + ".ksp", "", true},
        {"x" + accented + ".ksp", "", true},
        {accented + ".ksp", "", true},
        {std::string(300, 'b'), "", true},
        {std::string(250, 'c') + ".averylongending", "", true},
    };
    for (const Case& c : cases) {
        for (const fs::path& where : {folder.root(), autosaveDir()}) {
            for (const int repeat : {1, 12}) {
                SCOPED_TRACE(c.show.substr(0, 60) + " (" + std::to_string(c.show.size()) + " bytes) in " +
                             where.filename().string() + ", repeat " + std::to_string(repeat));
                const std::string name = ProjectTree::autosaveName(where / c.show, when, run, repeat);
                EXPECT_LE(name.size(), maxAutosaveNameBytes);
                EXPECT_TRUE(utils::isValidUtf8(name));
                EXPECT_TRUE(ProjectTree::isAutosaveName(name));
                EXPECT_EQ(ProjectTree::autosaveRunOf(name), run);
                const std::string shown = ProjectTree::autosaveShowName(name);
                const std::string expected = c.readBack.empty() || where != autosaveDir() ? c.show : c.readBack;
                if (c.shortened && repeat == 1) {
                    // As long as it may be, but for the rest of a character that did not fit.
                    EXPECT_GE(name.size(), maxAutosaveNameBytes - 3);
                    EXPECT_NE(shown, expected);
                    EXPECT_TRUE(isShortenedShowName(shown, expected)) << shown;
                    EXPECT_NE(shown.find('~'), std::string::npos) << shown;
                } else if (!c.shortened) {
                    EXPECT_EQ(shown, expected);
                    EXPECT_FALSE(isShortenedShowName(shown, expected));
                } else {
                    EXPECT_TRUE(isShortenedShowName(shown, expected)) << shown;
                }
                if (expected.ends_with(".ksp")) {
                    EXPECT_TRUE(shown.ends_with(".ksp")) << shown;
                }
            }
        }
    }
    // A user's show named like an autosave is not taken for one; with a stamp, only in the
    // autosave folder.
    EXPECT_FALSE(ProjectTree::isAutosaveName("Autosave-party.ksp"));
    EXPECT_FALSE(ProjectTree::isAutosaveFile(folder.root() / "Autosave-2026.12.17-10.00-00.ksp"));
    EXPECT_FALSE(ProjectTree::isAutosaveFile(autosaveDir() / "Autosave-party.ksp"));
    EXPECT_TRUE(ProjectTree::isAutosaveFile(autosaveDir() / "Autosave-2026.12.17-10.00-00.ksp"));
    EXPECT_FALSE(isShortenedShowName("show.ksp", "show.ksp"));
    EXPECT_FALSE(isShortenedShowName("oth~.ksp", "show that is long.ksp"));

    // Made on disk: the autosave of a long-named show exists, and names its show whole, and its
    // note the show's file.
    for (const std::string& show : std::vector<std::string>{std::string(230, 'a') + ".ksp", "Autosave-party.ksp",
                                                            "Autosave-2026.12.17-10.00-00.ksp", "x" + accented + ".ksp"}) {
        SCOPED_TRACE(show.substr(0, 40));
        fs::remove_all(autosaveDir());
        projectUntitled = false;
        projectPath = folder.root() / show;
        tree->autosave();
        finishSaves();
        const auto files = ProjectTree::listAutosaveFiles(autosaveDir());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(ProjectTree::autosaveShowTitle(files[0]), show);
        const auto note = readSaveNote(files[0]);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->source, projectPath.string());
    }
    projectUntitled = true;
}

// A run prunes its own autosaves and those nobody answers for (their run has no mark, or there
// is no run), keeping the nine newest of them; those of a run with a mark all stay.
TEST_F(ProjectAutosave, pruningLeavesEveryAutosaveOfARunThatHasAMark)
{
    ProjectTree::Options options;
    options.runId = "Own0000001";
    tree = std::make_shared<ProjectTree>(list, nullptr, preview, options);
    const fs::path runs = appDataDir / runMarksFolderName;
    fs::create_directories(runs);
    for (const char* marked : {"Own0000001", "Live000001", "Ended00001"})
        std::ofstream(runs / (std::string(marked) + ".run")).close();
    fs::create_directories(autosaveDir());
    std::vector<fs::path> kept;
    for (int i = 0; i < 6; ++i)
        for (const char* run : {"Own0000001", "Live000001", "Ended00001", "Gone000001", ""}) {
            const std::string name = std::string("Autosave-2020.01.01-00.0") + std::to_string(i) + "-00" +
                                     (*run ? std::string(".") + run : std::string()) + "-show.ksp";
            std::ofstream(autosaveDir() / name) << "x";
            if (std::string(run) == "Live000001" || std::string(run) == "Ended00001")
                kept.push_back(autosaveDir() / name);
        }
    // An older name whose note tells a run that has a mark.
    const fs::path noted = autosaveDir() / "Autosave-2019.01.01-00.00-00-noted.ksp";
    {
        SaveNote note;
        note.takenMs = 1;
        note.run = "Live000001";
        ASSERT_TRUE(writeZipEntries(noted, {{saveNoteEntry, saveNoteText(note)}}));
    }
    kept.push_back(noted);

    tree->autosave();
    finishSaves();
    const auto files = ProjectTree::listAutosaveFiles(autosaveDir());
    for (const fs::path& file : kept)
        EXPECT_NE(std::find(files.begin(), files.end(), file.string()), files.end()) << file;
    std::vector<std::string> prunable;
    for (const auto& file : files)
        if (std::find(kept.begin(), kept.end(), fs::path(file)) == kept.end())
            prunable.push_back(fs::path(file).filename().string());
    // The new one and the nine newest of the other eighteen: those of minutes 3 to 5 and this run's.
    ASSERT_EQ(prunable.size(), 10u) << ::testing::PrintToString(prunable);
    EXPECT_EQ(ProjectTree::autosaveRunOf(prunable.back()), "Own0000001");
    for (size_t i = 0; i + 1 < prunable.size(); ++i)
        EXPECT_GE(prunable[i].substr(0, 28), "Autosave-2020.01.01-00.03-00") << prunable[i];
}

TEST_F(ProjectAutosave, listingLabelsTimeDateAndName)
{
    EXPECT_TRUE(ProjectTree::listAutosaves().empty());
    fs::create_directories(autosaveDir());
    std::ofstream(autosaveDir() / "Autosave-2024.03.07-09.05-02-show.ksp") << "x";
    std::ofstream(autosaveDir() / "Autosave-2024.03.08-10.00-00.R1nAbc0042-later.ksp") << "x";
    std::ofstream(autosaveDir() / "other.ksp") << "x";
    // A save copying its archive in.
    std::ofstream(autosaveDir() / "Autosave-2024.03.09-10.00-00.R1nAbc0042-new.ksp.tmp42-1") << "x";
    auto list = ProjectTree::listAutosaves();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, "10:00:00   2024.03.08   later");
    EXPECT_EQ(list[1].first, "09:05:02   2024.03.07   show");
    EXPECT_EQ(ProjectTree::describeAutosave(list[0].second), "later.ksp, autosaved 2024.03.08 at 10:00:00");
    EXPECT_EQ(fs::path(list[1].second), autosaveDir() / "Autosave-2024.03.07-09.05-02-show.ksp");
    EXPECT_TRUE(ProjectTree::isAutosaveName(list[1].second));
    EXPECT_FALSE(ProjectTree::isAutosaveName(autosaveDir() / "other.ksp"));
}

} // namespace
} // namespace ks::test
