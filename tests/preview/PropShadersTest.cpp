/*
 * Checks which uniforms the PropShaders draws hand to their programs, what they paint and what GL
 * state they leave behind. The tables staticOps and animatedOps pair a shader file with a call,
 * its uniforms and expected values. useProbes installs a probe for each of these files, and probe
 * draws with it into a float target one pixel wide per uniform and returns the values by name.
 * Other tests use the shipped shaders or small ones of their own. Programs are kept once made, so
 * assets have to be installed before the first draw that should use them.
 */
#include "PreviewFixture.h"

#include "support/LogCapture.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

namespace ks {
namespace {

using test::PreviewFixture;

// A uniform of a probe program: 'f' float, 'b' bool, 's' sampler.
struct Probe {
    std::string name;
    // A kind other than 'f' and 'b' is treated as a sampler by probeShader.
    char kind;
};

// A program of the same name whose pixel column i shows uniform i in red (a sampler shows its
// texture's alpha): the uniforms as the operation set them, read back exactly.
std::string probeShader(const std::vector<Probe>& uniforms)
{
    std::string src = "#version 330\n";
    for (const Probe& u : uniforms)
        src += std::string("uniform ") + (u.kind == 'f' ? "float " : u.kind == 'b' ? "bool " : "sampler2D ") + u.name + ";\n";
    // Pixel centres keep the index away from rounding trouble: with 6 uniforms, column 2 has x =
    // 2.5 / 6, times 6 is 2.5, and the cast gives 2. The initial -1 remains if no branch matches.
    src += "in vec2 TexCoord0;\nout vec4 oColor;\nvoid main()\n{\n    int i = int(TexCoord0.x * " +
           std::to_string(uniforms.size()) + ".0);\n    float v = -1.0;\n";
    // The branches use each listed uniform, so the GLSL compiler keeps them active. One that is
    // declared but unused could be dropped and then count as unknown when it is set.
    for (std::size_t i = 0; i < uniforms.size(); ++i) {
        const Probe& u = uniforms[i];
        const std::string value = u.kind == 'f'   ? u.name
                                  : u.kind == 'b' ? "(" + u.name + " ? 1.0 : 0.0)"
                                                  : "texture(" + u.name + ", vec2(0.5)).a";
        src += "    if (i == " + std::to_string(i) + ") v = " + value + ";\n";
    }
    // Alpha is 1 so that ordinary alpha blending writes the value unchanged into the target.
    src += "    oColor = vec4(v, 0.0, 0.0, 1.0);\n}\n";
    return src;
}

gl::TextureRef whiteTexture(ivec2 size = ivec2(8, 16))
{
    Surface s(size.x, size.y, true);
    s.fill({255, 255, 255, 255});
    return gl::Texture::create(s);
}

// numOfPix has to stay last, because the unknown uniform test removes it with pop_back.
const std::vector<Probe> columnProbes = {{"tex0", 's'},     {"pixelWidth", 'f'},        {"deviceResolution", 'f'},
                                         {"position", 'f'}, {"frameSpacingWidth", 'f'}, {"numOfPix", 'f'}};
// For operations without deviceResolution. Where they need the number of LEDs, they take it as
// "resolution", which they add themselves.
const std::vector<Probe> commonProbes = {{"tex0", 's'},              {"pixelWidth", 'f'}, {"position", 'f'},
                                         {"frameSpacingWidth", 'f'}, {"numOfPix", 'f'}};

// Takes the first list by value, so the shared lists stay as they are. The order of the result
// decides which pixel column shows which uniform.
std::vector<Probe> plus(std::vector<Probe> a, const std::vector<Probe>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using StaticCall = std::function<void(const gl::TextureRef&, const RectShape&, int, bool, float, float, float, float)>;
struct StaticOp {
    const char* file;
    std::vector<Probe> probes;
    StaticCall call;
    // Expected values of the uniforms that only this operation has; the shared ones are checked
    // against the test's case table.
    std::map<std::string, float> extra;
};

// The lambdas bring the different parameter lists to one signature and fill in what is special to
// an operation. Such a constant has to match the entry in extra: the 0.076 passed to
// drawHoopCircle is expected back as "thickness".
std::vector<StaticOp> staticOps()
{
    using namespace PropShaders;
    return {
        {"poiColumn.frag", columnProbes,
         [](auto& tex, auto& shape, int res, bool playing, float L, float S, float C, float t) {
             drawPoiColumn(tex, shape, res, playing, false, L, S, C, t);
         },
         {}},
        {"fanStatic.frag", plus(columnProbes, {{"advanced", 'b'}}),
         [](auto& tex, auto& shape, int res, bool playing, float L, float S, float C, float t) {
             drawFanStatic(tex, shape, res, playing, true, L, S, C, t);
         },
         {{"advanced", 1.0f}}},
        {"hoopCircle.frag", plus(commonProbes, {{"thickness", 'f'}, {"resolution", 'f'}}),
         [](auto& tex, auto& shape, int res, bool playing, float L, float S, float C, float t) {
             drawHoopCircle(tex, shape, res, playing, 0.076f, L, S, C, t);
         },
         {{"thickness", 0.076f}, {"resolution", 36.0f}}},
        {"aerialStatic.frag", plus(commonProbes, {{"thickness", 'f'}, {"resolution", 'f'}}),
         [](auto& tex, auto& shape, int res, bool playing, float L, float S, float C, float t) {
             drawAerialStatic(tex, shape, res, playing, 0.105f, L, S, C, t);
         },
         {{"thickness", 0.105f}, {"resolution", 36.0f}}},
        {"buugengStatic.frag", plus(commonProbes, {{"resolution", 'f'}, {"duplicateBlade", 'b'}}),
         [](auto& tex, auto& shape, int res, bool playing, float L, float S, float C, float t) {
             drawBuugengStatic(tex, shape, res, playing, true, L, S, C, t);
         },
         {{"resolution", 36.0f}, {"duplicateBlade", 1.0f}}},
        {"clubStatic.frag",
         {{"tex0", 's'},
          {"tex1", 's'},
          {"pixelWidth", 'f'},
          {"deviceResolution", 'f'},
          {"position", 'f'},
          {"frameSpacingWidth", 'f'},
          {"numOfPix", 'f'}},
         [](auto& tex, auto& shape, int res, bool playing, float L, float S, float C, float t) {
             drawClubStatic(tex, shape, res, playing, L, S, C, t);
         },
         {}},
    };
}

using AnimatedCall = std::function<void(const gl::TextureRef&, const RectShape&, bool blending, float rpm, float L, float C)>;
// Like StaticOp, but with expectations that depend on blending, since several of these programs
// get other values when they stand still.
struct AnimatedOp {
    const char* file;
    std::vector<Probe> probes;
    AnimatedCall call;
    // Values that differ between blending and standing still.
    std::map<std::string, float> blendingValues;
    // Laid over blendingValues when blending is off, so only the differences need to be listed.
    // The nimostaff repeats its 0.5 because its trail is the same in both states.
    std::map<std::string, float> stillValues;
};

// Every animated draw below: 36 LEDs, beginAndEnd, S 25, phase 2.25 in the window from 2 to 3,
// extra radius 0.44 and every extra switch on.
std::vector<AnimatedOp> animatedOps()
{
    using namespace PropShaders;
    // The three lists head, widths and window are common to all eight programs. The test checks
    // their values from one shared table.
    const std::vector<Probe> head = {{"tex0", 's'}, {"texPixWidth", 'f'}, {"columnWidth", 'f'}};
    const std::vector<Probe> widths = {{"spacingWidth", 'f'}, {"textureWidth", 'f'}};
    const std::vector<Probe> window = {{"offset", 'f'}, {"startOffset", 'f'}, {"endOffset", 'f'}};
    // The Cyr wheel and the aerial hoop take the same uniforms. Standing still, they expect an
    // offset of 1.75, which is 0.5 below the phase of 2.25 and equals their still trail length of
    // 0.5, and a backAlpha of 0 in place of 0.4.
    const std::vector<Probe> wheel = plus(plus(plus(head, widths), {{"pixels", 'f'}}),
                                          plus(window, {{"trailLength", 'f'}, {"beginAndEnd", 'b'}, {"backAlpha", 'f'}}));
    return {
        {"poiRing.frag",
         plus(plus(plus(head, {{"ringSize", 'f'}}), widths),
              plus({{"resolution", 'f'}, {"blending", 'b'}, {"alphaAmount", 'f'}}, plus(window, {{"beginAndEnd", 'b'}}))),
         [](auto& tex, auto& shape, bool blending, float rpm, float L, float C) {
             drawPoiRing(tex, shape, 36, blending, true, 0.44f, rpm, L, 25, C, 2.25f, 2, 3);
         },
         {{"ringSize", 0.44f}, {"resolution", 36}, {"blending", 1}, {"alphaAmount", 0.8f}},
         {{"blending", 0}}},
        {"fanAnimated.frag",
         plus(plus(plus(head, widths), {{"resolution", 'f'}, {"stop", 'b'}}),
              plus(window, {{"beginAndEnd", 'b'}, {"advanced", 'b'}})),
         [](auto& tex, auto& shape, bool blending, float rpm, float L, float C) {
             drawFanAnimated(tex, shape, 36, blending, true, true, rpm, L, 25, C, 2.25f, 2, 3);
         },
         {{"resolution", 36}, {"stop", 0}, {"advanced", 1}},
         {{"stop", 1}}},
        {"wandAnimated.frag",
         plus(plus(plus(head, widths), {{"pixels", 'f'}, {"radius", 'f'}}),
              plus(window, {{"trailLength", 'f'}, {"beginAndEnd", 'b'}})),
         [](auto& tex, auto& shape, bool blending, float rpm, float L, float C) {
             drawWandAnimated(tex, shape, 36, blending, true, 0.44f, rpm, L, 25, C, 2.25f, 2, 3);
         },
         {{"pixels", 36}, {"radius", 0.44f}, {"trailLength", 0.5f}},
         {{"trailLength", 0.75f}}},
        {"nimostaffAnimated.frag",
         plus(plus(plus(head, widths), {{"pixels", 'f'}}), plus(window, {{"trailLength", 'f'}, {"beginAndEnd", 'b'}})),
         [](auto& tex, auto& shape, bool blending, float rpm, float L, float C) {
             drawNimostaffAnimated(tex, shape, 36, blending, true, rpm, L, 25, C, 2.25f, 2, 3);
         },
         {{"pixels", 36}, {"trailLength", 0.5f}},
         {{"trailLength", 0.5f}}},
        {"cyrWheelAnimated.frag", wheel,
         [](auto& tex, auto& shape, bool blending, float rpm, float L, float C) {
             drawCyrWheelAnimated(tex, shape, 36, blending, true, rpm, L, 25, C, 2.25f, 2, 3);
         },
         {{"pixels", 36}, {"trailLength", 0.2f}, {"backAlpha", 0.4f}},
         {{"offset", 1.75f}, {"trailLength", 0.5f}, {"backAlpha", 0.0f}}},
        {"aerialAnimated.frag", wheel,
         [](auto& tex, auto& shape, bool blending, float rpm, float L, float C) {
             drawAerialAnimated(tex, shape, 36, blending, true, rpm, L, 25, C, 2.25f, 2, 3);
         },
         {{"pixels", 36}, {"trailLength", 0.2f}, {"backAlpha", 0.4f}},
         {{"offset", 1.75f}, {"trailLength", 0.5f}, {"backAlpha", 0.0f}}},
        {"hoopAnimated.frag",
         plus(plus(plus(head, widths), {{"pixels", 'f'}, {"hoopR", 'f'}}),
              plus(window, {{"trailLength", 'f'}, {"beginAndEnd", 'b'}})),
         [](auto& tex, auto& shape, bool blending, float rpm, float L, float C) {
             drawHoopAnimated(tex, shape, 36, blending, true, 0.44f, rpm, L, 25, C, 2.25f, 2, 3);
         },
         {{"pixels", 36}, {"hoopR", 0.44f}, {"trailLength", 0.5f}},
         {{"trailLength", 0.75f}}},
        {"buugengAnimated.frag",
         plus(plus(plus(head, widths), {{"pixels", 'f'}, {"bladeR", 'f'}}),
              plus(window, {{"flip", 'b'}, {"duplicateBlade", 'b'}, {"trailLength", 'f'}, {"beginAndEnd", 'b'}})),
         [](auto& tex, auto& shape, bool blending, float rpm, float L, float C) {
             drawBuugengAnimated(tex, shape, 36, blending, true, true, true, 0.44f, rpm, L, 25, C, 2.25f, 2, 3);
         },
         {{"pixels", 36}, {"bladeR", 0.44f}, {"flip", 1}, {"duplicateBlade", 1}, {"trailLength", 0.3f}},
         {{"trailLength", 0.5f}}},
    };
}

// Each of the fourteen operations with ordinary values, as a draw of a texture over a shape.
std::vector<std::pair<const char*, std::function<void(const gl::TextureRef&, const RectShape&)>>> everyOperation()
{
    std::vector<std::pair<const char*, std::function<void(const gl::TextureRef&, const RectShape&)>>> ops;
    // The call is copied into the lambda because the table is a temporary that ends with the loop;
    // a reference to op would dangle. The time of 500 is chosen to hit the picture: with 100
    // columns and 10 of spacing at 1 ms each a pass takes 110 ms, and 500 is 60 ms into the fifth
    // one.
    for (const StaticOp& op : staticOps())
        ops.emplace_back(op.file, [call = op.call](auto& tex, auto& shape) { call(tex, shape, 36, true, 1000, 10, 100, 500); });
    for (const AnimatedOp& op : animatedOps())
        ops.emplace_back(op.file, [call = op.call](auto& tex, auto& shape) { call(tex, shape, true, 60, 1000, 100); });
    return ops;
}

class PropShadersTest : public PreviewFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base only returns from that function, so it has to be checked
        // here before a texture is created without a working context.
        PreviewFixture::SetUp();
        if (!HasFatalFailure())
            texture = whiteTexture();
    }

