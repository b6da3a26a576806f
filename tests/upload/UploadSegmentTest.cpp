// The segment cutter: what a device reports, fitted to the uploaded group's prop model.
#include "UploadFakes.h"
#include "model/TrackGroup.h"
#include "props/DeviceConfig.h"
#include "upload/UploadRelation.h"

#include <gtest/gtest.h>

#include <numeric>

using ks::DeviceConfig;
using ks::DeviceSegment;
using ks::HardwareParams;
using ks::TrackGroup;
using ks::UploadRelation;
using ks::test::ReportingHandle;

namespace {

// Scale and hardware type are free here because the cutter chooses by them; the other two hardware
// values stay fixed.
DeviceSegment strip(int leds, double scaleOne, int hwType)
{
    return DeviceSegment(leds, HardwareParams(scaleOne, 1000.0, 96.0f, hwType));
}

// A prop of three parts of 60 LEDs each.
DeviceConfig threeParts()
{
    DeviceConfig config(-1, 5, 5.0f, {strip(180, 1300, 6)}, {strip(60, 1300, 6), strip(60, 1300, 6), strip(60, 1300, 6)});
    return config;
}

// Consecutive LED indices: range(60, 3) gives 60, 61, 62.
std::vector<int32_t> range(int32_t from, int count)
{
    std::vector<int32_t> v(static_cast<size_t>(count));
    std::iota(v.begin(), v.end(), from);
    return v;
}

class UploadSegment : public ::testing::Test {
protected:
    // Each call builds a new group and handle, so two equal results can come only from equal
    // arguments. The cutter is static and needs no relation or device list.
    DeviceSegment cut(const DeviceConfig& config, const DeviceSegment& reported, int modelType, uint32_t part = 0)
    {
        TrackGroup group(&area, &clip);
        group.setDeviceConfig(config);
        ReportingHandle handle("prop", reported, modelType);
        return UploadRelation::cutSegment(handle, group, part);
    }
    // The groups get the addresses of these two, so they live in the fixture, which outlasts each
    // group made in cut().
    ks::Rectf area, clip;
};

} // namespace

TEST_F(UploadSegment, aPartOfAMultiPartPropIsItsOwnRunOfTheWholeProp)
{
    const DeviceConfig config = threeParts();
    struct Case {
        uint32_t part;
        int32_t first;
    };
    // A part starts where the parts before it end: part 1 skips 60 LEDs and covers 60 to 119, part
    // 2 skips 120 and covers 120 to 179.
    for (Case c : {Case{0, 0}, Case{1, 60}, Case{2, 120}}) {
        SCOPED_TRACE(c.part);
        // The device reports a scale of 2000 while the model has 1300, so the checks below can
        // tell whose value was taken. Resolution and scale must come from the whole prop, not from
        // the device.
        const DeviceSegment s = cut(config, strip(60, 2000, 6), 12, c.part);
        EXPECT_EQ(s.indexMap, range(c.first, 60));
        EXPECT_EQ(s.indexMapParam, c.first);
        EXPECT_EQ(s.resolution, config.getTotalResolution());
        EXPECT_EQ(s.hardware.getScaleOne(), config.getScaleOne());
    }
    // Two devices of one model and part share data; other parts do not.
    EXPECT_EQ(cut(config, strip(60, 2000, 6), 12, 1), cut(config, strip(60, 2000, 6), 12, 1));
    // The two calls differ in the part alone, so the comparison of segments has to see the index
    // run.
    EXPECT_NE(cut(config, strip(60, 2000, 6), 12, 1), cut(config, strip(60, 2000, 6), 12, 2));
    // A device reporting no LEDs gets no index run at all.
    EXPECT_TRUE(cut(config, strip(0, 2000, 6), 12, 1).indexMap.empty());
}

TEST_F(UploadSegment, modelsThatTakeTheMergedSegmentOrTheModelsScale)
{
    const DeviceSegment own = strip(72, 1234, 5);
    // Hardware 5 on model 10 and hardware 11 on model 25: the model's whole strip.
    EXPECT_EQ(cut(DeviceConfig(10), own, 72), DeviceConfig::getMergedSegment(10));
    // Hardware and model decide together: model 25 gives its merged strip to hardware 11, while
    // hardware 5 on the same model keeps the segment it reported.
    EXPECT_EQ(cut(DeviceConfig(25), strip(32, 1234, 11), 25), DeviceConfig::getMergedSegment(25));
    EXPECT_EQ(cut(DeviceConfig(25), own, 72), own);

    struct Case {
        int model;
        int device;
        bool modelScale;
    };
    // In the first case the device keeps its 200 LEDs but takes the scale of model 199; in the
    // third the same model leaves a device of type 72 with its own 1234. The strip reports 200
    // LEDs in all five cases, whatever the device type says.
    for (Case c : {Case{199, 200, true}, Case{504, 503, true}, Case{199, 72, false}, Case{504, 200, false},
                   Case{80, 200, false}}) {
        SCOPED_TRACE(std::to_string(c.model) + " on " + std::to_string(c.device));
        const DeviceSegment s = cut(DeviceConfig(c.model), strip(200, 1234, 1), c.device);
        EXPECT_EQ(s.resolution, 200);
        EXPECT_EQ(s.hardware.getScaleOne(), c.modelScale ? DeviceConfig(c.model).getScaleOne() : 1234);
    }
}

TEST_F(UploadSegment, theGroupsColumnLimitReachesTheDeviceOnlyWhenItDiffersFromThePresets)
{
    DeviceSegment reported = strip(200, 420, 1);
    // 777 is a marker: if it is still there after the cut, the device's own limit was kept.
    reported.hardware.setLimitMicroS(777);
    DeviceConfig same(200);
    EXPECT_EQ(cut(same, reported, 200).hardware.getLimitMicroS(), 777);

    DeviceConfig limited(200);
    limited.setMaxColPerSec(500);
    EXPECT_EQ(cut(limited, reported, 200).hardware.getLimitMicroS(), limited.getEffectiveLimitMicroS());
    // If the group's limit also came to 777, the check above would pass without the limit having
    // been copied.
    EXPECT_NE(limited.getEffectiveLimitMicroS(), 777);
}

TEST_F(UploadSegment, secondGenerationDevicesGetTheirFormatFlag)
{
    TrackGroup group(&area, &clip);
    group.setDeviceConfig(DeviceConfig(200));
    // Built by hand, since cut() makes its own handle and gives no way to set the flag on it.
    // Group and handle stay the same for both calls, so the flag alone can change the result.
    ReportingHandle handle("prop", strip(160, 420, 2), 160);
    EXPECT_FALSE(UploadRelation::cutSegment(handle, group, 0).zpoi2);
    handle.zpoi2 = true;
    EXPECT_TRUE(UploadRelation::cutSegment(handle, group, 0).zpoi2);
}
