/*
 * Loads a font from memory with FreeType, lays out and measures UTF-8 text, and renders single
 * glyphs to bitmaps. The constructor either completes an Impl or throws; a Font without one
 * answers with zeros or empty results. layout decodes the text and walks a pen over it using
 * kerning and getAdvance, and measure builds on layout. Loading a glyph overwrites the face's
 * glyph slot, so results are copied out at once.
 */
#include "fw/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ks::fw {
namespace {

FT_Library library()
{
    // If the initialisation throws, the static stays unset and the next call tries again.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            throw FontLoadExc("FreeType could not be initialised");
        return l;
    }();
    return lib;
}

} // namespace

struct Font::Impl {
    // FreeType reads these bytes in place without copying them, so they must live as long as the
    // face.
    DataSourceRef data;
    FT_Face face = nullptr;
    float size = 0;
    // Advances in pixels by glyph index; mutable because getAdvance fills it from a const method.
    mutable std::unordered_map<std::uint32_t, float> advances;

    ~Impl()
    {
        if (face)
            FT_Done_Face(face);
    }
};

Font::Font(DataSourceRef data, float size)
{
    if (!data || data->bytes.empty())
        throw FontLoadExc("no font data");
    // Written this way round, the test also rejects NaN.
    if (!(size > 0))
        throw FontLoadExc("font size must be positive");
    auto impl = std::make_shared<Impl>();
    impl->data = std::move(data);
    impl->size = size;
    if (FT_New_Memory_Face(library(), impl->data->bytes.data(), static_cast<FT_Long>(impl->data->bytes.size()), 0,
                           &impl->face) != 0)
        throw FontLoadExc("not a usable font: " + impl->data->path.string());
    // FreeType takes the size in 1/64 points, and at 72 dpi a point is a pixel: 12.5 becomes 800.
    if (FT_Set_Char_Size(impl->face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72) != 0)
        throw FontLoadExc("cannot size font " + impl->data->path.string());
    impl_ = std::move(impl);
}

float Font::getSize() const { return impl_ ? impl_->size : 0.0f; }
float Font::getAscent() const { return impl_ ? impl_->face->size->metrics.ascender / 64.0f : 0.0f; }
// FreeType gives depths below the baseline as negative, so the sign is turned.
float Font::getDescent() const { return impl_ ? -impl_->face->size->metrics.descender / 64.0f : 0.0f; }
float Font::getLineHeight() const { return impl_ ? impl_->face->size->metrics.height / 64.0f : 0.0f; }

std::string Font::getName() const
{
    if (!impl_)
        return {};
    std::string name = impl_->face->family_name ? impl_->face->family_name : "";
    if (impl_->face->style_name)
        name += std::string(" ") + impl_->face->style_name;
    return name;
}

std::uint32_t Font::getGlyphIndex(char32_t ch) const
{
    return impl_ ? FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(ch)) : 0;
}

float Font::getAdvance(std::uint32_t glyph) const
{
    if (!impl_)
        return 0.0f;
    auto it = impl_->advances.find(glyph);
    if (it != impl_->advances.end())
        return it->second;
    float adv = 0.0f;
    // linearHoriAdvance is the unhinted advance in 16.16 fixed point, where 65536 is one pixel. A
    // glyph that fails to load is cached with 0 and not tried again.
    if (FT_Load_Glyph(impl_->face, glyph, FT_LOAD_DEFAULT) == 0)
        adv = static_cast<float>(impl_->face->glyph->linearHoriAdvance) / 65536.0f;
    impl_->advances.emplace(glyph, adv);
    return adv;
}

std::vector<GlyphPlacement> Font::layout(const std::string& utf8) const
{
    std::vector<GlyphPlacement> out;
    if (!impl_)
        return out;
    const std::u32string text = decodeUtf8(utf8);
    out.reserve(text.size());
    const bool kerning = FT_HAS_KERNING(impl_->face);
    const float lineHeight = getLineHeight();
    vec2 pen(0.0f, 0.0f);
    std::uint32_t prev = 0;
    for (char32_t ch : text) {
        if (ch == U'\n') {
            pen = vec2(0.0f, pen.y + lineHeight);
            // Stops kerning across the line break. A newline adds no placement, so the result can
            // be shorter than the text.
            prev = 0;
            continue;
        }
        const std::uint32_t glyph = getGlyphIndex(ch);
        // Index 0 is the missing glyph: it is placed and moves the pen, but takes no kerning.
        if (kerning && prev && glyph) {
            FT_Vector k{};
            if (FT_Get_Kerning(impl_->face, prev, glyph, FT_KERNING_UNFITTED, &k) == 0)
                pen.x += static_cast<float>(k.x) / 64.0f;
        }
        out.emplace_back(glyph, pen);
        pen.x += getAdvance(glyph);
        prev = glyph;
    }
    return out;
}

vec2 Font::measure(const std::string& utf8) const
{
    if (!impl_ || utf8.empty())
        return vec2(0.0f);
    const std::vector<GlyphPlacement> placed = layout(utf8);
    float width = 0.0f;
    for (const auto& [glyph, pos] : placed)
        width = std::max(width, pos.x + getAdvance(glyph));
    int lines = 1;
    // Stops before the last byte, so a final newline adds no line: "a\nb" is two lines high, "a\n"
    // one.
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i)
        if (utf8[i] == '\n')
            ++lines;
    return vec2(width, lines * getLineHeight());
}

Font::Bitmap Font::render(std::uint32_t glyph) const
{
    Bitmap bmp;
    if (!impl_ || FT_Load_Glyph(impl_->face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        return bmp;
    const FT_GlyphSlot slot = impl_->face->glyph;
    const FT_Bitmap& b = slot->bitmap;
    bmp.width = static_cast<int>(b.width);
    bmp.height = static_cast<int>(b.rows);
    bmp.left = slot->bitmap_left;
    bmp.top = slot->bitmap_top;
    bmp.pixels.resize(static_cast<std::size_t>(bmp.width) * bmp.height);
    // FreeType's rows lie pitch bytes apart, which can exceed the width; copying row by row packs
    // them tightly.
    for (int y = 0; y < bmp.height; ++y)
        std::memcpy(bmp.pixels.data() + static_cast<std::size_t>(y) * bmp.width, b.buffer + y * b.pitch,
                    static_cast<std::size_t>(bmp.width));
    return bmp;
}

std::u32string decodeUtf8(const std::string& utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The top bits of the lead byte give the length; 0 marks a stray continuation byte or an
        // invalid lead.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The lead's payload bits come first, then six from each following byte: E2 82 AC goes
        // through 0x02 and 0x82 to 0x20AC.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Only the lead byte is skipped, so the next one is decoded afresh: C3 41 gives U+FFFD
            // and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

} // namespace ks::fw
