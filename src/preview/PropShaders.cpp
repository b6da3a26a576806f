/*
 * Draws the prop previews: each draw function fills a rectangle through its own fragment program,
 * with the element's picture as texture. The path is the same throughout: timing and texture size
 * become normalised values in animatedValues or staticValues, unusable input is refused, and run
 * sets up program, textures and blending around the drawing of the shape. Programs and the club
 * mask are loaded at first use into one shared cache tied to the GL context epoch. Calls need a
 * current GL context and, as the cache has no lock, should come from one thread.
 */
#include "preview/PropShaders.h"

#include "fw/Assets.h"
#include "fw/GlState.h"
#include "fw/GlslProg.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ks::PropShaders {
namespace {

// Indexes both fragmentFiles and Shared::programs, so a new entry needs its file name at the same
// position. ProgramCount sizes the arrays and has to stay last; a name left out of fragmentFiles
// would still compile and leave a null pointer at the end.
enum Program {
    PoiRing,
    FanAnimated,
    WandAnimated,
    NimostaffAnimated,
    CyrWheelAnimated,
    AerialAnimated,
    HoopAnimated,
    BuugengAnimated,
    PoiColumn,
    FanStatic,
    HoopCircle,
    AerialStatic,
    BuugengStatic,
    ClubStatic,
    ProgramCount
};

constexpr const char* fragmentFiles[ProgramCount] = {
    "poiRing.frag",        "fanAnimated.frag",  "wandAnimated.frag",   "nimostaffAnimated.frag",
    "cyrWheelAnimated.frag", "aerialAnimated.frag", "hoopAnimated.frag", "buugengAnimated.frag",
    "poiColumn.frag",      "fanStatic.frag",    "hoopCircle.frag",     "aerialStatic.frag",
    "buugengStatic.frag",  "clubStatic.frag",
};

// Columns shown together while playing are capped so that a tiny column duration stays a number.
constexpr double maxColumnsTogether = 1.0e6;

// The cache for one GL context. epoch records which context the objects belong to, and replacing
// the whole struct drops programs and mask together, so none of an older context lingers beside
// new ones.
struct Shared {
    unsigned epoch = 0;
    gl::GlslProgRef programs[ProgramCount];
    gl::TextureRef clubMask;
};

// Names made in a context that is gone mean nothing in the next one (several application
// windows in one process, one after the other): they are made again.
Shared& shared()
{
    static Shared s;
    if (s.epoch != gl::getContextEpoch()) {
        s = Shared();
        s.epoch = gl::getContextEpoch();
    }
    return s;
}

// Made on first use; a failed load throws and is tried again at the next call.
const gl::GlslProg& program(Program which)
{
    // A reference into the cache, so the assignment below fills the slot for later calls. The
    // returned program is valid until release or a change of epoch empties the cache.
    gl::GlslProgRef& slot = shared().programs[which];
    if (!slot)
        slot = gl::GlslProg::createFromAssets("default.vert", fragmentFiles[which]);
    return *slot;
}

const gl::TextureRef& clubMask()
{
    gl::TextureRef& mask = shared().clubMask;
    if (!mask)
        mask = loadPicture("clubMask.png");
    return mask;
}

// NaN, infinity, zero and negative values fail here, which keeps them out of the divisions that
// follow.
bool above0(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// texPixWidth and spacingWidth are measured in texture widths, columnWidth and textureWidth in
// full turns.
struct AnimatedValues {
    float texPixWidth;
    float columnWidth;
    float spacingWidth;
    float textureWidth;
};

// Expects L in microseconds, because 60000.0 / rpm * 1000.0 is the length of one turn in
// microseconds. C is the texture's width in columns and S the spacing in the same unit, which may
// be zero. With rpm 300, L 1000, S 20 and C 100 a turn lasts 200000, so columnWidth is 0.005,
// texPixWidth 0.01, spacingWidth 0.2 and textureWidth 0.5, half a turn.
std::optional<AnimatedValues> animatedValues(float rpm, float L, float S, float C)
{
    if (!above0(rpm) || !above0(L) || !above0(C) || !std::isfinite(S))
        return std::nullopt;
    const double columnWidth = static_cast<double>(L) / (60000.0 / rpm * 1000.0);
    const AnimatedValues v{static_cast<float>(1.0 / C), static_cast<float>(columnWidth),
                           static_cast<float>(static_cast<double>(S) / C), static_cast<float>(columnWidth * C)};
    // Tested after the narrowing to float, because a value that is finite as a double can be too
    // large for a float, as 1.0 / C is for a tiny enough C.
    if (!std::isfinite(v.textureWidth) || !std::isfinite(v.spacingWidth) || !std::isfinite(v.texPixWidth))
        return std::nullopt;
    return v;
}

struct StaticValues {
    float pixelWidth;
    float position;
    float frameSpacingWidth;
    float numOfPix;
};

std::optional<StaticValues> staticValues(bool playing, float L, float S, float C, float t)
{
    // A pass of no length (or a negative one) has no place to show.
    if (!above0(L) || !above0(C) || !std::isfinite(S) || !above0(static_cast<double>(C) + S))
        return std::nullopt;
    const double frameSpacingWidth = 1.0 + static_cast<double>(S) / C;
    // std::max returns its first argument when the comparison fails, so a NaN t counts as 0, just
    // like a negative one. An infinite t makes passes infinite, which the test below turns into 0.
    double passes = std::max(0.0, static_cast<double>(t)) * 1000.0 / (static_cast<double>(L) * (C + S));
    if (!std::isfinite(passes))
        passes = 0.0;
    // The number of columns that fit into 20000 microseconds, but at least 1: L 1000 gives 20,
    // while L 50000 gives 0.4, which rounds to 0 and falls back to 1. When not playing it is 1
    // whatever L is.
    const double n = std::round(20000.0 / L);
    const double together = playing && n >= 1.0 ? std::min(n, maxColumnsTogether) : 1.0;
    const StaticValues v{static_cast<float>(1.0 / C), static_cast<float>((passes - std::floor(passes)) * frameSpacingWidth),
                         static_cast<float>(frameSpacingWidth), static_cast<float>(together)};
    if (!std::isfinite(v.pixelWidth) || !std::isfinite(v.frameSpacingWidth))
        return std::nullopt;
    return v;
}

// Whatever happens in a draw, the element texture wraps with repeat afterwards.
class RepeatOnExit {
public:
    explicit RepeatOnExit(const gl::TextureRef& texture) : texture_(texture) {}
    ~RepeatOnExit() { texture_->setWrap(GL_REPEAT, GL_REPEAT); }
    RepeatOnExit(const RepeatOnExit&) = delete;
    RepeatOnExit& operator=(const RepeatOnExit&) = delete;

private:
    // A reference, not a copy of the handle, so the caller's texture variable must outlive this
    // guard.
    const gl::TextureRef& texture_;
};

// The sequence every operation shares: program, clamped texture, uniforms, units, blending, draw.
template <typename Uniforms, typename DrawShape>
void run(Program which, const gl::TextureRef& texture, Uniforms&& uniforms, DrawShape&& drawShape)
{
    // Program and mask come first because loading them can throw, and at this point the element
    // texture's wrap mode has not been changed yet.
    const gl::GlslProg& prog = program(which);
    const gl::TextureRef mask = which == ClubStatic ? clubMask() : nullptr;
    // Declared before the scoped bindings, so it is destroyed after them and the wrap mode is
    // restored last.
    RepeatOnExit repeat(texture);
    texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    gl::ScopedGlslProg bind(prog);
    uniforms(prog);
    gl::ScopedTextureBind unit0(texture, 0);
    // Filled for ClubStatic alone. The optional lets the binding last until the end of the
    // function, past the drawing, instead of ending with the if.
    std::optional<gl::ScopedTextureBind> unit1;
    if (mask)
        unit1.emplace(mask, 1);
    // The target's alpha stays as it was.
    gl::ScopedBlend blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    drawShape();
}

template <typename Uniforms>
void runShape(Program which, const gl::TextureRef& texture, const RectShape& shape, Uniforms&& uniforms)
{
    run(which, texture, std::forward<Uniforms>(uniforms), [&] { shape.draw(); });
}

// The upper half and the bottom-up lower half, each turned with the shape about its centre, so
// the texture runs from both outer edges towards the middle line.
void drawSplit(const RectShape& shape)
{
    const Rectf& r = shape.rect;
    const float middle = r.y2 - (r.y2 - r.y1) / 2.0f;
    // The second half has its y values swapped, which flips the texture. For y1 0 and y2 100 the
    // middle is 50: the halves run from 0 to 50 and from 100 to 50, so both meet in the middle
    // with the same texture edge.
    const Rectf halves[2] = {Rectf(r.x1, r.y1, r.x2, middle), Rectf(r.x1, r.y2, r.x2, middle)};
    for (const Rectf& half : halves) {
        RectShape part(half);
        // Turning the part about its own centre is not enough. The centre must also move to where
        // the shape's rotation takes it, or the halves could come apart once the shape is turned.
        part.offsetCenterTo(shape.rotatePoint(half.getCenter()));
        part.setRotation(shape.angle);
        part.draw();
    }
}

void setAnimatedHead(const gl::GlslProg& p, const AnimatedValues& v)
{
    // 0 is the unit to which run binds the element texture.
    p.uniform("tex0", 0);
    p.uniform("texPixWidth", v.texPixWidth);
    p.uniform("columnWidth", v.columnWidth);
}

void setStaticCommon(const gl::GlslProg& p, const StaticValues& v)
{
    p.uniform("tex0", 0);
    p.uniform("pixelWidth", v.pixelWidth);
    p.uniform("position", v.position);
    p.uniform("frameSpacingWidth", v.frameSpacingWidth);
    p.uniform("numOfPix", v.numOfPix);
}

// The column programs: "deviceResolution" between the width and the position.
void setColumnUniforms(const gl::GlslProg& p, const StaticValues& v, int resolution)
{
    p.uniform("tex0", 0);
    p.uniform("pixelWidth", v.pixelWidth);
    p.uniform("deviceResolution", static_cast<float>(resolution));
    p.uniform("position", v.position);
    p.uniform("frameSpacingWidth", v.frameSpacingWidth);
    p.uniform("numOfPix", v.numOfPix);
}

// The uniforms the wheel programs (cyr wheel and aerial hoop) share.
void drawWheel(Program which, const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
               bool beginAndEnd, float rpm, float L, float S, float C, float phase, float startOffset, float endOffset)
{
    // Tested before the values, because the branch for unusable values dereferences the texture.
    if (!texture)
        return;
    const auto v = animatedValues(rpm, L, S, C);
    if (!v) {
        texture->setWrap(GL_REPEAT, GL_REPEAT);
        return;
    }
    runShape(which, texture, shape, [&](const gl::GlslProg& p) {
        setAnimatedHead(p, *v);
        p.uniform("spacingWidth", v->spacingWidth);
        p.uniform("textureWidth", v->textureWidth);
        p.uniform("pixels", static_cast<float>(resolution));
        // Still, the picture shows the half turn behind the wheel at full length.
        p.uniform("offset", blending ? phase : phase - 0.5f);
        p.uniform("startOffset", startOffset);
        p.uniform("endOffset", endOffset);
        // When still, the trail of 0.5 matches the 0.5 taken off the offset above: phase 0.75
        // gives offset 0.25. The offset can go negative, as phase 0.2 gives -0.3.
        p.uniform("trailLength", blending ? 0.2f : 0.5f);
        p.uniform("beginAndEnd", beginAndEnd);
        p.uniform("backAlpha", blending ? 0.4f : 0.0f);
    });
}

// Null texture: nothing at all. Unusable values: only the wrap mode is put back to repeat.
template <typename Values>
bool refuse(const gl::TextureRef& texture, const Values& values)
{
    // Callers return at once on true, so code past this check may dereference both the texture and
    // the values.
    if (!texture)
        return true;
    if (!values) {
        texture->setWrap(GL_REPEAT, GL_REPEAT);
        return true;
    }
    return false;
}

} // namespace

void drawPoiRing(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending, bool beginAndEnd,
                 float radius, float rpm, float L, float S, float C, float phase, float startOffset, float endOffset)
{
    // A null texture yields an empty optional without any calculation, and refuse then returns
    // before touching it. The draw functions below that call refuse follow the same pattern.
    const auto v = texture ? animatedValues(rpm, L, S, C) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(PoiRing, texture, shape, [&](const gl::GlslProg& p) {
        setAnimatedHead(p, *v);
        p.uniform("ringSize", radius);
        p.uniform("spacingWidth", v->spacingWidth);
        p.uniform("textureWidth", v->textureWidth);
        p.uniform("resolution", static_cast<float>(resolution));
        p.uniform("blending", blending);
        p.uniform("alphaAmount", 0.8f);
        p.uniform("offset", phase);
        p.uniform("startOffset", startOffset);
        p.uniform("endOffset", endOffset);
        p.uniform("beginAndEnd", beginAndEnd);
    });
}

void drawFanAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                     bool beginAndEnd, bool advanced, float rpm, float L, float S, float C, float phase,
                     float startOffset, float endOffset)
{
    const auto v = texture ? animatedValues(rpm, L, S, C) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(FanAnimated, texture, shape, [&](const gl::GlslProg& p) {
        setAnimatedHead(p, *v);
        p.uniform("spacingWidth", v->spacingWidth);
        p.uniform("textureWidth", v->textureWidth);
        p.uniform("resolution", static_cast<float>(resolution));
        // This program takes the inverse of blending, under the name stop.
        p.uniform("stop", !blending);
        p.uniform("offset", phase);
        p.uniform("startOffset", startOffset);
        p.uniform("endOffset", endOffset);
        p.uniform("beginAndEnd", beginAndEnd);
        p.uniform("advanced", advanced);
    });
}

void drawWandAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                      bool beginAndEnd, float radius, float rpm, float L, float S, float C, float phase,
                      float startOffset, float endOffset)
{
    const auto v = texture ? animatedValues(rpm, L, S, C) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(WandAnimated, texture, shape, [&](const gl::GlslProg& p) {
        setAnimatedHead(p, *v);
        p.uniform("spacingWidth", v->spacingWidth);
        p.uniform("textureWidth", v->textureWidth);
        p.uniform("pixels", static_cast<float>(resolution));
        p.uniform("radius", radius);
        p.uniform("offset", phase);
        p.uniform("startOffset", startOffset);
        p.uniform("endOffset", endOffset);
        // The trail is longer without blending, 0.75 against 0.5. drawHoopAnimated uses the same
        // pair, the wheels use 0.5 against 0.2, and drawBuugengAnimated 0.5 against 0.3.
        p.uniform("trailLength", blending ? 0.5f : 0.75f);
        p.uniform("beginAndEnd", beginAndEnd);
    });
}

// Takes blending like its siblings but ignores it: the trail stays at 0.5 either way.
void drawNimostaffAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                           bool beginAndEnd, float rpm, float L, float S, float C, float phase, float startOffset,
                           float endOffset)
{
    (void)blending;
    const auto v = texture ? animatedValues(rpm, L, S, C) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(NimostaffAnimated, texture, shape, [&](const gl::GlslProg& p) {
        setAnimatedHead(p, *v);
        p.uniform("spacingWidth", v->spacingWidth);
        p.uniform("textureWidth", v->textureWidth);
        p.uniform("pixels", static_cast<float>(resolution));
        p.uniform("offset", phase);
        p.uniform("startOffset", startOffset);
        p.uniform("endOffset", endOffset);
        p.uniform("trailLength", 0.5f);
        p.uniform("beginAndEnd", beginAndEnd);
    });
}

void drawCyrWheelAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                          bool beginAndEnd, float rpm, float L, float S, float C, float phase, float startOffset,
                          float endOffset)
{
    // Shares drawWheel with drawAerialAnimated and differs in the program alone, so a change to
    // the uniforms there reaches both props.
    drawWheel(CyrWheelAnimated, texture, shape, resolution, blending, beginAndEnd, rpm, L, S, C, phase, startOffset,
              endOffset);
}

void drawAerialAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                        bool beginAndEnd, float rpm, float L, float S, float C, float phase, float startOffset,
                        float endOffset)
{
    drawWheel(AerialAnimated, texture, shape, resolution, blending, beginAndEnd, rpm, L, S, C, phase, startOffset,
              endOffset);
}

void drawHoopAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                      bool beginAndEnd, float radius, float rpm, float L, float S, float C, float phase,
                      float startOffset, float endOffset)
{
    const auto v = texture ? animatedValues(rpm, L, S, C) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(HoopAnimated, texture, shape, [&](const gl::GlslProg& p) {
        setAnimatedHead(p, *v);
        p.uniform("spacingWidth", v->spacingWidth);
        p.uniform("textureWidth", v->textureWidth);
        p.uniform("pixels", static_cast<float>(resolution));
        p.uniform("hoopR", radius);
        p.uniform("offset", phase);
        p.uniform("startOffset", startOffset);
        p.uniform("endOffset", endOffset);
        p.uniform("trailLength", blending ? 0.5f : 0.75f);
        p.uniform("beginAndEnd", beginAndEnd);
    });
}

void drawBuugengAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                         bool beginAndEnd, bool flip, bool duplicateBlade, float radius, float rpm, float L, float S,
                         float C, float phase, float startOffset, float endOffset)
{
    const auto v = texture ? animatedValues(rpm, L, S, C) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(BuugengAnimated, texture, shape, [&](const gl::GlslProg& p) {
        setAnimatedHead(p, *v);
        p.uniform("spacingWidth", v->spacingWidth);
        p.uniform("textureWidth", v->textureWidth);
        p.uniform("pixels", static_cast<float>(resolution));
        // The radius goes out under a different name in each program that takes it: ringSize,
        // radius, hoopR and here bladeR. A rename has to be made in the fragment file too.
        p.uniform("bladeR", radius);
        p.uniform("offset", phase);
        p.uniform("startOffset", startOffset);
        p.uniform("endOffset", endOffset);
        p.uniform("flip", flip);
        p.uniform("duplicateBlade", duplicateBlade);
        p.uniform("trailLength", blending ? 0.3f : 0.5f);
        p.uniform("beginAndEnd", beginAndEnd);
    });
}

void drawPoiColumn(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing, bool split,
                   float L, float S, float C, float t)
{
    const auto v = texture ? staticValues(playing, L, S, C, t) : std::nullopt;
    if (refuse(texture, v))
        return;
    // Calls run directly instead of runShape, because a split column is drawn as two shapes, and
    // both have to be drawn while the same program, texture and blending are in force.
    run(PoiColumn, texture, [&](const gl::GlslProg& p) { setColumnUniforms(p, *v, resolution); },
        [&] {
            if (split)
                drawSplit(shape);
            else
                shape.draw();
        });
}

