/*
 * Checks the surface an image element produces for a strip: its size, its resampling and its
 * colours. Tests write a generated picture to a folder, load it into the store, change public
 * fields of the element and call getSurface, which works from the fields as they are at that call.
 * The hardware type of the segment decides whether repeats are left to the device or stacked in
 * the surface. Further tests cover what happens at the limits: no LEDs, odd repeats, too many
 * pixels, a warp not yet prepared and an id the store doesn't have.
 */
#include "support/ImageFixtures.h"
#include "TestElements.h"

#include "elements/ImgElement.h"
#include "images/ImageBuffer.h"
#include "support/LogCapture.h"
#include "utils/Color.h"

#include <hsluv/Hsluv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace ks {
namespace {

using test::ImagesFolder;

DeviceSegment pixelSegment(int leds)
{
    return DeviceSegment(leds, HardwareParams(1000.0, 1000.0, 96.0f, 2));
}

// Hardware that shows pictures but is not pixel-prop hardware: repeats are laid out in the picture.
DeviceSegment otherSegment(int leds)
{
    return DeviceSegment(leds, HardwareParams(1000.0, 1000.0, 96.0f, 1));
}

class ImgSurface : public ::testing::Test {
protected:
    // Tests that load more than one picture pass a name for each, so that one file doesn't
    // overwrite another in the shared folder.
    std::shared_ptr<ImgElement> element(const Surface& picture, const std::string& name = "p.png")
    {
        const int id = store.loadImg(folder.write(name, picture));
        auto e = std::make_shared<ImgElement>(id, false, store, 1.0, 0.0);
        e->setTimes(0, 1000);
        return e;
    }
    static void setRepeat(ImgElement& e, double repeat) { e.adjRepeatV = repeat; }

    ImagesFolder folder;
    ImageBuffer store;
};

TEST_F(ImgSurface, picturesKeepTheirAspectOnTheStrip)
{
    auto e = element(test::smoothPicture(100, 50));
    // The width follows the height: 144 x 100 / 50 = 288. With two repeats one copy has 144 / 2 =
    // 72 rows and therefore 144 columns.
    EXPECT_EQ(e->getSurface(pixelSegment(144)).getSize(), ivec2(288, 144));
    EXPECT_EQ(e->getSurface(otherSegment(144)).getSize(), ivec2(288, 144));

    setRepeat(*e, 2.0);
    // Pixel props repeat the one copy themselves.
    EXPECT_EQ(e->getSurface(pixelSegment(144)).getSize(), ivec2(144, 72));
    // Elsewhere both copies are in the picture, stacked.
    const Surface stacked = e->getSurface(otherSegment(144));
    ASSERT_EQ(stacked.getSize(), ivec2(144, 144));
    // Away from the seams, where the resampling sees the neighbouring copy.
    for (int y : {10, 36, 60}) {
        for (int x : {0, 70, 143}) {
            const ColorA8u upper = stacked.getPixel({x, y});
            const ColorA8u lower = stacked.getPixel({x, y + 72});
            EXPECT_NEAR(upper.g, lower.g, 1) << x << "," << y;
            EXPECT_NEAR(upper.b, lower.b, 1) << x << "," << y;
        }
    }
    EXPECT_GT(stacked.getPixel({70, 60}).g, stacked.getPixel({70, 10}).g + 20); // each copy whole
}

TEST_F(ImgSurface, keepOriginalSizeOnPixelPropsKeepsTheBottomRows)
{
    const Surface picture = test::rowPicture(300, 200);
    auto e = element(picture);
    e->keepOriginalSize = true;
    const Surface s = e->getSurface(pixelSegment(144));
    ASSERT_EQ(s.getSize(), ivec2(300, 144));
    // 200 rows on 144 LEDs leave out the top 56, so surface row 0 is picture row 56 and row 143 is
    // picture row 199.
    for (int y : {0, 77, 143})
        EXPECT_EQ(s.getPixel({150, y}), picture.getPixel({150, y + 56})) << y;
    // A strip taller than the picture shows it as it is.
    EXPECT_EQ(e->getSurface(pixelSegment(256)), picture);
}

TEST_F(ImgSurface, smallPicturesAreResampledWithTheBoxFilter)
{
    // A row pattern that the two filters resample differently.
    for (int h : {40, 41}) {
        Surface picture(60, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 60; ++x)
                picture.setPixel({x, y}, {static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0), 0, 0, 255});
        auto e = element(picture, "checker" + std::to_string(h) + ".png");
        const DeviceSegment segment = otherSegment(97);
        // Taken from the element and not worked out here, because 60 x 97 / 40 = 145.5 lies right
        // on a rounding edge.
        const int columns = e->getColumnCountRounded(segment);
        // 40 rows is the last height that uses the box filter; 41 already uses the triangle
        // filter, so the two heights pin the limit from both sides.
        const auto filter = h <= 40 ? fw::ResizeFilter::Box : fw::ResizeFilter::Triangle;
        EXPECT_EQ(e->getSurface(segment), fw::resizeImage(picture, {columns, 97}, filter)) << h;
    }
}

