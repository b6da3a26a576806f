// Show files that must not be read or replaced, given on the command line of the built
// application under the window system: a FIFO named as a show is refused at once with an alert
// and SIGTERM still ends the run; a read-only show is not replaced by Ctrl+S, which says so and
// offers Save As, and the next start offers the unsaved edit back.
#include "support/HoopShowDocument.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/WindowSteps.h"
#include "support/WindowSession.h"
#include "support/ZipEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;


std::vector<fs::path> autosaveFilesOf(const fs::path& dataFolder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dataFolder / "autosave", ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    return out;
}

TEST(ShowFileKindsWindow, aFifoOnTheCommandLineIsRefusedAtOnceAndTheQuitStillEnds)
{
    WindowSession app;
    const fs::path fifo = app.folder() / "x.ksp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(app.start({fifo.string()}));
    ASSERT_TRUE(app.waitForAsked("^Failed to load project\\. +\"x\\.ksp\" is not a regular file: only a regular file can "
                                 "be opened as a show\\."))
        << ::testing::PrintToString(app.askedTexts());
    EXPECT_TRUE(app.waitForLog("Not opened: .*x\\.ksp"));

    // SIGTERM ends it as usual: nothing waits on the FIFO.
    auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_TRUE(autosaveFilesOf(app.dataFolder()).empty());

    // The next start comes up without it and ends as usual.
    ASSERT_TRUE(app.start());
    exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
}

TEST(ShowFileKindsWindow, aReadOnlyShowOnTheCommandLineIsNotReplacedAndItsEditComesBackNextStart)
{
    WindowSession app;
    const fs::path show = app.folder() / "hoop.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", kHoopShowDocument}}));
    fs::permissions(show, fs::perms(0444));
    const std::string bytes = readFileBytes(show);
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));

    ASSERT_TRUE(selectAllAndDelete(app));
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));

    const std::string question =
        "^hoop\\.ksp is read-only\\. +Choose where to save the show\\? \\[Cancel\\|Save As\\.\\.\\.\\]$";
    size_t mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForAsked(question, mark)) << ::testing::PrintToString(app.askedTexts(mark));
    EXPECT_TRUE(app.findWindows("^Save Project As$").empty()) << "no chooser before the answer";
    EXPECT_EQ(readFileBytes(show), bytes);
    EXPECT_EQ(fs::status(show).permissions() & fs::perms::all, fs::perms(0444));
    ASSERT_TRUE(app.key("Escape"));

    // Quit with the edit unsaved: the exit autosave keeps it, the file stays as it was.
    auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    EXPECT_EQ(readFileBytes(show), bytes);
    EXPECT_EQ(fs::status(show).permissions() & fs::perms::all, fs::perms(0444));
    ASSERT_EQ(autosaveFilesOf(app.dataFolder()).size(), 1u);
    EXPECT_EQ(elementsInFile(autosaveFilesOf(app.dataFolder())[0]), std::vector<size_t>{0});

    // The next start offers the edit back; restored, Ctrl+S still asks instead of replacing.
    mark = app.logMark();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAsked("^Choreon was closed without saving\\. +Restore autosaved project\\? +hoop\\.ksp, "
                                 "autosaved ",
                                 mark))
        << ::testing::PrintToString(app.askedTexts(mark));
    // Answered once the question is drawn and takes input; Ctrl+S once the main window does.
    ASSERT_TRUE(waitForRestoreQuestion(app));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));
    ASSERT_TRUE(waitForMainWindowInput(app));
    mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForAsked(question, mark)) << ::testing::PrintToString(app.askedTexts(mark));
    EXPECT_EQ(readFileBytes(show), bytes);
    ASSERT_TRUE(app.key("Escape"));

    exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    EXPECT_EQ(readFileBytes(show), bytes);
    EXPECT_EQ(fs::status(show).permissions() & fs::perms::all, fs::perms(0444));
}

} // namespace
} // namespace ks::test
