/*
 * Collects coloured and textured quads in a CPU vertex array and sends them to OpenGL as one
 * batch. Shape and texture calls turn their arguments into corners, colours and texture
 * coordinates, which pass through pushQuad, colorQuad or lineQuad into writeQuad, where the
 * vertices are appended. The batch lives in one shared State object, so init must run before
 * anything is queued. A batch ends when it is full, when a new texture finds no free slot, or when
 * flush is called from outside. Flushing also involves the DrawRealtime batch, whose quads are
 * drawn ahead of the ones queued here.
 */
#include "draw/Draw.h"

#include "draw/DrawRealtime.h"
#include "draw/QuadBatch.h"
#include "draw/RectShape.h"
#include "draw/ViewStack.h"

#include "fw/Buffer.h"
#include "fw/GlState.h"
#include "fw/GlslProg.h"
#include "fw/Image.h"
#include "fw/Log.h"

#include <glm/gtc/type_ptr.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ks {

// 12 bytes of position, 16 of colour, 8 of uv and 4 each for tid and grayscale; init passes this
// size as the stride.
static_assert(sizeof(Draw::Vertex) == 44, "batch vertex layout is 44 tightly packed bytes");

namespace {

constexpr int kMaxVertices = Draw::kMaxQuads * 4;
constexpr int kMaxIndices = Draw::kMaxQuads * 6;

// The input locations must match the floatAttrib calls in init. tid and grayscale are flat, so
// they reach the fragment shader without interpolation.
const char* kVertexSource = R"(#version 330
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
layout(location = 3) in float tid;
layout(location = 4) in float grayscale;

uniform mat4 uModelViewProjection;

out VertexData {
    vec4 color;
    vec2 uv;
    flat float tid;
    flat float grayscale;
} vs_out;

void main()
{
    vs_out.color = color;
    vs_out.uv = uv;
    vs_out.tid = tid;
    vs_out.grayscale = grayscale;
    gl_Position = uModelViewProjection * vec4(position, 1.0);
}
)";

// init fills in both placeholders. The switch is there because GLSL 3.30 allows only constant
// indices into a sampler array. Taking 0.5 off tid before truncating leaves room for rounding: tid
// 1 becomes 0.5 and slot 0, tid 32 becomes 31.5 and slot 31. Grey is mixed in after the tint, so
// full grayscale turns pure red (1, 0, 0) into 0.3 in all three channels.
const char* kFragmentSource = R"(#version 330
uniform sampler2D textures[{MAX_TEXTURES}];

in VertexData {
    vec4 color;
    vec2 uv;
    flat float tid;
    flat float grayscale;
} fs_in;

out vec4 fragColor;

void main()
{
    vec4 c = fs_in.color;
    if (fs_in.tid > 0.0) {
        vec4 texel = vec4(1.0);
        switch (int(fs_in.tid - 0.5)) {
{SAMPLING}
        }
        c *= texel;
    }
    if (fs_in.grayscale > 0.0) {
        float l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
        c.rgb = vec3(l) * fs_in.grayscale + c.rgb * (1.0 - fs_in.grayscale);
    }
    fragColor = c;
}
)";

struct State : draw_detail::QuadBatch {
    std::unique_ptr<Draw::Vertex[]> vertices;
    gl::TextureRef circle;
    Draw::Stats stats;
};

State& st()
{
    static State s;
    return s;
}

// The search resumes behind the inserted text, so a replacement that contains the placeholder is
// not expanded again. from must not be empty: an empty string matches at every position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

void setVertex(Draw::Vertex& v, vec2 p, const ColorA& c, vec2 uv, float tid, float gray)
{
    v = Draw::Vertex{{p.x, p.y, 0.0f}, {c.r, c.g, c.b, c.a}, {uv.x, uv.y}, tid, gray};
}

// Writes vertices 0..3 as given (index pattern 0-1-2, 2-3-1).
void writeQuad(const vec2 p[4], const ColorA c[4], const vec2 uv[4], float tid, float gray)
{
    State& s = st();
    // No capacity check here: callers run flushIfFull first, so that four more vertices fit.
    Draw::Vertex* v = s.vertices.get() + s.cursor;
    for (int i = 0; i < 4; ++i)
        setVertex(v[i], p[i], c[i], uv[i], tid, gray);
    s.cursor += 4;
    s.indices += 6;
    ++s.stats.quads;
}

