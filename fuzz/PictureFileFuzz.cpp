// Feeds arbitrary bytes as a picture file to the loader a dropped or imported picture goes
// through, then to what the image store does with the pixels (premultiplied alpha, content key,
// the texture's height-fitted copy). It must never crash nor take more memory than the pixel cap
// allows, and a picture it accepts is within the cap and consistent. The cap is lower than the
// application's: larger pictures are decoded the same way, only too slowly for the time limit
// under the sanitizers.
#include "FuzzSupport.h"

#include "fw/Image.h"
#include "images/ImageKey.h"
#include "utils/Fbo.h"
#include "utils/Image.h"

#include <algorithm>
#include <cstdint>
#include <optional>

using namespace ks;
using ks::fuzz::check;

namespace {
constexpr size_t pixelCap = size_t(1) << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = fuzz::writeScratch("dropped.png", data, size);
    // The header read that plans the decodes of many pictures sees the same bytes first.
    const std::optional<fw::ImageInfo> info = fw::readImageInfo(file);
    check(!info || (info->width > 0 && info->height > 0), "a header read names pixels");
    Surface surface;
    try {
        surface = fw::loadImage(file, pixelCap);
    } catch (const fw::ImageIoException&) {
        return 0;
    }
    const auto w = static_cast<uint64_t>(surface.getWidth());
    const auto h = static_cast<uint64_t>(surface.getHeight());
    check(w > 0 && h > 0, "a decoded picture has pixels");
    check(w * h <= pixelCap, "a decoded picture is within the cap");
    check(surface.getDataSize() == w * h * static_cast<uint64_t>(surface.getPixelBytes()), "rows fill the data");

    fw::premultiply(surface);
    if (surface.hasAlpha()) {
        const uint8_t* p = surface.getData();
        for (size_t i = 0; i + 3 < surface.getDataSize(); i += 4)
            check(p[i] <= p[i + 3] && p[i + 1] <= p[i + 3] && p[i + 2] <= p[i + 3], "premultiplied channels within alpha");
    }
    ImageKey key;
    key.set(surface, surface.getWidth(), surface.getHeight());
    check(key.ids.size() == 2, "a content key holds the size");

    const int height = std::clamp(surface.getHeight(), 200, 1000);
    const Surface fitted = utils::resizeSurfaceToHeight(surface, height);
    check(fitted.getHeight() == height && fitted.getWidth() >= 1 && fitted.getWidth() <= maxTextureSize,
          "the texture copy is fitted to its height and the texture size");
    return 0;
}
