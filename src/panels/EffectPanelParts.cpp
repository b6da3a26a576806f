/*
 * Supplies stateless helpers for drawing and laying out effect panels: header wording, the colour
 * editor, the swatch and the preview bar. The layout function only computes positions; the draw
 * functions take what they need as arguments, so the caller passes the results on.
 */
#include "panels/EffectPanelParts.h"

#include "draw/Draw.h"
#include "utils/Color.h"

namespace ks::effectpanel {

std::string headerText(const std::string& kind, bool isDefault, bool wauMode)
{
    std::string title = kind;
    // Subtracting 'a' and adding 'A' requires a lowercase ASCII first letter: "solid" becomes
    // "Solid". The empty check comes first because there would be no character to change.
    if (!title.empty())
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
    if (isDefault)
        return "Color: Set default " + kind;
    if (wauMode)
        return "Stage Light: " + title;
    return "Color: " + title;
}

Color displayColor(const Color& color, bool wauMode)
{
    return wauMode ? utils::simulateWauColor(color) : color;
}

std::shared_ptr<ColorEdit> makeColorEdit(Rectf& parent, Rectf& clip, vec2 offset, Color& value, int hAlign)
{
    ColorEdit::Format f;
    f.width = 200.0f;
    f.hAlign = hAlign;
    f.vAlign = 0;
    f.showPreview = false;
    f.showHistory = true;
    f.showFavorites = true;
    f.fieldWidth = 28.0f;
    f.fieldSpacing = 4.0f;
    f.rgbTextAlign = 0;
    return std::make_shared<ColorEdit>(parent, clip, offset, value, f);
}

void drawBackground(const Rectf& windowRect)
{
    Draw::rect(windowRect, kBackground);
}

void drawHeader(const std::string& text, vec2 position)
{
    Draw::text(text, position, kWhite, 0, 13.0f);
}

void drawSwatch(vec2 centre, const Color& color, bool ring)
{
    if (ring)
        Draw::circle(centre, kBackground, kRingRadius);
    Draw::circle(centre, ColorA(color, 1.0f), kSwatchRadius);
}

SwatchLayout swatchLayout(const Rectf& contentRect, float contentWidth)
{
    const vec2 origin = contentRect.getUpperLeft();
    const vec2 box(25.0f, 47.0f);
    const float d = 2.0f * kSwatchRadius;
    SwatchLayout l;
    l.header = origin + vec2(25.0f, 32.0f);
    l.swatchCentre = origin + box + vec2(kSwatchRadius);
    // With d = 30 the bar runs from y 57 to 67, a third of the swatch's height, centred on the
    // swatch's y of 62. It starts at x 55, the swatch's right edge.
    l.bar = Rectf(d + 25.0f, d / 3.0f + 47.0f, contentWidth - 25.0f, d - d / 3.0f + 47.0f).getOffset(origin);
    return l;
}

} // namespace ks::effectpanel
