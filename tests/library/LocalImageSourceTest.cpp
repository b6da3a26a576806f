// The local library's source over real files: the order and filter of a folder's listing, what a
// picture that cannot be read leaves behind, premultiplied pictures, the cache, and loader threads
// using it while the main thread empties it.
#include "library/LocalImageSource.h"

#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include "fw/Image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Checks the source on its own, without a page or a drawing context, on pictures the tests write
// into temporary folders. listDirectory() reads a folder and keeps the listing, and
// filterEntries() then searches that listing. getThumbnail() decodes through loadImage() and keeps
// the record in a cache, findCachedThumbnail() only looks there, and clearThumbnailCache() empties
// it. Records are handed out as shared pointers, so one that a caller holds outlives the cache's
// own.
class LocalImageSourceTest : public ::testing::Test {
protected:
    // A folder that is already there is no error, so a name may be asked for again.
    fs::path folder(const std::string& name)
    {
        const fs::path dir = data.root() / name;
        fs::create_directories(dir);
        return dir;
    }

    static void writePicture(const fs::path& file, const Surface& picture = test::smoothPicture(12, 8))
    {
        fw::writeImage(file, picture);
    }

    // Folders get a trailing slash, so an expected list tells the folder "Cat/" from a file of
    // that name.
    static std::vector<std::string> names(const std::vector<ImageSourceEntry>& entries)
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name + (e.isFolder ? "/" : ""));
        return out;
    }

    test::TempDataDir data;
};

// Counts the pictures it decodes.
class CountingSource : public LocalImageSource {
public:
    // getThumbnail() reaches this override, so loads shows whether the cache spared a decode. It
    // counts before decoding, so failed attempts count too.
    SurfaceRef loadImage(const fs::path& path) const override
    {
        ++loads;
        return LocalImageSource::loadImage(path);
    }
    // Mutable because loadImage() is const.
    mutable std::atomic<int> loads{0};
};

TEST_F(LocalImageSourceTest, aListingSortsByNameWithFoldersAmongTheFilesAndFiltersWithoutCase)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::vector<std::string> listed;
    };
    // Plain byte order would put capitals first and give A.png, C.JPG, Misc, b.png; the expected
    // lists ignore case. The last case shows that neither a leading full stop nor a foreign
    // extension keeps a file out of the listing.
    const Case cases[] = {
        {"letter case", {"b.png", "A.png", "C.JPG"}, {"Misc"}, {"A.png", "b.png", "C.JPG", "Misc/"}},
        // The full stop is below the digit; a name that begins the other comes first.
        {"prefixes", {"cat2.png", "cat.png"}, {"Cat"}, {"Cat/", "cat.png", "cat2.png"}},
        {"hidden and other files", {"notes.txt", ".hidden.png"}, {}, {".hidden.png", "notes.txt"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = folder("case" + std::to_string(n++));
        for (const auto& f : c.files) {
            if (fs::path(f).extension() == ".txt")
                std::ofstream(dir / f) << "text";
            else
                writePicture(dir / f);
        }
        // The inner folder gives the walk something to find if it went down a level; the check of
        // the parent paths would then fail.
        for (const auto& f : c.folders)
            fs::create_directories(dir / f / "inner");
        LocalImageSource source;
        const auto listed = source.listDirectory(dir);
        EXPECT_EQ(names(listed), c.listed);
        // The walk does not go into the folders.
        for (const auto& e : listed)
            EXPECT_EQ(e.path.parent_path(), dir);
    }

    const fs::path dir = folder("search");
    writePicture(dir / "a.png");
    writePicture(dir / "b.jpg");
    fs::create_directories(dir / "png files");
    LocalImageSource source;
    // The result is dropped, but the call is needed: filterEntries() takes no folder and works on
    // the listing kept here.
    source.listDirectory(dir);
    // The text may stand anywhere in the name, the extension included, and folders are matched by
    // the same rule as files.
    EXPECT_EQ(names(source.filterEntries("PNG")), (std::vector<std::string>{"a.png", "png files/"}));
    EXPECT_EQ(names(source.filterEntries("")), (std::vector<std::string>{"a.png", "b.jpg", "png files/"}));
    EXPECT_TRUE(source.filterEntries("gif").empty());
}

TEST_F(LocalImageSourceTest, aFileThatIsNoPictureIsListedLoggedAndTriedAgainNextTime)
{
    const fs::path dir = folder("pictures");
    const fs::path fake = dir / "fake.png";
    std::ofstream(fake) << "this is text, not a picture";
    CountingSource source;
    ASSERT_EQ(names(source.listDirectory(dir)), std::vector<std::string>{"fake.png"});

    // Capturing starts after the listing, so the counts below cover only the attempts to load.
    test::LogCapture log;
    EXPECT_EQ(source.getThumbnail(fake), nullptr);
    // A failure leaves nothing in the cache, not even an empty record. That is why the second
    // getThumbnail() decodes again, bringing loads to 2 and the log lines to 2.
    EXPECT_EQ(source.findCachedThumbnail(fake), nullptr);
    EXPECT_EQ(log.count("Failed to load image: " + fake.string() + ", exception type: "), 1) << log.text();
    EXPECT_TRUE(log.contains(", what: ")) << log.text();

    EXPECT_EQ(source.getThumbnail(fake), nullptr);
    EXPECT_EQ(source.loads, 2);
    EXPECT_EQ(log.count("Failed to load image: " + fake.string()), 2);
}

TEST_F(LocalImageSourceTest, picturesWithAlphaComeBackPremultipliedAndTheirThumbnailsOpaque)
{
    const fs::path dir = folder("pictures");
    Surface picture(4, 2, true);
    // Premultiplying scales each colour by 128/255: 200 becomes 100, 100 becomes 50 and 50 becomes
    // 25, while alpha stays 128. The white pixel set next has alpha 0, so its colour becomes 0 as
    // well.
    picture.fill({200, 100, 50, 128});
    picture.setPixel({1, 0}, {255, 255, 255, 0});
    writePicture(dir / "alpha.png", picture);
    const Surface opaque = test::smoothPicture(300, 150);
    writePicture(dir / "opaque.png", opaque);
    // The capital extension checks that a picture's kind is recognised whatever its letter case.
    writePicture(dir / "photo.JPG", opaque);

    LocalImageSource source;
    const SurfaceRef loaded = source.loadImage(dir / "alpha.png");
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->hasAlpha());
    EXPECT_EQ(loaded->getPixel({0, 0}), ColorA8u(100, 50, 25, 128));
    EXPECT_EQ(loaded->getPixel({1, 0}), ColorA8u(0, 0, 0, 0));
    const ThumbImageDataRef thumb = source.getThumbnail(dir / "alpha.png");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(*thumb->image, *loaded);
    EXPECT_FALSE(thumb->thumbSurface->hasAlpha());
    // A picture 2 pixels high is enlarged to 200. Of its four columns the second covers a quarter
    // to a half of the width, so 3/8 is its middle, and row 10 lies well inside the upper pixel
    // row.
    EXPECT_EQ(thumb->thumbSurface->getHeight(), 200);
    // The transparent pixel turned black.
    EXPECT_LT(thumb->thumbSurface->getPixel({thumb->thumbSurface->getWidth() * 3 / 8, 10}).r, 5);

    const SurfaceRef plain = source.loadImage(dir / "opaque.png");
    ASSERT_TRUE(plain);
    // PNG keeps every pixel, so the whole picture can be compared. JPEG does not, so only the size
    // of the photo is checked below.
    EXPECT_EQ(*plain, opaque);
    const SurfaceRef photo = source.loadImage(dir / "photo.JPG");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->getSize(), ivec2(300, 150));

    // The key is that of the full picture: its pixels, its width and its height.
    ImageKey key;
    key.set(*plain, 300, 150);
    EXPECT_EQ(source.getThumbnail(dir / "opaque.png")->key, key);
}