TEST_F(ImgSurface, mirrorsKeepTheSizeAndShowTheMirroredCopies)
{
    const Surface picture = test::smoothPicture(80, 60);
    auto e = element(picture);
    e->adjMirrorX = true;
    Surface s = picture;
    e->applyVerticalSpacing(s); // no offsets: unchanged
    EXPECT_EQ(s, picture);

    const Surface mirrored = e->getSurface(otherSegment(60));
    ASSERT_EQ(mirrored.getSize(), ivec2(80, 60));
    // Columns x and 79 - x are partners around the middle of the 80 columns. The small tolerance
    // allows for resampling.
    for (int y : {5, 30, 55}) {
        for (int x : {3, 20, 35}) {
            const ColorA8u left = mirrored.getPixel({x, y});
            const ColorA8u right = mirrored.getPixel({79 - x, y});
            EXPECT_NEAR(left.r, right.r, 2) << x << "," << y;
            EXPECT_NEAR(left.b, right.b, 2) << x << "," << y;
        }
    }
    // The left half holds the whole picture squeezed: its red runs from dark to bright.
    EXPECT_LT(mirrored.getPixel({1, 30}).r, 40);
    EXPECT_GT(mirrored.getPixel({38, 30}).r, 210);
}

TEST_F(ImgSurface, verticalSpacingRepeatsEdgesOrCrops)
{
    const Surface picture = test::rowPicture(10, 100);
    auto e = element(picture);

    e->adjOffsetTop = 0.25f;
    Surface s = picture;
    e->applyVerticalSpacing(s);
    ASSERT_EQ(s.getSize(), ivec2(10, 100));
    // 0.25 of 100 rows repeat the top row; the whole picture is squeezed into the 75 rows below,
    // so row 26 shows about picture row 1 and row 99 still the last one.
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(s.getPixel({4, y}), picture.getPixel({4, 0})) << y;
    EXPECT_NEAR(s.getPixel({4, 26}).r, 1, 1);
    EXPECT_NEAR(s.getPixel({4, 99}).r, 99, 1);

    // A negative offset enlarges the picture to 1.25 strips, of which 0.25 is cut off: 0.25 / 1.25
    // = 20% of the picture. Row 50 then shows 20 + 50 x 0.8 = 60.
    e->adjOffsetTop = -0.25f; // the top 20 rows are cropped, the rest fills the height
    s = picture;
    e->applyVerticalSpacing(s);
    EXPECT_NEAR(s.getPixel({4, 0}).r, 20, 1);
    EXPECT_NEAR(s.getPixel({4, 50}).r, 60, 1);
    EXPECT_NEAR(s.getPixel({4, 99}).r, 99, 1);

    e->adjOffsetTop = 0.0f;
    e->adjOffsetBottom = 0.1f;
    // applyVerticalSpacing changes the surface in place, so each case has to start from a new copy
    // of the picture.
    s = picture;
    e->applyVerticalSpacing(s);
    for (int y = 90; y < 100; ++y)
        EXPECT_EQ(s.getPixel({4, y}), picture.getPixel({4, 99})) << y;

    // Offsets over the whole strip leave only the edge rows.
    e->adjOffsetTop = 0.6f;
    e->adjOffsetBottom = 0.6f;
    s = picture;
    e->applyVerticalSpacing(s);
    EXPECT_EQ(s.getPixel({4, 0}), picture.getPixel({4, 0}));
    EXPECT_EQ(s.getPixel({4, 99}), picture.getPixel({4, 99}));
}

