/*
 * Clears the output to opaque black, then draws the input into it through colorInverse.frag, a
 * shader loaded once and shared by all instances.
 */
#include "elements/ColorInverseModifier.h"

#include "utils/Fbo.h"

#include "fw/GlState.h"

namespace ks {

gl::GlslProgRef ColorInverseModifier::getShader()
{
    static const gl::GlslProgRef program = loadShader("colorInverse.frag");
    return program;
}

void ColorInverseModifier::apply(const gl::TextureRef& input, const gl::FboRef& output)
{
    {
        utils::ScopedFboDraw scope(output);
        gl::clear(ColorA(0, 0, 0, 1), false);
    }
    drawThrough(getShader(), input, output);
}

} // namespace ks
