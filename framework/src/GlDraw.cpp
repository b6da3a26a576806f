/*
 * Draws triangle meshes, solid rectangles and textured rectangles at once, streaming their data
 * into shared scratch buffers. A draw settles on a program, sends it the current matrices, loads
 * the mesh's arrays into a VAO kept between draws and issues one indexed call. The colour set by
 * color() stands in for missing vertex colours. The scratch objects are made on first use and
 * again after the context epoch moves, so drawing needs a current GL context.
 */
#include "fw/GlDraw.h"

#include "fw/Buffer.h"
#include "fw/GlState.h"
#include "fw/GlslProg.h"

#include <glm/gtc/type_ptr.hpp>

#include <vector>

namespace ks::fw::gl {
namespace {

const char* kStockVertex = R"(#version 330
uniform mat4 ciModelViewProjection;
in vec4 ciPosition;
in vec2 ciTexCoord0;
in vec4 ciColor;
out vec2 TexCoord0;
out vec4 Color;
void main() {
    TexCoord0 = ciTexCoord0;
    Color = ciColor;
    gl_Position = ciModelViewProjection * ciPosition;
}
)";

const char* kColorFragment = R"(#version 330
in vec4 Color;
out vec4 oColor;
void main() { oColor = Color; }
)";

// Held on the CPU side and read at draw time, so a change affects later draws only.
ColorA currentColor = ColorA::white();

const char* kTextureFragment = R"(#version 330
uniform sampler2D uTex0;
in vec2 TexCoord0;
out vec4 oColor;
void main() { oColor = texture(uTex0, TexCoord0); }
)";

// One scratch VAO with separate position, texture-coordinate, colour and index buffers, reused
// by every immediate draw.
struct Scratch {
    // The context epoch in which the objects below were made.
    unsigned epoch = 0;
    VaoRef vao;
    VboRef positions, texCoords, colors, normals, indices;
    // Compiled by the first draw that needs them, not by scratch().
    GlslProgRef plain, textured;
};

