#include "support/ImageFixtures.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "images/ImageBuffer.h"
#include "support/GlContext.h"
#include "support/LogCapture.h"
#include "utils/Fbo.h"


#include <gtest/gtest.h>

#include <new>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ImagesFolder;

ImageBuffer::Options budget(std::size_t bytes)
{
    ImageBuffer::Options options;
    options.memoryBudget = bytes;
    return options;
}

std::size_t fileCount(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageBuffer, sameFileTwiceIsOnePictureAndOneFile)
{
    ImagesFolder folder;
    ImageBuffer store;
    const auto file = folder.write("logo.png", test::smoothPicture(30, 20));
    const int id = store.loadImg(file);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(store.loadImg(file), id);
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(fileCount(folder.images()), 1u);
    EXPECT_EQ(store.getImagePath(id), folder.images() / "logo.png");
    EXPECT_EQ(fileText(store.getImagePath(id)), fileText(file));
    EXPECT_EQ(*store.getSurface(id), fw::loadImage(file));
}

TEST(ImageBuffer, anotherPictureUnderATakenNameGetsTheNextNumber)
{
    ImagesFolder folder;
    ImageBuffer store;
    const auto dirA = folder.sources() / "a";
    const auto dirB = folder.sources() / "b";
    const auto dirC = folder.sources() / "c";
    for (const auto& d : {dirA, dirB, dirC})
        fs::create_directories(d);
    fw::writeImage(dirA / "logo.jpg", test::solidPicture(8, 8, 200, 10, 10));
    fw::writeImage(dirB / "logo.jpg", test::solidPicture(8, 8, 10, 200, 10));
    fw::writeImage(dirC / "logo.jpg", test::solidPicture(8, 8, 10, 10, 200));

    EXPECT_EQ(store.loadImg(dirA / "logo.jpg"), 0);
    EXPECT_EQ(store.loadImg(dirB / "logo.jpg"), 1);
    EXPECT_EQ(store.loadImg(dirC / "logo.jpg"), 2);
    EXPECT_EQ(store.getImagePath(1), folder.images() / "logo - 01.jpg");
    EXPECT_EQ(store.getImagePath(2), folder.images() / "logo - 02.jpg");
    EXPECT_EQ(fileCount(folder.images()), 3u);
    // The second file again finds its own record, not the first one's.
    EXPECT_EQ(store.loadImg(dirB / "logo.jpg"), 1);
    EXPECT_EQ(store.size(), 3u);
}

TEST(ImageBuffer, freedIdsAreUsedAgain)
{
    ImagesFolder folder;
    ImageBuffer store;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store.loadImg(folder.write("p" + std::to_string(i) + ".png", test::solidPicture(4, 4, i, 0, 0))), i);
    store.removeUnused({1, 2});
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store.loadImg(folder.write("q.png", test::solidPicture(4, 4, 9, 9, 9))), 0);
    EXPECT_EQ(store.getImagePath(1), folder.images() / "p1.png"); // the others kept their ids
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.loadImg(folder.write("r.png", test::solidPicture(4, 4, 1, 2, 3))), 0);
}

