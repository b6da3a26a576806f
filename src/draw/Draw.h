#pragma once
// The batched 2D renderer every widget draws through: each call appends quads to one CPU batch,
// drawn with a single indexed draw call, one program and up to 32 textures when flushed.
// Positions are points of the current ViewStack target, origin top-left, y down; colours are
// 0..1, not premultiplied. Static members only; main thread only.
#include "fw/Assets.h"
#include "fw/Color.h"
#include "fw/Geometry.h"
#include "fw/Texture.h"
#include "fw/TextureFont.h"

#include <functional>
#include <span>
#include <string>

namespace ks {

class RectShape;
class TextLabel;

class Draw {
public:
    // One batch vertex, 44 bytes, at attribute locations 0 to 4.
    struct Vertex {
        float position[3];
        float color[4];
        float uv[2];
        float tid;        // texture slot + 1; 0 = untextured
        float grayscale;  // 0 = none, 1 = full
    };
    struct Stats {
        int drawCalls = 0;
        int quads = 0;
        int textureBinds = 0;
        // Time in the flushes' uploads and draw calls, that is in the graphics driver; the rest
        // of the time spent drawing is the batching's own.
        double driverSeconds = 0.0;
    };
    static constexpr int kMaxQuads = 10000;

    // ---- lifecycle and batch ----
    static void init();
    // Frees the batch, the GPU objects and the font cache; init builds them again.
    static void release();
    static void flush();
    // Clears the bound framebuffer to the colour with alpha 1, and its depth buffer.
    static void clear(const Color& color);
    static void resetStats();
    static const Stats& getStats();
    // (0, 0, 1, 1) for top-down textures, else (0, 1, 1, 0).
    static const Rectf& uvRect(bool topDown);
    // Corners in ring order top-left, top-right, bottom-right, bottom-left; A on the left edge,
    // B on the right edge.
    static void pushQuad(const vec2 corners[4], const ColorA& a, const ColorA& b, const gl::TextureRef& texture,
                         const Rectf& uv, float grayscale);

    // ---- shapes ----
    static void rect(const Rectf& r, const ColorA& color);
    static void rectGradient(const Rectf& r, const ColorA& colorLeft, const ColorA& colorRight);
    static void quad(const RectShape& shape, const ColorA& color);
    // Vertices 0..3 are exactly p0..p3 (p2 lower-left, p3 lower-right).
    static void colorQuad(vec2 p0, vec2 p1, vec2 p2, vec2 p3, const ColorA& c0, const ColorA& c1, const ColorA& c2,
                          const ColorA& c3);
    static void triangle(vec2 p0, vec2 p1, vec2 p2, const ColorA& color);
    static void diamond(vec2 center, const ColorA& color, float halfSize);
    static void circle(vec2 center, const ColorA& color, float radius);
    static void ellipse(vec2 a, vec2 b, const ColorA& color);
    // Throws std::invalid_argument "Line thickness can't be <= 0." for thickness <= 0; a line whose
    // ends coincide draws nothing.
    static void line(vec2 from, vec2 to, const ColorA& color, bool extendEnds, float thickness);
    static void lineQuad(const ColorA& color, bool extendEnds, float x1, float y1, float x2, float y2, float thickness);
    static void rectOutline(const Rectf& r, const ColorA& color, float thickness);
    static void rectOutlineInside(const Rectf& r, const ColorA& color, float thickness);
    static void shapeOutline(const RectShape& shape, const ColorA& color, float thickness);

    // ---- textures (an empty texture reference draws nothing) ----
    static void texture(const gl::TextureRef& tex, const Rectf& r);
    static void texture(const gl::TextureRef& tex, const RectShape& shape);
    static void texture(const gl::TextureRef& tex, const Rectf& r, float alpha);
    static void textureTinted(const gl::TextureRef& tex, const Rectf& r, const ColorA& color);
    static void textureArea(const gl::TextureRef& tex, const Rectf& r, const Area& area);
    static void textureArea(const gl::TextureRef& tex, const RectShape& shape, const Area& area);
    static void textureAreaTinted(const gl::TextureRef& tex, const Rectf& r, const Area& area, const ColorA& color);
    static void textureAreaAlpha(const gl::TextureRef& tex, const Rectf& r, const Area& area, float alpha);
    static void textureAreaGray(const gl::TextureRef& tex, const Rectf& r, const Area& area, float grayscale);
    static void textureAreaGray(const gl::TextureRef& tex, const Rectf& r, const Area& area, float grayscale, float alpha);
    // Opacity runs across the quad from alpha to 0 (opaqueRight false) or from 0 to alpha.
    static void textureAreaFade(const gl::TextureRef& tex, const Rectf& r, const Area& area, bool opaqueRight,
                                float alpha, float grayscale);
    static void fadeRect(const Color& color, const Rectf& r, bool opaqueRight, float alpha, float grayscale);

    // ---- text: fonts are rasterised at size x content scale, measures come back in points ----
    // Font type 1 is medium, any other regular.
    static gl::TextureFontRef getFont(int fontType, float size);
    static fw::DataSourceRef loadFontAsset(int fontType);
    static void clearFontCache();
    static std::size_t getFontCacheSize();
    static void text(const std::string& text, vec2 baseline, const ColorA& color, int fontType, float size);
    static void label(TextLabel& label, vec2 position);
    // Test seam: told every text queued, with the bounds of its glyphs in drawing coordinates
    // (empty for a text without glyphs); an empty function stops it.
    using TextObserver = std::function<void(const std::string& text, const Rectf& glyphBounds)>;
    static void setTextObserver(TextObserver observer);
    static vec2 textWidth(const std::string& text, float size);
    static vec2 textSize(const std::string& text, float size);
    // The glyphs every font atlas holds.
    static const std::string& glyphSet();

    // ---- alignment to device pixels (content scale of ViewStack) ----
    // Floors each component.
    static vec2 pixelAlign(vec2 p);
    // Nearest whole device pixel, halves away from zero.
    static float pixelAlign(float v);
    // Corner to the nearest device pixel, width and height snapped on their own.
    static Rectf pixelAlign(const Rectf& r);
    // In device pixels: corners floored and ceiled, not scaled back.
    static Rectf pixelBounds(const Rectf& r);

    // ---- inspection ----
    static bool isInitialized();
    static int getMaxTextures();
    static int getQueuedQuads();
    static int getSlotsInUse();
    static std::span<const Vertex> getQueuedVertices();
};

} // namespace ks
