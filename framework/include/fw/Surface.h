#pragma once
// An 8-bit picture in memory: RGB or RGBA, rows tightly packed from the top row down.
#include "fw/Color.h"
#include "fw/Geometry.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ks::fw {

class Surface {
public:
    Surface() = default;
    // Zero-filled (transparent black with alpha).
    Surface(int width, int height, bool alpha);
    // Copies `data`, which holds height rows of width pixels, 3 or 4 bytes each.
    Surface(const std::uint8_t* data, int width, int height, bool alpha);
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);
    // The surface moved from is left empty.
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    // Takes over `data`, rows as above, allocated with std::malloc (a decoder's output): a large
    // picture is not copied once more on its way in.
    static Surface adopt(std::uint8_t* data, int width, int height, bool alpha);

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    ivec2 getSize() const { return {width_, height_}; }
    Area getBounds() const { return Area(0, 0, width_, height_); }
    bool hasAlpha() const { return alpha_; }
    int getPixelBytes() const { return alpha_ ? 4 : 3; }
    std::size_t getRowBytes() const { return static_cast<std::size_t>(width_) * getPixelBytes(); }
    bool empty() const { return width_ == 0 || height_ == 0; }
    explicit operator bool() const { return !empty(); }

    std::uint8_t* getData() { return data_.get(); }
    const std::uint8_t* getData() const { return data_.get(); }
    std::uint8_t* getData(ivec2 p) { return data_.get() + offsetOf(p); }
    const std::uint8_t* getData(ivec2 p) const { return data_.get() + offsetOf(p); }
    std::size_t getDataSize() const { return size_; }

    // Alpha reads as 255 on an RGB surface and is ignored when written to one.
    ColorA8u getPixel(ivec2 p) const;
    void setPixel(ivec2 p, ColorA8u c);
    void fill(ColorA8u c);
    // Top row becomes the bottom row.
    void flipVertical();
    // The same picture with or without an alpha channel (added alpha is 255).
    Surface converted(bool alpha) const;

    bool operator==(const Surface& o) const;

private:
    std::size_t offsetOf(ivec2 p) const
    {
        return (static_cast<std::size_t>(p.y) * width_ + p.x) * getPixelBytes();
    }

    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    int width_ = 0;
    int height_ = 0;
    bool alpha_ = false;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t, Free> data_;
};

using SurfaceRef = std::shared_ptr<Surface>;

} // namespace ks::fw

namespace ks {
using fw::Surface;
using fw::SurfaceRef;
} // namespace ks
