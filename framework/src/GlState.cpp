/*
 * Keeps the model, view and projection matrix stacks, counts GL context losses, and offers guards
 * that change a piece of GL state for the length of a scope. The matrices live on the CPU and
 * reach a shader only when drawing code reads them. Each guard asks GL for the present state in
 * its constructor and writes it back in its destructor, so nested guards must end in reverse
 * order, with the same context current.
 */
#include "fw/GlState.h"

#include <glm/gtc/matrix_transform.hpp>

#include <atomic>
#include <vector>

namespace ks::fw::gl {
namespace {

// Each stack starts with one identity matrix, so the getters have a top to read before anything is
// pushed.
struct Matrices {
    std::vector<mat4> model{mat4(1.0f)};
    std::vector<mat4> view{mat4(1.0f)};
    std::vector<mat4> projection{mat4(1.0f)};
};

Matrices& matrices()
{
    static Matrices m;
    return m;
}

} // namespace

namespace {
// Objects remember the value at their creation; a different value later tells them that their GL
// names are gone.
std::atomic<unsigned> contextEpoch{0};
} // namespace

unsigned getContextEpoch()
{
    return contextEpoch.load();
}

// Makes GL objects from earlier epochs stale: GlslProg's destructor, for one, then skips its
// delete call.
void markContextDestroyed()
{
    ++contextEpoch;
}

GLint getInteger(GLenum name)
{
    // GL writes nothing when a query fails, so the result is then 0.
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

int getMaxTextureSize()
{
    return getInteger(GL_MAX_TEXTURE_SIZE);
}

int getMaxTextureImageUnits()
{
    return getInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
}

// An enabled scissor test limits the clear to its box, while the viewport does not. The clear
// colour stays set afterwards.
void clear(const ColorA& color, bool clearDepth)
{
    glClearColor(color.r, color.g, color.b, color.a);
    GLbitfield bits = GL_COLOR_BUFFER_BIT;
    if (clearDepth) {
        // Depth clears obey the depth mask; make sure it is on for the clear.
        GLboolean mask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        glDepthMask(GL_TRUE);
        glClear(bits | GL_DEPTH_BUFFER_BIT);
        glDepthMask(mask);
        return;
    }
    glClear(bits);
}

// Maps window pixels to clip space by overwriting the top matrices, so push first if the old ones
// are needed. For 800 x 600 with the origin at the upper left, (0, 0) goes to (-1, 1) and (800,
// 600) to (1, -1); otherwise y grows upwards.
void setMatricesWindow(int width, int height, bool originUpperLeft)
{
    Matrices& m = matrices();
    m.model.back() = mat4(1.0f);
    m.view.back() = mat4(1.0f);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    m.projection.back() = originUpperLeft ? glm::ortho(0.0f, w, h, 0.0f, -1.0f, 1.0f)
                                          : glm::ortho(0.0f, w, 0.0f, h, -1.0f, 1.0f);
}

void setMatricesWindow(ivec2 size, bool originUpperLeft)
{
    setMatricesWindow(size.x, size.y, originUpperLeft);
}

const mat4& getModelMatrix() { return matrices().model.back(); }
const mat4& getViewMatrix() { return matrices().view.back(); }
const mat4& getProjectionMatrix() { return matrices().projection.back(); }
mat4 getModelView() { return getViewMatrix() * getModelMatrix(); }
// Vectors are columns, so the rightmost factor acts first: model, then view, then projection.
mat4 getModelViewProjection() { return getProjectionMatrix() * getModelView(); }
void setModelMatrix(const mat4& m) { matrices().model.back() = m; }
void setViewMatrix(const mat4& m) { matrices().view.back() = m; }
void setProjectionMatrix(const mat4& m) { matrices().projection.back() = m; }
// Multiplies on the right, so the newest transform reaches a vertex first. translate() by 10
// followed by scale() by 2 takes x = 1 to 2 and then to 12.
void multModelMatrix(const mat4& m) { matrices().model.back() *= m; }
void translate(const vec2& t) { translate(vec3(t, 0.0f)); }
void translate(const vec3& t) { matrices().model.back() = glm::translate(matrices().model.back(), t); }
// A z factor of 1 keeps depth unchanged; 0 would flatten it.
void scale(const vec2& s) { scale(vec3(s, 1.0f)); }
void scale(const vec3& s) { matrices().model.back() = glm::scale(matrices().model.back(), s); }
// Turns x towards y, which looks clockwise on screen when the origin is at the upper left.
void rotate(float radians)
{
    matrices().model.back() = glm::rotate(matrices().model.back(), radians, vec3(0, 0, 1));
}

// Copies each top matrix, so the current transform stays the same until it is changed.
void pushMatrices()
{
    Matrices& m = matrices();
    m.model.push_back(m.model.back());
    m.view.push_back(m.view.back());
    m.projection.push_back(m.projection.back());
}

void popMatrices()
{
    Matrices& m = matrices();
    if (m.model.size() > 1) {
        m.model.pop_back();
        m.view.pop_back();
        m.projection.pop_back();
    }
}

void pushModelMatrix()
{
    matrices().model.push_back(matrices().model.back());
}

// The last matrix is kept, so a surplus pop does nothing.
void popModelMatrix()
{
    if (matrices().model.size() > 1)
        matrices().model.pop_back();
}

// A null reference selects framebuffer 0, the default one.
ScopedFramebuffer::ScopedFramebuffer(const FboRef& fbo) : ScopedFramebuffer(fbo ? fbo->getId() : 0) {}

ScopedFramebuffer::ScopedFramebuffer(GLuint framebuffer)
{
    // Binding GL_FRAMEBUFFER sets both the draw and read targets, which may have differed, so both
    // are saved.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

ScopedFramebuffer::~ScopedFramebuffer()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead_));
}

