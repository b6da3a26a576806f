// What the media readers open: only a regular file, judged on the descriptor FFmpeg then reads.
// A FIFO (whose plain open waits for a writer for good), a device or a folder is refused at once,
// with the reason; a link to a regular file still opens.
#include "AudioReader.h"
#include "VideoReader.h"

#include "MediaFixtures.h"

#include "support/GlContext.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::media;

class MediaInputTest : public test::GlTest {};

TEST_F(MediaInputTest, onlyARegularFileIsOpenedAndNothingElseMakesTheReadersWait)
{
    test::TempDataDir dir;
    const fs::path root = dir.root();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"link to a fifo",
         [&](const fs::path& p) {
             ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
             fs::create_symlink(root / "pipe", p);
         },
         "not a regular file"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder, not a file"},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = root / (std::string(c.name) + ".mp4");
        c.make(path);
        try {
            AudioReader reader(path);
            ADD_FAILURE() << "opened as music";
        } catch (const AudioLoadingException& e) {
            EXPECT_EQ(std::string(e.what()), "Couldn't open audio file: " + c.reason);
        }
        VideoReader video;
        video.openFile(path, 0.0);
        EXPECT_FALSE(video.isOpen());
    }

    // A link to a regular file is that file.
    fs::create_symlink(media("video-30000-1001.mp4"), root / "linked.mp4");
    EXPECT_GT(AudioReader(root / "linked.mp4").getDuration(), 0);
    VideoReader video;
    video.openFile(root / "linked.mp4", 0.0);
    EXPECT_TRUE(video.isOpen());
}

} // namespace
} // namespace ks
