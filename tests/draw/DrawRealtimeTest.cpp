/*
 * Exercises the effect-quad renderer through its queued vertices, statistics, log output and the
 * pixels read back from the target. Two tests write an altered fragment shader to a temporary
 * assets folder and then call release() and init(), because the shader is read during init().
 * TearDown undoes that, since the renderer's state is static and outlives the test. The fade test
 * draws white over black, which turns fade weights into pixel brightness.
 */
#include "DrawFixture.h"

#include "fw/Assets.h"

#include "support/LogCapture.h"

#include <fstream>
#include <unistd.h>

namespace {

using namespace ks;
using test::solidTexture;

class DrawRealtimeTest : public test::DrawFixture {
protected:
    void TearDown() override
    {
        // Leave the renderer as the other tests expect it: built from the shipped shader.
        fw::setAssetsRoot({});
        // Both shader edits in these tests leave one of these traces: no program, or 16 slots
        // where more were available. The assets root is already back by now, so init() reads the
        // shipped file.
        if (!DrawRealtime::hasProgram() || DrawRealtime::getMaxTextures() != firstSlots()) {
            DrawRealtime::release();
            DrawRealtime::init();
        }
        if (!tempAssets.empty())
            std::filesystem::remove_all(tempAssets);
        DrawFixture::TearDown();
    }

    // The slot count init() tries first: 48 units give 32, 16 units give 16.
    static int firstSlots() { return std::min(gl::getMaxTextureImageUnits(), 32); }

    // An assets folder whose "drawRealtime.frag" is the shipped one changed by `edit`.
    template <typename Edit>
    void useShader(Edit edit)
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        tempAssets = std::filesystem::temp_directory_path() / ("ks-frag-" + std::to_string(::getpid()));
        std::filesystem::create_directories(tempAssets);
        std::string src = fw::loadAsset("drawRealtime.frag")->text();
        edit(src);
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before init() loads it.
        std::ofstream(tempAssets / "drawRealtime.frag") << src;
        fw::setAssetsRoot(tempAssets);
    }

    // Fade weight picture: white drawn with the code over black, blended by its alpha.
    Surface fade(float code, float amount, float smooth)
    {
        // At 100 px wide, a pixel's x is close to the percentage of the fade, and the fresh black
        // target keeps an earlier picture out.
        setTarget(ivec2(100, 20));
        // Must live until render() has run, because draw() merely queues the quad and the blending
        // happens at the flush.
        gl::ScopedBlendAlpha blend;
        DrawRealtime::draw(solidTexture({255, 255, 255, 255}), Rectf(0, 0, 100, 20), false, true, 1, 100, 0, 1, 0,
                           code, amount, smooth, 0);
        return render();
    }

    std::filesystem::path tempAssets;
};

TEST_F(DrawRealtimeTest, initLogsTheTextureUnitResult)
{
    test::LogCapture log;
    DrawRealtime::release();
    DrawRealtime::init();
    const std::string n = std::to_string(firstSlots());
    EXPECT_EQ(log.count("Shader OK with " + n + " textures"), 1);
    EXPECT_EQ(log.count("Shader Failed with "), 0);
    EXPECT_EQ(log.count("Initializing DrawReatime..."), 1);
    EXPECT_EQ(log.count("Max texture count: " + n), 1);
    EXPECT_EQ(log.count("Renderer: "), 1);
    EXPECT_EQ(log.count("GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS: "), 1);
    EXPECT_EQ(DrawRealtime::getMaxTextures(), firstSlots());
}

