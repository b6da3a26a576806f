// The stored form of a prop model: its type plus only what differs from that type's preset.
#include "props/DeviceConfig.h"

#include "fw/JsonTree.h"
#include "fw/Log.h"
#include "utils/SafeGet.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ks {
namespace {

using fw::JsonTree;

// Far beyond any real prop; with at most this many segments of at most `maxSegmentLeds`
// the LED total always fits the int it is summed in.
constexpr size_t maxSegments = 256;
constexpr int32_t maxSegmentLeds = 65535;
// With 256 strips of 65535 LEDs the sum is 16,776,960, well inside an int32_t; raising either
// constant must keep this product in range.
static_assert(maxSegments * maxSegmentLeds <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
// The shortest user limit setMaxColPerSec gives; a shorter one makes the rate overflow an int.
constexpr double minUserLimitMicroS = 1000000.0 / std::numeric_limits<int32_t>::max();

// A value no part of the program could have written is read as if the key were missing.
template <typename T, typename Valid>
T readChecked(const JsonTree& json, const std::string& key, T defaultValue, Valid valid)
{
    if (!json.hasChild(key))
        return defaultValue;
    T v = utils::safeGet<T>(json, key, defaultValue);
    // The finite test comes first, so valid is not asked about NaN or infinity.
    if (std::isfinite(v) && valid(v))
        return v;
    KS_LOG_W("Ignoring prop model value " << key << " = \"" << json.getChild(key).getValue() << "\", using "
                                          << defaultValue);
    return defaultValue;
}

template <typename T>
T readFinite(const JsonTree& json, const std::string& key, T defaultValue)
{
    return readChecked(json, key, defaultValue, [](T) { return true; });
}

template <typename T>
T readPositive(const JsonTree& json, const std::string& key, T defaultValue)
{
    return readChecked(json, key, defaultValue, [](T v) { return v > 0; });
}

// Reads through double so that the range is checked before the cast to int32_t, which is undefined
// for a value that does not fit. The fraction is cut off: 100.7 gives 100, 65535.5 still passes as
// 65535, and 0.9 truncates to 0 and falls back to the default.
int32_t readResolution(const JsonTree& json, const std::string& key, int32_t defaultValue)
{
    double v = readChecked(json, key, static_cast<double>(defaultValue),
                           [](double d) { return std::trunc(d) >= 1 && std::trunc(d) <= maxSegmentLeds; });
    return static_cast<int32_t>(v);
}

template <typename T>
void writeFloating(JsonTree& node, const std::string& key, T presetValue, T value)
{
    // NaN fails this comparison even against a NaN preset, so it goes on to the finite check and
    // is dropped there.
    if (presetValue == value)
        return;
    // "nan" or "inf" in the file would make the whole project unreadable.
    if (!std::isfinite(value)) {
        KS_LOG_W("Not writing prop model value " << key << " = " << value);
        return;
    }
    node.addChild(JsonTree(key, value));
}

} // namespace

void writeIfDifferent(JsonTree& node, const std::string& key, int32_t presetValue, int32_t value)
{
    if (presetValue != value)
        node.addChild(JsonTree(key, value));
}

void writeIfDifferent(JsonTree& node, const std::string& key, float presetValue, float value)
{
    writeFloating(node, key, presetValue, value);
}

void writeIfDifferent(JsonTree& node, const std::string& key, double presetValue, double value)
{
    writeFloating(node, key, presetValue, value);
}

DeviceConfig::DeviceConfig(const JsonTree& json)
{
    // Input without a formatVersion counts as version 1. Any other number, including the 3 that
    // writeJson stores, takes the current form.
    if (utils::safeGet<int>(json, "formatVersion", 1) == 1)
        readOlderForm(json);
    else
        readCurrentForm(json);
}

// Version 1 could change only the custom prop.
void DeviceConfig::readOlderForm(const JsonTree& json)
{
    // For type 3 the starting point is the user's editable custom model, not the fixed base
    // readCurrentForm uses. The assignment replaces every field, so it has to come before the
    // stored values are applied.
    int32_t id = utils::safeGet<int32_t>(json, "device", -1);
    *this = getPreset(id);
    if (id != 3)
        return;
    if (!segments.empty()) {
        HardwareParams& hw = segments.front().hardware;
        segments.front().resolution = readResolution(json, "deviceResolution", getTotalResolution());
        hw.scaleOne = readPositive(json, "customScaleOne", hw.scaleOne);
        hw.ledDensity = readPositive(json, "ledDensity", hw.ledDensity);
    }
    pivotDistance = readFinite(json, "pivotDistance", pivotDistance);
    visualization = utils::safeGet<int32_t>(json, "customVisualization", visualization);
}

// Starts from the same base writeJson compares against, then applies the stored differences. The
// hardware step must precede the segments step, because the new strips copy the timing block of
// the first strip.
void DeviceConfig::readCurrentForm(const JsonTree& json)
{
    int32_t id = utils::safeGet<int32_t>(json, "type", -1);
    KS_LOG_I("Create default type = " << id);
    *this = getPresetOrCustomBase(id);

    if (json.hasChild("visualization")) {
        const JsonTree& vis = json.getChild("visualization");
        pivotDistance = readFinite(vis, "pivotDistance", pivotDistance);
        visualization = utils::safeGet<int32_t>(vis, "type", visualization);
    }

    // The front() calls below need at least one strip.
    checkValid();

    if (json.hasChild("hardware")) {
        const JsonTree& h = json.getChild("hardware");
        const HardwareParams& first = segments.front().hardware;
        // The reference first still points at the preset's block inside segments, so the fallbacks
        // are read before setHardware overwrites it. defaultLimitMicroS is not part of the stored
        // form and is carried over from the preset.
        HardwareParams hw(readPositive(h, "scaleOne", first.scaleOne), first.defaultLimitMicroS,
                          readPositive(h, "ledDensity", first.ledDensity),
                          utils::safeGet<int32_t>(h, "hwType", first.hwType));
        // Missing means no limit, whatever the preset holds.
        hw.limitMicroS = readChecked(h, "limitMicroS", -1.0, [](double v) { return v <= 0 || v >= minUserLimitMicroS; });
        setHardware(hw);
    }

    if (json.hasChild("segments")) {
        const HardwareParams hw = segments.front().hardware;
        // Taken before segments is replaced. A list entry without a usable resolution gets this
        // whole total, for example 160 for type 11 with its two strips of 80.
        const int32_t total = getTotalResolution();
        const JsonTree& list = json.getChild("segments");
        if (list.getNumChildren() > maxSegments)
            KS_LOG_W("Prop model has " << list.getNumChildren() << " segments, reading the first " << maxSegments);
        std::vector<DeviceSegment> read;
        for (const JsonTree& child : list) {
            if (read.size() == maxSegments)
                break;
            read.emplace_back(readResolution(child, "resolution", total), hw);
        }
        // An empty list keeps the preset's strips, so the model stays valid.
        if (!read.empty())
            segments = std::move(read);
    }
}

// A type 25 model with only its pivot moved from 11.5 to 12 yields formatVersion 3, type 25 and a
// visualization object holding pivotDistance 12; reading takes the rest from the preset. The type
// is written even when nothing differs, because it selects that preset.
void DeviceConfig::writeJson(JsonTree& node) const
{
    node.addChild(JsonTree("formatVersion", 3));
    node.addChild(JsonTree("type", type));
    const DeviceConfig preset = getPresetOrCustomBase(type);

    // The negated == also lets a NaN distance in, so that writeFloating logs it; the key is then
    // left out and reading gives the preset's distance.
    if (visualization != preset.visualization || !(pivotDistance == preset.pivotDistance)) {
        JsonTree vis = JsonTree::makeObject("visualization");
        writeIfDifferent(vis, "type", preset.visualization, visualization);
        writeIfDifferent(vis, "pivotDistance", preset.pivotDistance, pivotDistance);
        node.addChild(vis);
    }

    preset.checkValid();
    checkValid();

    // Only the first strip's block is stored; readCurrentForm hands it to setHardware for the
    // whole model.
    const HardwareParams& hw = segments.front().hardware;
    const HardwareParams& presetHw = preset.segments.front().hardware;
    if (hw != presetHw) {
        JsonTree h = JsonTree::makeObject("hardware");
        writeIfDifferent(h, "hwType", presetHw.hwType, hw.hwType);
        writeIfDifferent(h, "scaleOne", presetHw.scaleOne, hw.scaleOne);
        writeIfDifferent(h, "limitMicroS", preset.getEffectiveLimitMicroS(), getEffectiveLimitMicroS());
        writeIfDifferent(h, "ledDensity", presetHw.ledDensity, hw.ledDensity);
        node.addChild(h);
    }

    // One changed count writes the whole list, since reading replaces the strips as a set instead
    // of patching single ones.
    if (!hasSameResolutions(preset)) {
        JsonTree list = JsonTree::makeArray("segments");
        for (const DeviceSegment& s : segments) {
            JsonTree seg = JsonTree::makeObject();
            seg.addChild(JsonTree("resolution", s.resolution));
            list.addChild(seg);
        }
        node.addChild(list);
    }
}

} // namespace ks
