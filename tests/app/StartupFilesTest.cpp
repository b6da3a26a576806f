// What the start reads from the data folder: something other than a regular file under one of
// its names (a FIFO no program writes to) neither holds the start nor the exit, and is treated
// like a damaged file.
#include "app/KsChoreon.h"
#include "core/Developer.h"
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"

#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Lets a reader stuck on one of the FIFOs go on, so that a start that would wait forever ends
// and the test can fail instead: once `grace` has passed, it opens each FIFO for writing now and
// then (which succeeds only while some reader has it open) and closes it again.
class FifoRelease {
public:
    FifoRelease(std::vector<fs::path> fifos, std::chrono::seconds grace)
        : worker([this, fifos = std::move(fifos), grace](std::stop_token stop) {
              const auto until = std::chrono::steady_clock::now() + grace;
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  if (std::chrono::steady_clock::now() < until)
                      continue;
                  for (const auto& fifo : fifos) {
                      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (fd >= 0) {
                          ++released;
                          ::close(fd);
                      }
                  }
              }
          })
    {
    }

    std::atomic<int> released{0};

private:
    std::jthread worker;
};

class StartupFilesTest : public AppFixture {};

TEST_F(StartupFilesTest, fifosInTheDataFolderAreSetAsideAndTheStartGoesOn)
{
    const fs::path dir = data.appData();
    fs::create_directories(dir / "firmware");
    const std::vector<fs::path> fifos = {dir / "setting.json", dir / "developer.cfg", dir / "firmware" / "firmware.cfg",
                                         dir / "version.json"};
    for (const auto& fifo : fifos)
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    LogCapture log;
    FifoRelease release(fifos, std::chrono::seconds(60));

    start();
    runToRunning();
    // The update check has given up on its document (or waited on it).
    EXPECT_TRUE(waitFor([&] { return log.contains("Update check - load url failed") || release.released > 0; }));
    stop();

    EXPECT_EQ(release.released.load(), 0) << "a read waited on a FIFO";
    // The settings FIFO is kept aside, never deleted, and a new settings file takes its place.
    EXPECT_EQ(fs::status(dir / "setting.json.damaged").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status(dir / "setting.json").type(), fs::file_type::regular);
    EXPECT_FALSE(fw::JsonTree::load(dir / "setting.json").getValueForKey<bool>("appCrashed"));
    EXPECT_TRUE(log.contains("Failed to load choreon settings."));
    // The others stay where they are and are reported.
    EXPECT_EQ(fs::status(dir / "developer.cfg").type(), fs::file_type::fifo);
    EXPECT_TRUE(log.contains("DEVELOPER.CFG EXISTS"));
    EXPECT_TRUE(log.contains("Failed to load developer settings."));
    EXPECT_FALSE(Developer::debugExport);
    EXPECT_TRUE(log.contains("Firmware library description cannot be read"));
}

} // namespace
} // namespace ks::test
