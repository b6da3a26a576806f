/*
 * Describes an LED device as a list of segments plus device-wide index data, and derives
 * resolutions, column rates and geometry ratios from them. Constructors take either a preset type
 * or explicit parts. Getters for hardware values read the first segment, while the setters write
 * to every segment so that the segments stay in step. The static helpers at the end flatten a
 * preset into one segment and spread a new LED total over several.
 */
#include "props/DeviceConfig.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace ks {

// Both ends of a pair are included, and a pair whose first number is larger counts down: {0,2} and
// {5,3} give 0 1 2 5 4 3, with 0 as the smallest index kept in indexMapParam. The end test sits
// after the push, so a pair of equal numbers yields one entry.
IndexList buildIndexList(const std::vector<std::pair<int32_t, int32_t>>& pairs)
{
    IndexList list;
    for (auto [from, to] : pairs) {
        int32_t step = from < to ? 1 : -1;
        for (int32_t i = from;; i += step) {
            list.indexMap.push_back(i);
            if (i == to)
                break;
        }
    }
    if (!list.indexMap.empty())
        list.indexMapParam = *std::min_element(list.indexMap.begin(), list.indexMap.end());
    return list;
}

DeviceConfig::DeviceConfig() : DeviceConfig(getPreset(-1)) {}

DeviceConfig::DeviceConfig(int32_t type) : DeviceConfig(getPreset(type)) {}

DeviceConfig::DeviceConfig(int32_t type, int32_t visualization, float pivotDistance, std::vector<DeviceSegment> segments,
                           IndexList indexList)
    : DeviceConfig(type, visualization, pivotDistance, std::move(segments), {}, std::move(indexList))
{
}

DeviceConfig::DeviceConfig(int32_t type, int32_t visualization, float pivotDistance, std::vector<DeviceSegment> segments,
                           std::vector<DeviceSegment> altSegments, IndexList indexList)
    : segments(std::move(segments)), altSegments(std::move(altSegments)), type(type), visualization(visualization),
      pivotDistance(pivotDistance), indexMap(std::move(indexList.indexMap)), indexMapParam(indexList.indexMapParam)
{
}

// With no segments this hands out a shared default-constructed object, so callers get a valid
// reference. getHardware throws in that case instead.
const HardwareParams& DeviceConfig::firstHardware() const
{
    static const HardwareParams none;
    return segments.empty() ? none : segments.front().hardware;
}

int32_t DeviceConfig::getTotalResolution() const
{
    int32_t total = 0;
    for (const auto& s : segments)
        total += s.resolution;
    return total;
}

HardwareParams DeviceConfig::getHardware() const
{
    return checkValid().segments.front().hardware;
}

// A limit of zero or below counts as unset and gives way to the hardware's default.
double DeviceConfig::getEffectiveLimitMicroS() const
{
    const HardwareParams& hw = firstHardware();
    return hw.limitMicroS > 0 ? hw.limitMicroS : hw.defaultLimitMicroS;
}

// Microseconds per column become columns per second, with the fraction dropped: a limit of 300
// gives 3333.
int DeviceConfig::getMaxColPerSec() const
{
    return static_cast<int>(1000000.0 / getEffectiveLimitMicroS());
}

std::string DeviceConfig::getResolutionText() const
{
    return isRq1() ? std::string("RQ") : std::to_string(getTotalResolution());
}

// Returns the object itself so that a caller can chain the access that needs at least one segment.
const DeviceConfig& DeviceConfig::checkValid() const
{
    if (segments.empty())
        throw ExcInvalid("DeviceConfig invalid, no segments defined");
    return *this;
}

// Compares position by position, so 10+20 differs from 20+10 although the totals match.
bool DeviceConfig::hasSameResolutions(const DeviceConfig& other) const
{
    if (segments.size() != other.segments.size())
        return false;
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].resolution != other.segments[i].resolution)
            return false;
    return true;
}

// Everything but the resolution and index data comes from the first segment; hardware differences
// in later segments are lost.
DeviceSegment DeviceConfig::mergeSegments() const
{
    DeviceSegment merged = segments.empty() ? DeviceSegment(0, firstHardware()) : segments.front();
    merged.resolution = getTotalResolution();
    merged.indexMap = indexMap;
    merged.indexMapParam = indexMapParam;
    return merged;
}

