/*
 * Manages 2D GL textures filled from rows that start at the picture's top. The create overloads
 * end in allocate, which sets the parameters, turns the rows over if needed and uploads them;
 * update reuses the storage when size and format match and calls allocate again otherwise.
 * topDown_ says which end of the picture lies at v = 0, and upload, getAreaTexCoords and
 * readSurface must all follow it. Setup work runs under KeepBinding, whereas bind and unbind leave
 * their changes in the GL state.
 */
#include "fw/Texture.h"

#include "fw/Image.h"

#include <cstring>
#include <vector>

namespace ks::fw::gl {
namespace {

// Bytes per pixel as well as channels, since uploads use GL_UNSIGNED_BYTE. Any format not listed
// counts as 4.
int channelsOf(GLenum dataFormat)
{
    switch (dataFormat) {
    case GL_RED: return 1;
    case GL_RG: return 2;
    case GL_RGB: return 3;
    default: return 4;
    }
}

// Restores the texture bound to unit 0 and the active unit after setup work.
class KeepBinding {
public:
    KeepBinding()
    {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_);
        // The 2D binding belongs to the active unit, so unit 0 has to be active before its binding
        // is read.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound_);
    }
    ~KeepBinding()
    {
        // Unit 0 must still be active here; restoring the active unit first would put the old
        // texture on the wrong unit.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound_));
        glActiveTexture(static_cast<GLenum>(active_));
    }
    KeepBinding(const KeepBinding&) = delete;
    KeepBinding& operator=(const KeepBinding&) = delete;

private:
    GLint active_ = GL_TEXTURE0;
    GLint bound_ = 0;
};

} // namespace

TextureRef Texture::create(int width, int height, const Format& format)
{
    TextureRef t(new Texture());
    t->allocate(nullptr, GL_RGBA, width, height, format);
    return t;
}

TextureRef Texture::create(const Surface& surface, const Format& format)
{
    TextureRef t(new Texture());
    t->allocate(surface.getData(), surface.hasAlpha() ? GL_RGBA : GL_RGB, surface.getWidth(), surface.getHeight(), format);
    return t;
}

TextureRef Texture::create(const std::filesystem::path& file, const Format& format)
{
    return create(loadImage(file), format);
}

TextureRef Texture::create(const void* data, GLenum dataFormat, int width, int height, const Format& format)
{
    TextureRef t(new Texture());
    t->allocate(data, dataFormat, width, height, format);
    return t;
}

Texture::~Texture()
{
    // A texture name means something only in its own context. After a change of epoch the same
    // number could belong to another texture, so it is left alone.
    if (id_ && epoch_ == getContextEpoch())
        glDeleteTextures(1, &id_);
}