TEST(ImageBuffer, missingOrBrokenFilesShowThePlaceholder)
{
    ImagesFolder folder;
    ImageBuffer store;
    const SurfaceRef nope = ImageBuffer::loadPlaceholder();
    ASSERT_TRUE(nope && !nope->empty());

    test::LogCapture log;
    const auto missing = folder.sources() / "gone.png";
    const int id = store.loadImg(missing);
    EXPECT_GE(id, 0);
    EXPECT_EQ(*store.getSurface(id), *nope);
    EXPECT_EQ(store.getImagePath(id), folder.images() / "gone.png");
    EXPECT_FALSE(fs::exists(folder.images() / "gone.png"));
    EXPECT_EQ(log.count("Image not found: " + missing.string()), 1);

    const auto broken = folder.sources() / "broken.png";
    std::ofstream(broken) << "not a picture";
    const int brokenId = store.loadImg(broken);
    EXPECT_NE(brokenId, id);
    EXPECT_EQ(*store.getSurface(brokenId), *nope);
    EXPECT_EQ(log.count("Can't load image: " + broken.string() + ", exception type: "), 1);
    EXPECT_EQ(fileText(folder.images() / "broken.png"), "not a picture"); // the file is still copied
    EXPECT_TRUE(store.isPlaceholder(id));
    EXPECT_TRUE(store.isPlaceholder(brokenId));

    // The name a missing picture keeps is taken: a picture imported under it takes the next one,
    // so no two pictures are ever saved under one name.
    const auto real = folder.write("gone.png", test::smoothPicture(30, 20));
    const int realId = store.loadImg(real);
    EXPECT_NE(realId, id);
    EXPECT_FALSE(store.isPlaceholder(realId));
    EXPECT_EQ(store.getImagePath(realId), folder.images() / "gone - 01.png");
    EXPECT_EQ(store.getImagePath(id), folder.images() / "gone.png");
    EXPECT_EQ(store.loadImg(folder.sources() / "elsewhere" / "gone.png"), id)
        << "the same missing picture again is the same record";
}

TEST(ImageBuffer, namesAreMadeSafeForTheImagesFolder)
{
    ImagesFolder folder;
    ImageBuffer store;
    const auto file = folder.write("Blume \xc3\xa4\xc3\xb6 rot.png", test::solidPicture(5, 5, 1, 2, 3));
    const int id = store.loadImg(file);
    EXPECT_EQ(store.getImagePath(id), folder.images() / "Blume _ rot.png");
    EXPECT_TRUE(fs::exists(folder.images() / "Blume _ rot.png"));

    // A path without a file name would make the record name the folder itself.
    test::LogCapture log;
    auto surface = std::make_shared<Surface>(test::solidPicture(2, 2, 0, 0, 0));
    ImageKey key;
    key.set(*surface, 2, 2);
    for (const fs::path& bad : {fs::path(""), folder.sources() / ".", folder.sources() / "..", fs::path("x/")})
        EXPECT_EQ(store.importImage(bad, key, surface), -1) << bad;
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(log.count("Refused image without file name"), 4);
}

TEST(ImageBuffer, aFileAlreadyInTheFolderIsRegisteredInPlace)
{
    ImagesFolder folder;
    ImageBuffer store;
    const auto inPlace = folder.images() / "unpacked.png";
    fw::writeImage(inPlace, test::solidPicture(6, 3, 50, 60, 70));
    EXPECT_EQ(store.loadImg(inPlace), 0);
    EXPECT_EQ(store.getImagePath(0), inPlace);
    EXPECT_EQ(fileCount(folder.images()), 1u);
}

TEST(ImageBuffer, picturesWithAlphaArePremultiplied)
{
    ImagesFolder folder;
    ImageBuffer store;
    Surface picture(2, 1, true);
    picture.setPixel({0, 0}, {200, 100, 50, 128});
    picture.setPixel({1, 0}, {255, 255, 255, 0});
    const int id = store.loadImg(folder.write("half.png", picture));
    const SurfaceRef s = store.getSurface(id);
    ASSERT_TRUE(s->hasAlpha());
    const ColorA8u p = s->getPixel({0, 0});
    EXPECT_EQ(p.r, 100);
    EXPECT_EQ(p.g, 50);
    EXPECT_EQ(p.b, 25);
    EXPECT_EQ(p.a, 128);
    EXPECT_EQ(s->getPixel({1, 0}).r, 0);
}

TEST(ImageBuffer, unknownIdsThrowAndLeaveTheStoreUsable)
{
    ImagesFolder folder;
    ImageBuffer store;
    const int id = store.loadImg(folder.write("a.png", test::solidPicture(3, 3, 1, 1, 1)));
    for (int bad : {-1, 7}) {
        try {
            store.getSurface(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "vector");
        }
        EXPECT_THROW(store.getImagePath(bad), std::out_of_range);
        EXPECT_THROW(store.getTexture(bad), std::out_of_range);
    }
    EXPECT_TRUE(store.getSurface(id));
    EXPECT_EQ(store.loadImg(folder.write("b.png", test::solidPicture(3, 3, 2, 2, 2))), 1);
}

