#include "support/ImageFixtures.h"

#include "elements/ImgElement.h"
#include "images/ImageBuffer.h"
#include "support/GlContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace ks {
namespace {

// The element texture (adjustment shader on the GPU) against the export columns (the processor
// steps) for the same settings. Both are resampled to one size before they are compared: the
// texture keeps the picture's size, the export has one column per element column and one row per
// LED. The small remaining differences come from the order of resampling and colour steps.
class AdjustmentShader : public test::GlTest {
protected:
    struct Difference {
        int max = 0;
        double mean = 0.0;
    };

    static Difference compare(const Surface& a, const Surface& b)
    {
        const ivec2 size(80, 64);
        const Surface x = fw::resizeImage(a.converted(false), size, fw::ResizeFilter::Triangle);
        const Surface y = fw::resizeImage(b.converted(false), size, fw::ResizeFilter::Triangle);
        Difference d;
        long sum = 0;
        for (std::size_t i = 0; i < x.getDataSize(); ++i) {
            const int diff = std::abs(int(x.getData()[i]) - int(y.getData()[i]));
            d.max = std::max(d.max, diff);
            sum += diff;
        }
        d.mean = static_cast<double>(sum) / static_cast<double>(x.getDataSize());
        return d;
    }
};

TEST_F(AdjustmentShader, gpuPictureMatchesTheExportColumns)
{
    test::ImagesFolder folder;
    ImageBuffer store;
    const int id = store.loadImg(folder.write("smooth.png", test::smoothPicture(320, 256)));
    // Hardware that shows pictures without being pixel-prop hardware; no vertical repeat.
    const DeviceSegment segment(256, HardwareParams(1000.0, 1000.0, 96.0f, 1));

    struct Case {
        const char* name;
        std::function<void(ImgElement&)> set;
    };
    const Case cases[] = {
        {"as it is", [](ImgElement&) {}},
        {"flip x", [](ImgElement& e) { e.adjFlipX = true; }},
        {"flip y", [](ImgElement& e) { e.adjFlipY = true; }},
        {"mirror x", [](ImgElement& e) { e.adjMirrorX = true; }},
        {"mirror y", [](ImgElement& e) { e.adjMirrorY = true; }},
        {"mirrors and flip", [](ImgElement& e) { e.adjMirrorX = e.adjMirrorY = e.adjFlipX = true; }},
        {"top spacing", [](ImgElement& e) { e.adjOffsetTop = 0.25f; }},
        {"bottom spacing", [](ImgElement& e) { e.adjOffsetBottom = 0.2f; }},
        {"top crop", [](ImgElement& e) { e.adjOffsetTop = -0.25f; }},
        {"bottom crop", [](ImgElement& e) { e.adjOffsetBottom = -0.3f; }},
        {"spacing and crop", [](ImgElement& e) { e.adjOffsetTop = 0.15f, e.adjOffsetBottom = -0.2f; }},
        {"flip with spacing", [](ImgElement& e) { e.adjFlipY = true, e.adjOffsetTop = 0.1f; }},
        {"hue shift", [](ImgElement& e) { e.adjHueShift = 0.3f; }},
        {"negative hue shift", [](ImgElement& e) { e.adjHueShift = -0.45f; }},
        {"saturation", [](ImgElement& e) { e.adjSaturation = 0.4f; }},
        {"oversaturation", [](ImgElement& e) { e.adjSaturation = 1.8f; }},
        {"brightness", [](ImgElement& e) { e.adjBrightness = 1.5f; }},
        {"contrast", [](ImgElement& e) { e.adjContrast = 1.7f; }},
        {"low contrast", [](ImgElement& e) { e.adjContrast = 0.5f; }},
        {"recolour", [](ImgElement& e) { e.adjRecolor = true, e.adjRecolorHue = 0.6f; }},
        {"recolour default hue", [](ImgElement& e) { e.adjRecolor = true; }},
        {"repeat", [](ImgElement& e) { e.adjRepeatV = 2.0; }},
        {"everything", [](ImgElement& e) {
             e.adjFlipX = e.adjMirrorY = e.adjRecolor = true;
             e.adjOffsetTop = 0.1f;
             e.adjHueShift = 0.2f;
             e.adjBrightness = 0.8f;
             e.adjContrast = 1.2f;
             e.adjSaturation = 0.7f;
             e.adjRecolorHue = 0.3f;
         }},
    };
    for (const Case& c : cases) {
        ImgElement e(id, false, store, 1.0, 0.0);
        e.setTimes(0, 1000);
        c.set(e);
        e.dirty = true;
        e.getTexture();
        const Surface gpu = e.getRenderedFbo()->readPixels8u();
        ASSERT_EQ(gpu.getSize(), ivec2(320, 256)) << c.name;
        const Surface cpu = e.getSurface(segment);
        ASSERT_EQ(cpu.getHeight(), 256) << c.name;
        const Difference d = compare(gpu, cpu);
        // At most 3 steps of 255 anywhere, under half a step on average.
        EXPECT_LE(d.max, 3) << c.name << " mean " << d.mean;
        EXPECT_LT(d.mean, 0.5) << c.name << " max " << d.max;
    }

    // The comparison tells settings apart: a flipped texture is far from the plain export.
    ImgElement plain(id, false, store, 1.0, 0.0);
    ImgElement flipped(id, false, store, 1.0, 0.0);
    flipped.adjFlipY = true;
    flipped.getTexture();
    EXPECT_GT(compare(flipped.getRenderedFbo()->readPixels8u(), plain.getSurface(segment)).max, 50);
}

} // namespace
} // namespace ks
