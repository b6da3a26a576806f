/*
 * Table-driven checks of the path helpers: extension tests, numbered free names, name ordering,
 * conversion of raw bytes to a path, and the folder listing written to the log. The extension,
 * ordering and conversion cases work on made-up names alone. The numbering and listing tests build
 * real files under a temporary folder, because their results depend on what is on disk. The
 * listing is checked through the captured log text, down to its line breaks and prefixes.
 */
#include "files/PathUtils.h"

#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(PathUtils, extensionTests)
{
    struct Case {
        fs::path path;
        std::vector<std::string> list;
        bool any;
    };
    // Only the last extension counts and letter case is ignored, so "a.tar.Gz" matches the second
    // entry "gz". The whole extension must be equal ("jpg" is not "jpeg"), and an empty list
    // matches nothing.
    const Case anyCases[] = {
        {"x.JPG", {"jpg"}, true},      {"dir/a.tar.Gz", {"png", "gz"}, true}, {"x.jpg", {"jpeg"}, false},
        {"x", {"jpg"}, false},         {"", {"jpg"}, false},                 {"dir/", {"jpg"}, false},
        {".jpg", {"jpg"}, false}, // a hidden file without extension
        {"x.jpg", {}, false},
    };
    for (const Case& c : anyCases)
        EXPECT_EQ(utils::hasAnyExtension(c.path, c.list), c.any) << c.path;

    // Unlike the list test, this one respects letter case. An empty extension does not match a
    // name without one, and a dot in a folder name ("a.b/x") is not an extension.
    const std::tuple<fs::path, std::string, bool> exactCases[] = {
        {"x.ksp", "ksp", true}, {"x.KSP", "ksp", false}, {"show.zpp", "ksp", false},
        {"x", "", false},       {"a.b/x", "b", false},   {"/p/show.ksp", "ksp", true},
    };
    for (const auto& [path, ext, expected] : exactCases)
        EXPECT_EQ(utils::hasExtension(path, ext), expected) << path << " " << ext;

    EXPECT_TRUE(utils::isImageFile("/p/Photo.PNG"));
    EXPECT_TRUE(utils::isImageFile("a.jpeg"));
    EXPECT_FALSE(utils::isImageFile("show.ksp"));
    EXPECT_FALSE(utils::isImageFile("png"));

    // path, music, video
    const std::tuple<fs::path, bool, bool> mediaCases[] = {
        {"/m/Song.MP3", true, false}, {"a.flac", true, false}, {"clip.mp4", false, true},
        {"clip.MKV", false, true},    {"notes.txt", false, false}, {"sub.srt", false, false},
        {"anim.gif", false, false},   {"mp3", false, false},       {"show.ksp", false, false},
    };
    // Both questions are put to each path, so a video taken for music fails too. A gif counts as
    // neither, and a bare "mp3" is a name, not an extension.
    for (const auto& [path, music, video] : mediaCases) {
        EXPECT_EQ(utils::isAudioFile(path), music) << path;
        EXPECT_EQ(utils::isVideoFile(path), video) << path;
    }
}

