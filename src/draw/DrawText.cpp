// The text members of Draw: the font cache, strings and labels as glyph quads, measuring.
#include "draw/Draw.h"

#include "draw/TextLabel.h"
#include "draw/ViewStack.h"

#include <cmath>
#include <utility>
#include <vector>

namespace ks {
namespace {

// One cached font. size is in points as the caller asked for it, not the scaled pixel size the
// font was built with.
struct FontEntry {
    float size;
    int fontType;
    gl::TextureFontRef font;
};

// The list is a function-local static, so it is built on first use and is searched linearly by
// getFont. Every caller gets the same vector by reference.
std::vector<FontEntry>& fontCache()
{
    static std::vector<FontEntry> cache;
    return cache;
}

struct FontData {
    fw::DataSourceRef regular;
    fw::DataSourceRef medium;
};

// The first call reads both font files, even if just one weight is wanted. Later fonts of any size
// share these bytes.
const FontData& fontData()
{
    static const FontData data{fw::loadAsset("robotoRegular.ttf"), fw::loadAsset("robotoMedium.ttf")};
    return data;
}

// Shared by drawing and measuring so both lay the text out alike. An option changed for one but
// not the other would make measured widths disagree with the drawn glyphs.
gl::TextureFont::DrawOptions drawOptions()
{
    return gl::TextureFont::DrawOptions().scaleBy(ViewStack::getInvContentScale()).pixelSnapping(false).ligatures(false);
}

// Turns a glyph's atlas pixels into a rectangle in points. fontPixels counts from a point one
// ascent above origin. With scale 0.5, a 20x30 area, fontPixels (10, 40), origin (100, 200) and
// ascent 24, the size becomes 10x15, the first offset (5, 20) and the second (100, 188), giving
// (105, 208) to (115, 223).
Rectf glyphRect(const Area& area, vec2 fontPixels, vec2 origin, float ascent, float scale)
{
    Rectf r(0, 0, static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight()));
    r.scale(scale);
    r.offset(fontPixels * scale);
    r.offset(vec2(origin.x, origin.y - ascent * scale));
    return r;
}

// area is in pixels of tex, so tex has to be the atlas page that holds this glyph. The batch
// itself decides when the quad reaches the GPU.
void queueGlyph(const Rectf& r, const ColorA& color, const gl::TextureRef& tex, const Area& area)
{
    vec2 corners[4] = {r.getUpperLeft(), r.getUpperRight(), r.getLowerRight(), r.getLowerLeft()};
    Draw::pushQuad(corners, color, color, tex, tex->getAreaTexCoords(area), 0.0f);
}

Draw::TextObserver& textObserver()
{
    static Draw::TextObserver observer;
    return observer;
}

// The glyphs' bounds of one text, gathered only while a test observes.
struct GlyphBounds {
    bool any = false;
    Rectf bounds;
    void add(const Rectf& r)
    {
        if (!textObserver())
            return;
        // The first rectangle replaces the default one; otherwise that default would be merged
        // into the union. Two opposite corners are enough because glyph rectangles are not turned.
        if (!any)
            bounds = r;
        bounds.include(r.getUpperLeft());
        bounds.include(r.getLowerRight());
        any = true;
    }
    // A text of which no glyph was drawn is still reported, with a default rectangle.
    void report(const std::string& text) const
    {
        if (const auto& observer = textObserver())
            observer(text, any ? bounds : Rectf());
    }
};

} // namespace

// These characters go into the atlas of each font getFont creates. A changed set reaches a cached
// font only after clearFontCache.
const std::string& Draw::glyphSet()
{
    static const std::string set = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890().?!,:;'\""
                                   "&*=+-/\\@#_[]<>%^llflfiphrids\xc3\xa9\xc3\xa1\xc3\xa8\xc3\xa0";
    return set;
}

fw::DataSourceRef Draw::loadFontAsset(int fontType)
{
    return fontType == 1 ? fontData().medium : fontData().regular;
}

