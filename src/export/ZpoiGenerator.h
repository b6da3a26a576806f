#pragma once
// Turns the export data of a track's elements into Zpoi show text for one LED segment: one "*"
// command per line, gap blocks of black between elements, one image block per element.
#include "elements/ElementData.h"
#include "model/DeviceSegment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class ZpoiGenerator {
public:
    static constexpr int kMaxRun = 136;
    static constexpr int kMaxRunZpoi2 = 240;
    // Periods above this (62.5 ms in 1/256 microsecond) are written in whole microseconds.
    static constexpr double kLongestFinePeriod = 16000000.0;

    // The show text of the exportable elements (already clipped to the play range), or an empty
    // text when there are none.
    std::string getZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements, const DeviceSegment& segment);
    // Black from `earlierMs` to `laterMs`; empty when the later time is not after the earlier one.
    std::string getGapData(int laterMs, int earlierMs, const DeviceSegment& segment);
    std::string getImageData(const std::shared_ptr<ElementData>& data, const DeviceSegment& segment);
    // Column lines of surface columns [firstColumn, endColumn); `ledIndexes` may be null or empty.
    std::string getColumnData(const Surface& surface, const DeviceSegment& segment, int firstColumn, int endColumn,
                              const std::vector<int32_t>* ledIndexes, int32_t ledIndexBase = 0);
    // "0x" and two upper-case hex digits per channel, red first.
    static std::string colorToHex(uint8_t red, uint8_t green, uint8_t blue);

    // LEDs of the segment: its index map's length when it has one, else its resolution.
    static int ledCount(const DeviceSegment& segment);

    // Lines emitted into the text being built; the "*L" value.
    int lineCount = 0;
    // A file export runs: progress goes to the status line too.
    bool exportMode = false;
};

} // namespace ks