TEST_F(DrawRealtimeTest, halvesTheSlotsUntilTheShaderBuilds)
{
    if (firstSlots() <= 16)
        GTEST_SKIP() << "the driver offers no more than 16 texture units";
    // This shader refuses to compile with more than 16 samplers.
    useShader([](std::string& src) {
        const std::string decl = "uniform sampler2D textures[{MAX_TEXTURES}];";
        // With 32 slots the preprocessor check fails and with 16 it passes, so a single halving is
        // expected. If the declaration is not found in the shipped shader, replace() throws
        // std::out_of_range.
        src.replace(src.find(decl), decl.size(),
                    "#define SLOTS {MAX_TEXTURES}\n#if SLOTS > 16\n#error too many samplers\n#endif\n"
                    "uniform sampler2D textures[SLOTS];");
    });
    test::LogCapture log;
    DrawRealtime::release();
    DrawRealtime::init();
    EXPECT_EQ(log.count("Shader Failed with " + std::to_string(firstSlots()) + " textures"), 1);
    EXPECT_EQ(log.count("Shader OK with 16 textures"), 1);
    EXPECT_EQ(log.count("Shader compile error:"), 1);
    EXPECT_EQ(DrawRealtime::getMaxTextures(), 16);

    std::vector<gl::TextureRef> textures;
    for (int i = 0; i < 17; ++i)
        textures.push_back(solidTexture({255, 255, 255, 255}));
    DrawRealtime::resetStats();
    for (const auto& t : textures)
        DrawRealtime::drawSimple(t, Rectf(0, 0, 1, 1), 1, 1, 0, 0, 1);
    EXPECT_EQ(DrawRealtime::getStats().drawCalls, 1);
    // The 17th texture forced a flush and took slot 0, which the vertices store as 1.
    EXPECT_EQ(DrawRealtime::getQueuedVertices().back().tid, 1.0f);
}

TEST_F(DrawRealtimeTest, withoutAProgramNothingIsDrawn)
{
    // This text breaks the build at any slot count, so the halving runs down to 1 before init()
    // gives up.
    useShader([](std::string& src) { src += "\nthis does not compile\n"; });
    test::LogCapture log;
    DrawRealtime::release();
    DrawRealtime::init();
    EXPECT_FALSE(DrawRealtime::hasProgram());
    EXPECT_EQ(log.count("Shader Failed with 1 textures"), 1);
    EXPECT_EQ(log.count("Shader failed even with 1 texture!"), 1);

    DrawRealtime::draw(solidTexture({255, 255, 255, 255}), Rectf(0, 0, 64, 64), false, true, 1, 1, 0, 1, 0, 0, 0, 0,
                       0);
    // Queuing works without a program; the flush then empties the queue and leaves the target
    // black.
    EXPECT_EQ(DrawRealtime::getQueuedQuads(), 1);
    const Surface px = render();
    EXPECT_EQ(DrawRealtime::getQueuedQuads(), 0);
    EXPECT_EQ(px.getPixel({32, 32}), (ColorA8u{0, 0, 0, 255}));
}

TEST_F(DrawRealtimeTest, spacingAndPixelWidthFigures)
{
    auto tex = solidTexture({255, 255, 255, 255}, ivec2(100, 10));
    struct Case {
        float width;
        float pixWidth, perScreenX;
    } cases[] = {{720, 0.01f, 0.5f}, {2, 0.02f, 120.0f}};
    for (const Case& c : cases) {
        render();
        DrawRealtime::draw(tex, Rectf(0, 0, c.width, 5), false, false, 3, 100, 20, 1, 0, 0, 0, 0, 0);
        const auto& v = DrawRealtime::getQueuedVertices()[0];
        // The gap of 20 is a sixth of the 120 texture pixels that a pass and its gap take. Three
        // passes over 720 px leave 240 px for one, and 120 / 240 gives 0.5. At width 2 the
        // expected 120 matches a pass one whole pixel wide.
        EXPECT_FLOAT_EQ(v.spacingFraction, 1.0f / 6.0f);
        EXPECT_FLOAT_EQ(v.pixWidth, c.pixWidth);
        EXPECT_FLOAT_EQ(v.texturePxPerScreen[0], c.perScreenX);
        EXPECT_FLOAT_EQ(v.texturePxPerScreen[1], 2.0f);
    }
}

