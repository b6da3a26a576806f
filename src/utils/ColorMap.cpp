#include "utils/ColorMap.h"

#include <algorithm>
#include <vector>

namespace ks::utils {

namespace {

// Rows go in groups of about this many pixels: each group's new colours are changed together.
constexpr std::size_t kGroupPixels = 16384;
// The memo: direct-mapped, small enough to stay in the processor's second-level cache. An entry
// holds its colour in bits 32 to 55 and below them the result, or while the group's new colours
// wait for their change, the colour's place among them.
constexpr int kMemoBits = 16;
constexpr std::uint64_t kUsed = std::uint64_t(1) << 63;
constexpr std::uint64_t kWaiting = std::uint64_t(1) << 62;
constexpr std::uint64_t kLow = 0xFFFFFFFF;
// In a pixel's result: the rest is the place of its colour among the group's new colours.
constexpr std::uint32_t kNew = std::uint32_t(1) << 31;

std::uint32_t slotOf(std::uint32_t color)
{
    return (color * 0x9E3779B1u) >> (32 - kMemoBits);
}

} // namespace

void mapColors(Surface& surface, const ColorChange& change)
{
    const int w = surface.getWidth();
    const int h = surface.getHeight();
    if (w <= 0 || h <= 0)
        return;
    const std::size_t width = static_cast<std::size_t>(w);
    const std::size_t bytes = static_cast<std::size_t>(surface.getPixelBytes());
    const std::size_t rowBytes = surface.getRowBytes();
    const int groupRows = static_cast<int>(std::max<std::size_t>(1, kGroupPixels / width));

    std::vector<std::uint64_t> memo(std::size_t(1) << kMemoBits, 0);
    // The group's colours and results, row after row; the last row of the group before.
    std::vector<std::uint32_t> colors(width * static_cast<std::size_t>(groupRows));
    std::vector<std::uint32_t> results(colors.size());
    std::vector<std::uint32_t> colorsAbove(width);
    std::vector<std::uint32_t> resultsAbove(width);
    // The group's new colours, their memo slots and their changed colours.
    std::vector<std::uint32_t> fresh;
    std::vector<std::uint32_t> freshSlots;
    std::vector<std::uint32_t> changed;

    for (int top = 0; top < h; top += groupRows) {
        const int rows = std::min(groupRows, h - top);
        fresh.clear();
        freshSlots.clear();
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* px = surface.getData() + static_cast<std::size_t>(top + r) * rowBytes;
            std::uint32_t* color = colors.data() + static_cast<std::size_t>(r) * width;
            std::uint32_t* result = results.data() + static_cast<std::size_t>(r) * width;
            const std::uint32_t* colorAbove = r > 0 ? color - width : top > 0 ? colorsAbove.data() : nullptr;
            const std::uint32_t* resultAbove = r > 0 ? result - width : resultsAbove.data();
            for (std::size_t x = 0; x < width; ++x, px += bytes) {
                const std::uint32_t rgb = std::uint32_t(px[0]) | std::uint32_t(px[1]) << 8 | std::uint32_t(px[2]) << 16;
                color[x] = rgb;
                if (x > 0 && color[x - 1] == rgb) {
                    result[x] = result[x - 1];
                    continue;
                }
                if (colorAbove && colorAbove[x] == rgb) {
                    result[x] = resultAbove[x];
                    continue;
                }
                const std::uint32_t slot = slotOf(rgb);
                std::uint64_t& entry = memo[slot];
                const std::uint64_t key = kUsed | std::uint64_t(rgb) << 32;
                if ((entry & ~(kLow | kWaiting)) != key) {
                    entry = key | kWaiting | fresh.size();
                    fresh.push_back(rgb);
                    freshSlots.push_back(slot);
                }
                result[x] = entry & kWaiting ? kNew | static_cast<std::uint32_t>(entry & kLow)
                                             : static_cast<std::uint32_t>(entry & kLow);
            }
        }

        changed = fresh;
        change(changed.data(), changed.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            // Unless a later new colour took the slot.
            std::uint64_t& entry = memo[freshSlots[i]];
            if (entry == (kUsed | kWaiting | std::uint64_t(fresh[i]) << 32 | i))
                entry = kUsed | std::uint64_t(fresh[i]) << 32 | changed[i];
        }
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* px = surface.getData() + static_cast<std::size_t>(top + r) * rowBytes;
            std::uint32_t* result = results.data() + static_cast<std::size_t>(r) * width;
            for (std::size_t x = 0; x < width; ++x, px += bytes) {
                if (result[x] & kNew)
                    result[x] = changed[result[x] & ~kNew];
                px[0] = static_cast<std::uint8_t>(result[x]);
                px[1] = static_cast<std::uint8_t>(result[x] >> 8);
                px[2] = static_cast<std::uint8_t>(result[x] >> 16);
            }
        }
        const std::size_t last = static_cast<std::size_t>(rows - 1) * width;
        std::copy_n(colors.begin() + static_cast<std::ptrdiff_t>(last), width, colorsAbove.begin());
        std::copy_n(results.begin() + static_cast<std::ptrdiff_t>(last), width, resultsAbove.begin());
    }
}

} // namespace ks::utils
