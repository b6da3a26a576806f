#pragma once
// A framebuffer with one colour texture and, optionally, a depth buffer.
#include "fw/Texture.h"

namespace ks::fw::gl {

class Fbo;
using FboRef = std::shared_ptr<Fbo>;

struct FboFormat {
    TextureFormat colorTexture = TextureFormat().internal(GL_RGBA8);
    bool depthBuffer = false;

    FboFormat& colorTextureFormat(const TextureFormat& f) { colorTexture = f; return *this; }
    FboFormat& depth(bool on = true) { depthBuffer = on; return *this; }
};

class Fbo {
public:
    using Format = FboFormat;

    // Throws std::runtime_error when the driver refuses the framebuffer.
    static FboRef create(int width, int height, const Format& format = Format());
    ~Fbo();
    Fbo(const Fbo&) = delete;
    Fbo& operator=(const Fbo&) = delete;

    GLuint getId() const { return id_; }
    const TextureRef& getColorTexture() const { return color_; }
    TextureRef getTexture2d() const { return color_; }
    int getWidth() const { return color_->getWidth(); }
    int getHeight() const { return color_->getHeight(); }
    ivec2 getSize() const { return color_->getSize(); }
    Area getBounds() const { return color_->getBounds(); }
    float getAspectRatio() const { return color_->getAspectRatio(); }

    // Binds for drawing and reading; unbindFramebuffer binds the window's framebuffer.
    void bindFramebuffer() const;
    static void unbindFramebuffer();

    // Pixels of `area` (from the top-left corner of what was drawn with y-down window matrices),
    // top row first, RGBA.
    Surface readPixels8u(const Area& area) const;
    Surface readPixels8u() const { return readPixels8u(getBounds()); }

private:
    Fbo() = default;
    GLuint id_ = 0;
    GLuint depth_ = 0;
    unsigned epoch_ = getContextEpoch();
    TextureRef color_;
};

// Reads pixels of the framebuffer bound now; `area` in GL window coordinates (y up from the
// bottom), rows returned top first, RGBA.
Surface readFramebuffer(const Area& glArea);

} // namespace ks::fw::gl
