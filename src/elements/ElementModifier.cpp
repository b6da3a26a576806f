/*
 * Loads the fragment programs of the picture modifiers and draws an input texture through one of
 * them into a framebuffer.
 */
#include "elements/ElementModifier.h"

#include "utils/Fbo.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"

namespace ks {

gl::GlslProgRef ElementModifier::loadShader(const std::string& fragmentAsset)
{
    return gl::GlslProg::createFromAssets("default.vert", fragmentAsset);
}

void ElementModifier::drawThrough(const gl::GlslProgRef& program, const gl::TextureRef& input,
                                  const gl::FboRef& output)
{
    utils::ScopedFboDraw scope(output);
    // With blending off the shader's result replaces what the output held, alpha included, so no
    // earlier picture shows through.
    gl::ScopedBlend noBlend(false);
    gl::ScopedTextureBind texture(input, 0);
    gl::ScopedGlslProg bind(program);
    const ivec2 size = output->getSize();
    gl::drawSolidRect(Rectf(0, 0, static_cast<float>(size.x), static_cast<float>(size.y)), vec2(0, 1), vec2(1, 0));
}

} // namespace ks