TEST(ImageBuffer, copiesShareThePixels)
{
    ImagesFolder folder;
    ImageBuffer live;
    live.loadImg(folder.write("a.png", test::solidPicture(3, 3, 1, 1, 1)));
    live.loadImg(folder.write("b.png", test::solidPicture(3, 3, 2, 2, 2)));
    ImageBuffer step;
    live.copyTo(step);
    EXPECT_EQ(step.size(), 2u);
    EXPECT_EQ(step.getSurface(1), live.getSurface(1)); // the same shared surface
    live.copyTo(live);
    live.copyFrom(live);
    EXPECT_EQ(live.size(), 2u);

    live.removeUnused({});
    EXPECT_EQ(live.size(), 0u);
    live.copyFrom(step);
    EXPECT_EQ(live.size(), 2u);
    EXPECT_EQ(live.getImagePath(0), folder.images() / "a.png");
}

TEST(ImageBufferSave, savesACopyAndReloadsTheLibrary)
{
    ImagesFolder folder;
    ImageBuffer store;
    const int id = store.loadImg(folder.write("tree.png", test::smoothPicture(10, 10)));
    EXPECT_EQ(store.getFileToSave(id), store.getImagePath(id));
    const fs::path library = folder.root() / "library";
    fs::create_directories(library);
    const fs::path target = library / "mine.png";
    std::ofstream(target) << "old";
    pendingActions().clear();

    test::LogCapture log;
    store.saveImageById(id, target);
    EXPECT_EQ(fileText(target), fileText(store.getImagePath(id)));
    EXPECT_EQ(log.count("Save image: \"" + target.string() + "\""), 1);
    EXPECT_TRUE(takeAction(action::ReloadLibrary));
    EXPECT_EQ(fileCount(library), 1u); // no temporary file left behind
}

// The decoded pictures have a total budget: one that would take the store past it is held as the
// placeholder under its own file, refused from its header when even three bytes a pixel do not
// fit, or after decoding when its four bytes a pixel do not; the shared placeholder counts once.
// The decoded pictures have a total budget: one that would take the store past it is held as the
// placeholder under its own file, refused from its header when even three bytes a pixel do not
// fit, or after decoding when its four bytes a pixel do not; the shared placeholder counts once,
// and the same picture loaded again takes no more memory.
TEST(ImageBuffer, picturesPastTheMemoryBudgetAreHeldAsThePlaceholder)
{
    ImagesFolder folder;
    ImageBuffer store(budget(300000));
    const std::size_t placeholder = ImageBuffer::loadPlaceholder()->getDataSize();
    ASSERT_EQ(placeholder, 120000u) << "the numbers below count on a 200 x 200 RGB placeholder";
    struct Case {
        const char* name;
        Surface picture;
        bool held; // as itself
        std::size_t heldAfter;
    };
    const std::vector<Case> cases{
        {"a.png", test::smoothPicture(100, 100), true, 30000},
        {"b.png", test::smoothPicture(200, 200), true, 150000},
        {"c.png", test::smoothPicture(300, 300), false, 150000 + placeholder},
        {"d.png", test::smoothPicture(20, 20), true, 271200},
        // 24,300 bytes as RGB would fit the 28,800 left; as the RGBA it is, it does not.
        {"e.png", test::smoothPicture(90, 90, true), false, 271200},
        {"f.png", test::smoothPicture(10, 10), true, 271500},
        {"b.png", test::smoothPicture(200, 200), true, 271500},
    };
    std::vector<int> ids;
    for (const Case& c : cases) {
        const fs::path file = folder.sources() / c.name;
        if (!fs::exists(file))
            folder.write(c.name, c.picture);
        const int id = store.loadImg(file);
        ids.push_back(id);
        EXPECT_EQ(store.getImagePath(id), folder.images() / c.name) << c.name;
        EXPECT_EQ(fileText(store.getImagePath(id)), fileText(file)) << "the file stays whole: " << c.name;
        EXPECT_EQ(store.isPlaceholder(id), !c.held) << c.name;
        EXPECT_EQ(store.isOverBudget(id), !c.held) << c.name;
        if (c.held)
            EXPECT_EQ(store.getSurface(id)->getSize(), c.picture.getSize()) << c.name;
        else
            EXPECT_EQ(store.getSurface(id), ImageBuffer::loadPlaceholder()) << c.name;
        EXPECT_EQ(store.heldBytes(), c.heldAfter) << c.name;
    }
    EXPECT_EQ(ids.back(), ids[1]) << "b.png again is the picture held";
    EXPECT_EQ(store.size(), 6u);

    // A missing picture is a placeholder, but not one for the budget; a new show starts with the
    // whole budget.
    const int gone = store.loadImg(folder.sources() / "gone.png");
    EXPECT_TRUE(store.isPlaceholder(gone));
    EXPECT_FALSE(store.isOverBudget(gone));
    store.clear();
    EXPECT_EQ(store.heldBytes(), 0u);
    const int again = store.loadImg(folder.sources() / "c.png");
    EXPECT_EQ(store.getSurface(again)->getSize(), ivec2(300, 300));
    EXPECT_FALSE(store.isPlaceholder(again));
}

