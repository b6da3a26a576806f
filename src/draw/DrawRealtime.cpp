/*
 * Batches textured quads whose vertices carry extra parameters for an effect shader, such as
 * repeats, spacing, fades and an offset. One attribute table generates the vertex shader, the
 * fragment shader's inputs and the vertex array setup, which keeps the three in step. draw,
 * drawArea and drawSimple fill in defaults and hand over to pushQuad, which derives the sampling
 * scales and writes four vertices into the shared State. init must come first; it lowers the
 * texture limit until the shader compiles. flush draws this batch and then has Draw flush its own.
 */
#include "draw/DrawRealtime.h"

#include "draw/Draw.h"
#include "draw/QuadBatch.h"

#include "fw/Assets.h"
#include "fw/Buffer.h"
#include "fw/GlState.h"
#include "fw/GlslProg.h"
#include "fw/Log.h"

#include <cstddef>
#include <memory>

namespace ks {

static_assert(sizeof(DrawRealtime::Vertex) == 88, "effect vertex layout is 88 tightly packed bytes");

// Takes the GLSL name and the offset from the same member, so these can't drift apart. Type and
// count are written by hand and must agree: vec2 with 2, float with 1.
#define KS_ATTR(type, name, count) {type, #name, GL_FLOAT, count, offsetof(DrawRealtime::Vertex, name)}
// Entry i sits at shader location i + 1; position is not listed and has location 0. With these 15
// entries all 16 vertex attributes that OpenGL guarantees are taken, so one more entry may not fit
// on every driver.
const std::vector<DrawRealtime::Attribute> DrawRealtime::attributes = {
    KS_ATTR("vec2", uv, 2),
    KS_ATTR("vec2", uvDefault, 2),
    KS_ATTR("float", tid, 1),
    KS_ATTR("float", alpha, 1),
    KS_ATTR("float", repeats, 1),
    KS_ATTR("float", spacingFraction, 1),
    KS_ATTR("float", pixWidth, 1),
    KS_ATTR("vec2", texturePxPerScreen, 2),
    KS_ATTR("float", grayscale, 1),
    KS_ATTR("float", useSmooth, 1),
    KS_ATTR("float", temporalResolution, 1),
    KS_ATTR("float", fadeOptions, 1),
    KS_ATTR("vec2", fadeValues, 2),
    KS_ATTR("float", offset, 1),
    KS_ATTR("float", disableRealtime, 1),
};
#undef KS_ATTR

namespace {

constexpr int kMaxVertices = DrawRealtime::kMaxQuads * 4;
constexpr int kMaxIndices = DrawRealtime::kMaxQuads * 6;

struct State : draw_detail::QuadBatch {
    std::unique_ptr<DrawRealtime::Vertex[]> vertices;
    DrawRealtime::Stats stats;
};

State& st()
{
    static State s;
    return s;
}

// Each placeholder is replaced once.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to)
{
    // Text without the placeholder comes back unchanged, with no error.
    const std::size_t pos = text.find(from);
    if (pos != std::string::npos)
        text.replace(pos, from.size(), to);
    return text;
}

// Logs a failure and returns null instead of throwing, so that compileShader can go on with fewer
// textures.
gl::GlslProgRef compileShaderTry(const std::string& vertex, const std::string& fragment)
{
    try {
        return gl::GlslProg::create(vertex, fragment);
    } catch (const gl::GlslProgCompileExc& e) {
        KS_LOG_E("Shader compile error:\n" << e.what());
    } catch (const gl::GlslProgLinkExc& e) {
        KS_LOG_E("Shader link error:\n" << e.what());
    } catch (const std::exception& e) {
        KS_LOG_E("Shader general error:\n" << e.what());
    }
    return nullptr;
}

// Starts at the slot limit set by init and halves it after each failure: 32, 16, 8, 4, 2, 1, and
// then 0 ends the loop without a program. The caller must therefore set the limit first.
void compileShader()
{
    State& s = st();
    int maxTextures = s.slots.max();
    while (true) {
        if (maxTextures < 1) {
            KS_LOG_E("Shader failed even with 1 texture!");
            s.program = nullptr;
            return;
        }
        const std::string vertex = DrawRealtime::vertexSource();
        const std::string fragment = DrawRealtime::fragmentSource(maxTextures);
        if (auto prog = compileShaderTry(vertex, fragment)) {
            KS_LOG_I("Shader OK with " << maxTextures << " textures");
            s.program = prog;
            // Brings the slot limit down to what the shader was built for; otherwise pushQuad
            // could hand out a slot for which the shader has no case.
            s.slots.setMax(maxTextures);
            return;
        }
        KS_LOG_I("Shader Failed with " << maxTextures << " textures");
        maxTextures /= 2;
    }
}

const char* glString(GLenum name)
{
    // glGetString returns null on an error, and streaming a null char pointer into the log is
    // undefined, hence the empty string.
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

} // namespace

// Builds a shader that passes each attribute on unchanged. The first entry, for example, yields
// "layout(location = 1) in vec2 uv;". The DATA block must have the same members in the same order
// as the fragment shader's input, so both are written from the table.
std::string DrawRealtime::vertexSource()
{
    std::string src = "#version 330\n";
    src += "layout(location = 0) in vec3 position;\n";
    for (std::size_t i = 0; i < attributes.size(); ++i)
        src += "layout(location = " + std::to_string(i + 1) + ") in " + attributes[i].glslType + " " +
               attributes[i].name + ";\n";
    src += "uniform mat4 ciModelViewProjection;\n";
    src += "out DATA {\n";
    for (const Attribute& a : attributes)
        src += "    " + a.glslType + " " + a.name + ";\n";
    src += "} vs_out;\n";
    src += "void main()\n{\n";
    src += "    gl_Position = ciModelViewProjection * vec4(position, 1.0);\n";
    for (const Attribute& a : attributes)
        src += "    vs_out." + a.name + " = " + a.name + ";\n";
    src += "}\n";
    return src;
}

std::string DrawRealtime::fragmentSource(int maxTextures)
{
    // Only the member lines are generated; the block around them belongs to the asset.
    std::string inData;
    for (const Attribute& a : attributes)
        inData += a.glslType + " " + a.name + ";\n";
    std::string sampling;
    // The generated cases use color, x and y, so the asset must declare these names where
    // {SAMPLING} stands.
    for (int i = 0; i < maxTextures; ++i)
        sampling += "case " + std::to_string(i) + ": color = texture(textures[" + std::to_string(i) +
                    "], vec2(x,y) ); break;\n";
    std::string src = fw::loadAsset("drawRealtime.frag")->text();
    src = replaceOnce(src, "{MAX_TEXTURES}", std::to_string(maxTextures));
    src = replaceOnce(src, "{IN_DATA}", inData);
    src = replaceOnce(src, "{SAMPLING}", sampling);
    return src;
}

void DrawRealtime::init()
{
    State& s = st();
    // The array marks the batch as initialised, even when no shader could be compiled.
    if (s.vertices)
        return;
    KS_LOG_I("Initializing DrawReatime...");
    s.vertices.reset(new Vertex[kMaxVertices]());
    s.clear();

    KS_LOG_I("Renderer: " << glString(GL_RENDERER));
    KS_LOG_I("Vendor:   " << glString(GL_VENDOR));
    const int units = gl::getInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
    KS_LOG_I("GL_MAX_TEXTURE_IMAGE_UNITS: " << units);
    KS_LOG_I("GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS: " << gl::getInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS));
    KS_LOG_I("GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS: " << gl::getInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
    KS_LOG_I("GL_MAX_FRAGMENT_UNIFORM_COMPONENTS: " << gl::getInteger(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS));
    // Has to precede compileShader, which takes this value as its first attempt and may lower it.
    s.slots.setMax(std::min(units, draw_detail::TextureSlots::kCapacity));
    KS_LOG_I("Max texture count: " << s.slots.max());
    KS_LOG_I("Max vertex attributes: " << gl::getInteger(GL_MAX_VERTEX_ATTRIBS));

    compileShader();

    s.createBuffers(sizeof(Vertex), kMaxQuads, [](const gl::Vao& vao) {
        // Locations here must follow the same i + 1 rule as vertexSource.
        vao.floatAttrib(0, 3, sizeof(Vertex), 0);
        for (std::size_t i = 0; i < attributes.size(); ++i)
            vao.floatAttrib(static_cast<GLuint>(i + 1), attributes[i].components, sizeof(Vertex), attributes[i].offset);
    });
}

void DrawRealtime::release()
{
    // The GPU objects go too, so that an init in another context starts clean.
    State& s = st();
    // Lets a later init pass its early return and build everything again.
    s.vertices.reset();
    s.release();
}

void DrawRealtime::flush()
{
    State& s = st();
    if (s.indices == 0)
        return;
    // Without a program the batch is dropped rather than drawn with nothing.
    if (s.program) {
        // Opacity and crossfade weights are alpha: blended like the plain batch.
        s.draw(s.vertices.get(), sizeof(Vertex), "ciModelViewProjection");
        ++s.stats.drawCalls;
        s.stats.textureBinds += s.slots.inUse();
    }
    // Must come before Draw::flush, which calls back into this method while plain quads are
    // queued. With the batch still filled, it would be drawn again and the two methods would keep
    // calling each other.
    s.clear();
    Draw::flush();
}

void DrawRealtime::resetStats()
{
    st().stats = Stats();
}

const DrawRealtime::Stats& DrawRealtime::getStats()
{
    return st().stats;
}

// An empty texture queues nothing, unlike in Draw::pushQuad, where it means a plain coloured quad.
// imageWidth, imageWidth + spacing and both sides of rect are divisors and must not be zero.
void DrawRealtime::pushQuad(const gl::TextureRef& texture, const Rectf& rect, const Rectf& uv, const Rectf& uvDefault,
                            bool useSmooth, bool disableRealtime, float repeats, float imageWidth, float spacing,
                            float alpha, float grayscale, float temporalResolution, float fadeOptions,
                            float fadeValue1, float fadeValue2, float offset)
{
    if (!texture)
        return;
    State& s = st();
    // One repeat is the image plus its gap. Width 90 and spacing 10 give a period of 100 and a
    // spacing fraction of 0.1.
    const float period = imageWidth + spacing;
    const float spacingFraction = spacing / period;
    // Texture pixels per unit of rect width. With a period of 100, 4 repeats over a width of 200
    // give 2.
    const float px = period * repeats / (rect.x2 - rect.x1);
    float pixWidth;
    vec2 perScreen;
    // True when there are more repeats than units of width. 4 repeats over a width of 2 give px =
    // 200 against a period of 100: the step is capped at 100 and pixWidth doubles to 2 / 90.
    if (px > period) {
        pixWidth = 2.0f / imageWidth;
        perScreen.x = period;
    } else {
        pixWidth = 1.0f / imageWidth;
        perScreen.x = px;
    }
    perScreen.y = static_cast<float>(texture->getHeight()) / (rect.y2 - rect.y1);

    // Flush before the slot lookup: a flush empties the slots, and a number found earlier would no
    // longer point to this texture.
    if (s.indices >= kMaxIndices)
        flush();
    int slot = s.slots.find(texture.get());
    if (slot < 0) {
        if (s.slots.full())
            flush();
        slot = s.slots.assign(texture);
    }

    // Row order, upper pair first, for positions and both sets of texture coordinates alike, so
    // that corners match up.
    const vec2 pos[4] = {rect.getUpperLeft(), rect.getUpperRight(), rect.getLowerLeft(), rect.getLowerRight()};
    const vec2 tex[4] = {uv.getUpperLeft(), uv.getUpperRight(), uv.getLowerLeft(), uv.getLowerRight()};
    const vec2 def[4] = {uvDefault.getUpperLeft(), uvDefault.getUpperRight(), uvDefault.getLowerLeft(),
                         uvDefault.getLowerRight()};
    Vertex* v = s.vertices.get() + s.cursor;
    for (int i = 0; i < 4; ++i) {
        // The values are positional and must follow the member order of Vertex. Only position, uv
        // and uvDefault differ between the four vertices. Flags travel as 1 or 0, because the
        // attributes are all floats.
        v[i] = Vertex{{pos[i].x, pos[i].y, 0.0f},
                      {tex[i].x, tex[i].y},
                      {def[i].x, def[i].y},
                      static_cast<float>(slot + 1),
                      alpha,
                      repeats,
                      spacingFraction,
                      pixWidth,
                      {perScreen.x, perScreen.y},
                      grayscale,
                      useSmooth ? 1.0f : 0.0f,
                      temporalResolution,
                      fadeOptions,
                      {fadeValue1, fadeValue2},
                      offset,
                      disableRealtime ? 1.0f : 0.0f};
    }
    s.cursor += 4;
    s.indices += 6;
    ++s.stats.quads;
}

namespace {
// v runs from 1 to 0, which shows a bottom-up texture upright.
const Rectf& defaultUv()
{
    static const Rectf uv(0, 1, 1, 0);
    return uv;
}
} // namespace

void DrawRealtime::draw(const gl::TextureRef& texture, const Rectf& rect, bool useSmooth, bool disableRealtime,
                        float repeats, float imageWidth, float spacing, float alpha, float temporalResolution,
                        float fadeOptions, float fadeValue1, float fadeValue2, float offset)
{
    // Covers the whole texture, so uv and uvDefault are the same; grayscale is fixed at 0.
    pushQuad(texture, rect, defaultUv(), defaultUv(), useSmooth, disableRealtime, repeats, imageWidth, spacing, alpha,
             0.0f, temporalResolution, fadeOptions, fadeValue1, fadeValue2, offset);
}

void DrawRealtime::drawArea(const gl::TextureRef& texture, const Rectf& rect, const Rectf& uv, const Rectf& uvDefault,
                            bool useSmooth, bool disableRealtime, float repeats, float imageWidth, float spacing,
                            float alpha, float temporalResolution, float fadeOptions, float fadeValue1,
                            float fadeValue2, float offset)
{
    pushQuad(texture, rect, uv, uvDefault, useSmooth, disableRealtime, repeats, imageWidth, spacing, alpha, 0.0f,
             temporalResolution, fadeOptions, fadeValue1, fadeValue2, offset);
}

void DrawRealtime::drawSimple(const gl::TextureRef& texture, const Rectf& rect, float repeats, float imageWidth,
                              float spacing, float grayscale, float alpha)
{
    // Turns the realtime part off and zeroes the fade, offset and temporal values. Mind the order:
    // this method takes grayscale before alpha, pushQuad takes alpha before grayscale.
    pushQuad(texture, rect, defaultUv(), defaultUv(), false, true, repeats, imageWidth, spacing, alpha, grayscale,
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

bool DrawRealtime::isInitialized() { return st().vertices != nullptr; }
// False before init, and also after an init in which no texture count compiled; flush then
// discards what was queued.
bool DrawRealtime::hasProgram() { return st().program != nullptr; }
// Can be below the GPU's unit count if compileShader had to halve it.
int DrawRealtime::getMaxTextures() { return st().slots.max(); }
int DrawRealtime::getQueuedQuads() { return st().indices / 6; }

std::span<const DrawRealtime::Vertex> DrawRealtime::getQueuedVertices()
{
    if (!st().vertices)
        return {};
    // Points into the live array, so read it before the next flush or release.
    return std::span<const Vertex>(st().vertices.get(), static_cast<std::size_t>(st().cursor));
}

} // namespace ks
