// Feeds arbitrary JSON text to the prop-model reader as a project stores it: it must never crash
// and gives a valid model (at least one and at most 256 segments of 1 to 65535 LEDs, finite
// positive timing) whose derived values can all be taken, and which written out and read back
// is the same model (a user limit equal to the preset's default may come back as no limit: the
// limit that applies is the same).
#include "FuzzSupport.h"

#include "fw/JsonTree.h"
#include "props/DeviceConfig.h"

#include <cmath>
#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

void checkSound(const DeviceConfig& config)
{
    check(!config.segments.empty() && config.segments.size() <= 256, "1 to 256 segments");
    int64_t total = 0;
    for (const DeviceSegment& s : config.segments) {
        check(s.resolution >= 1 && s.resolution <= 65535, "segments of 1 to 65535 LEDs");
        total += s.resolution;
        const HardwareParams& hw = s.hardware;
        check(std::isfinite(hw.scaleOne) && hw.scaleOne > 0, "a finite positive column scale");
        check(std::isfinite(hw.ledDensity) && hw.ledDensity > 0, "a finite positive LED density");
        check(std::isfinite(hw.limitMicroS), "a finite column limit");
    }
    check(config.getTotalResolution() == total, "the LED total is the sum of the segments");
    check(std::isfinite(config.pivotDistance), "a finite pivot distance");
    check(config.getMaxColPerSec() >= 0, "columns per second are not negative");
    config.getResolutionText();
    config.getName();
    config.getCategoryName();
    config.getLedSpanRatio();
    config.getPivotAngleScale();
    config.getPivotHalfRatio();
    check(config.mergeSegments().resolution == total, "the merged strip has every LED");
}

bool sameModel(const DeviceConfig& a, const DeviceConfig& b)
{
    if (a.type != b.type || a.visualization != b.visualization || a.pivotDistance != b.pivotDistance ||
        a.segments.size() != b.segments.size() || a.getEffectiveLimitMicroS() != b.getEffectiveLimitMicroS())
        return false;
    for (size_t i = 0; i < a.segments.size(); ++i) {
        const HardwareParams& x = a.segments[i].hardware;
        const HardwareParams& y = b.segments[i].hardware;
        if (a.segments[i].resolution != b.segments[i].resolution || x.scaleOne != y.scaleOne ||
            x.ledDensity != y.ledDensity || x.hwType != y.hwType || x.defaultLimitMicroS != y.defaultLimitMicroS)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fw::JsonTree json;
    try {
        json = fw::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const fw::JsonTree::ExcParse&) {
        return 0;
    }
    const DeviceConfig config(json);
    checkSound(config);

    fw::JsonTree stored = fw::JsonTree::makeObject();
    config.writeJson(stored);
    const DeviceConfig again(fw::JsonTree::parse(stored.serialize()));
    check(sameModel(again, config), "a model written and read back is the same model");
    return 0;
}
