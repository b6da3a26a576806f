#include "PreviewFixture.h"

#include "core/ViewState.h"
#include "props/DeviceConfig.h"
#include "props/DeviceSegment.h"

#include "support/PictureElement.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace ks {
namespace {

using test::PictureElement;
using test::PreviewFixture;
using glm::ivec3;

// Each fade pass adds 2 to red and each club pass 2 to green (in 8-bit steps), so a frame
// counts the passes behind it.
const char* countingFade = R"(#version 330
uniform sampler2D tex0;
uniform float blendOpacity;
in vec2 TexCoord0;
out vec4 oColor;
void main() { oColor = vec4(texture(tex0, TexCoord0).rgb + vec3(2.0 / 255.0, 0.0, 0.0) + blendOpacity * 0.0, 1.0); }
)";
// tex2 is the frame being carried on, so its colour is what the 2 is added to. The other two
// textures are sampled and multiplied by 0.0: that keeps their uniforms in use, since a GLSL
// compiler may drop an unused one, while keep adds nothing to red. Sixty passes reach 120 of 255,
// so a full replay does not clip and the count stays readable.
const char* countingClub = R"(#version 330
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform sampler2D tex2;
in vec2 TexCoord0;
out vec4 oColor;
void main()
{
    float keep = texture(tex0, vec2(0.5)).a * texture(tex1, vec2(0.5)).a * 0.0;
    oColor = vec4(texture(tex2, TexCoord0).rgb + vec3(keep, 2.0 / 255.0, 0.0), 1.0);
}
)";

// Holds what a draw needs besides the renderer itself, so that a test changes just the value it is
// about. Each test makes its own TrailRenderer, as the first draw of a fresh one behaves
// differently from later ones.
class TrailRendererTest : public PreviewFixture {
protected:
    // A fatal failure inside the base SetUp only returns from that function, so it has to be asked
    // for here before a texture is created. isPlaying starts true because a moved currentTime asks
    // for a rebuild while playback is stopped, which would disturb the pass counts.
    void SetUp() override
    {
        PreviewFixture::SetUp();
        if (HasFatalFailure())
            return;
        Surface s(4, 4, true);
        s.fill({255, 255, 255, 255});
        element = std::make_shared<PictureElement>(gl::Texture::create(s), 1000.0, 0.0, 100.0);
        isPlaying = true;
        currentTime = 0;
    }

    // Has to run before the trail's first draw, because a shader file changed after the programs
    // were made is not read again in the same context.
    void useCountingPasses() { useAssets({{"fadeOut.frag", countingFade}, {"clubAnimated.frag", countingClub}}); }

    // The newest frame's pixel at (x, y), in 8-bit steps.
    static ivec3 frame(const TrailRenderer& trail, int x = 2, int y = 2)
    {
        // Reads the trail's own frame and not the target, so the counts are free of the hue and
        // opacity conversion that the composite applies.
        const Surface s = trail.fbos.getCurrent()->readPixels8u();
        const ColorA8u c = s.getPixel({x, y});
        return {c.r, c.g, c.b};
    }

    // The target is bound only for the length of this call. The trail renders its passes into its
    // own two frames and must still end up compositing into this target. With blending false it
    // rebuilds a frozen trail on every draw.
    void drawOver(TrailRenderer& trail, const Target& target, const RectShape& shape,
                  const std::vector<ElementWindow>& windows, bool blending = true)
    {
        utils::ScopedFboDraw bound(target.fbo);
        trail.draw(shape, windows, config, segment, blending);
    }

    // The renderers get the address of this field, so a test moves the trail by assigning to it
    // between beginFrame and draw. As a fixture member it outlives the renderers, which are local
    // to the tests.
    float phase = 0.25f;
    DeviceConfig config;
    DeviceSegment segment;
    std::shared_ptr<PictureElement> element;
    Target target;
};

