/*
 * Checks the colour conversions between RGB and HSLuv, and the HPLuv variant, by known values,
 * round trips and limits. RGB channels run from 0 to 1, hue from 0 to below 360, saturation and
 * lightness up to 100. HsluvHueChange, which gives a colour a new hue in one step, is held against
 * the long way through rgb2hsluv and hsluv2rgb, one colour at a time and in a batch.
 */
#include <hsluv/Hsluv.h>

#include <gtest/gtest.h>

#include <vector>

namespace ks {
namespace {

struct Hsl {
    double h, s, l;
};

Hsl toHsluv(double r, double g, double b)
{
    Hsl out{};
    rgb2hsluv(r, g, b, &out.h, &out.s, &out.l);
    return out;
}

TEST(Hsluv, referenceColours)
{
    const Hsl red = toHsluv(1, 0, 0);
    EXPECT_NEAR(red.h, 12.177, 0.0005);
    EXPECT_NEAR(red.s, 100.0, 0.0005);
    EXPECT_NEAR(red.l, 53.237, 0.0005);
    double r = 0, g = 0, b = 0;
    hsluv2rgb(red.h, red.s, red.l, &r, &g, &b);
    EXPECT_NEAR(r, 1.0, 1e-9);
    EXPECT_NEAR(g, 0.0, 1e-9);
    EXPECT_NEAR(b, 0.0, 1e-9);

    const Hsl white = toHsluv(1, 1, 1);
    // Hue and saturation mean nothing for white and black, so exact zeros are expected here, not
    // rounding noise.
    EXPECT_EQ(white.h, 0.0);
    EXPECT_EQ(white.s, 0.0);
    EXPECT_NEAR(white.l, 100.0, 1e-9);
    const Hsl black = toHsluv(0, 0, 0);
    EXPECT_EQ(black.h, 0.0);
    EXPECT_EQ(black.s, 0.0);
    EXPECT_EQ(black.l, 0.0);
}

TEST(Hsluv, greysHaveNoHueAndStayGreyAtAnyHue)
{
    const Hsl grey = toHsluv(0.5, 0.5, 0.5);
    EXPECT_EQ(grey.h, 0.0);
    // The saturation may carry a little rounding noise, and the loop feeds it back as it is, so
    // the result is compared only to 1e-6.
    EXPECT_NEAR(grey.s, 0.0, 1e-6);
    for (double hue : {0.0, 12.2, 130.0, 359.0}) {
        double r = 0, g = 0, b = 0;
        hsluv2rgb(hue, grey.s, grey.l, &r, &g, &b);
        EXPECT_NEAR(r, 0.5, 1e-6) << hue;
        EXPECT_NEAR(g, 0.5, 1e-6) << hue;
        EXPECT_NEAR(b, 0.5, 1e-6) << hue;
        hsluv2rgb(hue, 0.0, 70.0, &r, &g, &b);
        EXPECT_NEAR(r, g, 1e-9) << hue;
        EXPECT_NEAR(g, b, 1e-9) << hue;
    }
}

TEST(Hsluv, roundTripsAndGamut)
{
    // The third colour lies wholly on the straight part of the sRGB curve, below about 0.04045;
    // the last two are corners of the gamut.
    const double colours[][3] = {
        {0.2, 0.6, 0.9}, {0.9, 0.9, 0.1}, {0.01, 0.02, 0.03}, {0.7, 0.1, 0.8}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0},
    };
    for (const auto& c : colours) {
        double h = 0, s = 0, l = 0, r = 0, g = 0, b = 0;
        rgb2hsluv(c[0], c[1], c[2], &h, &s, &l);
        EXPECT_GE(h, 0.0);
        EXPECT_LT(h, 360.0);
        EXPECT_LE(s, 100.0 + 1e-6);
        hsluv2rgb(h, s, l, &r, &g, &b);
        EXPECT_NEAR(r, c[0], 1e-9);
        EXPECT_NEAR(g, c[1], 1e-9);
        EXPECT_NEAR(b, c[2], 1e-9);

        double p = 0;
        // This overwrites h and l, which is fine because the HSLuv round trip is finished. No
        // upper limit is checked for p, as it can pass 100.
        rgb2hpluv(c[0], c[1], c[2], &h, &p, &l);
        hpluv2rgb(h, p, l, &r, &g, &b);
        EXPECT_NEAR(r, c[0], 1e-9);
        EXPECT_NEAR(g, c[1], 1e-9);
        EXPECT_NEAR(b, c[2], 1e-9);
    }
    // Full saturation at any hue stays inside the gamut.
    for (double hue = 0; hue < 360; hue += 15) {
        double r = 0, g = 0, b = 0;
        // Saturation 100 lies on the gamut's edge, so a channel may miss 0 or 1 by rounding; hence
        // the 1e-9 margins.
        hsluv2rgb(hue, 100.0, 60.0, &r, &g, &b);
        for (double v : {r, g, b}) {
            EXPECT_GE(v, -1e-9) << hue;
            EXPECT_LE(v, 1.0 + 1e-9) << hue;
        }
    }
    // Pastel saturation is relative to the chroma every hue reaches: the pure primaries exceed it.
    double h = 0, p = 0, l = 0;
    rgb2hpluv(1, 0, 0, &h, &p, &l);
    EXPECT_GT(p, 100.0);
}

TEST(Hsluv, hueChangeMatchesTheRoundTrip)
{
    // Bytes in double and in float (the looked-up channels), values within float rounding of a
    // byte, values between bytes, both sides of the curve's bend, greys, black and white.
    std::vector<double> levels;
    for (int k = 0; k < 256; k += 5) {
        levels.push_back(k / 255.0);
        levels.push_back(static_cast<float>(k) / 255.0f);
        levels.push_back(k / 255.0 + 3e-8);
    }
    // 0.0404 and 0.0405 lie on either side of the decoding bend near 0.04045, 0.0031 just below
    // the encoding bend near 0.00313, and 0.5 / 255 halfway between bytes 0 and 1.
    for (double v : {0.0031, 0.0405, 0.0404, 0.5 / 255.0, 0.999999})
        levels.push_back(v);

    std::vector<double> batch;
    for (double hue : {0.0, 12.177, 200.0, 359.9}) {
        const HsluvHueChange change(hue);
        batch.clear();
        std::vector<double> expected;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // The factors mix unrelated levels into one colour: of the 161 levels, i = 10 picks
            // numbers 10, 70 and 135.
            const double c[3] = {levels[i], levels[(i * 7) % levels.size()], levels[(i * 13 + 5) % levels.size()]};
            const double grey[3] = {c[0], c[0], c[0]};
            for (const double* colour : {c, grey}) {
                double h = 0, s = 0, l = 0, r = 0, g = 0, b = 0;
                rgb2hsluv(colour[0], colour[1], colour[2], &h, &s, &l);
                hsluv2rgb(hue, s, l, &r, &g, &b);
                double one[3] = {};
                change.apply(colour[0], colour[1], colour[2], &one[0], &one[1], &one[2]);
                EXPECT_NEAR(one[0], r, 1e-12);
                EXPECT_NEAR(one[1], g, 1e-12);
                EXPECT_NEAR(one[2], b, 1e-12);
                // The single results, not the round trip's, become the expectation, so the batch
                // can be compared exactly below.
                expected.insert(expected.end(), one, one + 3);
                batch.insert(batch.end(), colour, colour + 3);
            }
        }
        // Many at a time give each colour what it gets alone.
        change.apply(batch.data(), batch.size() / 3);
        // The batch was changed in place; its count is in colours, not in doubles, hence the
        // division by 3.
        EXPECT_EQ(batch, expected) << hue;
    }
}

TEST(Hsluv, byteChannelsRoundTrip)
{
    for (int k = 0; k < 256; ++k) {
        for (double v : {k / 255.0, static_cast<double>(static_cast<float>(k) / 255.0f)}) {
            // The second channel runs against the first, and 0.25 falls between two bytes (63.75
            // of 255), so one colour mixes both kinds of channel.
            const double c[3] = {v, 1.0 - v, 0.25};
            double h = 0, s = 0, l = 0, r = 0, g = 0, b = 0;
            rgb2hsluv(c[0], c[1], c[2], &h, &s, &l);
            hsluv2rgb(h, s, l, &r, &g, &b);
            EXPECT_NEAR(r, c[0], 1e-9) << k;
            EXPECT_NEAR(g, c[1], 1e-9) << k;
            EXPECT_NEAR(b, c[2], 1e-9) << k;
        }
    }
}

} // namespace
} // namespace ks