void Texture::allocate(const void* topFirstRows, GLenum dataFormat, int width, int height, const Format& format)
{
    KeepBinding keep;
    if (!id_)
        glGenTextures(1, &id_);
    // Sides are at least 1, so getAreaTexCoords never divides by 0.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    topDown_ = format.loadTopDown;
    mipmap_ = format.mipmap;
    wrapS_ = format.wrapS;
    wrapT_ = format.wrapT;
    // A negative internalFormat means choose here: GL_RGB8 for RGB pixels, otherwise GL_RGBA8,
    // also for a texture created without pixels.
    internalFormat_ = format.internalFormat >= 0 ? format.internalFormat
                                                 : (dataFormat == GL_RGB && topFirstRows ? GL_RGB8 : GL_RGBA8);
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(format.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(format.wrapT));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(format.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(format.magFilter));
    if (format.swizzle[0] != 0)
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle.data());

    const std::size_t row = static_cast<std::size_t>(width_) * channelsOf(dataFormat);
    // Declared outside the branch because `upload` may point into it until glTexImage2D has read
    // the pixels.
    std::vector<std::uint8_t> flipped;
    const void* upload = topFirstRows;
    // GL's first row is v = 0; an ordinary texture keeps the picture's top row at v = 1.
    if (topFirstRows && !topDown_ && height_ > 1) {
        flipped.resize(row * height_);
        const auto* src = static_cast<const std::uint8_t*>(topFirstRows);
        for (int y = 0; y < height_; ++y)
            std::memcpy(flipped.data() + (height_ - 1 - y) * row, src + y * row, row);
        upload = flipped.data();
    }
    GLint prevAlign = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevAlign);
    // The rows have no padding. With GL's default alignment of 4, an RGB row 5 pixels wide (15
    // bytes) would be read as 16, shifting each following row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat_, width_, height_, 0, dataFormat, GL_UNSIGNED_BYTE, upload);
    glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
    if (mipmap_)
        glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture::update(const Surface& surface)
{
    Format f;
    f.internalFormat = surface.hasAlpha() ? GL_RGBA8 : GL_RGB8;
    // Only an exact match can reuse the storage. An RGB surface of the same size sent to a
    // GL_RGBA8 texture takes the path through allocate and makes it GL_RGB8.
    if (surface.getWidth() == width_ && surface.getHeight() == height_ && f.internalFormat == internalFormat_) {
        KeepBinding keep;
        glBindTexture(GL_TEXTURE_2D, id_);
        // Flipping works in place, so it is done on a copy and the caller's surface stays as it
        // is.
        Surface rows = surface;
        if (!topDown_)
            rows.flipVertical();
        GLint prevAlign = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevAlign);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, surface.hasAlpha() ? GL_RGBA : GL_RGB,
                        GL_UNSIGNED_BYTE, rows.getData());
        glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
        if (mipmap_)
            glGenerateMipmap(GL_TEXTURE_2D);
        return;
    }
    // The filters have no member that remembers them, unlike wrap and mipmap, so they are read
    // back from GL; otherwise allocate would reset them to the Format defaults.
    GLint minF = GL_LINEAR, magF = GL_LINEAR;
    {
        KeepBinding keep;
        glBindTexture(GL_TEXTURE_2D, id_);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minF);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magF);
    }
    f.wrapS = wrapS_;
    f.wrapT = wrapT_;
    f.minFilter = static_cast<GLenum>(minF);
    f.magFilter = static_cast<GLenum>(magF);
    f.mipmap = mipmap_;
    f.loadTopDown = topDown_;
    allocate(surface.getData(), surface.hasAlpha() ? GL_RGBA : GL_RGB, surface.getWidth(), surface.getHeight(), f);
}

Rectf Texture::getAreaTexCoords(const Area& area) const
{
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    Rectf r(area.x1 / w, area.y1 / h, area.x2 / w, area.y2 / h);
    // Area counts y from the top. In a texture 100 high, y 10 to 30 gives 0.1 to 0.3, and 0.9 to
    // 0.7 when the top row is at v = 1, so y1 then exceeds y2.
    if (!topDown_) {
        r.y1 = 1.0f - r.y1;
        r.y2 = 1.0f - r.y2;
    }
    return r;
}

void Texture::setWrap(GLenum s, GLenum t)
{
    KeepBinding keep;
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
    // update hands these to allocate, so they must change together with the GL parameters.
    wrapS_ = s;
    wrapT_ = t;
}

void Texture::setMinFilter(GLenum f)
{
    KeepBinding keep;
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(f));
}

void Texture::setMagFilter(GLenum f)
{
    KeepBinding keep;
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(f));
}

// Leaves `unit` active afterwards, so later GL calls that work on the active unit act on this one.
void Texture::bind(GLuint unit) const
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id_);
}

void Texture::unbind(GLuint unit) const
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
}

Surface Texture::readSurface() const
{
    Surface s(width_, height_, true);
    KeepBinding keep;
    glBindTexture(GL_TEXTURE_2D, id_);
    GLint prevAlign = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &prevAlign);
    // s has no row padding; with an alignment of 8, a row of 3 pixels (12 bytes) would be written
    // as 16 and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, s.getData());
    glPixelStorei(GL_PACK_ALIGNMENT, prevAlign);
    // Brings the picture's top row first again, undoing the flip made at upload.
    if (!topDown_)
        s.flipVertical();
    return s;
}

} // namespace ks::fw::gl
