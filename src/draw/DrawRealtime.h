#pragma once
// The effect renderer: show-element textures drawn as quads whose every vertex carries the look
// of the element (repeats, spacing, column density, opacity, desaturation, smoothing, temporal
// resolution, crossfade). The fragment shader is the asset "drawRealtime.frag"; the vertex shader
// is generated from `attributes`. Its batch is always drawn before the plain batch of Draw.
// Static members only; main thread only.
#include "fw/Geometry.h"
#include "fw/Texture.h"

#include <span>
#include <string>
#include <vector>

namespace ks {

class DrawRealtime {
public:
    struct Attribute {
        std::string glslType;
        std::string name;
        GLenum componentType;
        int components;
        std::size_t offset;
    };
    // Attributes 1..15 in location order; position is attribute 0.
    static const std::vector<Attribute> attributes;

    // One effect vertex, 88 bytes.
    struct Vertex {
        float position[3];
        float uv[2];
        float uvDefault[2];
        float tid;
        float alpha;
        float repeats;
        float spacingFraction;
        float pixWidth;
        float texturePxPerScreen[2];
        float grayscale;
        float useSmooth;
        float temporalResolution;
        float fadeOptions;
        float fadeValues[2];
        float offset;
        float disableRealtime;
    };
    struct Stats {
        int drawCalls = 0;
        int quads = 0;
        int textureBinds = 0;
    };
    static constexpr int kMaxQuads = 10000;

    static void init();
    // Frees the batch and the GPU objects; init builds them again.
    static void release();
    // Draws and empties this batch, then flushes Draw.
    static void flush();
    static void resetStats();
    static const Stats& getStats();

    // An empty texture reference queues nothing.
    static void pushQuad(const gl::TextureRef& texture, const Rectf& rect, const Rectf& uv, const Rectf& uvDefault,
                         bool useSmooth, bool disableRealtime, float repeats, float imageWidth, float spacing,
                         float alpha, float grayscale, float temporalResolution, float fadeOptions, float fadeValue1,
                         float fadeValue2, float offset);
    static void draw(const gl::TextureRef& texture, const Rectf& rect, bool useSmooth, bool disableRealtime,
                     float repeats, float imageWidth, float spacing, float alpha, float temporalResolution,
                     float fadeOptions, float fadeValue1, float fadeValue2, float offset);
    static void drawArea(const gl::TextureRef& texture, const Rectf& rect, const Rectf& uv, const Rectf& uvDefault,
                         bool useSmooth, bool disableRealtime, float repeats, float imageWidth, float spacing,
                         float alpha, float temporalResolution, float fadeOptions, float fadeValue1, float fadeValue2,
                         float offset);
    static void drawSimple(const gl::TextureRef& texture, const Rectf& rect, float repeats, float imageWidth,
                           float spacing, float grayscale, float alpha);

    // ---- inspection ----
    static bool isInitialized();
    static bool hasProgram();
    static int getMaxTextures();
    static int getQueuedQuads();
    static std::span<const Vertex> getQueuedVertices();
    // The generated vertex stage and the fragment asset with its placeholders filled for n slots.
    static std::string vertexSource();
    static std::string fragmentSource(int maxTextures);
};

} // namespace ks