TEST_F(ImgSurface, spacingLogsAsItAlwaysHas)
{
    auto e = element(test::rowPicture(4, 10));
    e->adjOffsetTop = 0.2f;
    e->adjOffsetBottom = 0.1f;
    // The messages are matched by their exact text, so rewording a log line breaks this test. 1 -
    // 0.2 - 0.1 = 0.7 of the height is left for the picture, which is why the imageRelSize message
    // is expected as well.
    test::LogCapture log;
    Surface s = test::rowPicture(4, 10);
    e->applyVerticalSpacing(s);
    EXPECT_EQ(log.count("Apply vertical streching"), 1);
    EXPECT_EQ(log.count("adjOffsetTop > 0.f"), 1);
    EXPECT_EQ(log.count("adjOffsetBottom > 0.f"), 1);
    EXPECT_EQ(log.count("imageRelSize > 0.f"), 1);
}

TEST_F(ImgSurface, colourAdjustments)
{
    Surface greys(3, 1, false);
    greys.setPixel({0, 0}, {64, 64, 64, 255});
    greys.setPixel({1, 0}, {128, 128, 128, 255});
    greys.setPixel({2, 0}, {192, 192, 192, 255});
    auto e = element(greys, "greys.png");
    // One row on one LED at the original size: nothing is resampled, so output pixels can be
    // compared directly with the input.
    e->keepOriginalSize = true;
    e->adjContrast = 2.0f;
    const DeviceSegment strip = pixelSegment(1);
    Surface s = e->getSurface(strip);
    ASSERT_EQ(s.getSize(), ivec2(3, 1));
    // Contrast 2 doubles the distance from the middle: v x 2 - 0.5. 64 gives 0.002, which
    // truncates to 0; 128 gives 0.504, which is 128; 192 gives 1.006, which is clamped to 255.
    EXPECT_EQ(s.getPixel({0, 0}).r, 0);
    EXPECT_EQ(s.getPixel({1, 0}).r, 128);
    EXPECT_EQ(s.getPixel({2, 0}).r, 255);

    // Recolouring keeps greys grey: they have no HSLuv saturation.
    e->adjContrast = 1.0f;
    e->adjRecolor = true;
    e->adjRecolorHue = 0.6f;
    s = e->getSurface(strip);
    for (int x = 0; x < 3; ++x) {
        const ColorA8u p = s.getPixel({x, 0});
        EXPECT_NEAR(p.r, greys.getPixel({x, 0}).r, 1) << x;
        EXPECT_NEAR(p.g, p.r, 1) << x;
        EXPECT_NEAR(p.b, p.r, 1) << x;
    }

    // A negative hue shift reaches the same colour as its positive twin.
    auto red = element(test::solidPicture(1, 1, 255, 0, 0), "red.png");
    red->keepOriginalSize = true;
    // Hue is counted in full turns, so -2/3 and 1/3 are one turn apart and both take red to green.
    // A shift that isn't wrapped would fail on the negative side.
    red->adjHueShift = -2.0f / 3.0f;
    const ColorA8u shifted = red->getSurface(strip).getPixel({0, 0});
    red->adjHueShift = 1.0f / 3.0f;
    EXPECT_EQ(red->getSurface(strip).getPixel({0, 0}), shifted);
    EXPECT_EQ(shifted.g, 255);
    EXPECT_EQ(shifted.r, 0);
}