    // Every program replaced by its probe.
    void useProbes()
    {
        std::map<std::string, std::string> files;
        for (const StaticOp& op : staticOps())
            files[op.file] = probeShader(op.probes);
        for (const AnimatedOp& op : animatedOps())
            files[op.file] = probeShader(op.probes);
        // useAssets also releases the programs made so far, so the next draw of an operation
        // compiles its probe.
        useAssets(files);
    }

    // Draws over a probe-sized exact target and returns the uniforms by name.
    template <typename Draw>
    std::map<std::string, float> probe(const std::vector<Probe>& probes, Draw&& draw)
    {
        const int n = static_cast<int>(probes.size());
        // The target has to hold floats, because values such as 36 or 2.25 would be clamped to 1
        // in ordinary colour channels. The fill of -2 differs from the probe's own -1, so a pixel
        // that was not drawn can be told from one whose branch did not match.
        Target target = makeTarget(ivec2(n, 1), ColorA(-2, -2, -2, 1), true);
        {
            utils::ScopedFboDraw bound(target.fbo);
            draw(RectShape(Rectf(0, 0, static_cast<float>(n), 1)));
        }
        const std::vector<vec4> row = read(target);
        std::map<std::string, float> values;
        for (int i = 0; i < n; ++i)
            values[probes[static_cast<std::size_t>(i)].name] = row[static_cast<std::size_t>(i)].r;
        return values;
    }

