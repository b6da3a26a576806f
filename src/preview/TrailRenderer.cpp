/*
 * Draws the spinning club with a light trail by feeding each picture into the next. Every step
 * swaps two framebuffers and draws the element over the previous picture, or only fades that
 * picture when there is nothing to show, and draw then puts the result on the shape. beginFrame
 * has to run before the phase moves on, because a step is skipped when the phase equals the last
 * one seen. The programs and the mask are shared by all renderers of a GL context.
 */
#include "preview/TrailRenderer.h"

#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "preview/PropShaders.h"
#include "props/DeviceConfig.h"
#include "props/DeviceSegment.h"
#include "utils/Fbo.h"

#include "fw/Assets.h"
#include "fw/GlDraw.h"
#include "fw/GlState.h"
#include "fw/GlslProg.h"
#include "fw/Texture.h"

#include <algorithm>
#include <cmath>

namespace ks {
namespace {

// Full-brightness hue with the brightness as opacity: black becomes transparent.
constexpr const char* compositeSource = R"(#version 330
uniform sampler2D tex0;
in vec2 TexCoord0;
out vec4 oColor;
void main()
{
    vec3 c = texture(tex0, TexCoord0).rgb;
    float m = max(max(max(c.r, c.g), c.b), 0.0001);
    oColor = vec4(c / m, m);
}
)";

struct Shared {
    gl::TextureRef mask;
    gl::GlslProgRef club;
    gl::GlslProgRef fade;
    gl::GlslProgRef composite;
    // The context they were made in: in a later one their names mean nothing, or something else.
    unsigned epoch = gl::getContextEpoch();
};

// All access goes through here, so that objects of an earlier context are dropped before anyone
// uses them. The fields start empty and are filled by the constructor and, for composite, by draw.
Shared& shared()
{
    static Shared s;
    if (s.epoch != gl::getContextEpoch())
        s = Shared();
    return s;
}

bool above0(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Colour by source alpha; the target's alpha stays.
gl::ScopedBlend passBlend()
{
    return gl::ScopedBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
}

} // namespace

// The phase is read through this pointer on later frames and not copied, so its owner must outlive
// the renderer.
TrailRenderer::TrailRenderer(const float* phaseSource_) : phaseSource(phaseSource_)
{
    Shared& s = shared();
    if (!s.mask)
        s.mask = PropShaders::loadPicture("clubAnimatedMask.png");
    if (!s.club)
        s.club = gl::GlslProg::createFromAssets("default.vert", "clubAnimated.frag");
    if (!s.fade)
        s.fade = gl::GlslProg::createFromAssets("default.vert", "fadeOut.frag");
}

void TrailRenderer::releaseShared()
{
    shared() = Shared();
}

float TrailRenderer::beginFrame()
{
    // A time jump while paused makes the existing trail belong to another moment, so the next draw
    // builds it afresh.
    if (!isPlaying && currentTime != lastTime)
        needsReset = true;
    lastTime = currentTime;
    lastPhase = *phaseSource;
    return lastPhase;
}

ElementWindow TrailRenderer::findWindow(const std::vector<ElementWindow>& windows, float phase)
{
    // The end of a window is exclusive: at phase 0.25, a window ending there gives way to one
    // starting there. Where windows overlap, the first in the list wins.
    for (const ElementWindow& window : windows)
        if (window.startOffset <= phase && phase < window.endOffset)
            return window;
    return ElementWindow{nullptr, 0.0f, 0.0f, 140.0f};
}

void TrailRenderer::checkSize(const Rectf& rect)
{
    // Sizes are compared in canonical form, so mirroring the rectangle does not cost a rebuild.
    const RectShape box = RectShape(rect).canonicalized();
    const RectShape last = RectShape(lastRect).canonicalized();
    const vec2 size = box.getSize();
    const vec2 lastSize = last.getSize();
    // NaN sizes compare as changed.
    const float change = std::max(std::fabs(size.x - lastSize.x), std::fabs(size.y - lastSize.y));
    if (change > 0.1f || std::isnan(change)) {
        fbos.create(size);
        needsReset = true;
        // Stored only when the buffers are made anew, so slow growth adds up. At 0.05 per frame,
        // the third frame passes the limit.
        lastRect = rect;
    }
}

// Advances the trail by one picture at phase x. lastPhase moves to x even when nothing was drawn,
// as the next step measures its trail from there.
void TrailRenderer::step(const Rectf& rect, const ElementWindow& window, const DeviceConfig& config,
                         const DeviceSegment& segment, float x)
{
    if (fbos.invalid)
        fbos.create(vec2(rect.x2 - rect.x1, rect.y2 - rect.y1));
    const float phase = *phaseSource;
    // A phase that is not a number never equals the last one.
    if (fbos.exist() && !(phase == lastPhase)) {
        // After the swap the latest picture is the previous one, to be read while the older buffer
        // is overwritten. OpenGL does not define reading a texture that is being drawn into, hence
        // the two buffers.
        fbos.current = !fbos.current;
        const Rectf frame(0.0f, 0.0f, fbos.getWidth(), fbos.getHeight());
        ViewStack::push(vec2(fbos.getSize()), vec2(0.0f));
        {
            utils::ScopedFboDraw bound(fbos.getCurrent());
            Draw::clear(Color(0, 0, 0));
            gl::TextureRef texture = window.element ? window.element->getTexture() : nullptr;
            if (texture) {
                AbstractElement& element = *window.element;
                drawClubPass(texture, frame, config.getTotalResolution(), window.rpm,
                             static_cast<float>(element.getLimitedScaleMicroS(segment)),
                             static_cast<float>(element.getSpacingScale(segment)),
                             static_cast<float>(element.getScaleForColumns(segment)), x, window.startOffset,
                             window.endOffset);
            } else {
                drawFadePass(frame);
            }
            // Batched drawing has to go out while the framebuffer and its view are still in place,
            // or it would land in the target that follows.
            Draw::flush();
            ViewStack::pop();
        }
    }
    lastPhase = x;
}

void TrailRenderer::drawClubPass(const gl::TextureRef& texture, const Rectf& rect, int pixels, float rpm, float L,
                                 float S, float C, float x, float startOffset, float endOffset)
{
    // The share of a turn that one column covers. At 140 rpm a turn takes about 428571 µs, so an L
    // of 1000 gives 0.00233, and 100 columns span 0.233 of a turn.
    const double columnWidth = static_cast<double>(L) / (60000.0 / rpm * 1000.0);
    // A column duration, width or speed that gives no picture only lets the trail fade.
    if (!above0(rpm) || !above0(L) || !above0(C) || !std::isfinite(S) || !above0(columnWidth * C)) {
        texture->setWrap(GL_REPEAT, GL_REPEAT);
        drawFadePass(rect);
        return;
    }
    const gl::GlslProg& program = *shared().club;
    // Clamping keeps filtering at the picture's edges from mixing in the opposite side. Both ways
    // out of this method set the wrapping back to repeat.
    texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    {
        gl::ScopedGlslProg bind(program);
        program.uniform("tex0", 0);
        program.uniform("tex1", 1);
        program.uniform("tex2", 2);
        program.uniform("texPixWidth", static_cast<float>(1.0 / C));
        program.uniform("columnWidth", static_cast<float>(columnWidth));
        program.uniform("spacingWidth", static_cast<float>(static_cast<double>(S) / C));
        program.uniform("textureWidth", static_cast<float>(columnWidth * C));
        program.uniform("pixels", static_cast<float>(pixels));
        program.uniform("throwR", 0.4f);
        program.uniform("offset", x);
        program.uniform("startOffset", startOffset);
        program.uniform("endOffset", endOffset);
        // Twice the phase moved since the last step, at most half a turn: a move of 0.1 gives 0.2
        // and a move of 0.3 gives 0.5. In a rebuild by sixtieths it is about 0.033.
        const float trail = std::min(0.5f, std::fabs(2.0f * (x - lastPhase)));
        program.uniform("trailLength", std::isfinite(trail) ? trail : 0.5f);
        program.uniform("squareSize", rect.y2 - rect.y1);
        program.uniform("blendOpacity", blendOpacity);
        gl::ScopedTextureBind unit0(texture, 0);
        gl::ScopedTextureBind unit1(shared().mask, 1);
        gl::ScopedTextureBind unit2(fbos.getPrevious()->getColorTexture(), 2);
        auto blend = passBlend();
        gl::drawSolidRect(rect, vec2(0, 1), vec2(1, 0));
    }
    texture->setWrap(GL_REPEAT, GL_REPEAT);
}

void TrailRenderer::drawFadePass(const Rectf& rect)
{
    // The target was cleared just before, so the old trail survives only through this draw of the
    // previous buffer.
    const gl::GlslProg& program = *shared().fade;
    gl::ScopedGlslProg bind(program);
    program.uniform("tex0", 0);
    program.uniform("blendOpacity", blendOpacity);
    gl::ScopedTextureBind unit0(fbos.getPrevious()->getColorTexture(), 0);
    auto blend = passBlend();
    gl::drawSolidRect(rect, vec2(0, 1), vec2(1, 0));
}

void TrailRenderer::draw(const RectShape& shape, const std::vector<ElementWindow>& windows,
                         const DeviceConfig& config, const DeviceSegment& segment, bool blending)
{
    const Rectf& rect = shape.rect;
    checkSize(rect);
    // A still picture is rebuilt on every draw. While blending, one rebuild after a reset is
    // enough and each later draw adds a single step.
    if (needsReset || !blending) {
        // The first step swaps the buffers, so the one cleared here becomes its previous picture
        // and nothing of the old trail carries over.
        fbos.clearCurrent();
        needsReset = false;
        // One full turn in steps of 1/60, ending just before the phase while blending, or half a
        // turn behind it for the still picture.
        float p = *phaseSource - (blending ? 1.0f : 1.5f);
        lastPhase = p;
        for (int i = 0; i < rebuildSteps; ++i) {
            // The window is looked up at each step's own phase, so the rebuilt trail can pass
            // through several elements.
            step(rect, findWindow(windows, p), config, segment, p);
            p += 1.0f / rebuildSteps;
        }
    } else {
        const float phase = *phaseSource;
        step(rect, findWindow(windows, phase), config, segment, phase);
    }

    if (!fbos.exist())
        return;
    Shared& s = shared();
    if (!s.composite)
        s.composite = gl::GlslProg::create(fw::loadAsset("default.vert")->text(), compositeSource);
    // The buffer's brightness becomes opacity here: a colour of (0.5, 0.25, 0) is drawn as (1,
    // 0.5, 0) at opacity 0.5, so the dark parts let the background through.
    gl::ScopedGlslProg bind(*s.composite);
    s.composite->uniform("tex0", 0);
    gl::ScopedTextureBind unit0(fbos.getCurrent()->getColorTexture(), 0);
    auto blend = passBlend();
    // Only this last pass draws the shape itself; the steps before it work in a plain frame of the
    // framebuffer's size.
    shape.draw();
}

} // namespace ks
