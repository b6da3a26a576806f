/*
 * Renders the glyphs of a set of characters once and packs them into texture pages. create fills
 * pages left to right in rows, records for each packed glyph its page, texel area and offset in
 * glyphMap_, then uploads the pages in order. Layout and measuring go straight to the font, so
 * they also cover glyphs that were not packed.
 */
#include "fw/TextureFont.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace ks::fw::gl {
namespace {

// Empty texels around each glyph so filtering and mipmaps do not bleed neighbours in.
constexpr int kPad = 2;

struct Page {
    std::vector<std::uint8_t> pixels;
    int cursorX = kPad, cursorY = kPad, rowHeight = 0;
};

} // namespace

TextureFontRef TextureFont::create(const Font& font, const std::string& supportedChars, const Format& format)
{
    TextureFontRef tf(new TextureFont());
    tf->font_ = font;
    const int pw = std::max(16, format.textureWidth);
    const int ph = std::max(16, format.textureHeight);

    // The set keeps a glyph shared by several characters from being packed twice. Index 0 is left
    // out.
    std::set<std::uint32_t> glyphs;
    for (char32_t ch : decodeUtf8(supportedChars))
        if (std::uint32_t g = font.getGlyphIndex(ch))
            glyphs.insert(g);

    std::vector<Page> pages;
    const float ascent = font.getAscent();
    for (std::uint32_t g : glyphs) {
        Font::Bitmap bmp = font.render(g);
        // Glyphs without pixels, or too large for an empty page, get no entry. On a page 16 wide,
        // 12 is the widest that fits. The packing below relies on this to stay inside a new page.
        if (bmp.width <= 0 || bmp.height <= 0 || bmp.width + 2 * kPad > pw || bmp.height + 2 * kPad > ph)
            continue;
        if (pages.empty())
            pages.push_back(Page{std::vector<std::uint8_t>(static_cast<std::size_t>(pw) * ph, 0)});
        Page* page = &pages.back();
        // With 16 texels and glyphs 5 wide, the first sits at 2 and the second at 9, ending
        // exactly at 16 with its padding; a third starts a new row.
        if (page->cursorX + bmp.width + kPad > pw) {
            page->cursorX = kPad;
            page->cursorY += page->rowHeight + kPad;
            page->rowHeight = 0;
        }
        if (page->cursorY + bmp.height + kPad > ph) {
            pages.push_back(Page{std::vector<std::uint8_t>(static_cast<std::size_t>(pw) * ph, 0)});
            // push_back may move the pages, so the pointer is taken again.
            page = &pages.back();
        }
        for (int y = 0; y < bmp.height; ++y)
            std::memcpy(page->pixels.data() + static_cast<std::size_t>(page->cursorY + y) * pw + page->cursorX,
                        bmp.pixels.data() + static_cast<std::size_t>(y) * bmp.width, static_cast<std::size_t>(bmp.width));
        GlyphInfo info;
        info.textureIndex = static_cast<std::uint32_t>(pages.size() - 1);
        info.texCoords = Area(page->cursorX, page->cursorY, page->cursorX + bmp.width, page->cursorY + bmp.height);
        info.originOffset = vec2(static_cast<float>(bmp.left), ascent - static_cast<float>(bmp.top));
        tf->glyphMap_.emplace(g, info);
        page->cursorX += bmp.width + kPad;
        page->rowHeight = std::max(page->rowHeight, bmp.height);
    }

    // Coverage in the red channel, read as white with that alpha; not premultiplied unless asked.
    Texture::Format tfmt;
    // Top-down keeps page row 0 at v = 0, so the upload needs no flipped copy.
    tfmt.internal(GL_R8).topDown(true).mipmaps(format.mipmap);
    if (format.premultiply)
        tfmt.swizzleMask(GL_RED, GL_RED, GL_RED, GL_RED);
    else
        tfmt.swizzleMask(GL_ONE, GL_ONE, GL_ONE, GL_RED);
    // Same order as `pages`, because textureIndex is the position in this list.
    for (const Page& p : pages)
        tf->textures_.push_back(Texture::create(p.pixels.data(), GL_RED, pw, ph, tfmt));
    return tf;
}

std::vector<GlyphPlacement> TextureFont::getGlyphPlacements(const std::string& text, const DrawOptions&) const
{
    return font_.layout(text);
}

vec2 TextureFont::measureString(const std::string& text, const DrawOptions&) const
{
    return font_.measure(text);
}

} // namespace ks::fw::gl
