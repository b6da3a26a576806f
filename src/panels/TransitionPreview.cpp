/*
 * Draws a live sample of a crossfade by running the realtime renderer over a plain white texture.
 * The texture is made once in the constructor, while the effect code, amount and smoothness are
 * read through references on each draw, so changed settings show without a call to the widget.
 */
#include "panels/TransitionPreview.h"

#include "core/CursorState.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "elements/CrossfadeElement.h"

#include "fw/Surface.h"

namespace ks {

TransitionPreview::TransitionPreview(Rectf& parent, Rectf& clip, const vec2& offset_, int& type, int& shape,
                                     float& amount, float& smooth, bool& flip, const Format& format)
    : UiComponent(parent, clip, offset_, format.align, format.verticalAlign), mBackground(format.background),
      mTooltip(format.tooltip), mType(type), mShape(shape), mAmount(amount), mSmooth(smooth), mFlip(flip)
{
    localRect = Rectf(0.0f, 0.0f, format.size.x, format.size.y);
    Surface white(static_cast<int>(format.size.x), static_cast<int>(format.size.y), false);
    white.fill(ColorA8u(255, 255, 255, 255));
    mTexture = gl::Texture::create(white);
    updatePosition();
}

TransitionPreview::~TransitionPreview() = default;

// Worked out anew on each call, so it follows the bound type, shape and flip.
float TransitionPreview::mode() const
{
    return -static_cast<float>(CrossfadeElement::effectCode(mType, mShape, mFlip));
}

void TransitionPreview::draw()
{
    if (!isVisible())
        return;
    Draw::rect(rect, mBackground);
    // Sends out the queued background first; otherwise it could land on top of the picture that
    // the realtime renderer draws.
    Draw::flush();
    DrawRealtime::draw(mTexture, rect, false, true, 1.0f, rect.getWidth(), 0.0f, 0.75f, 0.0f, mode(), mAmount, mSmooth,
                       0.0f);
}

// Marks the event as handled once the tooltip is requested, so that widgets which check the flag,
// as this one does, leave it alone.
void TransitionPreview::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible() || mTooltip.empty())
        return;
    if (contains(rect, vec2(event.getPos()))) {
        requestTooltip(mTooltip, rect);
        event.setHandled();
    }
}

} // namespace ks
