// The library's picture importer over real folders: a picture whose import throws fails alone,
// with its reason, while the others still come; pictures of one name imported by several
// library pages at once never replace each other nor a file that had the name.
#include "library/ImageImporter.h"
#include "library/LocalImageSource.h"
#include "support/ImageFixtures.h"
#include "support/ReadFile.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"

#include "fw/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

std::vector<ImageImporter::Result> resultsOf(ImageImporter& importer, std::size_t count)
{
    std::vector<ImageImporter::Result> all;
    test::waitFor([&] {
        for (auto& r : importer.take())
            all.push_back(std::move(r));
        return all.size() >= count;
    });
    return all;
}

TEST(ImageImporter, aPictureWhoseImportThrowsFailsAloneWithItsReason)
{
    test::TempDataDir data;
    const fs::path desk = data.root() / "desk";
    const fs::path library = data.root() / "library";
    fs::create_directories(desk);
    fs::create_directories(library);
    std::vector<fs::path> files;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        files.push_back(desk / name);
        fw::writeImage(files.back(), test::smoothPicture(30, 20));
    }
    ImageImporter importer(std::make_shared<LocalImageSource>(), 1000);
    // Memory for a large picture runs out on the importer's thread.
    importer.setBeforeEach([](const fs::path& file) {
        if (file.filename() == "b.png")
            throw std::bad_alloc();
    });
    const int batch = importer.add(files, library);
    const auto results = resultsOf(importer, 3);
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].source, files[i]);
        EXPECT_EQ(results[i].batch, batch);
        EXPECT_EQ(results[i].folder, library);
    }
    EXPECT_EQ(results[0].target, library / "a.png");
    EXPECT_TRUE(results[0].record);
    EXPECT_TRUE(results[1].target.empty());
    EXPECT_FALSE(results[1].record);
    EXPECT_EQ(results[1].reason, std::bad_alloc().what());
    EXPECT_EQ(results[2].target, library / "c.png");
    EXPECT_TRUE(results[2].record);
    EXPECT_FALSE(fs::exists(library / "b.png"));

    // The importer goes on with later requests.
    importer.setBeforeEach({});
    importer.add({files[1]}, library);
    const auto later = resultsOf(importer, 1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].target, library / "b.png");
}

// Four library pages import five pictures named p.png each into one folder at once, where a
// p.png already is: every picture lands whole under a name of its own.
TEST(ImageImporter, picturesOfOneNameImportedAtOnceNeverReplaceEachOther)
{
    test::TempDataDir data;
    const fs::path library = data.root() / "library";
    fs::create_directories(library);
    std::ofstream(library / "p.png") << "the user's own file";
    constexpr int pages = 4;
    constexpr int perPage = 5;
    auto source = std::make_shared<LocalImageSource>();
    std::vector<std::unique_ptr<ImageImporter>> importers;
    std::vector<std::string> sent;
    for (int k = 0; k < pages; ++k) {
        const fs::path desk = data.root() / ("desk" + std::to_string(k));
        fs::create_directories(desk);
        std::vector<fs::path> files;
        for (int n = 0; n < perPage; ++n) {
            const fs::path file = desk / std::to_string(n) / "p.png";
            fs::create_directories(file.parent_path());
            fw::writeImage(file, test::smoothPicture(20 + k, 10 + n));
            sent.push_back(test::readFileBytes(file));
            files.push_back(file);
        }
        importers.push_back(std::make_unique<ImageImporter>(source, 1000));
        importers.back()->add(files, library);
    }
    std::set<fs::path> targets;
    std::multiset<std::string> landed;
    for (auto& importer : importers) {
        for (const auto& result : resultsOf(*importer, perPage)) {
            EXPECT_TRUE(result.reason.empty()) << result.reason;
            targets.insert(result.target);
            landed.insert(test::readFileBytes(result.target));
        }
    }
    EXPECT_EQ(targets.size(), std::size_t(pages * perPage));
    EXPECT_EQ(targets.count(library / "p.png"), 0u);
    EXPECT_TRUE(landed == std::multiset<std::string>(sent.begin(), sent.end())) << "a picture was written over";
    EXPECT_EQ(test::readFileBytes(library / "p.png"), "the user's own file");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(library))
        ++files;
    EXPECT_EQ(files, std::size_t(pages * perPage + 1)) << "no temporary is left";
}

} // namespace
} // namespace ks