// The box is placed away from the origin to separate the two coordinate systems: the frames take
// just its size, 40 x 30, while the composite has to land at its position from (4, 4) to (44, 34).
TEST_F(TrailRendererTest, firstDrawMakesBothFramesAndReplaysATurnBeforeTheComposite)
{
    useCountingPasses();
    TrailRenderer trail(&phase);
    EXPECT_TRUE(trail.fbos.invalid);
    target = makeTarget(ivec2(64, 64), ColorA(0, 0, 0, 1));
    drawOver(trail, target, RectShape(Rectf(4, 4, 44, 34)), {});

    ASSERT_TRUE(trail.fbos.first && trail.fbos.second);
    EXPECT_NE(trail.fbos.first, trail.fbos.second);
    EXPECT_FALSE(trail.fbos.invalid);
    EXPECT_EQ(trail.fbos.getSize(), vec2(40, 30));
    EXPECT_FALSE(trail.needsReset);
    // Sixty fade passes (an empty window list) and no club pass.
    EXPECT_EQ(frame(trail), ivec3(120, 0, 0));
    // The replay starts one turn back and takes steps of 1/60, so step i is at phase - 1 + i / 60.
    // The last one, i = 59, is at 0.25 - 1/60, one step short of the current phase.
    EXPECT_FLOAT_EQ(trail.lastPhase, 0.25f - 1.0f / 60.0f);
    // The composite shows all of them: red at full hue with 120/255 opacity over black.
    const Surface out = target.fbo->readPixels8u();
    EXPECT_NEAR(out.getPixel({20, 20}).r, 120, 1);
    EXPECT_EQ(out.getPixel({50, 20}).r, 0) << "outside the box";
    EXPECT_EQ(out.getPixel({20, 40}).r, 0) << "outside the box";
}