void drawFanStatic(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing, bool advanced,
                   float L, float S, float C, float t)
{
    const auto v = texture ? staticValues(playing, L, S, C, t) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(FanStatic, texture, shape, [&](const gl::GlslProg& p) {
        // The columns' uniforms are reused here; this program adds just the advanced flag.
        setColumnUniforms(p, *v, resolution);
        p.uniform("advanced", advanced);
    });
}

void drawHoopCircle(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing,
                    float thickness, float L, float S, float C, float t)
{
    const auto v = texture ? staticValues(playing, L, S, C, t) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(HoopCircle, texture, shape, [&](const gl::GlslProg& p) {
        setStaticCommon(p, *v);
        p.uniform("thickness", thickness);
        p.uniform("resolution", static_cast<float>(resolution));
    });
}

void drawAerialStatic(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing,
                      float thickness, float L, float S, float C, float t)
{
    const auto v = texture ? staticValues(playing, L, S, C, t) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(AerialStatic, texture, shape, [&](const gl::GlslProg& p) {
        // Sets the same uniforms as drawHoopCircle; the difference lies in the fragment program.
        setStaticCommon(p, *v);
        p.uniform("thickness", thickness);
        p.uniform("resolution", static_cast<float>(resolution));
    });
}

void drawBuugengStatic(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing,
                       bool duplicateBlade, float L, float S, float C, float t)
{
    const auto v = texture ? staticValues(playing, L, S, C, t) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(BuugengStatic, texture, shape, [&](const gl::GlslProg& p) {
        setStaticCommon(p, *v);
        p.uniform("resolution", static_cast<float>(resolution));
        p.uniform("duplicateBlade", duplicateBlade);
    });
}

void drawClubStatic(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing, float L,
                    float S, float C, float t)
{
    const auto v = texture ? staticValues(playing, L, S, C, t) : std::nullopt;
    if (refuse(texture, v))
        return;
    runShape(ClubStatic, texture, shape, [&](const gl::GlslProg& p) {
        p.uniform("tex0", 0);
        // Must agree with run, which binds the club mask to unit 1 for this program.
        p.uniform("tex1", 1);
        p.uniform("pixelWidth", v->pixelWidth);
        p.uniform("deviceResolution", static_cast<float>(resolution));
        p.uniform("position", v->position);
        p.uniform("frameSpacingWidth", v->frameSpacingWidth);
        p.uniform("numOfPix", v->numOfPix);
    });
}

gl::TextureRef loadPicture(const std::string& name)
{
    // Makes a new texture at each call, so a caller that needs it repeatedly has to keep it, as
    // clubMask does. An empty path counts as a missing picture and is reported by name.
    const std::filesystem::path file = fw::getAssetPath(name);
    if (file.empty())
        throw fw::AssetLoadExc("Missing asset " + name);
    return gl::Texture::create(file);
}

void release()
{
    // Clears the epoch along with the objects. The next draw finds its slot empty and loads what
    // it needs again, so drawing may go on after a release.
    shared() = Shared();
}

} // namespace ks::PropShaders
