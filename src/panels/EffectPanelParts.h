#pragma once
// What the six effect panels share: the header text, the standard colour editor, the colour a
// panel draws for an element colour, the swatch, the panel background and the fader colours.
// Main thread only.
#include "ui/ColorEdit.h"
#include "ui/Fader.h"

#include "fw/Color.h"
#include "fw/Geometry.h"

#include <memory>
#include <string>

namespace ks::effectpanel {

inline const ColorA kBackground{0.08f, 0.08f, 0.08f, 1.0f};
inline const ColorA kWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline const ColorA kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kSwatchRadius = 15.0f;
constexpr float kRingRadius = 18.0f;

// "Color: Set default solid", "Stage Light: Solid" or "Color: Solid" for kind "solid".
std::string headerText(const std::string& kind, bool isDefault, bool wauMode);
// What a colour looks like on the prop: a WAU colour through the stage light's mix.
Color displayColor(const Color& color, bool wauMode);
// The colour editor of every effect panel; hAlign 2 centres it, 0 puts it at the offset's x.
std::shared_ptr<ColorEdit> makeColorEdit(Rectf& parent, Rectf& clip, vec2 offset, Color& value, int hAlign);
void drawBackground(const Rectf& windowRect);
void drawHeader(const std::string& text, vec2 position);
// The ring in the background colour, then the disc.
void drawSwatch(vec2 centre, const Color& color, bool ring);

// Header, swatch and preview bar of the dots, pulse and rainbow panels for a content rectangle.
struct SwatchLayout {
    vec2 header;
    vec2 swatchCentre;
    Rectf bar;
};
SwatchLayout swatchLayout(const Rectf& contentRect, float contentWidth);

// The magenta handle of the dots, pulse and ratio faders.
template <typename T>
void setMagentaHandle(typename Fader<T>::Format& format)
{
    format.setColorHandle(Color(1.0f, 0.0f, 0.8f))
        .setColorHoverHandle(Color(1.0f, 0.2f, 1.0f))
        .setColorFocusHandle(Color(1.0f, 0.2f, 1.0f));
}

} // namespace ks::effectpanel
