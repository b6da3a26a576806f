// What the start reads from the data folder: something other than a regular file under one of
// its names (a FIFO no program writes to) neither holds the start nor the exit, and is treated
// like a damaged file, as is a settings file too large to be one. A data folder that cannot be
// written is told on screen.
#include "app/KsChoreon.h"
#include "core/Developer.h"
#include "app/Settings.h"
#include "core/SettingsValues.h"
#include "support/AppFixture.h"
#include "support/FileSizeLimit.h"
#include "ui/ConfirmDialog.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"

#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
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

// A settings file larger than settings ever are, though it reads as settings: not read, kept
// aside whole, and the start goes on with the defaults.
TEST_F(StartupFilesTest, anOversizedSettingsFileIsSetAsideAndTheStartGoesOnWithDefaults)
{
    const fs::path dir = data.appData();
    fs::create_directories(dir);
    const std::string head = R"({"libraryContent": 2, "pad": ")";
    const size_t size = Settings::maxFileBytes + (std::uintmax_t(1) << 20);
    {
        std::ofstream out(dir / "setting.json", std::ios::binary);
        out << head << std::string(size - head.size() - 2, 'x') << "\"}";
    }
    ASSERT_EQ(fs::file_size(dir / "setting.json"), size);

    start();
    runToRunning();
    EXPECT_EQ(libraryContent, 0);
    EXPECT_EQ(fs::file_size(dir / "setting.json.damaged"), size) << "kept aside whole";
    EXPECT_LT(fs::file_size(dir / "setting.json"), std::uintmax_t(1) << 16);
    EXPECT_TRUE(fw::JsonTree::load(dir / "setting.json").getValueForKey<bool>("appCrashed"));
}

// A data folder nothing can be written into: the start says on screen which folder and what
// cannot be kept, and goes on. One that can be written says nothing.
TEST_F(StartupFilesTest, aDataFolderThatCannotBeWrittenIsToldAtStart)
{
    const fs::path dir = data.appData();
    std::unique_ptr<FileSizeLimit> limit;
    struct Case {
        std::string name;
        // Makes the folder unwritable; false when it cannot here.
        std::function<bool()> refuse;
        std::function<void()> restore;
        bool told;
    };
    const std::vector<Case> cases = {
        {"writable", [] { return true; }, [] {}, false},
        {"a file in the folder's place",
         [&] {
             fs::remove_all(dir);
             std::ofstream(dir) << "not a folder";
             return true;
         },
         [&] { fs::remove(dir); }, true},
        {"read-only",
         [&] {
             fs::create_directories(dir);
             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
             return ::geteuid() != 0; // root writes into read-only folders
         },
         [&] { fs::permissions(dir, fs::perms::owner_all); }, true},
        {"full",
         [&] {
             fs::create_directories(dir);
             limit = std::make_unique<FileSizeLimit>(1024);
             return true;
         },
         [&] { limit.reset(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.refuse()) {
            c.restore();
            continue;
        }
        start();
        runToRunning();
        std::vector<std::string> told;
        for (const auto& d : Dialog::openDialogs())
            if (auto alert = std::dynamic_pointer_cast<ConfirmDialog>(d); alert && alert->open)
                if (alert->text.find(KsChoreon::dataFolderLoss) != std::string::npos)
                    told.push_back(alert->text);
        stop();
        c.restore();
        AppFixture::forgetProcess();
        ASSERT_EQ(told.size(), c.told ? 1u : 0u) << ::testing::PrintToString(told);
        if (c.told) {
            EXPECT_TRUE(told[0].starts_with("Can't write to the data folder " + dir.string() + ": ")) << told[0];
        }
    }
}

} // namespace
} // namespace ks::test
