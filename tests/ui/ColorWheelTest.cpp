/*
 * Drives the colour wheel with mouse events and compares its hue, saturation and value, then
 * renders it and checks pixels. The first fixture shares one colour with the wheel by reference: a
 * press or drag changes the wheel's state, update() brings wheel and colour into agreement, and a
 * colour written by the test is picked up by the next update(). The second fixture draws a small
 * wheel over a known background and works out the expected hue from each sampled pixel's own
 * position. Angles run clockwise on screen because y grows downwards.
 */
#include "UiFixture.h"

#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "ui/ColorWheel.h"
#include "utils/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace ks {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// A 175 wheel whose centre falls on a whole pixel: (88, 88).
class ColorWheelTest : public test::UiFixture {
protected:
    // A fatal assertion in the base SetUp leaves that function alone, so the failure has to be
    // checked here before a wheel is built on a half-prepared fixture.
    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        ColorWheel::Format format;
        format.size = 175.0f;
        wheel = std::make_unique<ColorWheel>(parent, parent, vec2(0.0f), color, format);
    }

    // The position is cut to whole pixels, so a computed point can move by nearly one pixel on
    // each axis. The tolerances on dragged hues allow for this.
    static fw::MouseEvent press(vec2 p, unsigned extra = 0)
    {
        return fw::MouseEvent(ivec2(p), fw::MouseEvent::Left, fw::mods::LeftDown | extra);
    }
    void down(vec2 p, unsigned extra = 0)
    {
        fw::MouseEvent e = press(p, extra);
        wheel->mouseDown(e);
    }
    void drag(vec2 p, unsigned extra = 0)
    {
        fw::MouseEvent e = press(p, extra);
        wheel->mouseDrag(e);
    }
    void up()
    {
        fw::MouseEvent e = test::releaseAt(0, 0);
        wheel->mouseUp(e);
    }
    // The point at radius 80 (on the ring) for a hue.
    static vec2 onRing(float hue)
    {
        return vec2(88.0f) + 80.0f * vec2(std::cos(hue * kTwoPi), std::sin(hue * kTwoPi));
    }

    // The half-pixel origin gives the whole-pixel centre: 0.5 + 175 / 2 = 88.
    Rectf parent{0.5f, 0.5f, 400.5f, 400.5f};
    Color color{1.0f, 0.0f, 0.0f};
    std::unique_ptr<ColorWheel> wheel;
};

// The outer radius is 175 / 2 = 87.5, and taking off the ring's 14 leaves 73.5. The triangle's
// corner offset is measured from the centre and, at 69.5, ends 4 short of the ring.
TEST_F(ColorWheelTest, geometryFollowsTheSize)
{
    EXPECT_FLOAT_EQ(wheel->thickness, 14.0f);
    EXPECT_FLOAT_EQ(wheel->outerRadius, 87.5f);
    EXPECT_FLOAT_EQ(wheel->innerRadius, 73.5f);
    EXPECT_FLOAT_EQ(wheel->v0.x, 69.5f);
    EXPECT_EQ(wheel->center, vec2(88.0f));
    EXPECT_EQ(wheel->rect, Rectf(0.5f, 0.5f, 175.5f, 175.5f));
}

TEST_F(ColorWheelTest, thePressedRingPointGivesTheHueInScreenAngles)
{
    struct Case {
        vec2 at;
        float hue;
    };
    for (const Case& c : {Case{{168, 88}, 0.0f}, Case{{88, 168}, 0.25f}, Case{{8, 88}, 0.5f}, Case{{88, 8}, 0.75f}}) {
        down(c.at);
        EXPECT_TRUE(wheel->draggingRing) << c.hue;
        EXPECT_NEAR(wheel->hue, c.hue, 1e-6f);
        wheel->update();
        // The colour is compared after update(), once the wheel's hue has been carried over to it
        // at full saturation and value.
        EXPECT_EQ(color, utils::hsv2rgbSmooth(c.hue, 1.0f, 1.0f));
        up();
    }
    // The square's corner and the gap between triangle and ring pick nothing.
    const float before = wheel->hue;
    // The corner point is about 120 from the centre, beyond the outer radius of 87.5. The next
    // point is 60 away, inside the inner radius of 73.5 but clear of the triangle.
    down(vec2(3, 3));
    down(vec2(88 - 60, 88));
    EXPECT_FALSE(wheel->draggingRing || wheel->draggingTriangle);
    EXPECT_EQ(wheel->hue, before);
}