Scratch& scratch()
{
    static Scratch s;
    // After a context loss the old GL names mean nothing, so every reference is dropped at once
    // and the block below builds new objects.
    if (s.vao && s.epoch != getContextEpoch())
        s = Scratch();
    if (!s.vao) {
        s.epoch = getContextEpoch();
        s.vao = Vao::create();
        s.positions = Vbo::create(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        s.texCoords = Vbo::create(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        s.colors = Vbo::create(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        s.normals = Vbo::create(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        // A VAO stores the element buffer binding, so the index buffer is created while the
        // scratch VAO is bound. The guard then puts the caller's VAO back.
        ScopedVao keep(s.vao);
        s.indices = Vbo::create(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    }
    return s;
}

// Writes to the program in use, so prog must be the current one. A uniform the shader does not use
// has location -1 and is passed over.
void setMatrix(GLuint prog, const char* name, const mat4& m)
{
    GLint loc = glGetUniformLocation(prog, name);
    if (loc >= 0)
        glUniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(m));
}

// Feeds one attribute from an array or, if the mesh has none, from a constant. The VAO remembers
// the enabled flag between draws, so the else branch must switch it off, or the previous mesh's
// array would be read again. With dims 2, GL fills in z = 0 and w = 1.
void upload(const VboRef& vbo, GLuint location, const std::vector<float>& data, int dims, const float* constant)
{
    if (!data.empty() && dims > 0) {
        vbo->bufferData(data.size() * sizeof(float), data.data(), GL_STREAM_DRAW);
        // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at that
        // moment.
        ScopedBuffer bind(vbo);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, dims, GL_FLOAT, GL_FALSE, 0, nullptr);
    } else {
        glDisableVertexAttribArray(location);
        glVertexAttrib4fv(location, constant);
    }
}

// Draws the mesh with whatever program is bound.
void drawBound(const TriMesh& mesh)
{
    if (mesh.getNumIndices() == 0 || mesh.getNumVertices() == 0)
        return;
    Scratch& s = scratch();
    ScopedVao vao(s.vao);
    const float current[4] = {currentColor.r, currentColor.g, currentColor.b, currentColor.a};
    static const float zero[4] = {0, 0, 0, 1};
    static const float normal[4] = {0, 0, 1, 0};
    const auto& f = mesh.getFormat();
    upload(s.positions, kPosition, mesh.getPositionData(), f.positionDims, zero);
    upload(s.texCoords, kTexCoord0, mesh.getTexCoord0Data(), f.texCoord0Dims, zero);
    upload(s.colors, kColor, mesh.getColorData(), f.colorDims, current);
    upload(s.normals, kNormal, mesh.getNormalData(), f.normalDims, normal);
    const auto& idx = mesh.getIndices();
    s.indices->bufferData(idx.size() * sizeof(std::uint32_t), idx.data(), GL_STREAM_DRAW);
    // With an index buffer bound, the null pointer means byte offset 0. A rectangle passes 6
    // indices here.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, nullptr);
}

// Goes round the corners from (x1, y1): a rectangle from (0, 0) to (10, 5) gives (0,0), (10,0),
// (10,5), (0,5), and the two triangles share the diagonal 0-2. uvUL lands on (x1, y1) and uvLR on
// (x2, y2).
TriMesh rectMesh(const Rectf& r, const vec2& uvUL, const vec2& uvLR)
{
    TriMesh mesh(TriMesh::Format().positions(2).texCoords0(2));
    mesh.appendPosition(vec2(r.x1, r.y1));
    mesh.appendPosition(vec2(r.x2, r.y1));
    mesh.appendPosition(vec2(r.x2, r.y2));
    mesh.appendPosition(vec2(r.x1, r.y2));
    mesh.appendTexCoord0(vec2(uvUL.x, uvUL.y));
    mesh.appendTexCoord0(vec2(uvLR.x, uvUL.y));
    mesh.appendTexCoord0(vec2(uvLR.x, uvLR.y));
    mesh.appendTexCoord0(vec2(uvUL.x, uvLR.y));
    mesh.appendTriangle(0, 1, 2);
    mesh.appendTriangle(0, 2, 3);
    return mesh;
}

} // namespace

void color(const ColorA& c)
{
    currentColor = c;
}

void color(const Color& c)
{
    currentColor = ColorA(c, 1.0f);
}

ColorA getCurrentColor()
{
    return currentColor;
}

// Uniform values belong to a program, so the draws here call this each time to pick up matrix
// changes.
void setDefaultShaderVars()
{
    GLint prog = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    if (!prog)
        return;
    const GLuint p = static_cast<GLuint>(prog);
    setMatrix(p, "ciModelViewProjection", getModelViewProjection());
    setMatrix(p, "ciModelView", getModelView());
    setMatrix(p, "ciModelMatrix", getModelMatrix());
    setMatrix(p, "ciViewMatrix", getViewMatrix());
    setMatrix(p, "ciProjectionMatrix", getProjectionMatrix());
}

// A program the caller has bound is used as it is; the plain one steps in only when none is bound.
void draw(const TriMesh& mesh)
{
    GLint prog = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    if (!prog) {
        Scratch& s = scratch();
        if (!s.plain)
            s.plain = GlslProg::create(kStockVertex, kColorFragment);
        ScopedGlslProg bind(s.plain);
        setDefaultShaderVars();
        drawBound(mesh);
        return;
    }
    setDefaultShaderVars();
    drawBound(mesh);
}

void drawSolidRect(const Rectf& rect, const vec2& uvUpperLeft, const vec2& uvLowerRight)
{
    draw(rectMesh(rect, uvUpperLeft, uvLowerRight));
}

// Replaces any program the caller has bound until it returns. The fragment shader reads only the
// texture, so the current colour has no effect. A null texture draws nothing.
void draw(const TextureRef& texture, const Rectf& rect)
{
    if (!texture)
        return;
    Scratch& s = scratch();
    if (!s.textured)
        s.textured = GlslProg::create(kStockVertex, kTextureFragment);
    ScopedGlslProg bind(s.textured);
    ScopedTextureBind tex(texture, 0);
    s.textured->uniform("uTex0", 0);
    const Rectf uv = texture->getAreaTexCoords(texture->getBounds());
    setDefaultShaderVars();
    drawBound(rectMesh(rect, vec2(uv.x1, uv.y1), vec2(uv.x2, uv.y2)));
}

} // namespace ks::fw::gl
