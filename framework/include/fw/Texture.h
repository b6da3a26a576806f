#pragma once
// A 2D OpenGL texture. An ordinary texture holds its picture with the top row at v = 1 (as a
// framebuffer holds what was drawn with y-down window matrices); one made with the top-down flag
// holds the top row at v = 0. getAreaTexCoords hides the difference.
#include "fw/Geometry.h"
#include "fw/Surface.h"

#include <epoxy/gl.h>

#include <array>
#include <filesystem>
#include <memory>

namespace ks::fw::gl {

// Names made in a context that has since been destroyed are not deleted in the next one:
// every GL object remembers the epoch it was made in. The application bumps it when it destroys
// its context.
unsigned getContextEpoch();
void markContextDestroyed();

class Texture;
using TextureRef = std::shared_ptr<Texture>;
using Texture2d = Texture;
using Texture2dRef = TextureRef;

struct TextureFormat {
    // -1: GL_RGBA8 for pictures with alpha and empty textures, GL_RGB8 otherwise.
    GLint internalFormat = -1;
    GLenum wrapS = GL_CLAMP_TO_EDGE;
    GLenum wrapT = GL_CLAMP_TO_EDGE;
    GLenum minFilter = GL_LINEAR;
    GLenum magFilter = GL_LINEAR;
    bool mipmap = false;
    bool loadTopDown = false;
    // GL_TEXTURE_SWIZZLE_RGBA; all zero keeps the identity.
    std::array<GLint, 4> swizzle{0, 0, 0, 0};

    TextureFormat& internal(GLint f) { internalFormat = f; return *this; }
    TextureFormat& wrap(GLenum w) { wrapS = wrapT = w; return *this; }
    TextureFormat& minFilt(GLenum f) { minFilter = f; return *this; }
    TextureFormat& magFilt(GLenum f) { magFilter = f; return *this; }
    // Mipmapping on also picks a mipmapped minification filter.
    TextureFormat& mipmaps(bool on = true)
    {
        mipmap = on;
        if (on && (minFilter == GL_LINEAR || minFilter == GL_NEAREST))
            minFilter = GL_LINEAR_MIPMAP_LINEAR;
        return *this;
    }
    TextureFormat& topDown(bool on = true) { loadTopDown = on; return *this; }
    TextureFormat& swizzleMask(GLint r, GLint g, GLint b, GLint a) { swizzle = {r, g, b, a}; return *this; }
};

class Texture {
public:
    using Format = TextureFormat;

    // Empty texture (contents undefined) of the given size.
    static TextureRef create(int width, int height, const Format& format = Format());
    static TextureRef create(const Surface& surface, const Format& format = Format());
    // Loads a picture file (fw/Image.h); throws ImageIoException.
    static TextureRef create(const std::filesystem::path& file, const Format& format = Format());
    // Raw pixels, `height` rows of `width` pixels from the top row down, in `dataFormat`
    // (GL_RED, GL_RG, GL_RGB, GL_RGBA) of unsigned bytes.
    static TextureRef create(const void* data, GLenum dataFormat, int width, int height,
                             const Format& format = Format());

    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Replaces the picture; reallocates when the size or channels differ.
    void update(const Surface& surface);

    GLuint getId() const { return id_; }
    GLenum getTarget() const { return GL_TEXTURE_2D; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    ivec2 getSize() const { return {width_, height_}; }
    Area getBounds() const { return Area(0, 0, width_, height_); }
    float getAspectRatio() const { return height_ ? float(width_) / float(height_) : 1.0f; }
    GLint getInternalFormat() const { return internalFormat_; }
    bool isTopDown() const { return topDown_; }
    void setTopDown(bool topDown) { topDown_ = topDown; }
    bool hasMipmap() const { return mipmap_; }

    // Texture coordinates of a pixel area given from the picture's top-left corner:
    // (u1, v1) for its upper-left corner, (u2, v2) for its lower-right.
    Rectf getAreaTexCoords(const Area& area) const;

    void setWrap(GLenum s, GLenum t);
    void setMinFilter(GLenum f);
    void setMagFilter(GLenum f);
    GLenum getWrapS() const { return wrapS_; }
    GLenum getWrapT() const { return wrapT_; }

    void bind(GLuint unit = 0) const;
    void unbind(GLuint unit = 0) const;

    // The picture read back, top row first, RGBA.
    Surface readSurface() const;

private:
    Texture() = default;
    void allocate(const void* topFirstRows, GLenum dataFormat, int width, int height, const Format& format);

    GLuint id_ = 0;
    unsigned epoch_ = getContextEpoch();
    int width_ = 0;
    int height_ = 0;
    GLint internalFormat_ = GL_RGBA8;
    GLenum wrapS_ = GL_CLAMP_TO_EDGE;
    GLenum wrapT_ = GL_CLAMP_TO_EDGE;
    bool topDown_ = false;
    bool mipmap_ = false;
};

} // namespace ks::fw::gl

namespace ks {
namespace gl = fw::gl;
}
