// A save killed while it copies its archive over the project leaves a full-size temporary beside
// it. The next start removes such temporaries beside the recent projects and in the autosave
// folder, and nothing else: not a temporary a running save still holds, not one newer than the
// start, not a file of another name or in another folder.
#include "app/KsChoreon.h"
#include "support/AppFixture.h"
#include "support/ReadFile.h"
#include "support/Waiting.h"

#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class AbandonedSavesRun : public AppFixture {};

// The temporaries of the saves of `file` lying beside it.
std::vector<fs::path> temporariesOf(const fs::path& file)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".tmp"))
            out.push_back(entry.path());
    return out;
}

// A child process copies a pipe that never ends over `target` with the application's own safe
// copy, and is killed once its temporary holds data: what a save killed midway leaves.
fs::path temporaryOfAKilledSave(const fs::path& target)
{
    const fs::path fifo = target.parent_path() / "source.fifo";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        fw::copyFileSafely(fifo, target);
        ::_exit(0);
    }
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    const std::string block(64 * 1024, 'k');
    EXPECT_EQ(::write(writer, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    EXPECT_TRUE(waitFor([&] {
        const auto found = temporariesOf(target);
        std::error_code ec;
        return found.size() == 1 && fs::file_size(found[0], ec) == block.size();
    }));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(writer);
    fs::remove(fifo);
    const auto found = temporariesOf(target);
    return found.empty() ? fs::path() : found[0];
}

TEST_F(AbandonedSavesRun, theStartRemovesWhatKilledSavesLeftAndNothingElse)
{
    const fs::path shows = data.root() / "shows";
    const fs::path elsewhere = data.root() / "elsewhere";
    const fs::path autosaves = data.appData() / "autosave";
    for (const fs::path& folder : {shows, elsewhere, autosaves})
        fs::create_directories(folder);
    const fs::path show = shows / "show.ksp";
    std::ofstream(show) << "the show";
    std::ofstream(data.appData() / "setting.json") << R"({"recentProjectDir": [")" << show.string() << R"("]})";

    const fs::path killed = temporaryOfAKilledSave(show);
    ASSERT_FALSE(killed.empty());
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto write = [&past](const fs::path& file) {
        std::ofstream(file) << "left";
        fs::last_write_time(file, past);
        return file;
    };
    const std::vector<fs::path> removable = {killed, write(autosaves / "Autosave-2024.03.07-09.05-02-show.ksp.tmp4242-7")};
    // A save of a running instance holds its temporary.
    const fs::path running = write(shows / "show.ksp.tmp777-1");
    const int held = ::open(running.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const fs::path newer = write(shows / "show.ksp.tmp778-1");
    fs::last_write_time(newer, fs::file_time_type::clock::now() + std::chrono::hours(1));
    const std::vector<fs::path> kept = {show,
                                        running,
                                        newer,
                                        write(shows / "notes.txt.tmp12-3"),
                                        write(shows / "show.ksp.tmpX-1"),
                                        write(shows / "show.ksp.tmp12-3.bak"),
                                        write(autosaves / "other.ksp.tmp12-3"),
                                        write(elsewhere / "show.ksp.tmp12-3")};

    start();
    runToRunning();
    for (const fs::path& file : removable)
        EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(readFileBytes(show), "the show");
    const std::string log = readFileBytes(logFile);
    for (const fs::path& file : removable)
        EXPECT_NE(log.find("Removed what a save that did not finish left: " + file.string()), std::string::npos) << file;
    ::close(held);
}

} // namespace
} // namespace ks::test
