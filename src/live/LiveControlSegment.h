#pragma once
// One part of a live program: the colour, dynamic mode and speed that the remote controllers'
// live player shows on the props. Always held through a shared pointer, so that the live model,
// the panel's widgets and the favourites can point at the very segment being edited. A value
// object with no lock: main thread only.
#include "fw/Color.h"
#include "fw/JsonTree.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class LiveControlSegment {
public:
    // The plain colour mode: sent without a speed.
    static constexpr int colourMode = 45;
    static constexpr int maxSpeed = 7;

    LiveControlSegment() = default;
    LiveControlSegment(const Color& color, int mode, int speed);
    LiveControlSegment(const LiveControlSegment&) = default;
    LiveControlSegment& operator=(const LiveControlSegment&) = default;

    // Exact float equality of the three channels, and equal mode and speed.
    bool operator==(const LiveControlSegment& other) const;
    bool operator!=(const LiveControlSegment& other) const { return !(*this == other); }

    // "c0x" + six lowercase hex digits, "e" + the mode code, and "s" + speed unless the mode is
    // 45. Channels outside 0..1, a negative mode and a speed outside 0..7 are sent clamped, so
    // every text is well formed.
    std::string toCommand() const;
    // A keyless object of "r", "g", "b", "mode" and "speed".
    fw::JsonTree toJson() const;
    // Reads such an object: a missing channel is 0, a missing mode or speed keeps its value;
    // everything read is clamped as the texts are.
    void loadSegment(const fw::JsonTree& tree);

    // The code after "e": two digits below 40, "DO" to "FL" for 40 to 44, "CO" above.
    static std::string modeCode(int mode);

    Color color{0.0f, 0.0f, 0.0f};
    int mode = colourMode;
    int speed = 0;
};

using LiveControlSegmentRef = std::shared_ptr<LiveControlSegment>;
using LiveControlSegmentList = std::vector<LiveControlSegmentRef>;

namespace liveControl {
// Within 0..1; anything not a number becomes 0.
float clampChannel(float value);
int clampMode(int mode);
int clampSpeed(int speed);
// The segment's values brought into the ranges the texts allow.
void clampSegment(LiveControlSegment& segment);
} // namespace liveControl

} // namespace ks
