/*
 * Looks assets up by bare file name and by relative path in a small folder tree built for each
 * test. The fixture deletes that tree afterwards and sets the root back to an empty path, so the
 * test of shipped assets, which sets no root, does not search a leftover temporary folder.
 */
#include "fw/Assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() / ("ks-assets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "pics" / "deep");
        std::filesystem::create_directories(root / "other");
    }
    void TearDown() override
    {
        ks::fw::setAssetsRoot({});
        std::filesystem::remove_all(root);
    }
    void write(const std::filesystem::path& rel, const std::string& text)
    {
        std::ofstream(root / rel) << text;
    }
    std::filesystem::path root;
};

TEST_F(AssetsTest, findsByFileNameAnywhereShallowestFirst)
{
    write("pics/deep/icon.png", "deep");
    write("other/icon.png", "shallow");
    write("pics/deep/only.txt", "only");
    ks::fw::setAssetsRoot(root);
    EXPECT_EQ(ks::fw::loadAsset("icon.png")->text(), "shallow");
    EXPECT_EQ(ks::fw::loadAsset("only.txt")->text(), "only");
    EXPECT_EQ(ks::fw::loadAsset("pics/deep/icon.png")->text(), "deep");

    // Added after the first look: found on the miss that re-reads the folder.
    write("pics/late.txt", "late");
    EXPECT_EQ(ks::fw::loadAsset("late.txt")->text(), "late");

    // The two calls report a miss differently: an empty path here, an exception from loading.
    EXPECT_TRUE(ks::fw::getAssetPath("none.png").empty());
    EXPECT_THROW(ks::fw::loadAsset("none.png"), ks::fw::AssetLoadExc);
}

TEST_F(AssetsTest, shippedAssetsAreFound)
{
    for (const char* name : {"default.vert", "robotoRegular.ttf", "robotoMedium.ttf"}) {
        const auto src = ks::fw::loadAsset(name);
        EXPECT_FALSE(src->bytes.empty()) << name;
    }
}

} // namespace