    gl::TextureRef texture;
};

TEST_F(PropShadersTest, staticUniformsFollowTheColumnTimeAndThePlaceInThePass)
{
    useProbes();
    struct Case {
        bool playing;
        float L, S, C, t;
        float pixelWidth, position, frameSpacingWidth, numOfPix;
    };
    // With L in microseconds and t in milliseconds, pixelWidth is 1 / C, frameSpacingWidth is (C +
    // S) / C, and numOfPix is 20,000 / L while playing, but at least 1. In the fifth row a pass
    // takes 100 + 50 = 150 columns of 1 ms; 225 is 75 ms into the second pass, and 75 / 100 gives
    // the position 0.75. In the last row 100 ms are 3.33 columns of 30 ms, and 3.33 / 4 is 0.8333.
    const Case cases[] = {
        {true, 5000, 0, 100, 0, 0.01f, 0, 1, 4},          // 20 ms hold four columns
        {false, 5000, 0, 100, 0, 0.01f, 0, 1, 1},         // stopped: one
        {true, 20000, 0, 100, 0, 0.01f, 0, 1, 1},         // one column fills 20 ms
        {true, 1000, 50, 100, -10, 0.01f, 0, 1.5f, 20},   // before the element starts
        {false, 1000, 50, 100, 225, 0.01f, 0.75f, 1.5f, 1},
        {true, 1000, 0, 100, 1234.5f, 0.01f, 0.345f, 1, 20}, // no spacing: the place stays below 1
        {true, 30000, 0, 4, 100, 0.25f, 0.8333333f, 1, 1},  // 20,000 ÷ 30,000 rounds to 1
    };
    for (const StaticOp& op : staticOps()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.file) + " L " + std::to_string(c.L) + " t " + std::to_string(c.t));
            auto values = probe(op.probes, [&](const RectShape& shape) {
                op.call(texture, shape, 36, c.playing, c.L, c.S, c.C, c.t);
            });
            EXPECT_FLOAT_EQ(values["tex0"], 1.0f);
            EXPECT_FLOAT_EQ(values["pixelWidth"], c.pixelWidth);
            EXPECT_NEAR(values["position"], c.position, 1e-5);
            EXPECT_FLOAT_EQ(values["frameSpacingWidth"], c.frameSpacingWidth);
            EXPECT_FLOAT_EQ(values["numOfPix"], c.numOfPix);
            // Not every operation has this uniform, and operator[] would add a missing name with
            // the value 0, so its presence is asked first.
            if (values.count("deviceResolution")) {
                EXPECT_FLOAT_EQ(values["deviceResolution"], 36.0f);
            }
            for (const auto& [name, value] : op.extra)
                EXPECT_FLOAT_EQ(values[name], value) << name;
        }
    }
    // A column time near 0 still gives a number of columns, not an overflow.
    auto values = probe(columnProbes, [&](const RectShape& shape) {
        PropShaders::drawPoiColumn(texture, shape, 36, true, false, 1e-30f, 0, 100, 5);
    });
    // 20,000 / 1e-30 is 2e34, which a float can hold but an int cannot. The count must still
    // arrive as a finite number of at least 1.
    EXPECT_TRUE(std::isfinite(values["numOfPix"]));
    EXPECT_GE(values["numOfPix"], 1.0f);
    EXPECT_TRUE(std::isfinite(values["position"]));
}

