/*
 * Keeps an image in one heap block of 8-bit pixels, 3 bytes each or 4 with alpha. Constructors,
 * adopt and the moves set width, height, alpha flag, byte size and buffer together, and the
 * comparing, flipping and converting code relies on their agreement. An image without pixels has
 * size 0 and may have a null buffer.
 */
#include "fw/Surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace ks::fw {

namespace {

std::uint8_t* allocatePixels(std::size_t size, bool zeroed)
{
    // malloc and calloc may answer null for 0 bytes, which the check below would take for lack of
    // memory.
    if (size == 0)
        return nullptr;
    // calloc takes large blocks straight from the system already zeroed: no pass over them.
    void* p = zeroed ? std::calloc(size, 1) : std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    return static_cast<std::uint8_t*>(p);
}

} // namespace

// Negative sides become 0. The initialisers read earlier members, so the header must declare
// width_ and height_ before size_, and size_ before data_. The cast keeps the product out of int:
// 30000 x 30000 x 4 is 3,600,000,000.
Surface::Surface(int width, int height, bool alpha)
    : width_(std::max(0, width)), height_(std::max(0, height)), alpha_(alpha),
      size_(static_cast<std::size_t>(width_) * height_ * (alpha ? 4 : 3)), data_(allocatePixels(size_, true))
{
}

Surface::Surface(const std::uint8_t* data, int width, int height, bool alpha)
    : width_(std::max(0, width)), height_(std::max(0, height)), alpha_(alpha),
      size_(static_cast<std::size_t>(width_) * height_ * (alpha ? 4 : 3)), data_(allocatePixels(size_, !data))
{
    if (data && size_ != 0)
        std::memcpy(data_.get(), data, size_);
}

Surface::Surface(const Surface& other) : Surface(other.getData(), other.width_, other.height_, other.alpha_) {}

Surface& Surface::operator=(const Surface& other)
{
    // The copy is finished before the move assignment takes it over, so a failed allocation leaves
    // this surface as it was.
    if (this != &other)
        *this = Surface(other);
    return *this;
}

Surface::Surface(Surface&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      alpha_(std::exchange(other.alpha_, false)), size_(std::exchange(other.size_, 0)), data_(std::move(other.data_))
{
}

Surface& Surface::operator=(Surface&& other) noexcept
{
    if (this != &other) {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        alpha_ = std::exchange(other.alpha_, false);
        size_ = std::exchange(other.size_, 0);
        data_ = std::move(other.data_);
    }
    return *this;
}

// Takes ownership of `data` without copying. The block must come from malloc or calloc, like those
// of allocatePixels, and hold width x height x 3 or 4 bytes.
Surface Surface::adopt(std::uint8_t* data, int width, int height, bool alpha)
{
    Surface s;
    s.data_.reset(data);
    if (!data)
        return s;
    s.width_ = std::max(0, width);
    s.height_ = std::max(0, height);
    s.alpha_ = alpha;
    s.size_ = static_cast<std::size_t>(s.width_) * s.height_ * (alpha ? 4 : 3);
    return s;
}

bool Surface::operator==(const Surface& o) const
{
    return width_ == o.width_ && height_ == o.height_ && alpha_ == o.alpha_ && size_ == o.size_
           && (size_ == 0 || std::memcmp(data_.get(), o.data_.get(), size_) == 0);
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
    // Swaps rows from both ends inwards: of 5 rows, 0 and 4 then 1 and 3 change places, and row 2
    // stays.
    for (int y = 0; y < height_ / 2; ++y) {
        std::uint8_t* a = data_.get() + y * row;
        std::uint8_t* b = data_.get() + (height_ - 1 - y) * row;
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
    // Going to alpha, getPixel supplies 255; going from it, setPixel drops the alpha without
    // blending the colour.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out.setPixel({x, y}, getPixel({x, y}));
    return out;
}

} // namespace ks::fw