// Full means 60000 indices, that is 10000 quads. Callers run this before they look up a texture
// slot, because a flush gives the slots up.
void flushIfFull()
{
    if (st().indices >= kMaxIndices)
        Draw::flush();
}

float nearest(float v)
{
    return std::round(v); // halves away from zero
}

} // namespace

void Draw::init()
{
    State& s = st();
    // The vertex array doubles as the initialised flag, so a second init does nothing until
    // release drops the array.
    if (s.vertices)
        return;
    KS_LOG_I("Initializing Draw...");
    s.vertices.reset(new Vertex[kMaxVertices]());
    s.clear();
    // The shader is generated from this limit, so it has to be set before the cases below are
    // built.
    s.slots.setMax(std::min(gl::getMaxTextureImageUnits(), draw_detail::TextureSlots::kCapacity));

    std::string cases;
    for (int i = 0; i < s.slots.max(); ++i)
        cases += "        case " + std::to_string(i) + ": texel = texture(textures[" + std::to_string(i) +
                 "], fs_in.uv); break;\n";
    std::string frag = replaceAll(kFragmentSource, "{MAX_TEXTURES}", std::to_string(s.slots.max()));
    frag = replaceAll(frag, "{SAMPLING}", cases);
    s.program = gl::GlslProg::create(kVertexSource, frag);

    s.createBuffers(sizeof(Vertex), kMaxQuads, [](const gl::Vao& vao) {
        // The offsets come out as 0, 12, 28, 36 and 40 within the stride of 44.
        const GLsizei stride = sizeof(Vertex);
        vao.floatAttrib(0, 3, stride, offsetof(Vertex, position));
        vao.floatAttrib(1, 4, stride, offsetof(Vertex, color));
        vao.floatAttrib(2, 2, stride, offsetof(Vertex, uv));
        vao.floatAttrib(3, 1, stride, offsetof(Vertex, tid));
        vao.floatAttrib(4, 1, stride, offsetof(Vertex, grayscale));
    });

    const fw::DataSourceRef circle = fw::loadAsset("circle.png");
    s.circle = gl::Texture::create(fw::loadImage(circle->bytes.data(), circle->bytes.size()));
}

void Draw::release()
{
    // The GPU objects and fonts go too, so that an init in another context starts clean.
    State& s = st();
    // Without the array init runs in full again. The statistics are not reset here.
    s.vertices.reset();
    s.release();
    s.circle.reset();
    clearFontCache();
}

// The effect batch goes first. DrawRealtime::flush ends by calling back into this method, so with
// both batches filled the nested call draws the plain quads, and the outer one finds nothing left
// at its second check and returns.
void Draw::flush()
{
    State& s = st();
    if (s.indices == 0)
        return;
    DrawRealtime::flush();
    if (s.indices == 0)
        return;
    if (s.program) {
        // Measures CPU time around the call; the GPU may still be working on the commands
        // afterwards.
        const auto start = std::chrono::steady_clock::now();
        s.draw(s.vertices.get(), sizeof(Vertex), "uModelViewProjection");
        s.stats.driverSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++s.stats.drawCalls;
        s.stats.textureBinds += s.slots.inUse();
    }
    // Runs without a program too, so the batch is dropped instead of growing past its array.
    s.clear();
}

void Draw::clear(const Color& color)
{
    // Takes effect at once and does not flush, so quads queued earlier are drawn over the cleared
    // colour later.
    gl::clear(ColorA(color, 1.0f), true);
}

void Draw::resetStats()
{
    st().stats = Stats();
}

const Draw::Stats& Draw::getStats()
{
    // Refers to the live counters; copy the result to compare two moments.
    return st().stats;
}

const Rectf& Draw::uvRect(bool topDown)
{
    // In a bottom-up texture the image's top row lies at v = 1, so v runs from 1 at the quad's top
    // edge to 0 at its bottom.
    static const Rectf ordinary(0, 1, 1, 0);
    static const Rectf flipped(0, 0, 1, 1);
    return topDown ? flipped : ordinary;
}

