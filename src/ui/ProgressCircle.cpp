/*
 * Shows a watched int as a shader-drawn ring with its number on top. update compares the int with
 * lastShown and only raises dirty; draw reads the int again through the pointer, so it paints the
 * current value rather than lastShown. The ring bypasses the Draw batch, so the batch is flushed
 * before it and the text is queued after it.
 */
#include "ui/ProgressCircle.h"

#include "draw/Draw.h"
#include "draw/ViewStack.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"
#include "fw/Log.h"

#include <exception>
#include <string>

namespace ks {

ProgressCircle::ProgressCircle(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, const int* progress_,
                               const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_, format.align, format.verticalAlign),
      progress(progress_),
      textSize(format.textSize),
      textColor(format.textColor),
      fullColor(format.fullColor),
      emptyColor(format.emptyColor)
{
    localRect = Rectf(0.0f, 0.0f, format.size, format.size);
    try {
        shader = gl::GlslProg::createFromAssets("default.vert", "progressCircle.frag");
    } catch (const std::exception& e) {
        // Without its shader the circle still shows the number.
        KS_LOG_E("progress circle shader not built: " << e.what());
    }
    updatePosition();
}

ProgressCircle::~ProgressCircle()
{
    shader.reset();
}

void ProgressCircle::update()
{
    // lastShown starts at -1, so the first update with a value of zero or more asks for a draw.
    if (*progress != lastShown) {
        lastShown = *progress;
        dirty = true;
    }
}

std::string ProgressCircle::text() const
{
    return std::to_string(*progress) + "%";
}

vec2 ProgressCircle::textPosition() const
{
    const vec2 size = Draw::textWidth(text(), textSize);
    // With a 155 square at the origin and text measured as 40 by 20, this gives x 57.5 and y 67.5
    // + 15.2 = 82.7; the last term moves from the text's top to its baseline.
    return vec2(rect.x1 + (rect.getWidth() - size.x) * 0.5f,
                rect.y1 + (rect.getHeight() - size.y) * 0.5f + 0.76f * textSize);
}

void ProgressCircle::draw()
{
    if (!isVisible() || *progress < 0)
        return;
    // What is batched so far lies under the ring.
    Draw::flush();
    if (shader) {
        gl::ScopedMatrices matrices;
        gl::setModelMatrix(mat4(1.0f));
        gl::setViewMatrix(mat4(1.0f));
        gl::setProjectionMatrix(ViewStack::getMatrix());
        gl::ScopedBlendAlpha blend;
        gl::ScopedGlslProg bind(shader);
        shader->uniform("iThickness", 0.07f);
        shader->uniform("iPercent", static_cast<float>(*progress));
        shader->uniform("iFullColor", fullColor);
        shader->uniform("iEmptyColor", emptyColor);
        // One unit as a share of the ring's width: about 0.0065 at 155.
        shader->uniform("iBorder", 1.0f / rect.getWidth());
        gl::drawSolidRect(rect, vec2(0.0f, 1.0f), vec2(1.0f, 0.0f));
    }
    Draw::text(text(), textPosition(), ColorA(textColor.r, textColor.g, textColor.b, 1.0f), 0, textSize);
}

} // namespace ks
