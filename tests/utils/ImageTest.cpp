#include "utils/Fbo.h"
#include "utils/Image.h"
#include "utils/MurmurHash3.h"

#include <gtest/gtest.h>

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

struct MaxTextureSize {
    explicit MaxTextureSize(int v) : saved(maxTextureSize) { maxTextureSize = v; }
    ~MaxTextureSize() { maxTextureSize = saved; }
    int saved;
};

} // namespace

TEST(Image, hashCoversEveryPixelByteWithSeed42)
{
    fw::Surface a = picture(5, 3, false);
    EXPECT_EQ(utils::imageHash(a), utils::murmurHash3_x86_32(a.getData(), 5 * 3 * 3, 42));
    fw::Surface b = a;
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

TEST(Image, resizeOfAFlatPictureStaysFlat)
{
    fw::Surface flat(30, 30, false);
    flat.fill({10, 120, 240, 255});
    for (int toHeight : {10, 90}) {
        fw::Surface out = utils::resizeSurfaceToHeight(flat, toHeight);
        EXPECT_EQ(out.getPixel({out.getWidth() / 2, out.getHeight() / 2}), (fw::ColorA8u{10, 120, 240, 255}));
    }
}
