#include "utils/Image.h"

#include "fw/Image.h"
#include "utils/Fbo.h"
#include "utils/MurmurHash3.h"

#include <algorithm>

namespace ks::utils {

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
    return fw::resizeImage(source, {width, height}, filter);
}

} // namespace ks::utils
