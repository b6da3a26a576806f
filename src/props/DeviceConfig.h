#pragma once
// A prop model: which model it is, its LED strips, how the preview draws it and the row order
// of its whole image. A value: copied into track groups, menus, panels and worker threads.
// The model table of presets and the JSON form are part of this class.
#include "props/DeviceSegment.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ks {

namespace fw {
class JsonTree;
}

// An index map with its smallest entry.
struct IndexList {
    std::vector<int32_t> indexMap;
    int32_t indexMapParam = 0;
};

// Every integer of each (from, to) pair in order, counting down when from > to.
IndexList buildIndexList(const std::vector<std::pair<int32_t, int32_t>>& pairs);

class DeviceConfig {
public:
    // Raised by checkValid on a model without segments.
    struct ExcInvalid : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // A copy of the default entry (type -1).
    DeviceConfig();
    // A copy of getPreset(type).
    explicit DeviceConfig(int32_t type);
    DeviceConfig(int32_t type, int32_t visualization, float pivotDistance, std::vector<DeviceSegment> segments,
                 IndexList indexList = {});
    DeviceConfig(int32_t type, int32_t visualization, float pivotDistance, std::vector<DeviceSegment> segments,
                 std::vector<DeviceSegment> altSegments, IndexList indexList = {});
    // Reads the stored form: the preset of the stored type with the stored differences applied.
    explicit DeviceConfig(const fw::JsonTree& json);

    // Appends the current form (type plus what differs from the preset) to an object node.
    void writeJson(fw::JsonTree& node) const;

    int32_t getType() const { return type; }
    int32_t getVisualization() const { return visualization; }
    float getPivotDistance() const { return pivotDistance; }
    int getSegmentCount() const { return static_cast<int>(segments.size()); }
    int32_t getTotalResolution() const;
    double getScaleOne() const { return firstHardware().scaleOne; }
    float getLedDensity() const { return firstHardware().ledDensity; }
    // Throws ExcInvalid without segments.
    HardwareParams getHardware() const;
    double getEffectiveLimitMicroS() const;
    int getMaxColPerSec() const;
    // "RQ" for first-generation devices, else the LED total.
    std::string getResolutionText() const;
    std::string getName() const { return getFullName(type); }
    std::string getSizeName() const { return getSizeName(type); }
    // "Empty" without segments, else the category name of the type.
    std::string getCategoryName() const;
    // Picks a track header's colours: 0 none, 1 pixel poi/wand, 2 first generation,
    // 3 second generation, 4 custom.
    int getCategory() const;
    // Throws ExcInvalid ("DeviceConfig invalid, no segments defined") without segments.
    const DeviceConfig& checkValid() const;
    bool hasSameResolutions(const DeviceConfig& other) const;
    // One segment for the whole model, carrying the model's index map.
    DeviceSegment mergeSegments() const;

    // Preview geometry.
    float getLedSpanRatio() const;
    float getPivotAngleScale() const;
    float getPivotHalfRatio() const;

    bool isRq1() const;
    bool isZpoiPoi() const;
    bool isZpoiHestoPoi() const;
    bool isAerialHoop() const;
    bool isFan() const;
    bool isNimo() const;

    void setVisualization(int32_t v) { visualization = v; }
    void setPivotDistance(float v) { pivotDistance = v; }
    void setSegments(const std::vector<DeviceSegment>& list) { segments = list; }
    // The following write every segment's timing block.
    void setHardware(const HardwareParams& hardware);
    void setScaleOne(double v);
    void setLedDensity(float v);
    // n columns per second as the user's limit; 0 or less removes the limit.
    void setMaxColPerSec(int n);

    bool operator==(const DeviceConfig& o) const;
    bool operator!=(const DeviceConfig& o) const { return !(*this == o); }
    // By type only: a drop-down list keys its options by model type.
    bool operator<(const DeviceConfig& o) const { return type < o.type; }

    // The model table. Type 3 is the user's editable custom model; ids without a row give
    // the default entry.
    static const DeviceConfig& getPreset(int32_t type);
    static DeviceConfig& getCustomPreset();
    // Type 3 gives the fixed custom device base instead of the user's custom model.
    static const DeviceConfig& getPresetOrCustomBase(int32_t type);
    // Resets the custom model from the base and limits it to 100 columns per second.
    static void updateCustomPreset();
    // What one physical device of the model carries.
    static DeviceSegment getMergedSegment(int32_t type);
    // Copies of every menu preset in menu order.
    static std::vector<DeviceConfig> getPresetList();
    static std::string getModelName(int32_t type);
    static std::string getSizeName(int32_t type);
    static std::string getFullName(int32_t type);
    // LED counts rescaled to a new total; the last absorbs the rounding so they sum exactly.
    static std::vector<int32_t> scaleResolutions(const std::vector<DeviceSegment>& segments, int32_t total);
    static std::vector<DeviceSegment> withTotalResolution(std::vector<DeviceSegment> segments, int32_t total);

    // LED strips in wiring order; a valid model has at least one.
    std::vector<DeviceSegment> segments;
    // The parts single physical devices carry (cyr wheels, TestDevice); usually empty.
    std::vector<DeviceSegment> altSegments;
    int32_t type = -1;
    // Preview kind: 1 poi, 2 hoop, 3 buugeng, 4 club, 5 cyr wheel, 6 aerial hoop, 7 wand,
    // 8 staff, 9 dragon, 10 fan.
    int32_t visualization = 1;
    // Centre of rotation to first LED, in centimetres.
    float pivotDistance = 25.4f;
    // Row order of the whole image for the merged strip.
    std::vector<int32_t> indexMap;
    int32_t indexMapParam = 0;

private:
    // The first segment's block, or the default one for a model without segments.
    const HardwareParams& firstHardware() const;
    void readOlderForm(const fw::JsonTree& json);
    void readCurrentForm(const fw::JsonTree& json);
};

// Appends key = value to the node when value differs from the preset's (NaN counts as
// different; a value that is not finite is never written).
void writeIfDifferent(fw::JsonTree& node, const std::string& key, int32_t presetValue, int32_t value);
void writeIfDifferent(fw::JsonTree& node, const std::string& key, float presetValue, float value);
void writeIfDifferent(fw::JsonTree& node, const std::string& key, double presetValue, double value);

} // namespace ks
