#pragma once
// Scoped OpenGL state (each restores what it found), the matrix stack with y-down window
// matrices, and driver limits.
#include "fw/Buffer.h"
#include "fw/Color.h"
#include "fw/Fbo.h"
#include "fw/Geometry.h"
#include "fw/GlslProg.h"
#include "fw/Texture.h"

#include <epoxy/gl.h>

namespace ks::fw::gl {

// ---- limits ----
GLint getInteger(GLenum name);
int getMaxTextureSize();          // GL_MAX_TEXTURE_SIZE
int getMaxTextureImageUnits();    // GL_MAX_TEXTURE_IMAGE_UNITS (fragment stage)

// Clears the bound framebuffer to the colour, and the depth buffer when asked.
void clear(const ColorA& color, bool clearDepth = true);

// ---- matrices ----
// Model, view and projection of the current drawing; shaders get them through the draw helpers.
void setMatricesWindow(int width, int height, bool originUpperLeft = true);
void setMatricesWindow(ivec2 size, bool originUpperLeft = true);
const mat4& getModelMatrix();
const mat4& getViewMatrix();
const mat4& getProjectionMatrix();
mat4 getModelView();
mat4 getModelViewProjection();
void setModelMatrix(const mat4& m);
void setViewMatrix(const mat4& m);
void setProjectionMatrix(const mat4& m);
void multModelMatrix(const mat4& m);
void translate(const vec2& t);
void translate(const vec3& t);
void scale(const vec2& s);
void scale(const vec3& s);
// Turns about the z axis; with y down a positive angle turns clockwise on screen.
void rotate(float radians);
void pushMatrices();
void popMatrices();
void pushModelMatrix();
void popModelMatrix();

// ---- scoped state ----
class ScopedMatrices {
public:
    ScopedMatrices() { pushMatrices(); }
    ~ScopedMatrices() { popMatrices(); }
    ScopedMatrices(const ScopedMatrices&) = delete;
    ScopedMatrices& operator=(const ScopedMatrices&) = delete;
};

class ScopedModelMatrix {
public:
    ScopedModelMatrix() { pushModelMatrix(); }
    ~ScopedModelMatrix() { popModelMatrix(); }
    ScopedModelMatrix(const ScopedModelMatrix&) = delete;
    ScopedModelMatrix& operator=(const ScopedModelMatrix&) = delete;
};

class ScopedFramebuffer {
public:
    explicit ScopedFramebuffer(const FboRef& fbo);
    explicit ScopedFramebuffer(GLuint framebuffer);
    ~ScopedFramebuffer();
    ScopedFramebuffer(const ScopedFramebuffer&) = delete;
    ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

private:
    GLint prevDraw_ = 0, prevRead_ = 0;
};

class ScopedViewport {
public:
    ScopedViewport(int x, int y, int width, int height);
    ScopedViewport(ivec2 origin, ivec2 size) : ScopedViewport(origin.x, origin.y, size.x, size.y) {}
    explicit ScopedViewport(ivec2 size) : ScopedViewport(0, 0, size.x, size.y) {}
    ~ScopedViewport();
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint prev_[4]{};
};

// Enables the scissor test with the box (GL window coordinates, y up from the bottom).
class ScopedScissor {
public:
    ScopedScissor(int x, int y, int width, int height);
    ~ScopedScissor();
    ScopedScissor(const ScopedScissor&) = delete;
    ScopedScissor& operator=(const ScopedScissor&) = delete;

private:
    GLboolean wasEnabled_ = GL_FALSE;
    GLint prev_[4]{};
};

class ScopedBlend {
public:
    // Only switches blending on or off.
    explicit ScopedBlend(bool enable);
    // Enables blending with separate colour and alpha factors.
    ScopedBlend(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha);
    ScopedBlend(GLenum src, GLenum dst) : ScopedBlend(src, dst, src, dst) {}
    ~ScopedBlend();
    ScopedBlend(const ScopedBlend&) = delete;
    ScopedBlend& operator=(const ScopedBlend&) = delete;

private:
    void save();
    GLboolean wasEnabled_ = GL_FALSE;
    GLint srcRgb_ = GL_ONE, dstRgb_ = GL_ZERO, srcAlpha_ = GL_ONE, dstAlpha_ = GL_ZERO;
    bool factors_ = false;
};

// Source alpha over one minus source alpha for colour and alpha.
class ScopedBlendAlpha : public ScopedBlend {
public:
    ScopedBlendAlpha() : ScopedBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) {}
};

// Blends colour by source alpha and leaves the destination alpha as it is.
class ScopedBlendKeepAlpha : public ScopedBlend {
public:
    ScopedBlendKeepAlpha() : ScopedBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE) {}
};

class ScopedDepth {
public:
    ScopedDepth(bool test, bool write);
    explicit ScopedDepth(bool both) : ScopedDepth(both, both) {}
    ~ScopedDepth();
    ScopedDepth(const ScopedDepth&) = delete;
    ScopedDepth& operator=(const ScopedDepth&) = delete;

private:
    GLboolean wasTest_ = GL_FALSE;
    GLboolean wasWrite_ = GL_TRUE;
};

class ScopedGlslProg {
public:
    explicit ScopedGlslProg(const GlslProgRef& prog);
    explicit ScopedGlslProg(const GlslProg& prog);
    ~ScopedGlslProg();
    ScopedGlslProg(const ScopedGlslProg&) = delete;
    ScopedGlslProg& operator=(const ScopedGlslProg&) = delete;

private:
    GLint prev_ = 0;
};

class ScopedTextureBind {
public:
    ScopedTextureBind(const TextureRef& texture, GLuint unit = 0);
    ~ScopedTextureBind();
    ScopedTextureBind(const ScopedTextureBind&) = delete;
    ScopedTextureBind& operator=(const ScopedTextureBind&) = delete;

private:
    GLuint unit_ = 0;
    GLint prev_ = 0;
    GLint prevActive_ = GL_TEXTURE0;
};

class ScopedVao {
public:
    explicit ScopedVao(const VaoRef& vao);
    ~ScopedVao();
    ScopedVao(const ScopedVao&) = delete;
    ScopedVao& operator=(const ScopedVao&) = delete;

private:
    GLint prev_ = 0;
};

class ScopedBuffer {
public:
    explicit ScopedBuffer(const VboRef& vbo);
    ~ScopedBuffer();
    ScopedBuffer(const ScopedBuffer&) = delete;
    ScopedBuffer& operator=(const ScopedBuffer&) = delete;

private:
    GLenum target_ = GL_ARRAY_BUFFER;
    GLint prev_ = 0;
};

} // namespace ks::fw::gl

namespace ks {
namespace gl = fw::gl;
}
