#include "fw/Dialogs.h"

#include "support/StandInChooser.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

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

// A stop closes a program that would never answer, with the helper it started, and reaps it; a
// stop asked for before the start starts nothing; a program that answers is not held up by the
// check. The dialogs stop so once the application quits.
TEST_F(DialogsTest, aStopEndsTheProgramAndWhatItStarted)
{
    dialogs::setRunner({});
    test::TempDataDir dir;
    test::StandInChooser chooser(dir.root());
    std::atomic<bool> stop{false};
    std::optional<test::StandInChooser::Pids> pids;
    std::thread asker([&] {
        pids = chooser.waitUntilUp();
        stop = true;
    });
    const auto stopped = dialogs::run({"zenity", "--file-selection"}, [&] { return stop.load(); });
    asker.join();
    ASSERT_TRUE(pids) << "the chooser never came up";
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.exitCode, -1);
    EXPECT_TRUE(test::StandInChooser::gone(pids->chooser)) << "not reaped";
    EXPECT_TRUE(test::waitFor([&] { return test::StandInChooser::ended(pids->helper); })) << "its helper runs on";

    const auto marker = dir.root() / "started";
    const auto before = dialogs::run({"touch", marker.string()}, [] { return true; });
    EXPECT_TRUE(before.stopped);
    EXPECT_FALSE(std::filesystem::exists(marker));

    const auto answered = dialogs::run({"printf", "a b"}, [] { return false; });
    EXPECT_FALSE(answered.stopped);
    EXPECT_EQ(answered.exitCode, 0);
    EXPECT_EQ(answered.output, "a b");

    chooser.forget();
    dialogs::setQuitCheck([] { return true; });
    EXPECT_TRUE(dialogs::openFile(dir.root(), {"ksp"}).empty());
    EXPECT_TRUE(dialogs::saveFile(dir.root(), {"ksp"}).empty());
    dialogs::setQuitCheck({});
    EXPECT_FALSE(chooser.waitUntilUp(std::chrono::milliseconds(0))) << "a chooser opened after the quit";
}

// The real launch, with a stand-in "xdg-open" found through PATH: a launcher that cannot be
// started or that gives up at once (it found no browser) is a failure; one that takes the address,
// or that goes on running with the browser, is not.
TEST_F(DialogsTest, openInBrowserTellsWhenNoBrowserCouldBeStarted)
{
    dialogs::setRunner({});
    test::TempDataDir dir;
    const auto bin = dir.root() / "bin";
    std::filesystem::create_directories(bin);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    const auto launcher = [&](const std::string& body) {
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    };
    const auto asked = dir.root() / "asked";
    const std::string url = "https://example.invalid/a b?x=$(y)";

    EXPECT_FALSE(dialogs::openInBrowser(url)) << "no launcher at all";
    launcher("exit 3");
    EXPECT_FALSE(dialogs::openInBrowser(url)) << "no browser found";
    launcher("printf %s \"$1\" > '" + asked.string() + "'");
    EXPECT_TRUE(dialogs::openInBrowser(url));
    std::ifstream in(asked);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, url);
    // A browser that stays in the foreground of its launcher.
    launcher("exec sleep 5");
    EXPECT_TRUE(dialogs::openInBrowser(url));
    setenv("PATH", oldPath.c_str(), 1);
}

} // namespace
} // namespace ks::fw
