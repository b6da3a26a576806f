/*
 * Measures at once but lays out late: a new text or font size updates size immediately and only
 * marks the glyph run stale, and ensureGlyphs rebuilds it when Draw::label next needs it. Position
 * and colour are applied at drawing time, so changing them keeps the run.
 */
#include "draw/TextLabel.h"

#include "draw/Draw.h"
#include "draw/ViewStack.h"

#include <cmath>

namespace ks {

TextLabel::TextLabel() : contentScale(ViewStack::getContentScale()) {}

TextLabel::TextLabel(const std::string& t, float fs) : TextLabel()
{
    text = t;
    fontSize = fs;
    measure();
}

TextLabel::TextLabel(const std::string& t, const vec2& pos, const ColorA& c, float fs) : TextLabel()
{
    text = t;
    position = pos;
    color = c;
    fontSize = fs;
    measure();
}

void TextLabel::measure()
{
    // Empty text skips the font lookup and its possible atlas build.
    size = text.empty() ? vec2(0.0f) : Draw::textWidth(text, fontSize);
}

void TextLabel::setText(const std::string& t)
{
    text = t;
    measure();
    glyphsValid = false;
}

void TextLabel::setFontSize(float fs)
{
    fontSize = fs;
    measure();
    glyphsValid = false;
}

void TextLabel::updateWidth()
{
    measure();
    glyphsValid = false;
}

// Stores the shifted start, not the alignment. With width 40 and x 100, align 1 gives 80 and align
// 2 gives 60; a later setText does not align again.
void TextLabel::setPosition(const vec2& p, int align)
{
    position = p;
    if (align == 1)
        position.x -= size.x / 2.0f;
    else if (align == 2)
        position.x -= size.x;
}

void TextLabel::setColor(const ColorA& c)
{
    color = c;
}

void TextLabel::ensureGlyphs()
{
    if (contentScale != ViewStack::getContentScale()) {
        contentScale = ViewStack::getContentScale();
        glyphsValid = false;
    }
    if (!glyphsValid)
        buildGlyphs();
}

void TextLabel::buildGlyphs()
{
    glyphs.clear();
    const gl::TextureFontRef font = Draw::getFont(0, fontSize);
    // No scale is set here, so positions stay in font pixels and Draw::label scales them.
    const auto placements = font->getGlyphPlacements(text, gl::TextureFont::DrawOptions().ligatures(false));
    glyphs.reserve(placements.size());
    const auto& map = font->getGlyphMap();
    for (const auto& [index, pos] : placements) {
        auto it = map.find(index);
        // Glyphs absent from the font's map are skipped, so the run can be shorter than
        // placements.
        if (it == map.end())
            continue;
        const auto& info = it->second;
        const vec2 offset(std::floor(info.originOffset.x + 0.5f), std::floor(info.originOffset.y));
        glyphs.push_back({pos + offset, font->getTextures()[info.textureIndex], info.texCoords});
    }
    glyphsValid = true;
}

} // namespace ks
