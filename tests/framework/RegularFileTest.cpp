#include "fw/RegularFile.h"

#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

// Every kind of thing that can sit at a path: only a regular file is read, and none of the others
// makes the call wait (a FIFO without a writer would block an ordinary open for good).
TEST(RegularFile, onlyARegularFileIsRead)
{
    ks::test::TempDataDir dir;
    const fs::path root = dir.root();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        ks::fw::ReadOutcome outcome;
        std::string text;
    };
    const Case cases[] = {
        {"regular", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "{\"a\": 1}\n"; },
         ks::fw::ReadOutcome::Read, "{\"a\": 1}\n"},
        {"empty", [](const fs::path& p) { std::ofstream{p}; }, ks::fw::ReadOutcome::Read, ""},
        {"missing", [](const fs::path&) {}, ks::fw::ReadOutcome::Missing, ""},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(root / "nowhere", p); },
         ks::fw::ReadOutcome::Missing, ""},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, ks::fw::ReadOutcome::NotRegular,
         ""},
        {"link to a fifo", [&](const fs::path& p) {
             ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
             fs::create_symlink(root / "pipe", p);
         },
         ks::fw::ReadOutcome::NotRegular, ""},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, ks::fw::ReadOutcome::NotRegular, ""},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, ks::fw::ReadOutcome::NotRegular,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = root / (std::string(c.name) + ".json");
        c.make(path);
        std::string text = "left over";
        std::string error;
        EXPECT_EQ(ks::fw::readRegularFile(path, text, error), c.outcome);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(error.empty(), c.outcome == ks::fw::ReadOutcome::Read) << error;
    }
}

// A bound on the size: a file of exactly the bound is read, one byte more is refused unread.
TEST(RegularFile, aFileLargerThanTheBoundIsRefused)
{
    ks::test::TempDataDir dir;
    const fs::path path = dir.root() / "picture.png";
    std::ofstream(path, std::ios::binary) << std::string(1000, 'x');
    std::string text;
    std::string error;
    EXPECT_EQ(ks::fw::readRegularFile(path, text, error, 1000), ks::fw::ReadOutcome::Read);
    EXPECT_EQ(text.size(), 1000u);
    EXPECT_EQ(ks::fw::readRegularFile(path, text, error, 999), ks::fw::ReadOutcome::TooLarge);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(error, "too large");
}

// The stream over a regular file: what openRegularFile refuses leaves it failed at once with the
// reason; a regular file reads whole; a read that fails sets badbit with the system's reason,
// never passing for the end of the file.
TEST(RegularFile, aStreamReadsOnlyARegularFileAndTellsAFailedRead)
{
    ks::test::TempDataDir dir;
    const fs::path root = dir.root();
    ASSERT_EQ(::mkfifo((root / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(root / "folder.wav");
    const std::string bytes(200000, 'm');
    std::ofstream(root / "song.wav", std::ios::binary) << bytes;

    struct Refused {
        fs::path path;
        ks::fw::ReadOutcome outcome;
        std::string error;
    };
    for (const Refused& c : {Refused{root / "pipe.wav", ks::fw::ReadOutcome::NotRegular, "not a regular file"},
                             Refused{root / "folder.wav", ks::fw::ReadOutcome::NotRegular, "a folder, not a file"},
                             Refused{root / "gone.wav", ks::fw::ReadOutcome::Missing, "No such file or directory"}}) {
        SCOPED_TRACE(c.path.filename().string());
        ks::fw::RegularFileStream in(c.path);
        EXPECT_FALSE(in.isOpen());
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(in.outcome(), c.outcome);
        EXPECT_EQ(in.error(), c.error);
    }

    ks::fw::RegularFileStream song(root / "song.wav");
    ASSERT_TRUE(song.isOpen());
    const std::string read((std::istreambuf_iterator<char>(song)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, bytes);
    EXPECT_FALSE(song.bad());

    // The process's memory file is a regular file whose first page cannot be read.
    ks::fw::RegularFileStream memory("/proc/self/mem");
    ASSERT_TRUE(memory.isOpen());
    char buffer[64];
    memory.read(buffer, sizeof buffer);
    EXPECT_TRUE(memory.bad());
    EXPECT_EQ(memory.error(), "Input/output error");
}
