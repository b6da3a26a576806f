/*
 * Runs mapColors over pictures with a colour change that is easy to recompute, and compares the
 * result with a pixel by pixel calculation. The callback also adds up how many colours it was
 * handed, which shows whether repeated colours were remembered instead of changed again. The first
 * test proves the values right, the second the saving.
 */
#include "utils/ColorMap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ks::utils {
namespace {

// Any change that depends on the colour alone.
std::uint32_t scramble(std::uint32_t rgb)
{
    // The product wraps modulo 2^32, and the mask keeps the result in the three colour bytes,
    // since the test compares the blue byte without masking.
    return ((rgb * 2654435761u) ^ (rgb >> 7)) & 0xFFFFFF;
}

struct Calls {
    std::size_t colours = 0;
};

// Changes the surface in place. The counter is plain, so the callback must not run on two threads
// at once.
Calls mapAndCount(Surface& surface)
{
    Calls calls;
    mapColors(surface, [&](std::uint32_t* colors, std::size_t count) {
        calls.colours += count;
        for (std::size_t i = 0; i < count; ++i)
            colors[i] = scramble(colors[i]);
    });
    return calls;
}

TEST(ColorMap, everyPixelGetsTheChangeOfItsColour)
{
    // Narrow, square and wider than a group of rows; few colours in runs, or noise that makes
    // memo slots collide; with and without alpha.
    struct Case {
        int w, h;
        bool alpha;
        int palette;
    };
    const Case cases[] = {{1, 300, false, 3}, {7, 5, true, 1000000}, {64, 64, false, 4},
                          {300, 200, true, 40}, {20000, 3, false, 1 << 24}, {513, 97, false, 70000}};
    std::mt19937 random(5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.w);
        Surface picture(k.w, k.h, k.alpha);
        std::uint32_t colour = 0;
        std::uint8_t* p = picture.getData();
        // Walks the pixels as one block, which relies on rows following each other without
        // padding.
        for (int i = 0; i < k.w * k.h; ++i, p += picture.getPixelBytes()) {
            // A new colour comes for about one pixel in four, so runs average four pixels.
            if (random() % 4 == 0)
                colour = static_cast<std::uint32_t>(random() % static_cast<unsigned>(k.palette)) * 0x10101u & 0xFFFFFF;
            p[0] = static_cast<std::uint8_t>(colour);
            p[1] = static_cast<std::uint8_t>(colour >> 8);
            p[2] = static_cast<std::uint8_t>(colour >> 16);
            // Alpha varies while the colour stays, so equal colours must match whatever their
            // alpha.
            if (k.alpha)
                p[3] = static_cast<std::uint8_t>(i);
        }
        Surface mapped = picture;
        const Calls calls = mapAndCount(mapped);
        EXPECT_LE(calls.colours, static_cast<std::size_t>(k.w * k.h));

        // One flag gives a wrong picture one failure instead of up to 60000.
        bool same = true;
        for (int y = 0; y < k.h; ++y) {
            for (int x = 0; x < k.w; ++x) {
                const ColorA8u in = picture.getPixel({x, y});
                const std::uint32_t expected = scramble(in.r | std::uint32_t(in.g) << 8 | std::uint32_t(in.b) << 16);
                const ColorA8u out = mapped.getPixel({x, y});
                same = same && out.r == (expected & 0xFF) && out.g == (expected >> 8 & 0xFF) &&
                       out.b == expected >> 16 && out.a == in.a;
            }
        }
        EXPECT_TRUE(same);
    }
}

TEST(ColorMap, aColourIsChangedOnceWhileItIsRemembered)
{
    Surface flat(5000, 40, false);
    flat.fill({10, 20, 30, 255});
    EXPECT_EQ(mapAndCount(flat).colours, 1u);

    // Stripes of 300 colours down the picture: each is new only in the first row.
    Surface stripes(300, 500, false);
    // Column 299 gets red 43 and green 1, so all 300 columns differ.
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 300; ++x)
            stripes.setPixel({x, y}, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x / 256), 7, 255});
    EXPECT_EQ(mapAndCount(stripes).colours, 300u);

    Surface empty;
    EXPECT_EQ(mapAndCount(empty).colours, 0u);
}

} // namespace
} // namespace ks::utils
