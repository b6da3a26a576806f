/*
 * Shows one description at a time and swaps it by fading. `update` compares `text` with the last
 * one it saw, fades the shown line out, swaps in the new one at zero opacity and fades that in;
 * `draw` paints whatever `shownText` and `alpha` hold at that moment.
 */
#include "gui/dialogs/firmware/ExternalTooltip.h"

#include "draw/Draw.h"
#include "utils/SerialUtils.h"

namespace ks {

ExternalTooltip::ExternalTooltip(Rectf& contentRect, Rectf& windowRect) : UiComponent(contentRect, windowRect)
{
    localRect = Rectf(0.0f, 0.0f, contentRect.getWidth(), contentRect.getHeight());
    resize();
}

ExternalTooltip::~ExternalTooltip() = default;

void ExternalTooltip::update()
{
    if (text != seenText) {
        seenText = text;
        nextText = text;
        fadingOut = true;
        dirty = true;
    }
    if (fadingIn) {
        alpha += fadeStep;
        dirty = true;
        // A change during a fade-in waits here until the opacity passes 1; then the fade-out
        // starts in the same update, at 0.8.
        if (alpha <= 1.0f)
            return;
        alpha = 1.0f;
        fadingIn = false;
    }
    if (fadingOut) {
        alpha -= fadeStep;
        if (alpha < 0.0f) {
            alpha = 0.0f;
            shownText = nextText;
            fadingIn = !nextText.empty();
            fadingOut = false;
        }
        dirty = true;
    }
}

void ExternalTooltip::draw()
{
    if (!isVisible() || shownText.empty())
        return;
    const ColorA colour(0.442f, 0.442f, 0.458f, alpha);
    const auto lines = utils::split(shownText, "\n");
    for (size_t i = 0; i < lines.size(); ++i) {
        const float width = Draw::textWidth(lines[i], fontSize).x;
        const vec2 at(clipRect.x1 + (clipRect.getWidth() - width) * 0.5f,
                      clipRect.y1 + top + lineHeight * static_cast<float>(i));
        Draw::text(lines[i], at, colour, 0, fontSize);
    }
}

} // namespace ks