// The colour steps worked out once per colour and many colours at a time give what the plain
// per-pixel formula gives.
TEST_F(ImgSurface, colourAdjustmentsFollowThePerPixelFormula)
{
    // Noise over a gradient: many colours, some repeated in rows, columns and far apart.
    Surface picture(160, 90, false);
    // The fixed seed gives the same picture on each run, which the count of differing channels
    // below relies on. Green takes one of six levels, so colours repeat; blue is a gradient in the
    // upper half and noise in the lower.
    std::mt19937 random(11);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            picture.setPixel({x, y}, {static_cast<std::uint8_t>(x * 255 / 159), static_cast<std::uint8_t>(random() % 6 * 51),
                                      static_cast<std::uint8_t>(y < 45 ? y * 5 : random() % 256), 255});
    auto e = element(picture, "noise.png");
    e->keepOriginalSize = true;

    struct Case {
        bool recolor;
        float hue, contrast, brightness, shift, saturation;
    };
    const Case cases[] = {{true, 0.55f, 1.2f, 1.0f, 0.0f, 1.0f},
                          {true, 0.9f, 1.0f, 0.8f, 0.3f, 0.7f},
                          {false, 0.0f, 1.5f, 1.1f, -0.1f, 1.3f}};
    for (const Case& k : cases) {
        e->adjRecolor = k.recolor;
        e->adjRecolorHue = k.hue;
        e->adjContrast = k.contrast;
        e->adjBrightness = k.brightness;
        e->adjHueShift = k.shift;
        e->adjSaturation = k.saturation;
        const Surface s = e->getSurface(pixelSegment(90));
        ASSERT_EQ(s.getSize(), picture.getSize());

        int differing = 0;
        int largest = 0;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 160; ++x) {
                const ColorA8u in = picture.getPixel({x, y});
                float h = 0, sat = 0, v = 0;
                utils::rgbToHsv(in.r / 255.0f, in.g / 255.0f, in.b / 255.0f, h, sat, v);
                // The order of the steps matters: shift and saturation in HSV first, then the
                // recolouring, then brightness and contrast. The shifted hue may leave 0 to 1, as
                // with -0.1 in the third case.
                Color c = utils::hsv2rgb(h + k.shift, sat * k.saturation, v);
                if (k.recolor) {
                    double hh = 0, ss = 0, ll = 0, r = 0, g = 0, b = 0;
                    rgb2hsluv(c.r, c.g, c.b, &hh, &ss, &ll);
                    // Recolouring replaces the hue and keeps the HSLuv saturation and lightness of
                    // the already shifted colour. The setting runs from 0 to 1, the library takes
                    // degrees: 0.55 becomes 198.
                    hsluv2rgb(static_cast<double>(k.hue) * 360.0, ss, ll, &r, &g, &b);
                    c = Color(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
                }
                // Keeps the middle in place for any contrast: with 1.2 the offset is -0.1, and 0.5
                // x 1.2 - 0.1 is 0.5 again.
                const float offset = 0.5f - k.contrast * 0.5f;
                auto channel = [&](float x) {
                    // The cast truncates, so a tiny difference in floating point can move a
                    // channel by one level. That is why the checks below allow a difference of 1
                    // in a few channels.
                    return static_cast<int>(std::clamp(x * k.brightness * k.contrast + offset, 0.0f, 1.0f) * 255.0f);
                };
                const ColorA8u out = s.getPixel({x, y});
                for (const int d : {channel(c.r) - out.r, channel(c.g) - out.g, channel(c.b) - out.b}) {
                    differing += d != 0;
                    largest = std::max(largest, std::abs(d));
                }
            }
        }
        EXPECT_LE(largest, 1) << k.hue;
        EXPECT_LE(differing, 15) << k.hue; // a channel or two of 43,200 at a rounding edge
    }
}

TEST_F(ImgSurface, jpegAndAlphaPicturesExportAsRgb)
{
    auto jpeg = element(test::smoothPicture(64, 32), "photo.jpg");
    const Surface s = jpeg->getSurface(pixelSegment(32));
    EXPECT_EQ(s.getSize(), ivec2(64, 32));
    EXPECT_FALSE(s.hasAlpha());

    auto alpha = element(test::smoothPicture(64, 32, true), "glass.png");
    const Surface a = alpha->getSurface(pixelSegment(32));
    EXPECT_FALSE(a.hasAlpha());
    // Premultiplied: the nearly transparent left edge is dark.
    EXPECT_LT(a.getPixel({0, 16}).b, 40);
}

TEST_F(ImgSurface, degenerateSettingsNeverFail)
{
    auto e = element(test::smoothPicture(40, 20));
    EXPECT_TRUE(e->getSurface(pixelSegment(0)).empty());
    EXPECT_TRUE(e->getSurface(pixelSegment(-3)).empty());
    // Repeats of zero or less count as one: the picture fills the 20 rows and is 40 columns wide.
    // Dividing the strip by such a repeat would give an infinite or a negative height.
    for (double repeat : {0.0, -2.0}) {
        setRepeat(*e, repeat);
        EXPECT_EQ(e->getSurface(otherSegment(20)).getSize(), ivec2(40, 20)) << repeat;
        EXPECT_EQ(e->getColumnCountRounded(pixelSegment(20)), 40) << repeat;
        EXPECT_EQ(e->getRowsPerRepeat(pixelSegment(20)), 20) << repeat;
    }
    setRepeat(*e, 0.01); // a tiny fraction of the picture, stretched
    EXPECT_EQ(e->getSurface(pixelSegment(20)).getHeight(), 20);
    setRepeat(*e, 1.0);
    e->adjOffsetTop = 0.5f;
    e->adjOffsetBottom = 0.5f; // no strip left for the picture
    EXPECT_EQ(e->getSurface(otherSegment(20)).getHeight(), 20);
    // 1 - 0.5 - 0.5 leaves no height to derive a width from, yet the count must not fall below one
    // column.
    EXPECT_GE(e->getColumnCountRounded(otherSegment(20)), 1);
}

