/*
 * Checks RectShape first on plain geometry and then by drawing it. A shape holds a rectangle and a
 * rotation, and while the rotation is not zero its corner getters answer from the cached `corners`
 * array. The tests therefore look at when that cache is filled, when it is left alone and when it
 * is bypassed. The drawing test goes through the same change of rotation and reads the result back
 * from a small framebuffer.
 */
#include "draw/RectShape.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

#include <cmath>

namespace {

using namespace ks;

constexpr float kPi = 3.14159265358979f;

void expectNear(vec2 a, vec2 b, float tol = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST(RectShapeTest, rotationIsCachedAndZeroReturnsToThePlainRect)
{
    RectShape s(Rectf(0, 0, 10, 20));
    EXPECT_FALSE(s.isRotated());
    EXPECT_EQ(s.corners[0], vec2(0, 0)); // not maintained while unrotated
    s.setRotation(0.5f);
    const vec2 ul = s.getUpperLeft();
    EXPECT_NE(ul, vec2(0, 0));
    // A marker written straight into the cache: if the next setRotation recomputed the corners,
    // 99,99 would be overwritten.
    s.corners[0] = vec2(99, 99);
    s.setRotation(0.5f); // the same angle: nothing at all
    EXPECT_EQ(s.getUpperLeft(), vec2(99, 99));
    // With the rotation at zero the getters read the rectangle again, so the marker left in the
    // cache no longer shows.
    s.setRotation(0.0f);
    EXPECT_EQ(s.getUpperLeft(), vec2(0, 0));
    EXPECT_EQ(s.getLowerRight(), vec2(10, 20));
    EXPECT_EQ(s.getBounds(), Rectf(0, 0, 10, 20));
    // -0.0f compares equal to zero and counts as unrotated. NaN compares unequal to everything,
    // zero included, and so counts as rotated.
    EXPECT_FALSE(RectShape(Rectf(0, 0, 1, 1)).rotated(-0.0f).isRotated());
    EXPECT_TRUE(RectShape(Rectf(0, 0, 1, 1)).rotated(std::nanf("")).isRotated());
}

TEST(RectShapeTest, quarterTurnOfASquare)
{
    RectShape s(Rectf(0, 0, 10, 10));
    s.setRotation(kPi / 4);
    // Half the diagonal of a 10 by 10 square is 5 * sqrt(2) = 7.0711, so the corner at (0, 0)
    // turns about the centre (5, 5) to the point straight above it.
    expectNear(s.getUpperLeft(), vec2(5, 5 - 7.0711f));
    // The turned square reaches 7.07 along the axes but only 5 along the diagonals. The old
    // corner, 7.07 away on a diagonal, is now outside, while (5, -2), 7 above the centre, is
    // inside.
    EXPECT_FALSE(s.contains(vec2(0, 0)));
    EXPECT_TRUE(s.contains(vec2(5, -2)));
    const Rectf b = s.getBounds();
    expectNear(b.getUpperLeft(), vec2(-2.0711f, -2.0711f));
    expectNear(b.getLowerRight(), vec2(12.0711f, 12.0711f));
    // Round trip through the shape's own frame.
    expectNear(s.unrotatePoint(s.rotatePoint(vec2(3, 4))), vec2(3, 4));
    ASSERT_EQ(s.getMesh().getNumVertices(), 4u);
    EXPECT_EQ(s.getMesh().getTexCoord0(0), vec2(0, 1));
    EXPECT_EQ(s.getMesh().getTexCoord0(2), vec2(1, 0));
    EXPECT_EQ(s.getMesh().getNumTriangles(), 2u);
}

TEST(RectShapeTest, intersections)
{
    // For "rotated apart" the centres differ by (12, 14). The boxes reach 7.07 each way, 14.14
    // together, so they overlap, yet along the squares' own diagonal axis the centres are 26 /
    // sqrt(2) = 18.4 apart and the two half widths cover only 10.
    struct Case {
        const char* what;
        RectShape a, b;
        bool expected;
    } cases[] = {
        {"shared edge", RectShape(Rectf(0, 0, 10, 10)), RectShape(Rectf(10, 0, 20, 10)), true},
        {"apart", RectShape(Rectf(0, 0, 10, 10)), RectShape(Rectf(11, 0, 20, 10)), false},
        {"inside", RectShape(Rectf(0, 0, 10, 10)), RectShape(Rectf(2, 2, 3, 3)), true},
        // Boxes overlap but the turned shapes stay apart.
        {"rotated apart", RectShape(Rectf(0, 0, 10, 10)).rotated(kPi / 4),
         RectShape(Rectf(12, 14, 22, 24)).rotated(kPi / 4), false},
        // Apart as well, but two edges lie on one line, which counts as touching.
        {"rotated on one line", RectShape(Rectf(0, 0, 10, 10)).rotated(kPi / 4),
         RectShape(Rectf(11, 11, 21, 21)).rotated(kPi / 4), true},
        {"rotated crossing", RectShape(Rectf(0, 0, 10, 10)).rotated(kPi / 4), RectShape(Rectf(4, 4, 14, 14)), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.expected) << c.what;
        // Asked the other way round as well, because the answer must not depend on which shape is
        // the caller.
        EXPECT_EQ(c.b.intersects(c.a), c.expected) << c.what;
    }
    EXPECT_TRUE(RectShape(Rectf(0, 0, 10, 10)).intersects(Rectf(5, 5, 6, 6)));
}

TEST(RectShapeTest, changesKeepTheRotationCacheCurrent)
{
    RectShape s(Rectf(0, 0, 10, 20));
    s.setRotation(0.3f);
    const vec2 lowerLeft = s.getLowerLeft();
    s.flipVertical();
    // The flip swaps the two y values and leaves the centre where it was, so the turned corners
    // only change places.
    expectNear(s.getUpperLeft(), lowerLeft);
    RectShape moved = s.getOffset(vec2(5, 5));
    expectNear(moved.getUpperLeft(), s.getUpperLeft() + vec2(5, 5));
    EXPECT_EQ(s.getRect(), Rectf(0, 20, 10, 0)); // the copy left the original alone
    EXPECT_EQ(RectShape(Rectf(10, 20, 0, 0)).canonicalized().getRect(), Rectf(0, 0, 10, 20));
    // The centre (5, 10) stays fixed: the width goes from 10 to 20 and the height from 20 to 10.
    // `scaled` below multiplies the coordinates themselves, which moves the rectangle too.
    EXPECT_EQ(RectShape(Rectf(0, 0, 10, 20)).scaledCentered(vec2(2, 0.5f)).getRect(), Rectf(-5, 5, 15, 15));
    EXPECT_EQ(RectShape(Rectf(1, 2, 3, 4)).scaled(vec2(2, 3)).getRect(), Rectf(2, 6, 6, 12));
    EXPECT_EQ(RectShape(Rectf(1, 2, 3, 4)).inflated(vec2(1, 2)).getRect(), Rectf(0, 0, 4, 6));
    EXPECT_FALSE(s.containsAny(nullptr, 0));
    EXPECT_FALSE(RectShape(Rectf(10, 0, 0, 10)).contains(vec2(5, 5))); // not canonical: nothing inside
    EXPECT_FALSE(RectShape(Rectf(0, 0, 10, 10)).contains(vec2(std::nanf(""), 5)));
}

class RectShapeDrawTest : public test::GlTest {};

TEST_F(RectShapeDrawTest, drawsPlainAfterTurningBackToZero)
{
    RectShape s(Rectf(2, 2, 6, 6));
    // Turning away and back first means that corners left over from the 0.5 rotation would show up
    // as wrong pixels.
    s.setRotation(0.5f);
    s.setRotation(0.0f);
    auto fbo = gl::Fbo::create(8, 8);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport vp(fbo->getSize());
    gl::ScopedMatrices m;
    gl::setMatricesWindow(8, 8);
    gl::clear(ColorA(0, 0, 0, 1));
    glUseProgram(0);
    s.draw();
    const Surface px = fbo->readPixels8u();
    // The edges count as half open: columns and rows 2 to 5 are lit, and 6 is already black.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(px.getPixel({x, y}).r, (x >= 2 && x < 6 && y >= 2 && y < 6) ? 255 : 0) << x << "," << y;
}

} // namespace
