#pragma once
// Glyph atlases of a font: the glyphs of a fixed character set rasterised into textures, with
// their areas and offsets, so text draws as one textured quad per glyph.
#include "fw/Font.h"
#include "fw/Texture.h"

#include <unordered_map>

namespace ks::fw::gl {

class TextureFont;
using TextureFontRef = std::shared_ptr<TextureFont>;

struct TextureFontFormat {
    int textureWidth = 1024;
    int textureHeight = 1024;
    bool premultiply = false;
    bool mipmap = false;

    TextureFontFormat& textureSize(int w, int h) { textureWidth = w; textureHeight = h; return *this; }
    TextureFontFormat& premultiplied(bool on = true) { premultiply = on; return *this; }
    TextureFontFormat& enableMipmapping(bool on = true) { mipmap = on; return *this; }
};

struct TextureFontDrawOptions {
    float scale = 1.0f;
    bool pixelSnap = true;
    bool ligate = false;

    TextureFontDrawOptions& scaleBy(float s) { scale = s; return *this; }
    TextureFontDrawOptions& pixelSnapping(bool on) { pixelSnap = on; return *this; }
    TextureFontDrawOptions& ligatures(bool on) { ligate = on; return *this; }
};

class TextureFont {
public:
    using Format = TextureFontFormat;

    using DrawOptions = TextureFontDrawOptions;

    struct GlyphInfo {
        std::uint32_t textureIndex = 0;
        Area texCoords;     // pixels of the atlas texture, from its top-left corner
        vec2 originOffset;  // from the pen at the top of the line to the bitmap's top-left corner
    };
    using GlyphMap = std::unordered_map<std::uint32_t, GlyphInfo>;

    static TextureFontRef create(const Font& font, const std::string& supportedChars, const Format& format = Format());

    const Font& getFont() const { return font_; }
    float getAscent() const { return font_.getAscent(); }
    float getDescent() const { return font_.getDescent(); }

    // Placements of every character, also those without a glyph in the atlas.
    std::vector<GlyphPlacement> getGlyphPlacements(const std::string& text, const DrawOptions& options = DrawOptions()) const;
    vec2 measureString(const std::string& text, const DrawOptions& options = DrawOptions()) const;

    const GlyphMap& getGlyphMap() const { return glyphMap_; }
    const std::vector<TextureRef>& getTextures() const { return textures_; }

private:
    TextureFont() = default;
    Font font_;
    GlyphMap glyphMap_;
    std::vector<TextureRef> textures_;
};

} // namespace ks::fw::gl