// An empty texture is valid here: tid stays 0, the shader skips sampling, and the quad takes no
// slot, so untextured quads share a batch with textured ones.
void Draw::pushQuad(const vec2 corners[4], const ColorA& a, const ColorA& b, const gl::TextureRef& texture,
                    const Rectf& uv, float grayscale)
{
    State& s = st();
    flushIfFull();
    float tid = 0.0f;
    if (texture) {
        int slot = s.slots.find(texture.get());
        if (slot < 0) {
            // Queued quads refer to their textures by slot number, so they must be drawn before a
            // slot is given to another texture.
            if (s.slots.full())
                flush();
            slot = s.slots.assign(texture);
        }
        tid = static_cast<float>(slot + 1);
    }
    // Turns ring order into row order by swapping the last two corners: vertex 2 is bottom-left
    // and 3 bottom-right, as the index pattern expects.
    const vec2 p[4] = {corners[0], corners[1], corners[3], corners[2]};
    const ColorA c[4] = {a, b, a, b};
    const vec2 t[4] = {vec2(uv.x1, uv.y1), vec2(uv.x2, uv.y1), vec2(uv.x1, uv.y2), vec2(uv.x2, uv.y2)};
    writeQuad(p, c, t, tid, grayscale);
}

// ---- shapes ----

namespace {

void rectQuad(const Rectf& r, const ColorA& a, const ColorA& b, const gl::TextureRef& tex, const Rectf& uv, float gray)
{
    vec2 corners[4];
    RectShape::cornersOf(r, corners);
    Draw::pushQuad(corners, a, b, tex, uv, gray);
}

void shapeQuad(const RectShape& shape, const ColorA& c, const gl::TextureRef& tex, const Rectf& uv, float gray)
{
    vec2 corners[4];
    shape.getCorners(corners);
    Draw::pushQuad(corners, c, c, tex, uv, gray);
}

} // namespace

void Draw::rect(const Rectf& r, const ColorA& color)
{
    rectQuad(r, color, color, nullptr, uvRect(false), 0.0f);
}

void Draw::rectGradient(const Rectf& r, const ColorA& colorLeft, const ColorA& colorRight)
{
    rectQuad(r, colorLeft, colorRight, nullptr, uvRect(false), 0.0f);
}

void Draw::quad(const RectShape& shape, const ColorA& color)
{
    shapeQuad(shape, color, nullptr, uvRect(false), 0.0f);
}

void Draw::colorQuad(vec2 p0, vec2 p1, vec2 p2, vec2 p3, const ColorA& c0, const ColorA& c1, const ColorA& c2,
                     const ColorA& c3)
{
    flushIfFull();
    const vec2 p[4] = {p0, p1, p2, p3};
    const ColorA c[4] = {c0, c1, c2, c3};
    // Zeros will do, since tid 0 keeps the shader from reading uv.
    const vec2 uv[4] = {};
    writeQuad(p, c, uv, 0.0f, 0.0f);
}

void Draw::triangle(vec2 p0, vec2 p1, vec2 p2, const ColorA& color)
{
    // p2 fills vertices 2 and 3, so the second index triple 2-3-1 has no area and draws nothing.
    // The transparent colour of vertex 3 therefore never shows.
    colorQuad(p0, p1, p2, p2, color, color, color, ColorA(0, 0, 0, 0));
}

void Draw::diamond(vec2 c, const ColorA& color, float s)
{
    // Order is left, bottom, top, right, so the two triangles share the vertical diagonal. Centre
    // (10, 10) with s = 4 gives (6, 10), (10, 14), (10, 6) and (14, 10).
    colorQuad(vec2(c.x - s, c.y), vec2(c.x, c.y + s), vec2(c.x, c.y - s), vec2(c.x + s, c.y), color, color, color,
              color);
}

void Draw::circle(vec2 c, const ColorA& color, float radius)
{
    // The round edge comes from the circle image, scaled to the bounding square and multiplied by
    // the colour.
    rectQuad(Rectf(c.x - radius, c.y - radius, c.x + radius, c.y + radius), color, color, st().circle,
             Rectf(0, 1, 1, 0), 0.0f);
}

void Draw::ellipse(vec2 a, vec2 b, const ColorA& color)
{
    rectQuad(Rectf(a, b), color, color, st().circle, Rectf(0, 1, 1, 0), 0.0f);
}

void Draw::line(vec2 from, vec2 to, const ColorA& color, bool extendEnds, float thickness)
{
    lineQuad(color, extendEnds, from.x, from.y, to.x, to.y, thickness);
}