// Files loaded all at once, decoded side by side, give what loading them one by one gives, the
// budget included; told to stop, the store takes no more.
TEST(ImageBuffer, manyFilesLoadAsOneByOne)
{
    ImagesFolder folder;
    std::vector<fs::path> files;
    const std::vector<std::pair<const char*, Surface>> pictures{
        {"a.png", test::smoothPicture(100, 100)}, {"b.png", test::smoothPicture(200, 200)},
        {"c.png", test::smoothPicture(300, 300)}, {"d.png", test::smoothPicture(20, 20)},
        {"e.png", test::smoothPicture(90, 90, true)}, {"f.png", test::smoothPicture(10, 10)}};
    for (const auto& [name, picture] : pictures)
        files.push_back(folder.write(name, picture));
    files.insert(files.begin() + 2, folder.sources() / "gone.png");
    std::ofstream(folder.sources() / "broken.png") << "not a picture";
    files.insert(files.begin() + 4, folder.sources() / "broken.png");
    files.push_back(files[1]);

    ImageBuffer one(budget(300000));
    std::vector<int> byOne;
    for (const fs::path& file : files)
        byOne.push_back(one.loadImg(file));
    ImageBuffer all(budget(300000));
    std::vector<std::size_t> told;
    const std::vector<int> atOnce = all.loadImgs(files, [&](std::size_t i, int id) {
        told.push_back(i);
        EXPECT_EQ(all.getImagePath(id).filename(), files[i].filename());
        return true;
    });
    EXPECT_EQ(atOnce, byOne);
    EXPECT_EQ(told.size(), files.size());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    for (int id : byOne) {
        EXPECT_EQ(all.isPlaceholder(id), one.isPlaceholder(id)) << id;
        EXPECT_EQ(all.isOverBudget(id), one.isOverBudget(id)) << id;
        EXPECT_EQ(*all.getSurface(id), *one.getSurface(id)) << id;
    }
    EXPECT_EQ(all.heldBytes(), one.heldBytes());

    ImageBuffer some(budget(300000));
    const std::vector<int> stopped = some.loadImgs(files, [](std::size_t i, int) { return i < 2; });
    EXPECT_EQ(stopped.size(), 3u);
    EXPECT_EQ(some.size(), 3u);
}

