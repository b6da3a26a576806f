#pragma once
// A one-line text drawn often and changed seldom: keeps its measured size and the run of glyph
// quads of its cached font, so drawing it costs one quad per glyph and no layout.
#include "fw/Color.h"
#include "fw/Geometry.h"
#include "fw/Texture.h"

#include <string>
#include <vector>

namespace ks {

class TextLabel {
public:
    struct Glyph {
        vec2 position;           // quad start relative to the label origin, font pixels
        gl::TextureRef texture;  // atlas page holding the glyph
        Area texCoords;          // the glyph's pixels in that page
    };

    TextLabel();
    TextLabel(const std::string& text, float fontSize);
    TextLabel(const std::string& text, const vec2& position, const ColorA& color, float fontSize);

    void setText(const std::string& text);
    void setFontSize(float fontSize);
    // Re-measures after `text` was edited in place.
    void updateWidth();
    // align 1 centres on the point, 2 ends at it, anything else starts at it; uses the width
    // measured now.
    void setPosition(const vec2& position, int align);
    void setColor(const ColorA& color);
    // Rebuilds the glyph run when it is stale or the display's content scale changed.
    void ensureGlyphs();

    std::vector<Glyph> glyphs;
    std::string text;
    vec2 size{0.0f, 0.0f};
    vec2 position{0.0f, 0.0f};
    ColorA color{1, 1, 1, 1};
    float fontSize = 13.0f;
    float contentScale;
    bool glyphsValid = false;

private:
    void measure();
    void buildGlyphs();
};

} // namespace ks