TEST_F(PropShadersTest, animatedUniformsGiveEachColumnItsShareOfATurn)
{
    useProbes();
    for (const AnimatedOp& op : animatedOps()) {
        for (bool blending : {true, false}) {
            SCOPED_TRACE(std::string(op.file) + (blending ? " blending" : " still"));
            auto values = probe(op.probes, [&](const RectShape& shape) { op.call(texture, shape, blending, 60, 1000, 100); });
            // At 60 rpm a turn takes 1,000,000 µs, so a column of 1000 µs covers 0.001 of it and a
            // picture of 100 columns covers 0.1. Spacing is given relative to the picture, 25 /
            // 100 = 0.25, and texPixWidth is 1 / 100. The entries of the operation are added on
            // top, with the still values last so that they win.
            std::map<std::string, float> expected = {
                {"tex0", 1},       {"texPixWidth", 0.01f}, {"columnWidth", 0.001f}, {"spacingWidth", 0.25f},
                {"textureWidth", 0.1f}, {"offset", 2.25f}, {"startOffset", 2},      {"endOffset", 3},
                {"beginAndEnd", 1},
            };
            for (const auto& [name, value] : op.blendingValues)
                expected[name] = value;
            if (!blending)
                for (const auto& [name, value] : op.stillValues)
                    expected[name] = value;
            // A uniform listed twice would collapse into one map entry, and the sizes would then
            // differ.
            ASSERT_EQ(values.size(), op.probes.size());
            for (const auto& [name, value] : values) {
                ASSERT_TRUE(expected.count(name)) << name;
                EXPECT_NEAR(value, expected[name], 1e-6) << name;
            }
        }
    }
}

