/*
 * Runs an image through the imgAdjustment.frag shader. The constructor stores pointers to the
 * element's settings, and apply reads them afresh on every run, so an edit takes effect at the
 * next apply without rebuilding the modifier.
 */
#include "elements/AdjustmentsModifier.h"

namespace ks {

// The pointers are dereferenced without a check, so each must point to a live value.
AdjustmentsModifier::AdjustmentsModifier(const float* offsetTop, const float* offsetBottom, const bool* flipX,
                                         const bool* flipY, const bool* mirrorX, const bool* mirrorY,
                                         const double* repeatV, const float* contrast, const float* brightness,
                                         const float* hueShift, const float* saturation, const bool* recolor,
                                         const float* recolorHue)
    : offsetTop(offsetTop), offsetBottom(offsetBottom), flipX(flipX), flipY(flipY), mirrorX(mirrorX),
      mirrorY(mirrorY), repeatV(repeatV), contrast(contrast), brightness(brightness), hueShift(hueShift),
      saturation(saturation), recolor(recolor), recolorHue(recolorHue)
{
}

gl::GlslProgRef AdjustmentsModifier::getShader()
{
    // Loaded at the first call and then shared by all instances.
    static const gl::GlslProgRef program = loadShader("imgAdjustment.frag");
    return program;
}

void AdjustmentsModifier::apply(const gl::TextureRef& input, const gl::FboRef& output)
{
    // Clamped while the shader runs, so that samples beyond an edge take the edge pixel and not
    // the opposite side.
    input->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    const gl::GlslProgRef program = getShader();
    program->uniform("iTexOrig", 0);
    program->uniform("sourceHeight", static_cast<float>(input->getHeight()));
    program->uniform("iFlipX", *flipX);
    program->uniform("iFlipY", *flipY);
    program->uniform("iMirrorX", *mirrorX);
    program->uniform("iMirrorY", *mirrorY);
    program->uniform("iTexEdgeTop", *offsetTop);
    program->uniform("iTexEdgeBottom", *offsetBottom);
    program->uniform("iRepeatV", static_cast<float>(*repeatV));
    program->uniform("iContrast", *contrast);
    program->uniform("iBrightness", *brightness);
    program->uniform("iHueShift", *hueShift);
    program->uniform("iSaturation", *saturation);
    program->uniform("iRecolor", *recolor);
    program->uniform("iRecolorHue", *recolorHue);
    drawThrough(program, input, output);
    // Timeline drawing asks for areas wider than a texture, which needs repeat wrapping.
    input->setWrap(GL_REPEAT, GL_REPEAT);
}

} // namespace ks
