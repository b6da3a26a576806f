// The clipboard's pictures against the store a paste goes into: the same store keeps its ids; a
// store that lacks a picture (a show opened since the copy, its images folder emptied) gets it
// from the kept bytes; a picture that was missing where it was copied takes its elements out.
#include "model/CopiedPictures.h"

#include "elements/ImgElement.h"
#include "model/Track.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<ImgElement> pictureElement(ImageBuffer& store, int id, int start)
{
    auto e = std::make_shared<ImgElement>(id, false, store, 1.0, 0.0);
    e->setTimes(start, start + 1000);
    return e;
}

TEST(CopiedPictures, aPasteBringsThePicturesTheStoreLacksAndLeavesOutThoseMissingWhereCopied)
{
    ImagesFolder folder;
    ImageBuffer first;
    const fs::path file = folder.write("hearts.png", smoothPicture(20, 12));
    const int hearts = first.loadImg(file);
    const int missing = first.loadImg(folder.sources() / "gone.png");
    ASSERT_TRUE(first.isPlaceholder(missing));
    std::vector<utils::TrackElements> entries{
        {std::make_shared<Track>(), {pictureElement(first, hearts, 0), pictureElement(first, missing, 1000)}}};
    CopiedPictures copied;
    copied.capture(first, entries);

    // Into the same store: nothing changes, the missing picture's record included.
    std::vector<utils::TrackElements> same = entries;
    EXPECT_EQ(copied.bringInto(first, same), 0u);
    ASSERT_EQ(same[0].second.size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<ImgElement>(same[0].second[0])->imageId, hearts);
    EXPECT_EQ(std::static_pointer_cast<ImgElement>(same[0].second[1])->imageId, missing);
    EXPECT_EQ(first.size(), 2u);

    // The show's store and images folder emptied, another picture under the id: the copied one
    // comes back under a new id, from its own bytes.
    const std::string original = bytesOf(first.getImagePath(hearts));
    first.clear();
    fs::remove_all(folder.images());
    fs::create_directories(folder.images());
    ImageBuffer& other = first;
    const int taken = other.loadImg(folder.write("stars.png", solidPicture(8, 8, 1, 2, 3)));
    ASSERT_EQ(taken, hearts);
    std::vector<utils::TrackElements> pasted = entries;
    EXPECT_EQ(copied.bringInto(other, pasted), 1u) << "the missing picture's element stays out";
    ASSERT_EQ(pasted[0].second.size(), 1u);
    const int now = std::static_pointer_cast<ImgElement>(pasted[0].second[0])->imageId;
    EXPECT_NE(now, taken);
    EXPECT_FALSE(other.isPlaceholder(now));
    EXPECT_EQ(other.getImagePath(now), folder.images() / "hearts.png");
    EXPECT_EQ(bytesOf(other.getImagePath(now)), original);

    // A second paste finds it there.
    std::vector<utils::TrackElements> again{{std::make_shared<Track>(), {pasted[0].second[0]->clone()}}};
    EXPECT_EQ(copied.bringInto(other, again), 0u);
    EXPECT_EQ(std::static_pointer_cast<ImgElement>(again[0].second[0])->imageId, now);
    EXPECT_EQ(other.size(), 2u);
}

} // namespace
} // namespace ks::test
