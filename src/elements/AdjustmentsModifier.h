#pragma once
// The image element's flips, mirrors, spacing, vertical repeat and colour adjustments on the
// graphics card. Reads the element's fields at every apply; the element outlives its chain.
#include "elements/ElementModifier.h"

namespace ks {

class AdjustmentsModifier final : public ElementModifier {
public:
    AdjustmentsModifier(const float* offsetTop, const float* offsetBottom, const bool* flipX, const bool* flipY,
                        const bool* mirrorX, const bool* mirrorY, const double* repeatV, const float* contrast,
                        const float* brightness, const float* hueShift, const float* saturation,
                        const bool* recolor, const float* recolorHue);

    void apply(const gl::TextureRef& input, const gl::FboRef& output) override;
    // The element marks itself dirty when its fields change.
    bool checkChanged() override { return false; }
    ivec2 getOutputSize(int32_t width, int32_t height) override { return {width, height}; }
    gl::GlslProgRef getShader() override;

private:
    const float* offsetTop;
    const float* offsetBottom;
    const bool* flipX;
    const bool* flipY;
    const bool* mirrorX;
    const bool* mirrorY;
    const double* repeatV;
    const float* contrast;
    const float* brightness;
    const float* hueShift;
    const float* saturation;
    const bool* recolor;
    const float* recolorHue;
};

} // namespace ks