// A decode that throws (memory for a large picture runs out) reaches the caller once no decode
// runs, whether it is the first picture or a later one; the pictures taken before it stay, and
// the store goes on loading.
TEST(ImageBuffer, aDecodeThatThrowsReachesTheCallerAndTheStoreGoesOn)
{
    ImagesFolder folder;
    std::vector<fs::path> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(folder.write("p" + std::to_string(i) + ".png", test::smoothPicture(40 + i, 30)));
    for (const std::size_t failing : {std::size_t(0), std::size_t(5)}) {
        SCOPED_TRACE(failing);
        ImageBuffer::Options options;
        options.beforeDecode = [&](const fs::path& file) {
            if (file == files[failing])
                throw std::bad_alloc();
        };
        ImageBuffer store(options);
        std::vector<std::size_t> told;
        EXPECT_THROW(store.loadImgs(files,
                                    [&](std::size_t i, int) {
                                        told.push_back(i);
                                        return true;
                                    }),
                     std::bad_alloc);
        EXPECT_LE(told.size(), failing);
        for (std::size_t k = 0; k < told.size(); ++k)
            EXPECT_EQ(told[k], k);
        EXPECT_EQ(store.size(), told.size());
        EXPECT_GE(store.loadImg(files[7]), 0);
    }
}

TEST(ImageBufferSave, aFailedCopyKeepsTheUsersFile)
{
    ImagesFolder folder;
    ImageBuffer store;
    // The record names a file that is not there (a missing picture).
    const int id = store.loadImg(folder.sources() / "missing.png");
    const fs::path target = folder.root() / "keep.png";
    std::ofstream(target) << "precious";
    pendingActions().clear();

    test::LogCapture log;
    store.saveImageById(id, target);
    EXPECT_EQ(fileText(target), "precious");
    EXPECT_EQ(log.count("Can't save image , exception type: "), 1);
    EXPECT_FALSE(takeAction(action::ReloadLibrary));

    store.saveImageById(id, {}); // a cancelled dialog
    EXPECT_EQ(log.count("Can't save image , exception type: "), 2);
    EXPECT_FALSE(takeAction(action::ReloadLibrary));
}

TEST(ImageBufferSave, anUnknownIdSavesThePlaceholder)
{
    ImagesFolder folder;
    ImageBuffer store;
    const fs::path target = folder.root() / "out.png";
    EXPECT_EQ(store.getFileToSave(42).filename(), "nope.png");
    store.saveImageById(42, target);
    EXPECT_EQ(fw::loadImage(target), *ImageBuffer::loadPlaceholder());
}

class ImageBufferTexture : public test::GlTest {};

TEST_F(ImageBufferTexture, texturesAreBetween200And1000PixelsHigh)
{
    ImagesFolder folder;
    ImageBuffer store;
    struct Case {
        int w, h;
        ivec2 texture;
    };
    const Case cases[] = {
        {300, 150, {400, 200}},   // small pictures are scaled up
        {120, 1000, {120, 1000}}, // in range: as it is
        {300, 1200, {250, 1000}}, // tall pictures are scaled down
        {50, 200, {50, 200}},
        {9000, 500, {std::min(9000, maxTextureSize), 500}}, // never wider than the card allows
    };
    for (const Case& c : cases) {
        auto surface = std::make_shared<Surface>(test::solidPicture(c.w, c.h, 10, 20, 30));
        ImageKey key;
        key.set(*surface, c.w, c.h);
        const int id = store.importImage(folder.sources() / ("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png"),
                                         key, surface);
        const gl::TextureRef texture = store.getTexture(id);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getSize(), c.texture) << c.w << " x " << c.h;
        EXPECT_EQ(texture->getWrapS(), GLenum(GL_REPEAT));
        EXPECT_EQ(texture->getWrapT(), GLenum(GL_REPEAT));
        EXPECT_EQ(store.getTexture(id), texture); // made once
        EXPECT_EQ(store.getSurface(id)->getSize(), ivec2(c.w, c.h)); // the pixels stay as they are
    }
}

} // namespace
} // namespace ks