gl::TextureFontRef Draw::getFont(int fontType, float size)
{
    // Types other than 1 fold to 0, as in loadFontAsset, so types 0 and 7 share one entry instead
    // of building the same atlas twice.
    const int type = fontType == 1 ? 1 : 0;
    auto& cache = fontCache();
    for (const FontEntry& e : cache)
        if (e.size == size && e.fontType == type)
            return e.font;
    // The font is built in display pixels: size 13 at content scale 2 gives a 26 pixel font,
    // shrunk again by the inverse scale when drawn. The scale is not part of the cache key, so a
    // cached font keeps its old resolution until clearFontCache is called.
    const fw::Font font(loadFontAsset(type), size * ViewStack::getContentScale());
    auto tf = gl::TextureFont::create(
        font, glyphSet(),
        gl::TextureFont::Format().textureSize(1024, 1024).premultiplied(false).enableMipmapping(true));
    cache.push_back({size, type, tf});
    return tf;
}

// Fonts still referenced elsewhere live on, and labels hold their own references to atlas pages.
void Draw::clearFontCache()
{
    fontCache().clear();
}

std::size_t Draw::getFontCacheSize()
{
    return fontCache().size();
}

// Lays the text out on each call; TextLabel keeps the result for texts that seldom change. The
// start is aligned once, so the whole run shifts together.
void Draw::text(const std::string& text, vec2 baseline, const ColorA& color, int fontType, float size)
{
    const gl::TextureFontRef font = getFont(fontType, size);
    const auto placements = font->getGlyphPlacements(text, drawOptions());
    const vec2 origin = pixelAlign(baseline);
    const float scale = ViewStack::getInvContentScale();
    const auto& glyphs = font->getGlyphMap();
    GlyphBounds bounds;
    for (const auto& [index, pos] : placements) {
        auto it = glyphs.find(index);
        if (it == glyphs.end())
            continue;
        const auto& info = it->second;
        const gl::TextureRef& tex = font->getTextures()[info.textureIndex];
        // x rounds to the nearest pixel and y rounds down: (2.5, 2.5) becomes (3, 2).
        // TextLabel::buildGlyphs uses the same rule, and the two must match for a label to look
        // like plain text.
        const vec2 offset(std::floor(info.originOffset.x + 0.5f), std::floor(info.originOffset.y));
        const Rectf r = glyphRect(info.texCoords, pos + offset, origin, font->getAscent(), scale);
        queueGlyph(r, color, tex, info.texCoords);
        bounds.add(r);
    }
    bounds.report(text);
}

void Draw::label(TextLabel& label, vec2 position)
{
    // Returns before any font is looked up, so an empty label is not reported to the observer
    // either.
    if (label.text.empty())
        return;
    const gl::TextureFontRef font = getFont(0, label.fontSize);
    label.ensureGlyphs();
    const vec2 origin = pixelAlign(position + label.position);
    const float scale = ViewStack::getInvContentScale();
    // The run may have been built with a font made again since; its ascent is the same.
    const float ascent = font->getAscent();
    GlyphBounds bounds;
    for (const TextLabel::Glyph& g : label.glyphs) {
        const Rectf r = glyphRect(g.texCoords, g.position, origin, ascent, scale);
        queueGlyph(r, label.color, g.texture, g.texCoords);
        bounds.add(r);
    }
    bounds.report(label.text);
}

void Draw::setTextObserver(TextObserver observer)
{
    textObserver() = std::move(observer);
}

// Measures with font type 0. The measure comes from a font built at the content scale, so the
// inverse scale brings it back to points.
vec2 Draw::textWidth(const std::string& text, float size)
{
    return getFont(0, size)->measureString(text, drawOptions()) * ViewStack::getInvContentScale();
}

vec2 Draw::textSize(const std::string& text, float size)
{
    const gl::TextureFontRef font = getFont(0, size);
    const auto options = drawOptions();
    float width = font->measureString(text, options).x;
    std::size_t start = 0;
    // Each piece that ends at a newline is measured by itself and the widest result kept. For
    // "ab\ncd" the whole string is measured first, then "ab".
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        width = std::max(width, font->measureString(text.substr(start, nl - start), options).x);
        start = nl + 1;
    }
    // The last byte becomes an underscore so that the height does not depend on which character
    // ends the text. "a\n" is probed as "a_", so a final newline adds no line.
    std::string probe = text;
    if (!probe.empty())
        probe.back() = '_';
    const float height = font->measureString(probe, options).y;
    return vec2(width, height) * ViewStack::getInvContentScale();
}

} // namespace ks