TEST_F(DrawRealtimeTest, simpleQuadsCarryNoEffects)
{
    DrawRealtime::drawSimple(solidTexture({1, 2, 3, 255}), Rectf(0, 0, 10, 10), 2, 50, 5, 1.0f, 0.5f);
    auto v = DrawRealtime::getQueuedVertices();
    ASSERT_EQ(v.size(), 4u);
    for (const auto& x : v) {
        EXPECT_EQ(x.disableRealtime, 1.0f);
        EXPECT_EQ(x.useSmooth, 0.0f);
        EXPECT_EQ(x.grayscale, 1.0f);
        EXPECT_EQ(x.alpha, 0.5f);
        EXPECT_EQ(x.fadeOptions, 0.0f);
        EXPECT_EQ(x.fadeValues[0], 0.0f);
        EXPECT_EQ(x.fadeValues[1], 0.0f);
        EXPECT_EQ(x.offset, 0.0f);
        EXPECT_EQ(x.temporalResolution, 0.0f);
    }
    // Corners: uv and uvDefault are (0, 1) at the top-left and (1, 0) at the bottom-right.
    EXPECT_EQ(v[0].uv[1], 1.0f);
    EXPECT_EQ(v[3].uv[0], 1.0f);
    EXPECT_EQ(v[3].uvDefault[1], 0.0f);
    DrawRealtime::draw(nullptr, Rectf(0, 0, 10, 10), false, false, 1, 1, 0, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(DrawRealtime::getQueuedQuads(), 1);
}

TEST_F(DrawRealtimeTest, passesRepeatWithTheirSpacing)
{
    setTarget(ivec2(40, 4));
    DrawRealtime::drawSimple(solidTexture({0, 255, 0, 255}, ivec2(10, 1)), Rectf(0, 0, 40, 4), 2, 10, 10, 0, 1);
    const Surface px = render();
    // Two passes of 10 px, each followed by a gap of 10, fill the 40 px; the samples at 5, 15, 25
    // and 35 hit pass, gap, pass, gap.
    const int expected[] = {255, 0, 255, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(px.getPixel({i * 10 + 5, 2}).g, expected[i]) << "x " << i * 10 + 5;
}

TEST_F(DrawRealtimeTest, crossfadeCodesShapeTheFade)
{
    // Crossfade (code 1): the outgoing layer fades from full to nothing, the incoming the reverse.
    Surface out = fade(1, 0, 0);
    Surface in = fade(-1, 0, 0);
    EXPECT_GT(out.getPixel({1, 10}).r, 245);
    EXPECT_LT(out.getPixel({98, 10}).r, 10);
    EXPECT_LT(in.getPixel({1, 10}).r, 10);
    EXPECT_GT(in.getPixel({98, 10}).r, 245);
    EXPECT_NEAR(in.getPixel({50, 10}).r + out.getPixel({50, 10}).r, 255, 3);

    struct Case {
        const char* what;
        float code;
        int top, middle, bottom; // incoming layer halfway through, top to bottom of the strip
    } cases[] = {
        {"ramp", -2, 255, -1, 0},
        {"ramp flipped", -11, 0, -1, 255},
        {"arrow", -3, 0, 255, 0},
        {"arrow flipped", -12, 255, 0, 255},
    };
    for (const Case& c : cases) {
        const Surface px = fade(c.code, 0, 0);
        EXPECT_EQ(px.getPixel({50, 1}).r, c.top) << c.what;
        // The ramp's edge crosses the strip's centre at the halfway point, so -1 skips the check
        // there.
        if (c.middle >= 0) {
            EXPECT_EQ(px.getPixel({50, 10}).r, c.middle) << c.what;
        }
        EXPECT_EQ(px.getPixel({50, 18}).r, c.bottom) << c.what;
    }

    // Exp with full amount starts slower than Sine with none (linear).
    const Surface linear = fade(-1, 0, 0);
    const Surface expo = fade(-4, 1, 0);
    // The linear fade is near 78 at this point (30.5% of 255), so the exponential one has to stay
    // below about 58.
    EXPECT_LT(expo.getPixel({30, 10}).r + 20, linear.getPixel({30, 10}).r);
}

} // namespace