ScopedViewport::ScopedViewport(int x, int y, int width, int height)
{
    glGetIntegerv(GL_VIEWPORT, prev_);
    glViewport(x, y, width, height);
}

ScopedViewport::~ScopedViewport()
{
    glViewport(prev_[0], prev_[1], prev_[2], prev_[3]);
}

// The new box replaces an outer one rather than being intersected with it. The old box is restored
// even if the test was off, since code may enable it later and rely on it.
ScopedScissor::ScopedScissor(int x, int y, int width, int height)
{
    wasEnabled_ = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, prev_);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
}

ScopedScissor::~ScopedScissor()
{
    glScissor(prev_[0], prev_[1], prev_[2], prev_[3]);
    if (!wasEnabled_)
        glDisable(GL_SCISSOR_TEST);
}

void ScopedBlend::save()
{
    wasEnabled_ = glIsEnabled(GL_BLEND);
}

ScopedBlend::ScopedBlend(bool enable)
{
    save();
    if (enable)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

// factors_ tells the destructor that the four saved factors are valid and must be written back.
// The blend equation is left alone.
ScopedBlend::ScopedBlend(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha) : factors_(true)
{
    save();
    glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb_);
    glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb_);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha_);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha_);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
}

ScopedBlend::~ScopedBlend()
{
    if (factors_)
        glBlendFuncSeparate(static_cast<GLenum>(srcRgb_), static_cast<GLenum>(dstRgb_),
                            static_cast<GLenum>(srcAlpha_), static_cast<GLenum>(dstAlpha_));
    if (wasEnabled_)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

// GL writes no depth while the test is off, so (false, true) leaves the depth buffer unchanged.
ScopedDepth::ScopedDepth(bool test, bool write)
{
    wasTest_ = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &wasWrite_);
    if (test)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(write ? GL_TRUE : GL_FALSE);
}

ScopedDepth::~ScopedDepth()
{
    if (wasTest_)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(wasWrite_);
}

// The reference must not be null, unlike those given to the framebuffer, texture and VAO guards.
ScopedGlslProg::ScopedGlslProg(const GlslProgRef& prog) : ScopedGlslProg(*prog) {}

ScopedGlslProg::ScopedGlslProg(const GlslProg& prog)
{
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev_);
    prog.bind();
}

ScopedGlslProg::~ScopedGlslProg()
{
    glUseProgram(static_cast<GLuint>(prev_));
}

ScopedTextureBind::ScopedTextureBind(const TextureRef& texture, GLuint unit) : unit_(unit)
{
    glGetIntegerv(GL_ACTIVE_TEXTURE, &prevActive_);
    // The 2D binding is kept per unit, so the unit must be active before its old texture is
    // queried. The caller's active unit is then put back.
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev_);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->getId() : 0);
    glActiveTexture(static_cast<GLenum>(prevActive_));
}

ScopedTextureBind::~ScopedTextureBind()
{
    // Selects the unit again, because the active one may have changed within the scope.
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev_));
    glActiveTexture(static_cast<GLenum>(prevActive_));
}

ScopedVao::ScopedVao(const VaoRef& vao)
{
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prev_);
    glBindVertexArray(vao ? vao->getId() : 0);
}

ScopedVao::~ScopedVao()
{
    glBindVertexArray(static_cast<GLuint>(prev_));
}

// Needs a non-null buffer. An index buffer binding belongs to the bound VAO, so the same VAO
// should be bound when the guard ends.
ScopedBuffer::ScopedBuffer(const VboRef& vbo) : target_(vbo->getTarget())
{
    glGetIntegerv(target_ == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING, &prev_);
    vbo->bind();
}

ScopedBuffer::~ScopedBuffer()
{
    glBindBuffer(target_, static_cast<GLuint>(prev_));
}

} // namespace ks::fw::gl