TEST_F(LocalImageSourceTest, thePictureIsDecodedOnceUntilTheCacheIsEmptiedAndHandedOutRecordsStay)
{
    const fs::path dir = folder("pictures");
    writePicture(dir / "a.png");
    CountingSource source;
    const ThumbImageDataRef first = source.getThumbnail(dir / "a.png");
    ASSERT_TRUE(first);
    // Compares pointers: the very same record must come back, not an equal copy.
    EXPECT_EQ(source.getThumbnail(dir / "a.png"), first);
    EXPECT_EQ(source.findCachedThumbnail(dir / "a.png"), first);
    EXPECT_EQ(source.loads, 1);

    source.clearThumbnailCache();
    EXPECT_EQ(source.findCachedThumbnail(dir / "a.png"), nullptr);
    // The cache has let go of the record, but the pointer held here keeps its picture alive.
    EXPECT_TRUE(first->image);
    const ThumbImageDataRef second = source.getThumbnail(dir / "a.png");
    // The first record is still held, so the new one cannot have been given the same address, and
    // different pointers do mean a new record.
    EXPECT_NE(second, first);
    EXPECT_EQ(source.loads, 2);
}

TEST_F(LocalImageSourceTest, loaderThreadsShareTheCacheWithTheMainThreadEmptyingIt)
{
    const fs::path dir = folder("pictures");
    std::vector<fs::path> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back(dir / ("p" + std::to_string(i) + ".png"));
        writePicture(files.back(), test::smoothPicture(40 + i, 30));
    }
    LocalImageSource source;
    std::atomic<bool> stop{false};
    std::atomic<int> nulls{0};
    // The threads use the source, the files and the counters by reference, so they must be joined
    // before this test returns. Only t is copied, as it changes while the threads start.
    std::vector<std::thread> loaders;
    for (int t = 0; t < 3; ++t)
        loaders.emplace_back([&, t] {
            for (int round = 0; !stop; ++round) {
                // Each thread walks through all eight files, starting one further on than the
                // thread before it, so their requests overlap on the same pictures.
                const auto record = source.getThumbnail(files[static_cast<size_t>((round + t) % 8)]);
                // Emptying the cache may cost a new decode but must never yield a missing record
                // or one without a picture. The threads only count such cases; the check is made
                // once they have ended.
                if (!record || !record->image)
                    ++nulls;
            }
        });
    for (int i = 0; i < 200; ++i) {
        source.clearThumbnailCache();
        // The result is dropped because either answer is right, depending on whether a loader has
        // filled the entry again. The call is here to read the cache while others write to it.
        source.findCachedThumbnail(files[static_cast<size_t>(i % 8)]);
    }
    // Must come before the joins, since the loaders run until they see it.
    stop = true;
    for (auto& l : loaders)
        l.join();
    EXPECT_EQ(nulls, 0);
}

} // namespace
} // namespace ks