TEST_F(ColorWheelTest, discreteModeSnapsRingDragsUnlessShiftInvertsIt)
{
    struct Case {
        bool discrete;
        unsigned shift;
        bool snaps;
    };
    // Snapping applies when exactly one of the setting and Shift is on. A hue of 0.37 is 4.44
    // twelfths, so it snaps to 4 / 12.
    for (const Case& c : {Case{true, 0, true}, Case{true, fw::mods::Shift, false}, Case{false, fw::mods::Shift, true},
                          Case{false, 0, false}}) {
        discreteColors = c.discrete;
        down(onRing(0.0f));
        drag(onRing(0.37f), c.shift);
        if (c.snaps)
            EXPECT_FLOAT_EQ(wheel->hue, 4.0f / 12.0f) << c.discrete;
        else
            EXPECT_NEAR(wheel->hue, 0.37f, 0.003f) << c.discrete;
        EXPECT_EQ(wheel->shiftHeld, c.shift != 0);
        up();
    }
}

TEST_F(ColorWheelTest, triangleCornersGiveTheLimitsOfSaturationAndValue)
{
    struct Case {
        vec2 corner;
        float saturation;
        float value;
    };
    const vec2 c(88.0f);
    // The targets lie at twice the corner distance, well outside the triangle, so the drag has to
    // be held to its limits. The lower limit is 0.0001 rather than zero: both components reach it
    // at v1, and saturation alone at v2.
    for (const Case& k : {Case{c + 2.0f * wheel->v1, 0.0001f, 0.0001f}, Case{c + 2.0f * wheel->v0, 1.0f, 1.0f},
                          Case{c + 2.0f * wheel->v2, 0.0001f, 1.0f}}) {
        // The drag has to begin inside the triangle, and the centre is inside it however it is
        // turned. Once begun, it continues outside.
        down(c);
        ASSERT_TRUE(wheel->draggingTriangle);
        drag(k.corner);
        EXPECT_FLOAT_EQ(wheel->saturation, k.saturation);
        EXPECT_FLOAT_EQ(wheel->value, k.value);
        EXPECT_FLOAT_EQ(wheel->hue, 0.0f);
        up();
    }
}