void Draw::lineQuad(const ColorA& color, bool extendEnds, float x1, float y1, float x2, float y2, float thickness)
{
    // Checked before the length, so a bad thickness throws even for a line that would draw
    // nothing.
    if (thickness <= 0.0f)
        throw std::invalid_argument("Line thickness can't be <= 0.");
    vec2 a(x1, y1), b(x2, y2);
    // The negated comparison below also catches a NaN length. Leaving early keeps the later
    // divisions by the length from dividing by zero.
    const float len = glm::length(b - a);
    // No direction: nothing to draw.
    if (!(len > 0.0f))
        return;
    flushIfFull();
    // Each end moves out by half the thickness: (0, 0) to (10, 0) at thickness 2 becomes (-1, 0)
    // to (11, 0).
    if (extendEnds) {
        const vec2 d = (b - a) / len;
        a -= d * thickness / 2.0f;
        b += d * thickness / 2.0f;
    }
    const vec2 d = b - a;
    // Perpendicular to the line and half a thickness long. For the line from (-1, 0) to (11, 0) at
    // thickness 2 it is (0, -1), so the quad covers y from -1 to 1.
    const vec2 o = vec2(d.y, -d.x) / glm::length(d) * thickness / 2.0f;
    const vec2 p[4] = {a + o, a - o, b + o, b - o};
    const ColorA c[4] = {color, color, color, color};
    const vec2 uv[4] = {};
    writeQuad(p, c, uv, 0.0f, 0.0f);
}

// The lines are centred on the edges, and each runs half a thickness past both corners to fill
// them. A rect from 10 to 20 with thickness 2 is covered from 9 to 21 on the outside and left open
// from 11 to 19.
void Draw::rectOutline(const Rectf& r, const ColorA& color, float thickness)
{
    const float h = thickness / 2.0f;
    lineQuad(color, false, r.x1 - h, r.y1, r.x2 + h, r.y1, thickness);
    lineQuad(color, false, r.x2, r.y1 - h, r.x2, r.y2 + h, thickness);
    lineQuad(color, false, r.x2 + h, r.y2, r.x1 - h, r.y2, thickness);
    lineQuad(color, false, r.x1, r.y2 + h, r.x1, r.y1 - h, thickness);
}

// Moves each line inwards by half its thickness, so nothing falls outside r: with r from 10 to 20
// and thickness 2, the top band covers y from 10 to 12.
void Draw::rectOutlineInside(const Rectf& r, const ColorA& color, float thickness)
{
    const float h = thickness / 2.0f;
    lineQuad(color, false, r.x1, r.y1 + h, r.x2, r.y1 + h, thickness);
    lineQuad(color, false, r.x2 - h, r.y1, r.x2 - h, r.y2, thickness);
    lineQuad(color, false, r.x2, r.y2 - h, r.x1, r.y2 - h, thickness);
    lineQuad(color, false, r.x1 + h, r.y2, r.x1 + h, r.y1, thickness);
}

void Draw::shapeOutline(const RectShape& shape, const ColorA& color, float thickness)
{
    vec2 c[4];
    shape.getCorners(c);
    // The modulo joins the last corner to the first. Extended ends close the notches where two
    // sides meet, at whatever angle the shape is turned.
    for (int i = 0; i < 4; ++i)
        line(c[i], c[(i + 1) % 4], color, true, thickness);
}

// ---- textures ----

void Draw::texture(const gl::TextureRef& tex, const Rectf& r)
{
    if (tex)
        rectQuad(r, ColorA::white(), ColorA::white(), tex, uvRect(tex->isTopDown()), 0.0f);
}

void Draw::texture(const gl::TextureRef& tex, const RectShape& shape)
{
    if (tex)
        shapeQuad(shape, ColorA::white(), tex, uvRect(tex->isTopDown()), 0.0f);
}

void Draw::texture(const gl::TextureRef& tex, const Rectf& r, float alpha)
{
    if (tex) {
        // White leaves the texel's colour alone, so only its opacity is scaled.
        const ColorA c(1, 1, 1, alpha);
        rectQuad(r, c, c, tex, uvRect(tex->isTopDown()), 0.0f);
    }
}

void Draw::textureTinted(const gl::TextureRef& tex, const Rectf& r, const ColorA& color)
{
    if (tex)
        rectQuad(r, color, color, tex, uvRect(tex->isTopDown()), 0.0f);
}

void Draw::textureArea(const gl::TextureRef& tex, const Rectf& r, const Area& area)
{
    // The texture converts the area to coordinates itself, which is why uvRect is not used.
    if (tex)
        rectQuad(r, ColorA::white(), ColorA::white(), tex, tex->getAreaTexCoords(area), 0.0f);
}

void Draw::textureArea(const gl::TextureRef& tex, const RectShape& shape, const Area& area)
{
    if (tex)
        shapeQuad(shape, ColorA::white(), tex, tex->getAreaTexCoords(area), 0.0f);
}

