#include "core/ViewState.h"
#include "files/Filesystem.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(FilesystemTest, dataFolderFollowsXdgDataHomeOrFallsBackToTheHomeFolder)
{
    ks::test::TempDataDir data;
    {
        ks::Filesystem filesystem;
        EXPECT_EQ(ks::appDataDir, data.appData());
        EXPECT_FALSE(fs::exists(ks::appDataDir)); // naming it does not create it
    }
    const fs::path home = data.root() / "home";
    for (const char* xdg : {"", "relative/data"}) {
        setenv("XDG_DATA_HOME", xdg, 1);
        ks::Filesystem filesystem;
        EXPECT_EQ(ks::appDataDir, home / ".local" / "share" / "KsChoreon3") << '"' << xdg << '"';
    }
    unsetenv("XDG_DATA_HOME");
    ks::Filesystem filesystem;
    EXPECT_EQ(ks::appDataDir, home / ".local" / "share" / "KsChoreon3");
}

TEST(FilesystemTest, createDirectoriesMakesTheApplicationFoldersAndGivesTheFoldersTheirDefaults)
{
    ks::test::TempDataDir data;
    setenv("XDG_DATA_HOME", (data.root() / "deep" / "er" / "data").c_str(), 1);
    setenv("TMPDIR", data.root().c_str(), 1);
    ks::Filesystem filesystem;
    filesystem.createDirectories();
    unsetenv("TMPDIR");
    const fs::path app = data.root() / "deep" / "er" / "data" / "KsChoreon3";
    const fs::path home = data.root() / "home";
    EXPECT_TRUE(fs::is_directory(app));
    EXPECT_EQ(ks::paviraCacheDir, app / "pavira_cache");
    EXPECT_EQ(ks::defaultLibDir, app / "defaultLib");
    EXPECT_EQ(ks::libraryDir, app / "defaultLib");
    EXPECT_EQ(ks::globTmpDir.parent_path(), data.root());
    for (const fs::path& dir : {ks::globTmpDir, ks::paviraCacheDir, ks::defaultLibDir})
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    for (const fs::path* dir : {&ks::openProjectDir, &ks::saveProjectDir, &ks::importProjectDir, &ks::importImgDir,
                                &ks::musicDir, &ks::videoDir, &ks::exportDir})
        EXPECT_EQ(*dir, home);
    EXPECT_TRUE(ks::configPath.empty());
}

} // namespace

TEST(FilesystemTest, setDirectoriesGivesTheRunAnEmptyImagesFolder)
{
    ks::test::TempDataDir data;
    setenv("TMPDIR", data.root().c_str(), 1);
    fs::path tmp;
    {
        ks::Filesystem filesystem;
        filesystem.createDirectories();
        tmp = ks::globTmpDir;
        EXPECT_EQ(tmp.parent_path(), data.root());
        EXPECT_EQ(tmp.filename().string().substr(0, 3), "KSC");
        EXPECT_EQ(tmp.filename().string().size(), 13u);
        std::ofstream(tmp / "left.txt") << "x";

        filesystem.setDirectories();
        EXPECT_FALSE(fs::exists(tmp / "left.txt"));
        EXPECT_TRUE(fs::is_directory(tmp / "images"));
        std::ofstream(tmp / "images" / "old.png") << "x";
        filesystem.setDirectories();
        filesystem.setDirectories();
        EXPECT_TRUE(fs::is_directory(tmp / "images"));
        EXPECT_TRUE(fs::is_empty(tmp / "images"));
    }
    EXPECT_FALSE(fs::exists(tmp)); // the run's temporary files go at shutdown
    unsetenv("TMPDIR");
}