namespace {

// Strip length in centimetres.
float stripLength(const DeviceConfig& c)
{
    return 100.0f / c.getLedDensity() * static_cast<float>(c.getTotalResolution());
}

bool isOneOf(int32_t type, std::initializer_list<int32_t> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

// The lit share of the distance from pivot to strip end for the listed types: a 40 cm strip with a
// pivot distance of 10 gives 0.8. Other types get a fixed ratio.
float DeviceConfig::getLedSpanRatio() const
{
    if (isOneOf(type, {3, 48, 72, 80, 93, 94, 136, 199, 200, 501, 502, 503, 504, 666})) {
        float l = stripLength(*this);
        return l / (pivotDistance + l);
    }
    return 0.44087f;
}

float DeviceConfig::getPivotAngleScale() const
{
    return 0.25f / (stripLength(*this) / std::numbers::pi_v<float>) * pivotDistance + 0.25f;
}

float DeviceConfig::getPivotHalfRatio() const
{
    return 0.5f / stripLength(*this) * pivotDistance;
}

bool DeviceConfig::isRq1() const
{
    return isOneOf(type, {1, 2, 24});
}

// A device with more than one segment never matches, even when its type is listed.
bool DeviceConfig::isZpoiPoi() const
{
    return segments.size() <= 1 && isOneOf(type, {48, 72, 80, 136, 200, 501, 502, 503, 666});
}

bool DeviceConfig::isZpoiHestoPoi() const
{
    return segments.size() <= 1 && isOneOf(type, {501, 502, 503});
}

bool DeviceConfig::isAerialHoop() const
{
    return isOneOf(type, {1085, 1090, 1095, 1100});
}

bool DeviceConfig::isFan() const
{
    return type == 25 || type == 26;
}

bool DeviceConfig::isNimo() const
{
    return (type >= 16 && type <= 19) || type == 23 || (type >= 28 && type <= 30) || (type >= 33 && type <= 35) ||
           (type >= 92 && type <= 94);
}

void DeviceConfig::setHardware(const HardwareParams& hardware)
{
    for (auto& s : segments)
        s.hardware = hardware;
}

void DeviceConfig::setScaleOne(double v)
{
    for (auto& s : segments)
        s.hardware.scaleOne = v;
}

void DeviceConfig::setLedDensity(float v)
{
    for (auto& s : segments)
        s.hardware.ledDensity = v;
}

// Stores the rate as a column time: 2500 becomes 400 microseconds. The -1 stored for zero or below
// makes getEffectiveLimitMicroS fall back to the default limit.
void DeviceConfig::setMaxColPerSec(int n)
{
    // A rate of zero or below would be an endless column; treat it as "no limit".
    double limit = n > 0 ? 1000000.0 / n : -1.0;
    for (auto& s : segments)
        s.hardware.limitMicroS = limit;
    KS_LOG_I("SET MAX COL PER SEC: " << n << " (limit " << limit << "ms)");
}

bool DeviceConfig::operator==(const DeviceConfig& o) const
{
    return type == o.type && visualization == o.visualization && pivotDistance == o.pivotDistance &&
           segments == o.segments && altSegments == o.altSegments && indexMap == o.indexMap &&
           indexMapParam == o.indexMapParam;
}

// The listed types use their first alternative segment as it stands, if there is one. The test
// reads the type of the model found, not the argument.
DeviceSegment DeviceConfig::getMergedSegment(int32_t type)
{
    const DeviceConfig& model = getPresetOrCustomBase(type);
    bool cyrWheel = isOneOf(model.type, {12, 13, 14, 15, 21, 22});
    if (cyrWheel && !model.altSegments.empty())
        return model.altSegments.front();
    return model.mergeSegments();
}

std::vector<int32_t> DeviceConfig::scaleResolutions(const std::vector<DeviceSegment>& segments, int32_t total)
{
    std::vector<int32_t> values;
    if (segments.empty())
        return values;
    // Summed in 64 bits so that adding many resolutions does not overflow.
    int64_t sum = 0;
    for (const auto& s : segments)
        sum += s.resolution;
    // Without LEDs to scale, the last segment takes the whole total.
    float ratio = sum != 0 ? static_cast<float>(total) / static_cast<float>(sum) : 0.0f;
    int64_t running = 0;
    for (const auto& s : segments) {
        auto v = static_cast<int32_t>(std::lround(static_cast<float>(s.resolution) * ratio));
        values.push_back(v);
        running += v;
    }
    // Rounding each share can miss the total, so the last segment absorbs the difference: 10, 10,
    // 10 scaled to 100 gives 33, 33, 33, and the last becomes 34. The early return for an empty
    // list keeps back() valid.
    values.back() += static_cast<int32_t>(total - running);
    return values;
}

// Works on its own copy of the list and changes only resolutions; scaleResolutions returns one
// value per segment, which the shared index relies on.
std::vector<DeviceSegment> DeviceConfig::withTotalResolution(std::vector<DeviceSegment> segments, int32_t total)
{
    std::vector<int32_t> values = scaleResolutions(segments, total);
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i].resolution = values[i];
    return segments;
}

} // namespace ks
