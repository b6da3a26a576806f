#pragma once
// One time slice of a multi-segment prop played as one strip: the elements every segment's track
// plays in the slice, rendered into one texture whose rows are the LEDs of all segments stacked
// in segment order. All members are sampled at one column time; the texture holds one period of
// the pattern when the members repeat, and identical strips are exported as one repetition.
// Made by the merged track; never placed on a timeline track.
#include "elements/AbstractElement.h"
#include "elements/GroupedElementData.h"

#include <memory>
#include <vector>

namespace ks {

class GroupedElement;
using GroupedElementRef = std::shared_ptr<GroupedElement>;

class GroupedElement : public AbstractElement {
public:
    // Slices wider than the largest texture are cut into pieces in time order.
    // Throws std::runtime_error when the data's times are not set.
    static std::vector<GroupedElementRef> createFromElements(const GroupedElementData& data, bool forExport);

    GroupedElement(const std::vector<GroupMember>& members, int32_t start, int32_t end, bool forExport);
    GroupedElement(const GroupedElement& other);
    ~GroupedElement() override;

    // Column time, column count, texture size and LED repetition of the slice.
    void computeLayout();
    void detectRepeat();

    // --- AbstractElement -------------------------------------------------------------------
    std::shared_ptr<AbstractElement> clone() const override;
    void prepareExport(const DeviceSegment& segment) override;
    std::shared_ptr<ElementData> getExportData(const DeviceSegment& segment) override;
    void renderTexture() override;
    gl::TextureRef getTexture() override;
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override { return {}; }
    bool isCompatible(const DeviceSegment& segment) override;
    double getColumnCount(const DeviceSegment& segment) override { return static_cast<double>(fboSize.x); }
    double getExportScaleMicroS(const DeviceSegment& segment) override { return columnTime; }
    double getScaleForColumns(const DeviceSegment& segment) override { return static_cast<double>(fboSize.x); }
    double getSpacingScale(const DeviceSegment& segment) override { return 0.0; }
    double getLimitedScaleMicroS(const DeviceSegment& segment) override { return columnTime; }
    bool checkChanged() override { return false; }
    bool hasFpsOverride() const override { return hasFps; }

    // --- state -----------------------------------------------------------------------------
    // LEDs of one repetition when the segments repeat each other; -1 when they do not.
    int32_t repeatLeds = -1;
    // Columns of the whole slice (the texture may hold only one period of them).
    int32_t columns = 1;
    double columnTime = 1000.0;
    bool forExport = false;
    bool hasFps = false;
    std::shared_ptr<Surface> exportSurface;
    std::vector<GroupMember> members;

protected:
    void releaseLiveReferences() override;
};

} // namespace ks