// Covers the window lookup first and then its effect on the passes. A step whose window has an
// element runs the club shader, and a step in a gap or in a window with a null element runs the
// fade shader.
TEST_F(TrailRendererTest, windowsChooseClubOrFadePassPerStep)
{
    // The windows touch at 0 and at 0.5, so the lookups there show that a start belongs to its
    // window and an end does not: 0.0 gives 90 rpm and not 60.
    const std::vector<ElementWindow> windows = {{element, -1.0f, 0.0f, 60.0f}, {nullptr, 0.0f, 0.5f, 90.0f},
                                                {element, 0.5f, 2.0f, 120.0f}};
    EXPECT_EQ(TrailRenderer::findWindow(windows, -0.5f).rpm, 60.0f);
    EXPECT_EQ(TrailRenderer::findWindow(windows, 0.0f).rpm, 90.0f) << "the end is not in the window";
    EXPECT_EQ(TrailRenderer::findWindow(windows, 0.5f).element, element);
    // These lie before the first start, exactly on the last end, and at NaN, for which every
    // ordered comparison is false. All three give the empty window with its 140 rpm.
    for (float outside : {-1.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const ElementWindow empty = TrailRenderer::findWindow(windows, outside);
        EXPECT_EQ(empty.element, nullptr);
        EXPECT_EQ(empty.startOffset, 0.0f);
        EXPECT_EQ(empty.endOffset, 0.0f);
        EXPECT_EQ(empty.rpm, 140.0f);
    }
    EXPECT_EQ(TrailRenderer::findWindow({}, 0.3f).rpm, 140.0f);

    useCountingPasses();
    target = makeTarget(ivec2(16, 16), ColorA(0, 0, 0, 1));
    // The replay runs from phase - 1: the first half turn over a gap, the second over the element.
    phase = 1.0f;
    TrailRenderer trail(&phase);
    // With phase 1 the steps are at i / 60. Steps 0 to 29 come before 0.5 and fade, and steps 30
    // to 59 are in the window: 30 passes of each kind at 2 per pass give 60 red and 60 green.
    drawOver(trail, target, RectShape(Rectf(0, 0, 16, 16)), {{element, 0.5f, 3.0f, 60.0f}});
    EXPECT_EQ(frame(trail), ivec3(60, 60, 0));
    // Only the element: club passes only.
    TrailRenderer club(&phase);
    drawOver(club, target, RectShape(Rectf(0, 0, 16, 16)), {{element, -5.0f, 5.0f, 60.0f}});
    EXPECT_EQ(frame(club), ivec3(0, 120, 0));
    // A column time of 0 lights nothing: those steps only fade.
    element->L = 0.0;
    TrailRenderer still(&phase);
    drawOver(still, target, RectShape(Rectf(0, 0, 16, 16)), {{element, -5.0f, 5.0f, 60.0f}});
    EXPECT_EQ(frame(still), ivec3(120, 0, 0));
}

// Drawing and stepping are separate: a redraw with an unmoved phase must not age the trail, or a
// paused preview would fade away. The order in each part is beginFrame, then the change of phase,
// then the draw.
TEST_F(TrailRendererTest, onlyAMovedPhaseStepsWhileStillDrawingsRebuildEveryTime)
{
    useCountingPasses();
    target = makeTarget(ivec2(16, 16), ColorA(0, 0, 0, 1));
    const RectShape shape(Rectf(0, 0, 16, 16));
    TrailRenderer trail(&phase);
    drawOver(trail, target, shape, {});
    ASSERT_EQ(frame(trail), ivec3(120, 0, 0));
    // Tells which of the two frames is the newest. A single pass writes the other frame and flips
    // it, so an unchanged value means that no pass ran.
    const bool current = trail.fbos.current;

    // Paused while blending: the last frame is composited again.
    EXPECT_EQ(trail.beginFrame(), phase);
    drawOver(trail, target, shape, {});
    EXPECT_EQ(frame(trail), ivec3(120, 0, 0));
    EXPECT_EQ(trail.fbos.current, current);

    // One step of the moved phase.
    trail.beginFrame();
    phase += 0.01f;
    drawOver(trail, target, shape, {});
    EXPECT_EQ(frame(trail), ivec3(122, 0, 0));
    EXPECT_NE(trail.fbos.current, current);
    EXPECT_EQ(trail.lastPhase, phase);

    // Not blending: the same frozen trail on every draw, phase moved or not.
    for (int i = 0; i < 2; ++i) {
        trail.beginFrame();
        drawOver(trail, target, shape, {}, false);
        EXPECT_EQ(frame(trail), ivec3(120, 0, 0));
        // The replay starts at phase - 1.5 here instead of phase - 1. With phase 0.26 the last
        // step is at 0.26 - 1.5 + 59/60, about -0.257, where the blending replay would end at
        // about 0.243.
        EXPECT_NEAR(trail.lastPhase, phase - 1.5f + 59.0f / 60.0f, 1e-5) << "half a turn behind";
    }
}

// Two ways to force a rebuild are covered: time that moves while playback is stopped, which
// beginFrame detects against lastTime, and an explicit requestReset. Time that moves during
// playback is only recorded.
TEST_F(TrailRendererTest, stoppedTimeCursorMoveOrResetRequestRebuilds)
{
    useCountingPasses();
    target = makeTarget(ivec2(16, 16), ColorA(0, 0, 0, 1));
    const RectShape shape(Rectf(0, 0, 16, 16));
    TrailRenderer trail(&phase);
    drawOver(trail, target, shape, {});

    // Playing: time moves without a rebuild.
    currentTime = 500;
    trail.beginFrame();
    EXPECT_FALSE(trail.needsReset);
    EXPECT_EQ(trail.lastTime, 500);
    // Stopped: the same time asks nothing, a moved one a rebuild.
    isPlaying = false;
    trail.beginFrame();
    EXPECT_FALSE(trail.needsReset);
    currentTime = 700;
    trail.beginFrame();
    EXPECT_TRUE(trail.needsReset);
    drawOver(trail, target, shape, {});
    EXPECT_EQ(frame(trail), ivec3(120, 0, 0)) << "rebuilt, though the phase did not move";

    trail.requestReset();
    // The moved phase alone would add one step and give 122, so 120 shows that the request wins
    // over the single step.
    phase += 0.5f;
    drawOver(trail, target, shape, {});
    EXPECT_EQ(frame(trail), ivec3(120, 0, 0));
}

// The frames are kept while the size of the box stays close to the one they were made for. A
// change of 0.05 is tolerated and one of 0.2 is not.
TEST_F(TrailRendererTest, smallResizeKeepsTheFramesLargerOneRemakesAndRebuilds)
{
    useCountingPasses();
    target = makeTarget(ivec2(64, 64), ColorA(0, 0, 0, 1));
    TrailRenderer trail(&phase);
    drawOver(trail, target, RectShape(Rectf(0, 0, 40, 30)), {});
    const gl::FboRef first = trail.fbos.first;
    const gl::FboRef second = trail.fbos.second;

    trail.beginFrame();
    phase += 0.01f;
    drawOver(trail, target, RectShape(Rectf(0, 0, 40.05f, 30)), {});
    EXPECT_EQ(trail.fbos.first, first);
    EXPECT_EQ(trail.fbos.second, second);
    // lastRect keeps the size the frames were made with and not the latest box. If it followed
    // each draw, many small changes could add up without the frames ever being remade.
    EXPECT_EQ(trail.lastRect, Rectf(0, 0, 40, 30));
    EXPECT_EQ(frame(trail), ivec3(122, 0, 0)) << "one step, no rebuild";

    trail.beginFrame();
    phase += 0.01f;
    // Moved and turned boxes of the same size keep them too; corners given either way round count
    // by their size.
    drawOver(trail, target, RectShape(Rectf(40.05f, 30, 0, 0)).rotated(0.5f), {});
    EXPECT_EQ(trail.fbos.first, first);
    EXPECT_EQ(frame(trail), ivec3(124, 0, 0));

    // Neither beginFrame nor a new phase comes before this draw, so the new size alone causes the
    // rebuild.
    drawOver(trail, target, RectShape(Rectf(0, 0, 40.2f, 30)), {});
    EXPECT_NE(trail.fbos.first, first);
    EXPECT_NE(trail.fbos.second, second);
    EXPECT_EQ(trail.lastRect, Rectf(0, 0, 40.2f, 30));
    EXPECT_EQ(frame(trail), ivec3(120, 0, 0)) << "rebuilt from scratch";
}

// Covers no height, half a pixel of height and no width. The window holds an element so that there
// would be something to draw, and the box alone has to stop it before frames are made or the
// target is touched.
TEST_F(TrailRendererTest, boxWithoutHeightDrawsNothing)
{
    useCountingPasses();
    target = makeTarget(ivec2(16, 16), ColorA(0.2f, 0.4f, 0.6f, 1));
    const Surface before = target.fbo->readPixels8u();
    TrailRenderer trail(&phase);
    for (const Rectf& box : {Rectf(0, 0, 12, 0), Rectf(0, 0, 12, 0.5f), Rectf(0, 0, 0, 12)}) {
        EXPECT_NO_THROW(drawOver(trail, target, RectShape(box), {{element, -5.0f, 5.0f, 60.0f}}));
        EXPECT_TRUE(trail.fbos.invalid);
        EXPECT_FALSE(trail.fbos.first || trail.fbos.second);
        EXPECT_EQ(trail.fbos.getSize(), vec2(0, 0));
    }
    const Surface after = target.fbo->readPixels8u();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(after.getPixel({x, y}), before.getPixel({x, y}));
}

// The composite splits a trail colour into hue and opacity. The brightest channel becomes the
// opacity and the colour is scaled up to full: (128, 64, 0) turns into about (255, 128, 0) at
// 128/255. Over white that gives green 64 + 127 = 191 and blue 0 + 127, and a black trail has
// opacity 0.
TEST_F(TrailRendererTest, compositeLightensWithTheTrailsHueAndLeavesBlackTransparent)
{
    // The club pass copies the element's picture into the frame.
    useAssets({{"fadeOut.frag", countingFade},
               {"clubAnimated.frag", "#version 330\nuniform sampler2D tex0;\nin vec2 TexCoord0;\nout vec4 oColor;\n"
                                     "void main() { oColor = vec4(texture(tex0, TexCoord0).rgb, 1.0); }\n"}});
    // The left four pixels are coloured and the right four black. Stretched over a target 64 wide,
    // x = 8 falls in the coloured half and x = 56 in the black one.
    Surface picture(8, 1, false);
    for (int x = 0; x < 8; ++x)
        picture.setPixel({x, 0}, x < 4 ? ColorA8u(128, 64, 0, 255) : ColorA8u(0, 0, 0, 255));
    element->texture = gl::Texture::create(picture);
    // Set to something other than GL_REPEAT on purpose, so that the check after the draw shows the
    // renderer sets the wrap mode itself.
    element->texture->setWrap(GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT);
    target = makeTarget(ivec2(64, 32), ColorA(1, 1, 1, 1));
    TrailRenderer trail(&phase);
    drawOver(trail, target, RectShape(Rectf(0, 0, 64, 32)), {{element, -5.0f, 5.0f, 60.0f}});

    EXPECT_EQ(element->texture->getWrapS(), static_cast<GLenum>(GL_REPEAT));
    const Surface out = target.fbo->readPixels8u();
    const ColorA8u lit = out.getPixel({8, 16});
    EXPECT_NEAR(lit.r, 255, 2);
    EXPECT_NEAR(lit.g, 191, 2);
    EXPECT_NEAR(lit.b, 128, 2);
    EXPECT_EQ(out.getPixel({56, 16}), ColorA8u(255, 255, 255, 255)) << "black leaves the target as it was";
}


// The GL context going takes the shared programs with it: a trail in the next context makes
// them again from the assets instead of using names that context does not know.
TEST_F(TrailRendererTest, theSharedProgramsAreMadeAgainInTheContextAfterTheOneTheyWereMadeIn)
{
    const auto club = [](const std::string& rgb) {
        return "#version 330\nuniform sampler2D tex0;\nin vec2 TexCoord0;\nout vec4 oColor;\nvoid main() { oColor = vec4(vec3(" +
               rgb + ") + texture(tex0, TexCoord0).rgb * 0.0, 1.0); }\n";
    };
    useAssets({{"fadeOut.frag", countingFade}, {"clubAnimated.frag", club("1.0, 0.0, 0.0")}});
    // Makes a new target and a new renderer on each call, so that only programs shared between
    // renderers can carry over from one call to the next.
    const auto drawn = [&] {
        target = makeTarget(ivec2(64, 32), ColorA(0, 0, 0, 1));
        TrailRenderer trail(&phase);
        drawOver(trail, target, RectShape(Rectf(0, 0, 64, 32)), {{element, -5.0f, 5.0f, 60.0f}});
        const ColorA8u c = target.fbo->readPixels8u().getPixel({8, 16});
        return ivec3(c.r, c.g, c.b);
    };
    EXPECT_EQ(drawn(), ivec3(255, 0, 0));
    // The file now says blue, but the next draw must still be red, because the program already
    // made is used. Only after markContextDestroyed is the file read again.
    std::ofstream(assets / "clubAnimated.frag") << club("0.0, 0.0, 1.0");
    EXPECT_EQ(drawn(), ivec3(255, 0, 0)) << "made once in a context";
    gl::markContextDestroyed();
    EXPECT_EQ(drawn(), ivec3(0, 0, 255));
}
} // namespace
} // namespace ks
