#include "utils/Image.h"

#include "fw/Image.h"
#include "utils/Fbo.h"
#include "utils/MurmurHash3.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ks::utils {
namespace {

// Averages blocks of fx x fy pixels; the last block of a row or column also takes the pixels
// left over. The resampler's time grows with input size times output size, so that a picture
// thousands of times wider or taller than its texture would take minutes; the blocks bring it
// near the target first.
fw::Surface averageBlocks(const fw::Surface& source, int fx, int fy)
{
    const int w = source.getWidth();
    const int h = source.getHeight();
    const size_t n = static_cast<size_t>(source.getPixelBytes());
    fw::Surface out(w / fx, h / fy, source.hasAlpha());
    const int ow = out.getWidth();
    const int oh = out.getHeight();
    std::vector<uint64_t> sums(static_cast<size_t>(ow) * n);
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = oy * fy;
        const int y1 = oy == oh - 1 ? h : y0 + fy;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = source.getData() + static_cast<size_t>(y) * source.getRowBytes();
            for (int x = 0; x < w; ++x) {
                const size_t block = static_cast<size_t>(std::min(x / fx, ow - 1));
                for (size_t c = 0; c < n; ++c)
                    sums[block * n + c] += row[static_cast<size_t>(x) * n + c];
            }
        }
        uint8_t* target = out.getData() + static_cast<size_t>(oy) * out.getRowBytes();
        for (int ox = 0; ox < ow; ++ox) {
            const int x1 = ox == ow - 1 ? w : (ox + 1) * fx;
            const uint64_t count = static_cast<uint64_t>(x1 - ox * fx) * static_cast<uint64_t>(y1 - y0);
            for (size_t c = 0; c < n; ++c)
                target[static_cast<size_t>(ox) * n + c] =
                    static_cast<uint8_t>((sums[static_cast<size_t>(ox) * n + c] + count / 2) / count);
        }
    }
    return out;
}

} // namespace

uint32_t imageHash(const fw::Surface& surface)
{
    size_t bytes = static_cast<size_t>(surface.getWidth()) * surface.getHeight() * surface.getPixelBytes();
    return murmurHash3_x86_32(surface.getData(), std::min(bytes, surface.getDataSize()), 42);
}

fw::Surface resizeSurfaceToHeight(const fw::Surface& source, int height)
{
    if (source.empty())
        return {};
    height = std::max(1, height);
    float ratio = static_cast<float>(source.getWidth()) / static_cast<float>(source.getHeight());
    auto width = static_cast<int>(std::min(ratio * static_cast<float>(height), 2147483520.0f));
    width = std::clamp(width, 1, std::max(1, maxTextureSize));
    auto filter = source.getHeight() <= 40 ? fw::ResizeFilter::Box : fw::ResizeFilter::Triangle;
    // Steep reductions go by whole blocks first, to at most twice the target size.
    const int fx = source.getWidth() / 2 / width;
    const int fy = source.getHeight() / 2 / height;
    if (fx >= 2 || fy >= 2)
        return fw::resizeImage(averageBlocks(source, std::max(1, fx), std::max(1, fy)), {width, height}, filter);
    return fw::resizeImage(source, {width, height}, filter);
}

} // namespace ks::utils
