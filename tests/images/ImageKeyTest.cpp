/*
 * Checks how a picture's key prints, compares and orders. A key holds a hash and a list of ids,
 * and set fills both, from a ready hash and one id or from a picture and its two dimensions. The
 * tests then read the key back as text, as a value, or against another key.
 */
#include "images/ImageKey.h"

#include <gtest/gtest.h>

#include <vector>

namespace ks {
namespace {

TEST(ImageKey, textForms)
{
    ImageKey key;
    EXPECT_EQ(key.toHexString(), "00000000");
    EXPECT_EQ(key.idsToString(), "empty ");
    EXPECT_EQ(key.getValue(), 0u);

    // The hash is padded to eight hex digits, and each id is followed by a space.
    key.set(0xAbu, 4096);
    EXPECT_EQ(key.toHexString(), "000000ab");
    EXPECT_EQ(key.idsToString(), "4096 ");
    EXPECT_EQ(key.getValue(), 4096u); // a file key reads back its byte size

    Surface picture(640, 480, false);
    key.set(picture, picture.getWidth(), picture.getHeight());
    EXPECT_EQ(key.idsToString(), "640 480 ");
    EXPECT_EQ(key.getValue(), 0u); // two ids
    key.set(0xffffffffu, 1);
    EXPECT_EQ(key.toHexString(), "ffffffff");
}

TEST(ImageKey, sameBytesInAnotherShapeIsAnotherPicture)
{
    // 48 bytes make 2 x 8 as well as 4 x 4 pixels of three bytes, so both surfaces are built from
    // the whole buffer.
    std::vector<std::uint8_t> bytes(2 * 8 * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    const Surface tall(bytes.data(), 2, 8, false);
    const Surface square(bytes.data(), 4, 4, false);
    ImageKey a;
    ImageKey b;
    a.set(tall, 2, 8);
    b.set(square, 4, 4);
    EXPECT_EQ(a.hash, b.hash);
    // With equal hashes only the ids, {2, 8} against {4, 4}, keep the two apart.
    EXPECT_NE(a, b);

    ImageKey again;
    again.set(Surface(bytes.data(), 2, 8, false), 2, 8);
    EXPECT_EQ(a, again);
}

TEST(ImageKey, orderIsHashThenIdsElementByElement)
{
    auto key = [](uint32_t hash, std::vector<uint64_t> ids) {
        ImageKey k;
        k.hash = hash;
        k.ids = std::move(ids);
        return k;
    };
    // Each row: a < b.
    const std::pair<ImageKey, ImageKey> ordered[] = {
        {key(1, {9, 9}), key(2, {0})},          // hash decides first
        {key(0x7fffffff, {}), key(0x80000000, {})}, // as unsigned numbers
        {key(5, {3, 4}), key(5, {4, 3})},       // same ids in another order differ
        {key(5, {3}), key(5, {3, 0})},          // a prefix comes first
        {key(5, {}), key(5, {0})},
    };
    for (const auto& [a, b] : ordered) {
        EXPECT_TRUE(a < b) << a.hash << " " << a.idsToString() << "/ " << b.idsToString();
        EXPECT_FALSE(b < a);
        EXPECT_NE(a, b);
    }
    // Equal keys must not be less than each other, or sorted containers would break.
    EXPECT_FALSE(key(5, {3, 4}) < key(5, {3, 4}));
}

} // namespace
} // namespace ks