void Draw::textureAreaTinted(const gl::TextureRef& tex, const Rectf& r, const Area& area, const ColorA& color)
{
    if (tex)
        rectQuad(r, color, color, tex, tex->getAreaTexCoords(area), 0.0f);
}

void Draw::textureAreaAlpha(const gl::TextureRef& tex, const Rectf& r, const Area& area, float alpha)
{
    if (tex) {
        const ColorA c(1, 1, 1, alpha);
        rectQuad(r, c, c, tex, tex->getAreaTexCoords(area), 0.0f);
    }
}

void Draw::textureAreaGray(const gl::TextureRef& tex, const Rectf& r, const Area& area, float grayscale)
{
    if (tex)
        rectQuad(r, ColorA::white(), ColorA::white(), tex, tex->getAreaTexCoords(area), grayscale);
}

void Draw::textureAreaGray(const gl::TextureRef& tex, const Rectf& r, const Area& area, float grayscale, float alpha)
{
    if (tex) {
        const ColorA c(1, 1, 1, alpha);
        rectQuad(r, c, c, tex, tex->getAreaTexCoords(area), grayscale);
    }
}

void Draw::textureAreaFade(const gl::TextureRef& tex, const Rectf& r, const Area& area, bool opaqueRight, float alpha,
                           float grayscale)
{
    if (!tex)
        return;
    const ColorA on(1, 1, 1, alpha);
    // Keeps white at zero alpha, so only the opacity changes across the quad and the image does
    // not darken. With alpha 0.8 the middle has 0.4.
    const ColorA off(1, 1, 1, 0);
    rectQuad(r, opaqueRight ? off : on, opaqueRight ? on : off, tex, tex->getAreaTexCoords(area), grayscale);
}

void Draw::fadeRect(const Color& color, const Rectf& r, bool opaqueRight, float alpha, float grayscale)
{
    const ColorA on(color, alpha);
    // Same colour at zero alpha, so the fade does not drift towards black.
    const ColorA off(color, 0.0f);
    rectQuad(r, opaqueRight ? off : on, opaqueRight ? on : off, nullptr, uvRect(false), grayscale);
}

// ---- pixel alignment ----

vec2 Draw::pixelAlign(vec2 p)
{
    const float s = ViewStack::getContentScale();
    // At scale 2, (1.3, 1.6) becomes (2.6, 3.2), floors to (2, 3) and comes back as (1, 1.5).
    return glm::floor(p * s) * ViewStack::getInvContentScale();
}

float Draw::pixelAlign(float v)
{
    // At scale 2, 1.25 becomes 2.5, rounds to 3 and comes back as 1.5; -1.25 gives -1.5.
    return nearest(v * ViewStack::getContentScale()) * ViewStack::getInvContentScale();
}

Rectf Draw::pixelAlign(const Rectf& r)
{
    const float s = ViewStack::getContentScale();
    const float i = ViewStack::getInvContentScale();
    const float x1 = nearest(r.x1 * s) * i;
    const float y1 = nearest(r.y1 * s) * i;
    // Rounding the size instead of the far corner keeps it the same wherever the rect lies. At
    // scale 1, 0.4 to 2.8 becomes 0 to 2, as the width 2.4 rounds to 2; rounding the right edge
    // would give 3.
    return Rectf(x1, y1, x1 + nearest((r.x2 - r.x1) * s) * i, y1 + nearest((r.y2 - r.y1) * s) * i);
}

Rectf Draw::pixelBounds(const Rectf& r)
{
    const float s = ViewStack::getContentScale();
    // Rounds outwards so that partly covered pixels are included: at scale 2, x from 1.2 to 3.1
    // gives 2 to 7.
    return Rectf(std::floor(r.x1 * s), std::floor(r.y1 * s), std::ceil(r.x2 * s), std::ceil(r.y2 * s));
}

// ---- inspection ----

bool Draw::isInitialized() { return st().vertices != nullptr; }
int Draw::getMaxTextures() { return st().slots.max(); }
int Draw::getQueuedQuads() { return st().indices / 6; }
int Draw::getSlotsInUse() { return st().slots.inUse(); }

std::span<const Draw::Vertex> Draw::getQueuedVertices()
{
    if (!st().vertices)
        return {};
    // A view into the batch array, not a copy: later quads overwrite it after a flush, and release
    // frees it.
    return std::span<const Vertex>(st().vertices.get(), static_cast<std::size_t>(st().cursor));
}

} // namespace ks
