#pragma once
// One picture pass on the graphics card: an input texture drawn through the kind's fragment
// shader into an output framebuffer. Modifiers are made with std::make_shared of their concrete
// kind, so the shared pointer destroys the right object without a virtual destructor.
#include "fw/Fbo.h"
#include "fw/Geometry.h"
#include "fw/GlslProg.h"
#include "fw/Texture.h"

#include <cstdint>
#include <string>

namespace ks {

class ElementModifier {
public:
    virtual void apply(const gl::TextureRef& input, const gl::FboRef& output) = 0;
    // True when the modifier's own state changed since the last call.
    virtual bool checkChanged() = 0;
    virtual ivec2 getOutputSize(int32_t width, int32_t height) = 0;
    // The kind's program, made on first use and kept for the process.
    virtual gl::GlslProgRef getShader() = 0;

protected:
    ~ElementModifier() = default;

    // "default.vert" with the named fragment asset.
    static gl::GlslProgRef loadShader(const std::string& fragmentAsset);
    // The whole output covered once with the input on unit 0 and the program bound; texture
    // coordinates (0, 1) at the upper left, so the picture comes out upright.
    static void drawThrough(const gl::GlslProgRef& program, const gl::TextureRef& input, const gl::FboRef& output);
};

} // namespace ks