TEST(PathUtils, uniqueFileNameFindsTheFirstFreeNumber)
{
    test::TempDataDir data;
    const fs::path lib = data.root() / "lib";
    struct Case {
        const char* file;
        std::vector<std::string> taken;
        const char* expected;
    };
    std::vector<std::string> upTo99;
    for (int i = 1; i <= 99; ++i)
        upTo99.push_back("photo - " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
    // The given file exists in each case. A number at the end of its name is replaced, counting
    // from 01 again: "photo - 05" gives "photo - 01". But when "photo - 05 - 01" is there, that
    // longer series goes on with 02.
    const Case cases[] = {
        {"photo.png", {}, "photo - 01.png"},
        {"photo.png", {"photo - 01.png"}, "photo - 02.png"},
        {"photo.png", {"photo - 01.png", "photo - 02.png"}, "photo - 03.png"},
        {"photo - 05.png", {}, "photo - 01.png"},
        {"photo - 05.png", {"photo - 01.png"}, "photo - 02.png"},
        {"photo - 05.png", {"photo - 05 - 01.png"}, "photo - 05 - 02.png"},
        {"readme", {}, "readme - 01"},
        {"photo.png", upTo99, "photo -  - 9900.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Names left from the case before would take numbers, so the folder is built anew.
        fs::remove_all(lib);
        fs::create_directories(lib);
        std::ofstream(lib / c.file) << "x";
        for (const std::string& name : c.taken)
            std::ofstream(lib / name) << "x";
        EXPECT_EQ(utils::uniqueFileName(lib / c.file), lib / c.expected);
    }

    // A link to nothing still holds its name; so does a folder.
    fs::remove_all(lib);
    // This also recreates the library folder, which the link below needs. 01 is a dangling link,
    // which a check that follows links would call free, and 02 is a folder, so 03 is next. The
    // photo itself need not exist.
    fs::create_directories(lib / "photo - 02.png");
    fs::create_symlink(lib / "gone", lib / "photo - 01.png");
    EXPECT_EQ(utils::uniqueFileName(lib / "photo.png"), lib / "photo - 03.png");
}

TEST(PathUtils, pathsSortByFileNameIgnoringLetterCase)
{
    // Folders play no part: "z/a.png" comes before "a/b.png". "Za" before "Z_x" pins the folding
    // to upper case: '_' (0x5F) lies after 'A' (0x41) but before 'a' (0x61), so folding to lower
    // case would turn the two round.
    const std::tuple<fs::path, fs::path, bool> cases[] = {
        {"b.png", "C.png", true}, {"C.png", "b.png", false}, {"Z_x", "Za", false}, {"Za", "Z_x", true},
        {"abc", "abcd", true},    {"abcd", "abc", false},    {"z/a.png", "a/b.png", true},
        {"x/A.png", "y/a.png", false}, {"y/a.png", "x/A.png", false}, // equal names: neither first
        {"\xc3\xa9.png", "z.png", false}, // bytes above ASCII after the letters
    };
    for (const auto& [a, b, less] : cases)
        EXPECT_EQ(utils::comparePaths(a, b), less) << a << " < " << b;

    // No two names are equal here, so only one order is right.
    std::vector<fs::path> paths = {"Z_x", "d/b.png", "abcd", "C.png", "e/abc", "Za"};
    utils::sortPaths(paths);
    EXPECT_EQ(paths, (std::vector<fs::path>{"e/abc", "abcd", "d/b.png", "C.png", "Za", "Z_x"}));
}

TEST(PathUtils, toPathTakesOnlyWellFormedUtf8)
{
    // The over-long forms carry a small value in too many bytes: E0 80 AF decodes to 0x2F, the
    // slash. ED A0 80 would be U+D800 and F4 90 80 80 would be U+110000, the first value past the
    // limit.
    const std::pair<std::string, bool> cases[] = {
        {"/home/me/show.ksp", true},
        {"caf\xc3\xa9.ksp", true},             // é in UTF-8
        {"\xf0\x9f\x98\x80", true},            // four bytes
        {"\xef\xbf\xbf", true},                // highest three-byte value
        {"caf\xe9.ksp", false},                // é in Latin-1
        {"\xe9", false},
        {"\xc0\x80", false},                   // over-long NUL
        {"\xe0\x80\xaf", false},               // over-long '/'
        {"\xf0\x80\x80\xaf", false},           // over-long '/'
        {"\xed\xa0\x80", false},               // a surrogate
        {"\xf4\x90\x80\x80", false},           // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", false},       // five-byte lead
        {"\xe2\x82", false},                   // cut short
        {"a\x80", false},                      // a stray continuation byte
        {std::string("a\0b", 3), false},       // no file name holds a NUL
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        // Refused text gives an empty path, not an exception; accepted text keeps its bytes
        // unchanged.
        const fs::path path = utils::toPath(text);
        if (valid)
            EXPECT_EQ(path.native(), text);
        else
            EXPECT_TRUE(path.empty());
    }
}

TEST(PathUtils, logDirListNamesTheFolderAndListsWhatItHolds)
{
    test::TempDataDir data;
    const fs::path empty = data.root() / "empty";
    fs::create_directories(empty);
    std::ofstream(data.root() / "plain.txt") << "x";
    // A missing folder, an empty one and a plain file have nothing to list, and none may throw.
    // The capture is made anew in each round, so the counts start from zero.
    for (const fs::path& folder : {data.root() / "missing", empty, data.root() / "plain.txt"}) {
        test::LogCapture log;
        utils::logDirList(folder);
        EXPECT_EQ(log.count("|info   |"), 1) << log.text(); // the first message only
        EXPECT_EQ(log.count(": \n|       | dir list: " + folder.string()), 1) << log.text();
    }

    const fs::path full = data.root() / "full";
    fs::create_directories(full / "images");
    std::ofstream(full / "project.ks3") << "{}";
    test::LogCapture log;
    utils::logDirList(full);
    const std::string text = log.text();
    EXPECT_EQ(log.count("|info   |"), 2) << text;
    EXPECT_EQ(log.count("files:  \n|       | "), 1) << text;
    // Entries are logged with their full path, subfolders too. Each is looked for by itself, since
    // directory iteration has no set order.
    EXPECT_NE(text.find((full / "project.ks3").string() + " \n|       | "), std::string::npos) << text;
    EXPECT_NE(text.find((full / "images").string() + " \n|       | "), std::string::npos) << text;
    EXPECT_LT(text.find("dir list: "), text.find("files: "));
}

} // namespace
} // namespace ks
