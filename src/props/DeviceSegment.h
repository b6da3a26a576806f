#pragma once
// One LED strip of a prop model: the rows of the image rendered for it, which of them its LEDs
// show, its format flags and its timing block. Tracks, exports, caches and uploads work per
// segment. A plain value, copied freely to worker threads.
#include "props/HardwareParams.h"

#include <cstdint>
#include <vector>

namespace ks {

struct DeviceSegment {
    // The default model entry's strip.
    DeviceSegment() = default;
    DeviceSegment(int32_t resolution, const HardwareParams& hardware, bool wauMode = false);

    bool operator==(const DeviceSegment& o) const;
    bool operator!=(const DeviceSegment& o) const { return !(*this == o); }

    // Image row shown by each LED in order; empty means LED i shows row i.
    std::vector<int32_t> indexMap;
    // Smallest entry of indexMap; 0 when it is empty.
    int32_t indexMapParam = 0;
    // The device takes the second-generation pixel format.
    bool zpoi2 = false;
    // Rows of the image rendered for the segment.
    int32_t resolution = 200;
    // White, amber and ultraviolet LEDs instead of red, green and blue.
    bool wauMode = false;
    HardwareParams hardware;
};

} // namespace ks
