#pragma once
// Export record of one element for one LED segment, as the pixel-prop generators consume it.
#include "fw/Surface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ks {

// Largest surface an element makes for an export, in pixels (192 MiB as RGB): hours of columns
// on a long strip, far below what would exhaust memory.
constexpr int64_t kMaxExportPixels = int64_t(1) << 26;

struct ElementData {
    int32_t startTime = 0;
    int32_t endTime = 0;
    double limitedMicroS = 0.0; // column time the device plays
    double outMicroS = 0.0;     // export column time before limits
    double scaleMicroS = 0.0;
    int32_t spacingColumns = 0; // empty columns after each pass at limitedMicroS
    int32_t rotationColumnCount = 0;
    int32_t startAngle = 0;
    Surface surface;            // one pixel column per device column, one row per LED
    std::string name;
    std::vector<int32_t> ledIndexes; // empty: every LED of the segment
    int32_t ledIndexBase = 0;
};

// Device columns a record plays from its times: floor((end - start) x 1000 / column time), 1 when
// below 2 or not a number, at most INT32_MAX.
int32_t exportColumnCount(int32_t startTime, int32_t endTime, double columnMicroS);

} // namespace ks
