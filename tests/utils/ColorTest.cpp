/*
 * Pins down the colour conversions with worked values: the wau simulation and its shader text,
 * strings of 0..255 channels, grey and mixing, and hue conversions both ways. Hue runs from 0 to 1
 * for the whole circle. Much of the tables covers bad input, since NaN, infinite and out-of-range
 * channels must still give defined results. The last tests tie functions together, by taking a
 * smooth hue to a colour and back, and by comparing wrapped channels with their plain equivalents.
 */
#include "utils/Color.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using ks::fw::Color;
using namespace ks::utils;

namespace {

// Alpha is not compared. A NaN channel fails, because EXPECT_NEAR needs a true comparison.
void expectColor(const Color& got, const Color& want, float tol = 1e-5f)
{
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
}

} // namespace

TEST(Color, wauSimulation)
{
    struct Case {
        glm::vec3 in, out;
    };
    // Pure green and pure blue give the same vectors as WAUamber and WAUuv in the shader test
    // below, so the two must change together.
    for (const Case& c : std::initializer_list<Case>{
             {{1, 1, 1}, {1, 0.64f, 0.8f}},
             {{0, 1, 0}, {1, 0.6f, 0}},
             {{0, 0, 0}, {0, 0, 0}},
             {{0, 0, 1}, {0.5f, 0, 1}},
         }) {
        glm::vec3 got = simulateWauColor(c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-6f);
        EXPECT_NEAR(got.y, c.out.y, 1e-6f);
        EXPECT_NEAR(got.z, c.out.z, 1e-6f);
    }
    expectColor(simulateWauColor(Color(1, 1, 1)), Color(1, 0.64f, 0.8f));
}

TEST(Color, wauShaderCodeCarriesTheConstants)
{
    // The capture has to exist before the call, because the constants are logged while the code is
    // built.
    ks::test::LogCapture log;
    std::string code = simulateWauColorGLSLfunc();
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(code.rfind("uniform bool wauMode = false;\n", 0), 0u);
    for (const char* line : {"const vec3 WAUwhite = vec3(1,1,1);\n", "const vec3 WAUamber = vec3(1,0.6,0);\n",
                             "const vec3 WAUuv = vec3(0.5,0,1);\n"}) {
        EXPECT_NE(code.find(line), std::string::npos) << line;
        // The log is searched for the line without its final newline.
        EXPECT_NE(log.text().find(std::string(line, std::strlen(line) - 1)), std::string::npos) << line;
    }
    EXPECT_NE(code.find("\n\nvec3 colorModifier(vec3 sourceRgb)"), std::string::npos);
}

TEST(Color, colorToStringRoundsHalfAwayFromZero)
{
    struct Case {
        Color c;
        const char* expected;
    };
    // 0.67 * 255 is 170.85 and gives 171, while 0.5 * 255 is 127.5 and gives 128. Clamping has to
    // come before the conversion to an integer, which is undefined for a float too large for it.
    for (const Case& c : std::initializer_list<Case>{
             {Color(0, 0.67f, 1), "0, 171, 255"},
             {Color(1, 0.5f, 0), "255, 128, 0"},
             {Color(0.999f, 0.5f, 0.002f), "255, 128, 1"},
             {Color(0, 0, 0), "0, 0, 0"},
             // Out of range and NaN: scripts only ever carry 0..255.
             {Color(2, -0.5f, std::nanf("")), "255, 0, 0"},
             {Color(1e30f, -1e30f, std::numeric_limits<float>::infinity()), "255, 0, 255"},
             {Color(-std::numeric_limits<float>::infinity(), 1.002f, -0.001f), "0, 255, 0"},
         })
        EXPECT_EQ(colorToString(c.c), c.expected);
}

TEST(Color, grayAndMix)
{
    expectColor(grayOf(Color(1, 0, 0)), Color(0.3f, 0.3f, 0.3f));
    expectColor(grayOf(Color(1, 1, 1)), Color(1, 1, 1));
    // The factor is the share of the first colour: 0.25 keeps a quarter of the red and takes three
    // quarters of the blue.
    expectColor(mixColor(Color(1, 0, 0), Color(0, 0, 1), 0.25f), Color(0.25f, 0, 0.75f));
}

