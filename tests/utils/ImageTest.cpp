/*
 * Checks picture hashing and resizing to a given height, without a GL context. Because resized
 * widths are limited by the shared maxTextureSize, tests that depend on the limit set it through a
 * guard that puts the old value back. Synthetic pictures make the right answer known beforehand:
 * gradients for sizes and hashes, stripes for averaging, flat fills for weights that must add up
 * to one.
 */
#include "utils/Fbo.h"
#include "utils/Image.h"
#include "utils/MurmurHash3.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace ks;

namespace {

fw::Surface picture(int width, int height, bool alpha)
{
    fw::Surface s(width, height, alpha);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.setPixel({x, y}, {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13), 200, 255});
    return s;
}

// The destructor restores the limit also when a failed ASSERT leaves the test early.
struct MaxTextureSize {
    explicit MaxTextureSize(int v) : saved(maxTextureSize) { maxTextureSize = v; }
    ~MaxTextureSize() { maxTextureSize = saved; }
    int saved;
};

} // namespace

TEST(Image, hashCoversEveryPixelByteWithSeed42)
{
    fw::Surface a = picture(5, 3, false);
    // Three bytes for each of 15 pixels, 45 in all, with no row padding hashed.
    EXPECT_EQ(utils::imageHash(a), utils::murmurHash3_x86_32(a.getData(), 5 * 3 * 3, 42));
    fw::Surface b = a;
    // The last pixel is changed, so a hash that stopped early would not notice.
    b.setPixel({4, 2}, {1, 2, 3, 255});
    EXPECT_NE(utils::imageHash(a), utils::imageHash(b));
    EXPECT_NE(utils::imageHash(a), utils::imageHash(a.converted(true)));
}

TEST(Image, resizeToHeightKeepsTheAspectWithinLimits)
{
    MaxTextureSize limit(8192);
    struct Case {
        int width, height, toHeight;
        glm::ivec2 expected;
    };
    // The width is width * toHeight / height, then limited to 1..8192: 1000 * 100 / 10 is 10000
    // and becomes 8192, and 3 * 50 / 300 is 0.5 and becomes 1. The height stays as asked even
    // where that distorts the picture.
    for (const Case& c : std::initializer_list<Case>{
             {1000, 10, 100, {8192, 100}},
             {3, 300, 50, {1, 50}},
             {200, 100, 50, {100, 50}},
             {10, 20, 30, {15, 30}},
             {7, 3, 10, {23, 10}},
         }) {
        fw::Surface out = utils::resizeSurfaceToHeight(picture(c.width, c.height, true), c.toHeight);
        EXPECT_EQ(out.getSize(), c.expected) << c.width << "x" << c.height << " to " << c.toHeight;
        EXPECT_TRUE(out.hasAlpha());
    }
}

TEST(Image, steepReductionsAverageEverySourcePixel)
{
    MaxTextureSize limit(8192);
    // Black and white columns, and rows, of pictures far larger than their copies (edges uneven).
    for (const auto& [w, h, toHeight] : {std::tuple{40003, 8, 2}, std::tuple{6, 30001, 200}, std::tuple{4099, 4099, 3}}) {
        fw::Surface stripes(w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Stripes run across the longer side; the square picture gets rows.
                const uint8_t v = ((w > h ? x : y) % 2) ? 255 : 0;
                stripes.setPixel({x, y}, {v, v, v, 255});
            }
        const fw::Surface out = utils::resizeSurfaceToHeight(stripes, toHeight);
        ASSERT_EQ(out.getHeight(), toHeight);
        // No pixel copies a single stripe; the odd stripe at an edge weighs a little more there.
        double sum = 0;
        for (int y = 0; y < out.getHeight(); ++y)
            for (int x = 0; x < out.getWidth(); ++x) {
                EXPECT_NEAR(out.getPixel({x, y}).r, 128, 24) << w << "x" << h << " at " << x << "," << y;
                sum += out.getPixel({x, y}).r;
            }
        // The overall mean has a tighter bound than single pixels, so a general shift in
        // brightness shows up here.
        EXPECT_NEAR(sum / (out.getWidth() * out.getHeight()), 127.5, 1.0) << w << "x" << h;
        fw::Surface flat(w, h, true);
        flat.fill({10, 120, 240, 200});
        const fw::Surface flatOut = utils::resizeSurfaceToHeight(flat, toHeight);
        // The last corner covers the uneven edge. Weights that did not add up to one there would
        // change the colour or the alpha.
        EXPECT_EQ(flatOut.getPixel({flatOut.getWidth() - 1, toHeight - 1}), (fw::ColorA8u{10, 120, 240, 200}));
    }
}

TEST(Image, resizeOfAFlatPictureStaysFlat)
{
    fw::Surface flat(30, 30, false);
    flat.fill({10, 120, 240, 255});
    for (int toHeight : {10, 90}) {
        fw::Surface out = utils::resizeSurfaceToHeight(flat, toHeight);
        EXPECT_EQ(out.getPixel({out.getWidth() / 2, out.getHeight() / 2}), (fw::ColorA8u{10, 120, 240, 255}));
    }
}
