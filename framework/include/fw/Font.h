#pragma once
// A FreeType face at a pixel size, with the text layout both the texture fonts and measuring use:
// lines split at "\n", pen advances with kerning, no ligatures.
#include "fw/Assets.h"
#include "fw/Geometry.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ks::fw {

class FontLoadExc : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One laid-out glyph: FreeType glyph index and pen position in pixels. y is the top of the glyph's
// line; the baseline lies `ascent` below it.
using GlyphPlacement = std::pair<std::uint32_t, vec2>;

class Font {
public:
    Font() = default;
    // `size` in pixels per em. Throws FontLoadExc when the data is no usable font.
    Font(DataSourceRef data, float size);

    explicit operator bool() const { return impl_ != nullptr; }
    float getSize() const;
    float getAscent() const;   // pixels above the baseline, positive
    float getDescent() const;  // pixels below the baseline, positive
    float getLineHeight() const;
    std::string getName() const;

    // 0 when the face has no glyph for the character.
    std::uint32_t getGlyphIndex(char32_t ch) const;
    float getAdvance(std::uint32_t glyph) const;

    std::vector<GlyphPlacement> layout(const std::string& utf8) const;
    // Width of the widest line and the height of the lines (a final line break adds no line);
    // (0, 0) for an empty text.
    vec2 measure(const std::string& utf8) const;

    // Renders one glyph as 8-bit coverage, rows from the top; `left`/`top` place the bitmap
    // relative to the pen on the baseline (top upwards, FreeType's convention).
    struct Bitmap {
        int width = 0, height = 0, left = 0, top = 0;
        std::vector<std::uint8_t> pixels;
    };
    Bitmap render(std::uint32_t glyph) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// UTF-8 to code points; a broken sequence yields U+FFFD for its first byte.
std::u32string decodeUtf8(const std::string& utf8);

} // namespace ks::fw