TEST_F(ColorWheelTest, aColourSetFromOutsideTurnsTheTriangle)
{
    color = Color(0.0f, 1.0f, 0.0f);
    wheel->update();
    EXPECT_FLOAT_EQ(wheel->hue, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(wheel->saturation, 1.0f);
    EXPECT_FLOAT_EQ(wheel->value, 1.0f);
    // 120 degrees clockwise on screen: the hue corner points down and to the left.
    EXPECT_NEAR(wheel->p0.x, 88.0f - 0.5f * 69.5f, 1e-3f);
    // A hue of 1/3 is 120 degrees, with cosine -0.5 and sine 0.866, which puts the corner near
    // (53.25, 148.19).
    EXPECT_NEAR(wheel->p0.y, 88.0f + 0.866025f * 69.5f, 1e-3f);

    // A hidden wheel neither reads nor writes the colour.
    wheel->hide();
    color = Color(1, 1, 1);
    wheel->update();
    EXPECT_FLOAT_EQ(wheel->hue, 1.0f / 3.0f);
    wheel->show();
    wheel->update();
    // White has no saturation and reads as hue 0. Seeing it here also shows that the hidden wheel
    // left the colour as the test had set it.
    EXPECT_FLOAT_EQ(wheel->hue, 0.0f);
    EXPECT_FLOAT_EQ(wheel->saturation, 0.0f);
}

class HueRingDrawTest : public test::UiFixture {
protected:
    static constexpr int N = 64;

    // Pixels of the square drawn by a wheel of side 64 over a blue-grey background.
    Surface drawWheel(bool wau)
    {
        setTarget(ivec2(N, N));
        Draw::clear(bg);
        ColorWheel::Format format;
        format.size = static_cast<float>(N);
        ColorWheel wheel(parent, parent, vec2(0.0f), color, format);
        // The mode has to be set before update() and draw(), and the background cleared before
        // either, so that untouched pixels still show it.
        wheel.wauMode = wau;
        wheel.update();
        wheel.draw();
        return render();
    }

    // The hue at a pixel's centre, as the ring should show it.
    static float hueAt(ivec2 px)
    {
        // atan2 gives angles from minus half a turn to half a turn, so negative ones get a full
        // turn added: -0.25 becomes 0.75. The 0.5 measures from the pixel's centre instead of its
        // corner.
        float h = std::atan2(px.y + 0.5f - N / 2.0f, px.x + 0.5f - N / 2.0f) / kTwoPi;
        return h < 0.0f ? h + 1.0f : h;
    }
    // The pixel on the ring's middle at a hue, clear of the ring marker (the colour is red).
    static ivec2 ringPixel(float hue)
    {
        // 29.4 is to the outer radius 32 what 80.5, the middle of the larger wheel's ring, is to
        // 87.5.
        const vec2 p = vec2(N / 2.0f) + 29.4f * vec2(std::cos(hue * kTwoPi), std::sin(hue * kTwoPi));
        return ivec2(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }
    static bool within1(ColorA8u px, const Color& expected)
    {
        // One step either way absorbs rounding in the renderer: an expected 0.2 is 51 of 255, so
        // 50 to 52 pass.
        auto ok = [](int got, float want) { return std::abs(got - static_cast<int>(std::lround(want * 255.0f))) <= 1; };
        return ok(px.r, expected.r) && ok(px.g, expected.g) && ok(px.b, expected.b);
    }

    Rectf parent{0, 0, static_cast<float>(N), static_cast<float>(N)};
    Color color{1.0f, 0.0f, 0.0f};
    Color bg{0.2f, 0.4f, 0.6f};
};

TEST_F(HueRingDrawTest, theRingShowsTheSmoothHueAtItsScreenAngleAndNothingElsewhere)
{
    for (bool wau : {false, true}) {
        const Surface px = drawWheel(wau);
        // Starting at 2 and stopping at 14 keeps the samples away from hue 0, where the marker for
        // red covers the ring.
        for (int k = 2; k < 15; ++k) {
            const ivec2 at = ringPixel(k / 16.0f);
            // The expected hue comes from the chosen pixel's centre, not from k / 16, because one
            // pixel at this radius spans about 0.005 of a turn.
            Color want = utils::hsv2rgbSmooth(hueAt(at), 1.0f, 1.0f);
            if (wau)
                want = utils::simulateWauColor(want);
            EXPECT_TRUE(within1(px.getPixel(at), want)) << k << " wau " << wau << ": " << px.getPixel(at);
        }
        // Off the ring: the square's corner and the gap left of the triangle.
        EXPECT_TRUE(within1(px.getPixel({1, 1}), bg)) << px.getPixel({1, 1});
        EXPECT_TRUE(within1(px.getPixel({N - 2, N - 2}), bg));
        EXPECT_TRUE(within1(px.getPixel({N / 2 - 20, N / 2}), bg)) << px.getPixel({N / 2 - 20, N / 2});
    }
}

TEST_F(HueRingDrawTest, discreteColorsShowTwelveSectorsCentredOnTwelfths)
{
    discreteColors = true;
    const Surface px = drawWheel(false);
    for (int k = 1; k < 12; ++k) {
        // A sector reaches 1/24, about 0.0417, to either side of its centre. Samples at 0.03 plus
        // the permitted pixel error of 0.01 stay inside it, so three samples must show one flat
        // colour. Sector 0 is left out because the marker sits there.
        for (float off : {-0.03f, 0.0f, 0.03f}) {
            const ivec2 at = ringPixel(k / 12.0f + off);
            ASSERT_NEAR(hueAt(at), k / 12.0f + off, 0.01f);
            EXPECT_TRUE(within1(px.getPixel(at), utils::hsv2rgbSmooth(k / 12.0f, 1.0f, 1.0f)))
                << k << " " << off << ": " << px.getPixel(at);
        }
    }
}

} // namespace
} // namespace ks
