/*
 * Exercises the plain quad renderer at two levels: through the queued vertices and counters for
 * batching and geometry, and through render() for the resulting pixels. Drawing appends to a
 * queue, which is flushed by a quad beyond the batch size, by a texture with no free slot or by an
 * explicit flush. Checks that index vertices or count quads therefore rely on an emptied queue. A
 * plain flush also draws the waiting effect quads first, which fixes the order of the two layers.
 */
#include "DrawFixture.h"

#include "draw/RectShape.h"

#include <stdexcept>

namespace {

using namespace ks;
using test::solidTexture;

class DrawTest : public test::DrawFixture {};

bool near(ColorA8u a, ColorA8u b, int tol = 2)
{
    // The channels are promoted to int before the subtraction, so a negative difference does not
    // wrap.
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

TEST_F(DrawTest, gradientRunsFromLeftToRightColour)
{
    setTarget(ivec2(100, 4));
    Draw::rectGradient(Rectf(0, 0, 100, 4), ColorA(1, 0, 0, 1), ColorA(0, 0, 1, 1));
    const Surface px = render();
    EXPECT_TRUE(near(px.getPixel({0, 2}), {255, 0, 0, 255}, 3)) << px.getPixel({0, 2});
    EXPECT_TRUE(near(px.getPixel({99, 2}), {0, 0, 255, 255}, 3)) << px.getPixel({99, 2});
    // Colours are taken at pixel centres: 50.5 / 100 leaves 49.5% red, about 126, and 50.5% blue,
    // about 128. For the same reason the end pixels are slightly off the pure colours.
    EXPECT_TRUE(near(px.getPixel({50, 2}), {126, 0, 128, 255}, 3)) << px.getPixel({50, 2});
}

TEST_F(DrawTest, outlinesCoverExactlyTheirRing)
{
    // With thickness 2 the ordinary outline straddles the edge, 1 px out (9 to 21) and 1 px in (11
    // to 19). The inside variant keeps the outer edge and takes both pixels from within (12 to
    // 18).
    struct Case {
        bool inside;
        Rectf outer, inner;
    } cases[] = {
        {false, Rectf(9, 9, 21, 21), Rectf(11, 11, 19, 19)},
        {true, Rectf(10, 10, 20, 20), Rectf(12, 12, 18, 18)},
    };
    for (const Case& c : cases) {
        setTarget(ivec2(32, 32));
        if (c.inside)
            Draw::rectOutlineInside(Rectf(10, 10, 20, 20), ColorA(1, 1, 1, 1), 2);
        else
            Draw::rectOutline(Rectf(10, 10, 20, 20), ColorA(1, 1, 1, 1), 2);
        const Surface px = render();
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const vec2 centre(x + 0.5f, y + 0.5f);
                const bool want = c.outer.contains(centre) && !c.inner.contains(centre);
                EXPECT_EQ(px.getPixel({x, y}).g, want ? 255 : 0) << "inside " << c.inside << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(DrawTest, drawingKeepsTheTargetsAlpha)
{
    Draw::rect(Rectf(0, 0, 64, 64), ColorA(1, 1, 1, 0.25f));
    Draw::texture(solidTexture({255, 0, 0, 10}), Rectf(0, 0, 32, 32));
    const Surface px = render();
    // The target was cleared to alpha 255, and neither translucent source may lower it. Red 64
    // shows that the colour is still blended: 0.25 * 255.
    EXPECT_EQ(px.getPixel({10, 10}).a, 255);
    EXPECT_EQ(px.getPixel({40, 40}).a, 255);
    EXPECT_NEAR(px.getPixel({40, 40}).r, 64, 2);
}

TEST_F(DrawTest, quadNumber10001StartsASecondDrawCall)
{
    Draw::resetStats();
    for (int i = 0; i < Draw::kMaxQuads; ++i)
        Draw::rect(Rectf(0, 0, 1, 1), ColorA(1, 1, 1, 1));
    // A full batch waits; the flush comes with the quad that no longer fits.
    EXPECT_EQ(Draw::getQueuedQuads(), 10000);
    EXPECT_EQ(Draw::getStats().drawCalls, 0);
    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1, 1, 1, 1));
    EXPECT_EQ(Draw::getStats().drawCalls, 1);
    EXPECT_EQ(Draw::getQueuedQuads(), 1);
    render();
    EXPECT_EQ(Draw::getStats().drawCalls, 2);
    EXPECT_EQ(Draw::getStats().quads, 10001);
}

TEST_F(DrawTest, oneTextureMoreThanTheSlotsFlushesAndTakesSlotZero)
{
    const int n = Draw::getMaxTextures();
    EXPECT_EQ(n, std::min(gl::getMaxTextureImageUnits(), 32));
    std::vector<gl::TextureRef> textures;
    for (int i = 0; i <= n; ++i)
        textures.push_back(solidTexture({static_cast<std::uint8_t>(i), 0, 0, 255}));
    Draw::resetStats();
    for (int i = 0; i < n; ++i) {
        Draw::texture(textures[i], Rectf(0, 0, 1, 1));
        Draw::texture(textures[i], Rectf(1, 1, 2, 2)); // again: same slot
        EXPECT_EQ(lastVertex().tid, float(i + 1));
    }
    EXPECT_EQ(Draw::getSlotsInUse(), n);
    EXPECT_EQ(Draw::getStats().drawCalls, 0);
    // This texture finds no free slot: the n bound ones are drawn in one call and the numbering
    // restarts.
    Draw::texture(textures[n], Rectf(0, 0, 1, 1));
    EXPECT_EQ(Draw::getStats().drawCalls, 1);
    EXPECT_EQ(Draw::getStats().textureBinds, n);
    EXPECT_EQ(Draw::getSlotsInUse(), 1);
    EXPECT_EQ(lastVertex().tid, 1.0f);
}

// Bounding box of the queued vertices.
Rectf queuedBounds()
{
    // Needs at least one queued vertex, since the box starts at the first one rather than at the
    // origin.
    auto v = Draw::getQueuedVertices();
    Rectf b(v[0].position[0], v[0].position[1], v[0].position[0], v[0].position[1]);
    for (const auto& p : v)
        b.include(vec2(p.position[0], p.position[1]));
    return b;
}

TEST_F(DrawTest, linesAreCentredOnTheirSegment)
{
    // Half the thickness lies on either side of the segment, and extending adds the same half
    // beyond both ends: thickness 2 turns x 0 to 10 into -1 to 11. The third case runs towards
    // smaller y to show that direction does not matter.
    struct Case {
        vec2 from, to;
        bool extend;
        float thickness;
        Rectf covers;
    } cases[] = {
        {{0, 0}, {10, 0}, true, 2, Rectf(-1, -1, 11, 1)},
        {{0, 0}, {10, 0}, false, 2, Rectf(0, -1, 10, 1)},
        {{5, 10}, {5, 2}, false, 4, Rectf(3, 2, 7, 10)},
    };
    for (const Case& c : cases) {
        render();
        Draw::line(c.from, c.to, ColorA(1, 1, 1, 1), c.extend, c.thickness);
        ASSERT_EQ(Draw::getQueuedQuads(), 1);
        const Rectf b = queuedBounds();
        EXPECT_NEAR(b.x1, c.covers.x1, 1e-4);
        EXPECT_NEAR(b.y1, c.covers.y1, 1e-4);
        EXPECT_NEAR(b.x2, c.covers.x2, 1e-4);
        EXPECT_NEAR(b.y2, c.covers.y2, 1e-4);
    }
    render();
    for (float t : {0.0f, -1.0f}) {
        try {
            Draw::line({0, 0}, {10, 0}, ColorA(1, 1, 1, 1), false, t);
            FAIL() << "no exception for thickness " << t;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Line thickness can't be <= 0.");
        }
    }
    // A segment without length queues nothing, even when extended. The zero count also confirms
    // that the two rejected thicknesses left no quad behind.
    Draw::line({3, 3}, {3, 3}, ColorA(1, 1, 1, 1), true, 2);
    EXPECT_EQ(Draw::getQueuedQuads(), 0);
}

TEST_F(DrawTest, grayscaleUsesTheWeightedGreyOfTheTintedTexel)
{
    auto tex = solidTexture({200, 100, 50, 255});
    Draw::textureAreaGray(tex, Rectf(0, 0, 32, 64), Area(0, 0, 1, 1), 1.0f);
    Draw::textureAreaTinted(tex, Rectf(32, 0, 64, 64), Area(0, 0, 1, 1), ColorA(0.5f, 1, 1, 1));
    const Surface px = render();
    const ColorA8u grey = px.getPixel({10, 10});
    // 0.299 * 200 + 0.587 * 100 + 0.114 * 50 is about 124; a plain average, 117, would fail.
    EXPECT_NEAR(grey.r, 124, 2);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_TRUE(near(px.getPixel({40, 10}), {100, 100, 50, 255}, 2)) << px.getPixel({40, 10});
}

TEST_F(DrawTest, ordinaryAndTopDownTexturesAreUpright)
{
    Surface s(1, 2, true);
    s.setPixel({0, 0}, {255, 0, 0, 255});
    s.setPixel({0, 1}, {0, 0, 255, 255});
    for (bool topDown : {false, true}) {
        setTarget(ivec2(8, 8));
        // Nearest filtering keeps the two rows from mixing, so y 1 and y 6 read pure red and blue.
        auto tex = gl::Texture::create(s, gl::Texture::Format().topDown(topDown).magFilt(GL_NEAREST).minFilt(GL_NEAREST));
        Draw::texture(tex, Rectf(0, 0, 8, 8));
        const Surface px = render();
        EXPECT_EQ(px.getPixel({4, 1}), (ColorA8u{255, 0, 0, 255})) << "topDown " << topDown;
        EXPECT_EQ(px.getPixel({4, 6}), (ColorA8u{0, 0, 255, 255})) << "topDown " << topDown;
    }
}

TEST_F(DrawTest, effectQuadsAreDrawnBeforePlainOnes)
{
    auto white = solidTexture({255, 255, 255, 255});
    Draw::resetStats();
    DrawRealtime::resetStats();
    DrawRealtime::draw(white, Rectf(0, 0, 64, 64), false, true, 1, 1, 0, 1, 0, 0, 0, 0, 0);
    // With no plain quad queued, Draw::flush leaves the effect batch alone.
    Draw::flush();
    EXPECT_EQ(DrawRealtime::getQueuedQuads(), 1);

    Draw::rect(Rectf(0, 0, 32, 64), ColorA(1, 0, 0, 1));
    DrawRealtime::draw(white, Rectf(0, 0, 64, 64), false, true, 1, 1, 0, 1, 0, 0, 0, 0, 0);
    // Now a plain quad is waiting, so this flush draws both effect quads in one call and the
    // rectangle after them.
    Draw::flush();
    EXPECT_EQ(DrawRealtime::getQueuedQuads(), 0);
    EXPECT_EQ(DrawRealtime::getStats().drawCalls, 1);
    EXPECT_EQ(Draw::getStats().drawCalls, 1);
    const Surface px = render();
    // The plain red rectangle, queued first, still lies over the effect quads.
    EXPECT_EQ(px.getPixel({10, 10}), (ColorA8u{255, 0, 0, 255}));
    EXPECT_EQ(px.getPixel({50, 10}), (ColorA8u{255, 255, 255, 255}));
}

TEST_F(DrawTest, circleIsARoundDiscInItsSquare)
{
    Draw::circle(vec2(32, 32), ColorA(0, 1, 0, 1), 30);
    const Surface px = render();
    EXPECT_GT(px.getPixel({32, 32}).g, 250);
    // This pixel, about 28 px above the centre, is covered because 30 is the radius; (5, 5) lies
    // in the surrounding square but over 37 px from the centre.
    EXPECT_GT(px.getPixel({32, 4}).g, 200);
    EXPECT_LT(px.getPixel({5, 5}).g, 10);
}

TEST_F(DrawTest, shapesQueueTheirCornersInRingOrder)
{
    RectShape shape(Rectf(0, 0, 10, 20));
    Draw::quad(shape, ColorA(1, 1, 1, 1));
    auto v = Draw::getQueuedVertices();
    ASSERT_EQ(v.size(), 4u);
    // Vertices: top-left, top-right, bottom-left, bottom-right.
    const vec2 expected[4] = {{0, 0}, {10, 0}, {0, 20}, {10, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].position[0], expected[i].x);
        EXPECT_EQ(v[i].position[1], expected[i].y);
    }
    // The indices below count from the triangle, which needs the quad above gone from the queue.
    setTarget(ivec2(64, 64));
    Draw::triangle({0, 0}, {10, 0}, {0, 10}, ColorA(1, 0, 0, 1));
    Draw::diamond({20, 20}, ColorA(1, 0, 0, 1), 5);
    v = Draw::getQueuedVertices();
    // A triangle also takes four vertices, the last with alpha 0, so the diamond starts at index 4
    // and reaches 5 px below and above its centre.
    EXPECT_EQ(v[3].color[3], 0.0f);
    EXPECT_EQ(v[3].position[1], 10.0f);
    EXPECT_EQ(v[5].position[1], 25.0f);
    EXPECT_EQ(v[6].position[1], 15.0f);
    const Surface px = render();
    EXPECT_EQ(px.getPixel({2, 2}).r, 255);
    EXPECT_EQ(px.getPixel({8, 8}).r, 0);
    EXPECT_EQ(px.getPixel({20, 20}).r, 255);
}

TEST_F(DrawTest, fadesRunFromTheOpaqueEdge)
{
    setTarget(ivec2(100, 2));
    // The two fades get one row each: the flag false puts the opaque edge on the left, true puts
    // it on the right. Pixels 1 and 98 are not quite at the ends, so the limits are 245 and 10.
    Draw::fadeRect(Color(1, 1, 1), Rectf(0, 0, 100, 1), false, 1.0f, 0.0f);
    Draw::textureAreaFade(solidTexture({255, 255, 255, 255}), Rectf(0, 1, 100, 2), Area(0, 0, 1, 1), true, 1.0f, 0.0f);
    const Surface px = render();
    EXPECT_GT(px.getPixel({1, 0}).r, 245);
    EXPECT_LT(px.getPixel({98, 0}).r, 10);
    EXPECT_LT(px.getPixel({1, 1}).r, 10);
    EXPECT_GT(px.getPixel({98, 1}).r, 245);
}

} // namespace