TEST_F(PropShadersTest, unusableColumnTimeWidthOrSpeedDrawsNothing)
{
    useProbes();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float rpm, L, C;
    };
    const Case cases[] = {{60, 0, 100}, {60, -5, 100},  {60, nan, 100}, {60, inf, 100}, {60, 1000, 0},
                          {60, 1000, -1}, {60, 1000, nan}, {60, 1000, inf}, {0, 1000, 100}, {-60, 1000, 100},
                          {nan, 1000, 100}, {inf, 1000, 100}};
    // These fractions are exact in binary, so the pixels can be compared for equality after the
    // draw.
    const ColorA untouched(0.5f, 0.25f, 0.125f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE("rpm " + std::to_string(c.rpm) + " L " + std::to_string(c.L) + " C " + std::to_string(c.C));
        std::vector<std::function<void(const RectShape&)>> draws;
        for (const AnimatedOp& op : animatedOps())
            draws.push_back([&, call = op.call](const RectShape& shape) { call(texture, shape, true, c.rpm, c.L, c.C); });
        // The static operations take no rpm. In the rows with a bad rpm their arguments would be
        // usable and they would rightly draw, so they join only where L or C is the bad value.
        if (c.rpm == 60)
            for (const StaticOp& op : staticOps())
                draws.push_back([&, call = op.call](const RectShape& shape) { call(texture, shape, 36, true, c.L, 0, c.C, 100); });
        for (const auto& draw : draws) {
            // Set anew before each draw to something other than repeat. The check after it then
            // shows that even a call that paints nothing has switched the texture to GL_REPEAT.
            texture->setWrap(GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT);
            Target target = makeTarget(ivec2(4, 4), untouched, true);
            {
                utils::ScopedFboDraw bound(target.fbo);
                draw(RectShape(Rectf(0, 0, 4, 4)));
            }
            for (const vec4& p : read(target))
                ASSERT_EQ(p, vec4(0.5f, 0.25f, 0.125f, 1.0f));
            EXPECT_EQ(texture->getWrapS(), static_cast<GLenum>(GL_REPEAT));
        }
    }
}

