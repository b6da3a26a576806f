#include "fw/Surface.h"

#include <algorithm>
#include <cstring>

namespace ks::fw {

Surface::Surface(int width, int height, bool alpha)
    : width_(std::max(0, width)), height_(std::max(0, height)), alpha_(alpha),
      data_(static_cast<std::size_t>(width_) * height_ * (alpha ? 4 : 3), 0)
{
}

Surface::Surface(const std::uint8_t* data, int width, int height, bool alpha) : Surface(width, height, alpha)
{
    if (data && !data_.empty())
        std::memcpy(data_.data(), data, data_.size());
}

ColorA8u Surface::getPixel(ivec2 p) const
{
    const std::uint8_t* px = getData(p);
    return {px[0], px[1], px[2], alpha_ ? px[3] : std::uint8_t(255)};
}

void Surface::setPixel(ivec2 p, ColorA8u c)
{
    std::uint8_t* px = getData(p);
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
    if (alpha_)
        px[3] = c.a;
}

void Surface::fill(ColorA8u c)
{
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            setPixel({x, y}, c);
}

void Surface::flipVertical()
{
    const std::size_t row = getRowBytes();
    std::vector<std::uint8_t> tmp(row);
    for (int y = 0; y < height_ / 2; ++y) {
        std::uint8_t* a = data_.data() + y * row;
        std::uint8_t* b = data_.data() + (height_ - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

Surface Surface::converted(bool alpha) const
{
    if (alpha == alpha_)
        return *this;
    Surface out(width_, height_, alpha);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out.setPixel({x, y}, getPixel({x, y}));
    return out;
}

} // namespace ks::fw