TEST(Color, rgbToHsv)
{
    float h, s, v;
    rgbToHsv(1, 0, 0, h, s, v);
    EXPECT_NEAR(h, 0, 1e-6f);
    EXPECT_NEAR(s, 1, 1e-6f);
    EXPECT_NEAR(v, 1, 1e-6f);
    // Grey has no hue; it must read as 0 with no saturation, not as the result of a division by
    // zero.
    rgbToHsv(0.5f, 0.5f, 0.5f, h, s, v);
    EXPECT_NEAR(h, 0, 1e-6f);
    EXPECT_NEAR(s, 0, 1e-6f);
    EXPECT_NEAR(v, 0.5f, 1e-6f);
    rgbToHsv(0, 0, 2, h, s, v);
    EXPECT_NEAR(h, 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(v, 1, 1e-6f);
    // Channels that are no number read as 0, infinite ones as their end of the range.
    const float inf = std::numeric_limits<float>::infinity();
    // The channels become 0, 1 and 0, which is pure green with hue 1/3.
    rgbToHsv(std::nanf(""), inf, -inf, h, s, v);
    EXPECT_NEAR(h, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(s, 1, 1e-6f);
    EXPECT_NEAR(v, 1, 1e-6f);
    rgbToHsv(std::nanf(""), std::nanf(""), std::nanf(""), h, s, v);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(s, 0.0f);
}

TEST(Color, hsv2rgbWrapsEveryHue)
{
    struct Case {
        float h, s, v;
        Color expected;
    };
    // Whole turns drop out, so 1.25 and -0.75 both equal 0.25. Saturation and value are clamped
    // instead: 2 and 3 count as 1. An infinite hue reads as 0, a NaN saturation gives white and a
    // NaN value black.
    for (const Case& c : std::initializer_list<Case>{
             {0, 1, 1, Color(1, 0, 0)},
             {1.0f / 3, 1, 1, Color(0, 1, 0)},
             {2.0f / 3, 1, 1, Color(0, 0, 1)},
             {0.25f, 1, 1, Color(0.5f, 1, 0)},
             {1.25f, 1, 1, Color(0.5f, 1, 0)},
             {-0.75f, 1, 1, Color(0.5f, 1, 0)},
             {-0.25f, 1, 1, Color(0.5f, 0, 1)},
             {0.5f, 0, 0.5f, Color(0.5f, 0.5f, 0.5f)},
             {0, 2, 3, Color(1, 0, 0)},
             {std::numeric_limits<float>::infinity(), 1, 1, Color(1, 0, 0)},
             {std::nanf(""), std::nanf(""), 1, Color(1, 1, 1)},
             {0.5f, 1, std::nanf(""), Color(0, 0, 0)},
         })
        expectColor(hsv2rgb(c.h, c.s, c.v), c.expected, 1e-5f);
}

TEST(Color, smoothHueCircleAndItsInverse)
{
    expectColor(hsv2rgbSmooth(0, 1, 1), Color(1, 0, 0));
    // Halfway between red and yellow the linear circle gives 0.5 green; smoothstep keeps 0.5.
    expectColor(hsv2rgbSmooth(1.0f / 12, 1, 1), Color(1, 0.5f, 0));
    // A quarter of the way the linear 0.25 becomes 0.15625.
    expectColor(hsv2rgbSmooth(1.0f / 24, 1, 1), Color(1, 0.15625f, 0));

    EXPECT_EQ(inverseSmoothstep(0), 0.0f);
    EXPECT_EQ(inverseSmoothstep(255), 1.0f);
    // Smoothstep maps one half to itself, and 127/255 and 128/255 lie just either side of it, so
    // no byte gives exactly one half.
    EXPECT_LT(inverseSmoothstep(127), 0.5f);
    EXPECT_GT(inverseSmoothstep(128), 0.5f);
    for (int i = 0; i < 256; ++i) {
        float x = inverseSmoothstep(i);
        EXPECT_NEAR(3 * x * x - 2 * x * x * x, i / 255.0f, 1e-5f) << i;
    }

    // The loop stops short of 1, which is the same red as hue 0 and could not be told apart on the
    // way back. Smoothstep is flat near its ends, so a small channel error there grows into a
    // larger hue error, hence the wider tolerance for hue.
    for (float h = 0.0f; h < 0.99f; h += 0.05f) {
        Color c = hsv2rgbSmooth(h, 1, 1);
        glm::vec3 hsv = colorToWheelPos(c);
        EXPECT_NEAR(hsv.x, h, 0.01f) << h;
        EXPECT_NEAR(hsv.y, 1, 1e-4f);
        EXPECT_NEAR(hsv.z, 1, 1e-4f);
    }
}

TEST(Color, wheelPositionWrapsEveryFiniteChannel)
{
    // Each channel is brought into 0..1 by whole steps: above 1 it lands in (0, 1], below 0 in [0, 1).
    const float big = std::numeric_limits<float>::max();
    struct Case {
        float in, wrapped;
    };
    for (const Case& c : std::initializer_list<Case>{
             {3.25f, 0.25f}, {-0.75f, 0.25f}, {-2.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f},
             // Past 2^24 subtracting 1 no longer changes a float: these must still end.
             {2e7f, 1.0f}, {-2e7f, 0.0f}, {16777217.0f, 1.0f}, {big, 1.0f}, {-big, 0.0f},
             {std::nanf(""), 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f},
         }) {
        SCOPED_TRACE(c.in);
        // The expected position comes from the same function, so this checks the wrapping alone,
        // not the hue. Exact equality works because the wrapped values are exact in binary.
        const glm::vec3 want = colorToWheelPos(glm::vec3(c.wrapped, 0.5f, 0.2f));
        const glm::vec3 got = colorToWheelPos(glm::vec3(c.in, 0.5f, 0.2f));
        EXPECT_EQ(got, want);
        EXPECT_EQ(colorToWheelPos(glm::vec3(0.5f, c.in, 0.2f)), colorToWheelPos(glm::vec3(0.5f, c.wrapped, 0.2f)));
    }
}