GLint boundWrap(const gl::TextureRef& texture, GLenum which)
{
    // Asks GL itself and not the texture object, whose getter could differ from what the context
    // holds.
    gl::ScopedTextureBind bind(texture, 0);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
    return value;
}

struct GlBindings {
    GLint program = 0, activeUnit = 0, texture0 = 0, texture1 = 0, framebuffer = 0;
    GLboolean blend = GL_FALSE;
    // The defaulted comparison covers all members, so a binding added to the struct is compared
    // without further change.
    bool operator==(const GlBindings&) const = default;
};

GlBindings bindings()
{
    GlBindings b;
    glGetIntegerv(GL_CURRENT_PROGRAM, &b.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &b.activeUnit);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &b.framebuffer);
    // GL_TEXTURE_BINDING_2D answers for the active unit only, so each unit is made active in turn.
    // The unit found at the start was read before this and is set again below; otherwise taking
    // the snapshot would itself change the state it reports.
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &b.texture1);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &b.texture0);
    glActiveTexture(static_cast<GLenum>(b.activeUnit));
    b.blend = glIsEnabled(GL_BLEND);
    return b;
}

TEST_F(PropShadersTest, shippedProgramsDrawAndLeaveTheTextureRepeatingAndNothingBound)
{
    for (const auto& [file, draw] : everyOperation()) {
        SCOPED_TRACE(file);
        for (GLenum before : {GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_REPEAT}) {
            texture->setWrap(before, before);
            Target target = makeTarget(ivec2(64, 64), ColorA(0, 0, 0, 1));
            utils::ScopedFboDraw bound(target.fbo);
            // Taken after the target is bound, so that the framebuffer binding is part of what the
            // draw must leave alone.
            const GlBindings outside = bindings();
            ASSERT_NO_THROW(draw(texture, RectShape(Rectf(0, 0, 64, 64)).rotated(0.3f)));
            EXPECT_EQ(bindings(), outside);
            EXPECT_EQ(boundWrap(texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
            EXPECT_EQ(boundWrap(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
            // Counts pixels whose channels add up to more than 0.1. The target starts black, so 20
            // lit pixels out of 4096 are a low bar that even a thin, tilted prop passes.
            int lit = 0;
            for (const vec4& p : read(target))
                lit += p.r + p.g + p.b > 0.1f;
            EXPECT_GT(lit, 20) << "a white picture lights the prop";
        }
    }
}

TEST_F(PropShadersTest, nullTextureDrawsNothingAndLoadsNothing)
{
    // No programs here: any load would throw.
    useAssets({});
    Target target = makeTarget(ivec2(8, 8), ColorA(0.5f, 0.5f, 0.5f, 1), true);
    utils::ScopedFboDraw bound(target.fbo);
    // With blending on and a source factor of GL_ONE, a draw that set up its own blending before
    // noticing the null texture and left it behind would be found by the checks in the loop.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    const GlBindings outside = bindings();
    GLint blendSrc = 0;
    for (const auto& [file, draw] : everyOperation()) {
        SCOPED_TRACE(file);
        EXPECT_NO_THROW(draw(nullptr, RectShape(Rectf(0, 0, 8, 8))));
        EXPECT_EQ(bindings(), outside);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
        EXPECT_EQ(blendSrc, GL_ONE);
    }
    // Blending was switched on directly and not through a scoped object, so it is switched off by
    // hand.
    glDisable(GL_BLEND);
    for (const vec4& p : read(target))
        ASSERT_EQ(p, vec4(0.5f, 0.5f, 0.5f, 1.0f));
}

// The GL context going takes the programs with it: the next draw, in the next context, makes
// its program again from the assets instead of using a name that context does not know.
TEST_F(PropShadersTest, aProgramIsMadeAgainInTheContextAfterTheOneItWasMadeIn)
{
    // The texture read is multiplied by 0 and adds nothing to the colour; it is there so that the
    // source still uses tex0.
    const auto solid = [](const std::string& rgb) {
        return "#version 330\nuniform sampler2D tex0;\nin vec2 TexCoord0;\nout vec4 oColor;\nvoid main() { oColor = vec4(vec3(" +
               rgb + ") + texture(tex0, TexCoord0).rgb * 0.0, 1.0); }\n";
    };
    useAssets({{"poiColumn.frag", solid("1.0, 0.0, 0.0")}});
    const auto drawn = [&] {
        Target target = makeTarget(ivec2(4, 4), ColorA(0, 0, 0, 1), true);
        {
            utils::ScopedFboDraw bound(target.fbo);
            PropShaders::drawPoiColumn(texture, RectShape(Rectf(0, 0, 4, 4)), 36, true, false, 1000, 0, 100, 0);
        }
        return pixel(target, 2, 2);
    };
    EXPECT_EQ(drawn(), vec4(1, 0, 0, 1));
    // The file changes on disk while the red program is already made. The next draw staying red
    // shows that the source is not read again. The temporary stream closes at the end of this
    // statement, so the new text is complete before that draw.
    std::ofstream(assets / "poiColumn.frag") << solid("0.0, 0.0, 1.0");
    EXPECT_EQ(drawn(), vec4(1, 0, 0, 1)) << "made once in a context";
    // PropShaders::release is not called here, so turning blue depends on the programs being tied
    // to their context.
    gl::markContextDestroyed();
    EXPECT_EQ(drawn(), vec4(0, 0, 1, 1));
}

TEST_F(PropShadersTest, unknownUniformIsLoggedOncePerProgramAndName)
{
    // Both programs lack the same uniform, which lets the test tell one message per program from
    // one message per name.
    std::vector<Probe> withoutCount = columnProbes;
    withoutCount.pop_back();
    useAssets({{"poiColumn.frag", probeShader(withoutCount)},
               {"fanStatic.frag", probeShader(plus(withoutCount, {{"advanced", 'b'}}))}});
    test::LogCapture log;
    Target target = makeTarget(ivec2(8, 1), ColorA(0, 0, 0, 1), true);
    utils::ScopedFboDraw bound(target.fbo);
    const RectShape shape(Rectf(0, 0, 8, 1));
    for (int i = 0; i < 3; ++i)
        PropShaders::drawPoiColumn(texture, shape, 36, true, false, 1000, 0, 100, 10.0f * i);
    PropShaders::drawFanStatic(texture, shape, 36, true, false, 1000, 0, 100, 0);
    PropShaders::drawFanStatic(texture, shape, 36, true, false, 1000, 0, 100, 0);
    // Three draws with the first program and two with the second give two messages, not five. The
    // count without a name is also 2, so no other uniform was reported.
    EXPECT_EQ(log.count("Unknown uniform: \"numOfPix\""), 2) << log.text();
    EXPECT_EQ(log.count("Unknown uniform: "), 2) << log.text();
}

TEST_F(PropShadersTest, splitColumnDrawsMirroredHalvesTurnedWithTheShape)
{
    // Each pixel shows its texture coordinate v in red.
    useAssets({{"poiColumn.frag", "#version 330\nin vec2 TexCoord0;\nout vec4 oColor;\n"
                                  "void main() { oColor = vec4(TexCoord0.y, 0.0, 0.0, 1.0); }\n"}});
    // 32 wide and 48 high about (32, 32), turned a quarter clockwise: 48 wide and 32 high.
    RectShape shape(Rectf(16, 8, 48, 56));
    // The turn is made about the centre (32, 32), which swaps the extents: x now runs from 8 to 56
    // and y from 16 to 48.
    shape.setRotation(std::numbers::pi_v<float> / 2);
    Target target = makeTarget(ivec2(64, 64), ColorA(0, 0, 1, 1), true);
    {
        utils::ScopedFboDraw bound(target.fbo);
        PropShaders::drawPoiColumn(texture, shape, 36, false, true, 1000, 0, 100, 0);
    }
    const std::vector<vec4> pixels = read(target);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 64 + x)]; };
    // Along the middle row v runs from 1 at both outer ends to 0 at the middle line x = 32.
    for (int x = 9; x < 55; ++x) {
        SCOPED_TRACE(x);
        // The half added to x gives the pixel's centre, and 24 is half the column's length. At x =
        // 9 this is 22.5 / 24 = 0.94. One pixel is a step of about 0.042, so the tolerance of 0.03
        // catches a shift by a whole pixel. Pixel 63 - x has its centre equally far on the other
        // side.
        const float fromMiddle = std::fabs(static_cast<float>(x) + 0.5f - 32.0f) / 24.0f;
        EXPECT_NEAR(at(x, 32).r, fromMiddle, 0.03f);
        EXPECT_NEAR(at(x, 32).r, at(63 - x, 32).r, 0.03f);
        EXPECT_EQ(at(x, 32).b, 0.0f);
    }
    // The same across every row of the turned shape, and nothing beyond it.
    EXPECT_NEAR(at(50, 20).r, at(13, 20).r, 0.03f);
    // The expected value is 18.5 / 24 = 0.77, so the coordinate also grows outwards away from the
    // middle row.
    EXPECT_GT(at(50, 20).r, 0.6f);
    // Unturned, the shape would cover rows 8 to 56, including rows 12 and 51. Finding the blue
    // background there, and none in rows 17 and 46, shows that both halves were turned with the
    // shape.
    EXPECT_EQ(at(32, 12).b, 1.0f) << "above the turned shape";
    EXPECT_EQ(at(32, 51).b, 1.0f) << "below the turned shape";
    EXPECT_EQ(at(32, 17).b, 0.0f);
    EXPECT_EQ(at(32, 46).b, 0.0f);
}

} // namespace
} // namespace ks