TEST_F(ImgSurface, surfacesPastThePixelBudgetAreRefused)
{
    // The original width stacked a million times over a non-pixel strip: 300 x 80,000,000.
    auto e = element(test::rowPicture(300, 200), "huge.png");
    e->keepOriginalSize = true;
    setRepeat(*e, 1e6);
    {
        test::LogCapture log;
        // 300 x 80 x 10^6 is 2.4 x 10^10 pixels. The refusal is an empty surface plus a log line
        // that names the size and the picture, so callers have to expect an empty result.
        EXPECT_TRUE(e->getSurface(otherSegment(80)).empty());
        EXPECT_EQ(log.count("Image surface of 300 x 8e+07 pixels for "), 1) << log.text();
        EXPECT_EQ(log.count("huge.png refused: more than 67108864 pixels"), 1) << log.text();
    }
    // Within the budget the repeat is laid out as before.
    setRepeat(*e, 3.0);
    // The same sum is now 300 x 80 x 3 = 72,000 pixels. The result is as high as the strip has
    // LEDs, whatever the repeat.
    EXPECT_EQ(e->getSurface(otherSegment(80)).getSize(), ivec2(300, 80));
}

TEST_F(ImgSurface, warpExportsOnlyWhatWasPrepared)
{
    auto e = element(test::smoothPicture(40, 20));
    e->curvature.warp = true;
    e->setModifiers();
    // With warp on, getSurface doesn't compute the warped picture itself; it returns an empty
    // surface until exportSurface is set.
    EXPECT_TRUE(e->getSurface(pixelSegment(20)).empty());
    e->exportSurface = std::make_shared<Surface>(test::smoothPicture(30, 40));
    // A prepared surface is fitted to the strip in height only: 30 x 40 becomes 30 x 20. At a
    // matching height it is returned unchanged.
    EXPECT_EQ(e->getSurface(pixelSegment(20)).getSize(), ivec2(30, 20));
    EXPECT_EQ(e->getSurface(pixelSegment(40)), *e->exportSurface);
}

TEST_F(ImgSurface, anIdTheStoreLacksShowsThePlaceholderAndKeepsTheId)
{
    // Has to exist before the element, because the message is logged while the element is
    // constructed.
    test::LogCapture log;
    ImgElement e(5, false, store, 1.0, 0.0);
    // The id stays 5 although the placeholder is shown, so the element still says which picture it
    // refers to.
    EXPECT_EQ(e.imageId, 5);
    ASSERT_TRUE(e.sourceSurface);
    EXPECT_EQ(*e.sourceSurface, *ImageBuffer::loadPlaceholder());
    EXPECT_EQ(e.getName(), "nope.png");
    EXPECT_EQ(log.count("Image id 5 is not in the image store"), 1);
    EXPECT_EQ(e.getSurface(pixelSegment(50)).getHeight(), 50);

    ImgElement rebound;
    // Binding a store later through setImage follows the same rule as the constructor: unknown id
    // kept, placeholder shown.
    rebound.setImage(&store, 9);
    EXPECT_EQ(rebound.imageId, 9);
    EXPECT_FALSE(rebound.isTemplate());
    EXPECT_EQ(rebound.getSourceSize(), ImageBuffer::loadPlaceholder()->getSize());
}

TEST_F(ImgSurface, qsfScriptsReplaceThePictureByBlack)
{
    auto e = element(test::solidPicture(2, 2, 1, 1, 1));
    e->setTimes(1500, 2500);
    // Only the start time, 1500, enters the script; the picture's own colour 1,1,1 must not. The
    // text is compared exactly, including the spaces before the line breaks.
    EXPECT_EQ(e->getQsfScript("1"), "\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n1500ms: setrgb 1 0ms > 0,0,0 \n");
}

} // namespace
} // namespace ks
