/*
 * Pins the device preset table by comparing names, categories, LED counts, timing values and menu
 * order with literal rows. The preset list, lookups by id and constructed configs have to agree
 * with each other. The custom preset, type 3, is shared state that edits change in place, so tests
 * that rely on its contents call updateCustomPreset() first. Ids without a row must resolve to one
 * default entry, and merged segments are checked against the strips or parts they come from.
 */
#include "props/DeviceConfig.h"

#include <gtest/gtest.h>

#include <numeric>

using ks::DeviceConfig;
using ks::DeviceSegment;

namespace {

std::vector<int> resolutions(const std::vector<DeviceSegment>& segments)
{
    std::vector<int> out;
    for (const auto& s : segments)
        out.push_back(s.resolution);
    return out;
}

} // namespace

// List and table are compared by position, so a preset that is added, dropped or moved needs the
// same change in rows. The order is not by id: type 31, the 26 inch hoop, stands between types 5
// and 6.
TEST(DeviceConfigTable, everyPresetInMenuOrder)
{
    // leds holds the strips of the whole device, altCount and altLeds an alternative split into
    // equal parts. Where a split exists it adds up to the whole: type 22 has 5 parts of 105 for
    // 525 LEDs, type 666 has 3 of 72 for 216.
    struct Row {
        int type;
        const char* fullName;
        const char* categoryName;
        int category, visualization;
        float pivot;
        std::vector<int> leds;
        double scaleOne, defaultLimit;
        float density;
        int hwType;
        int altCount, altLeds;
        double altLimit = 0; // the parts' default limit where it differs from the whole
    };
    const Row rows[] = {
        {1, "RQ Device", "Device", 2, 1, 80, {100}, 1000, 1000, 1, 0, 0, 0},
        {2, "RQ Device AB", "Device AB", 2, 1, 80, {100, 100}, 1000, 1000, 1, 0, 0, 0},
        {24, "RQ Stage Light", "Stage Light", 2, 1, 80, {100, 100}, 1000, 1000, 1, 0, 0, 0},
        {3, "RQ2 custom", "Device", 4, 1, 30, {100}, 2000, 1000, 96, 2, 0, 0},
        {4, "Zavio Hoop 18\"(46cm)", "Hoop", 3, 2, 5, {147}, 1840, 1000, 96, 3, 0, 0},
        {5, "Zavio Hoop 20\"(51cm)", "Hoop", 3, 2, 5, {163}, 1840, 1000, 96, 3, 0, 0},
        {31, "Zavio Hoop 26\"(66cm)", "Hoop", 3, 2, 5, {209}, 1840, 1000, 96, 3, 0, 0},
        {6, "Zavio Hoop 28\"(71cm)", "Hoop", 3, 2, 5, {224}, 1840, 1000, 96, 3, 0, 0},
        {7, "Zavio Hoop 30\"(76cm)", "Hoop", 3, 2, 5, {239}, 1840, 1000, 96, 3, 0, 0},
        {8, "Zavio Hoop 32\"(81cm)", "Hoop", 3, 2, 5, {255}, 1840, 1000, 96, 3, 0, 0},
        {9, "Zavio Hoop 34\"(86cm)", "Hoop", 3, 2, 5, {270}, 1840, 1000, 96, 3, 0, 0},
        {22, "Cyr Wheel 170cm", "Cyr Wheel", 3, 5, 5, {525}, 1300, 1000, 96, 6, 5, 105},
        {21, "Cyr Wheel 175cm", "Cyr Wheel", 3, 5, 5, {540}, 1300, 1000, 96, 6, 5, 108},
        {12, "Cyr Wheel 180cm", "Cyr Wheel", 3, 5, 5, {555}, 1300, 1000, 96, 6, 5, 111},
        {13, "Cyr Wheel 185cm", "Cyr Wheel", 3, 5, 5, {570}, 1300, 1000, 96, 6, 5, 114},
        {14, "Cyr Wheel 190cm", "Cyr Wheel", 3, 5, 5, {585}, 1300, 1000, 96, 6, 5, 117},
        {15, "Cyr Wheel 195cm", "Cyr Wheel", 3, 5, 5, {600}, 1300, 1000, 96, 6, 5, 120},
        {1085, "Aerial Hoop 85cm", "Aerial Hoop", 3, 6, 5, {162, 270}, 3000, 1000, 96, 7, 0, 0},
        {1090, "Aerial Hoop 90cm", "Aerial Hoop", 3, 6, 5, {171, 285}, 3000, 1000, 96, 7, 0, 0},
        {1095, "Aerial Hoop 95cm", "Aerial Hoop", 3, 6, 5, {180, 300}, 3000, 1000, 96, 7, 0, 0},
        {1100, "Aerial Hoop 100cm", "Aerial Hoop", 3, 6, 5, {189, 315}, 3000, 1000, 96, 7, 0, 0},
        {16, "Nimo Staff 85cm", "Nimo Staff", 3, 8, 0, {80}, 1300, 1000, 144, 8, 0, 0},
        {17, "Nimo Staff 90cm", "Nimo Staff", 3, 8, 0, {85}, 1300, 1000, 144, 8, 0, 0},
        {18, "Nimo Staff 95cm", "Nimo Staff", 3, 8, 0, {89}, 1300, 1000, 144, 8, 0, 0},
        {19, "Nimo Staff 100cm", "Nimo Staff", 3, 8, 0, {94}, 1300, 1000, 144, 8, 0, 0},
        {23, "Nimo Staff 110cm", "Nimo Staff", 3, 8, 0, {104}, 1300, 1000, 144, 8, 0, 0},
        {28, "Nimo Staff 120cm", "Nimo Staff", 3, 8, 0, {113}, 1300, 1000, 144, 8, 0, 0},
        {29, "Nimo Staff 140cm", "Nimo Staff", 3, 8, 0, {133}, 1300, 1000, 144, 8, 0, 0},
        {30, "Nimo Staff 150cm", "Nimo Staff", 3, 8, 0, {142}, 1300, 1000, 144, 8, 0, 0},
        {92, "Nimo Cube", "Nimo Cube", 3, 8, 0, {92}, 1300, 1000, 144, 2, 0, 0},
        {93, "Nimo Dragon", "Nimo Dragon", 3, 9, 4, {32}, 2500, 1000, 144, 9, 0, 0},
        {94, "Nimo Poi", "Nimo Poi", 3, 1, 45, {32}, 1000, 1000, 144, 10, 0, 0},
        {33, "Nimo Wand 65cm", "Nimo Wand", 3, 7, 100, {91}, 1300, 1000, 144, 2, 0, 0},
        {34, "Nimo Wand 70cm", "Nimo Wand", 3, 7, 100, {98}, 1300, 1000, 144, 2, 0, 0},
        {35, "Nimo Wand 75cm", "Nimo Wand", 3, 7, 100, {105}, 1300, 1000, 144, 2, 0, 0},
        {32, "Club", "Club", 3, 4, 30, {32}, 5000, 1000, 67, 4, 0, 0},
        {20, "Club", "Club", 3, 4, 30, {16, 16}, 5000, 1000, 67, 4, 0, 0},
        {10, "Buugeng (simple) Simple", "Buugeng", 3, 3, 5, {80}, 4000, 1000, 144, 5, 0, 0},
        {11, "Buugeng (advanced) Advanced", "Buugeng", 3, 3, 5, {80, 80}, 4000, 1000, 144, 5, 0, 0},
        {25, "Fan Simple", "Fan", 3, 10, 11.5f, {32}, 2500, 1000, 144, 11, 0, 0},
        {26, "Fan Advanced", "Fan", 3, 10, 11.5f, {32, 32, 32, 32}, 2500, 1000, 144, 11, 0, 0},
        {48, "Zavio Poi Ferro TIKO", "Zavio Poi", 1, 1, 64, {48}, 700, 350, 200, 1, 0, 0},
        {80, "Zavio Poi Ferro", "Zavio Poi", 1, 1, 38.8f, {80}, 750, 375, 200, 1, 0, 0},
        {72, "Zavio Poi Gallo TIKO", "Zavio Poi", 1, 1, 46.3f, {72}, 420, 210, 375, 1, 0, 0},
        {136, "Zavio Poi Gallo SERA", "Zavio Poi", 1, 1, 28.5f, {136}, 420, 285, 375, 1, 0, 0},
        {200, "Zavio Poi Gallo BOLDA", "Zavio Poi", 1, 1, 25.4f, {200}, 420, 420, 375, 1, 0, 0},
        {199, "Zavio Wand Gallo", "Zavio Wand", 1, 7, 79.5f, {200}, 600, 420, 375, 1, 0, 0},
        {501, "Zavio Poi Hesto TIKO", "Zavio Poi", 1, 1, 46.3f, {80}, 350, 350, 457, 1, 0, 0},
        {502, "Zavio Poi Hesto SERA", "Zavio Poi", 1, 1, 28.5f, {160}, 350, 350, 457, 1, 0, 0},
        {503, "Zavio Poi Hesto BOLDA", "Zavio Poi", 1, 1, 25.4f, {240}, 350, 350, 457, 1, 0, 0},
        {504, "Zavio Wand Hesto", "Zavio Wand", 1, 7, 79.5f, {240}, 500, 350, 457, 1, 0, 0},
        {666, "TestDevice", "TestDevice", 1, 1, 25.4f, {216}, 420, 420, 375, 1, 3, 72, 210},
    };
    DeviceConfig::updateCustomPreset();
    // After the reset the custom preset carries a user limit of 10000 microseconds. Passing -1
    // removes it, because the HardwareParams built for the comparison below have no user limit and
    // equality includes that field; otherwise the row of type 3 would fail.
    DeviceConfig::getCustomPreset().setMaxColPerSec(-1);
    const std::vector<DeviceConfig> list = DeviceConfig::getPresetList();
    // Has to stop the test on a mismatch: the loop runs over list and would read past the end of
    // rows if list were longer.
    ASSERT_EQ(list.size(), std::size(rows));
    for (size_t i = 0; i < list.size(); ++i) {
        const Row& r = rows[i];
        const DeviceConfig& c = list[i];
        SCOPED_TRACE(r.fullName);
        EXPECT_EQ(c.getType(), r.type);
        EXPECT_EQ(c.getName(), r.fullName);
        EXPECT_EQ(DeviceConfig::getFullName(r.type), r.fullName);
        EXPECT_EQ(c.getCategoryName(), r.categoryName);
        EXPECT_EQ(c.getCategory(), r.category);
        EXPECT_EQ(c.getVisualization(), r.visualization);
        EXPECT_EQ(c.getPivotDistance(), r.pivot);
        EXPECT_EQ(resolutions(c.segments), r.leds);
        ASSERT_EQ(c.altSegments.size(), static_cast<size_t>(r.altCount));
        // One counter covers the strips and then the alternative parts. For type 22, s = 0 is its
        // single strip and s = 1 to 5 select altSegments[0] to altSegments[4].
        for (size_t s = 0; s < c.segments.size() + c.altSegments.size(); ++s) {
            const DeviceSegment& seg = s < c.segments.size() ? c.segments[s] : c.altSegments[s - c.segments.size()];
            const bool alt = s >= c.segments.size();
            if (alt) {
                EXPECT_EQ(seg.resolution, r.altLeds);
            }
            // An altLimit of 0 means the parts share the limit of the whole. Only type 666 sets
            // it: its strip expects 420, its three parts 210.
            const double limit = alt && r.altLimit > 0 ? r.altLimit : r.defaultLimit;
            EXPECT_EQ(seg.hardware, ks::HardwareParams(r.scaleOne, limit, r.density, r.hwType));
            EXPECT_FALSE(seg.zpoi2);
            EXPECT_TRUE(seg.indexMap.empty());
            EXPECT_EQ(seg.wauMode, r.type == 24 && s == 1);
        }
        EXPECT_EQ(c.indexMap.empty(), r.type != 11);
        EXPECT_EQ(c, DeviceConfig::getPreset(r.type));
    }
}

TEST(DeviceConfigTable, namesAndCategoriesOutsideTheMenu)
{
    EXPECT_EQ(DeviceConfig::getFullName(4), "Zavio Hoop 18\"(46cm)");
    EXPECT_EQ(DeviceConfig::getModelName(22), "Cyr Wheel");
    EXPECT_EQ(DeviceConfig::getSizeName(22), "170cm");
    EXPECT_EQ(DeviceConfig::getSizeName(1), "");
    // Besides -1 and 0, these ids sit in a gap or just past a run: 27 between 26 and 28, 36 after
    // 35, 505 after 504, 1086 after 1085. Unknown ids give empty names, not an exception.
    for (int type : {-1, 0, 27, 36, 505, 1086}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(DeviceConfig::getModelName(type), "");
        EXPECT_EQ(DeviceConfig::getFullName(type), "");
        DeviceConfig c;
        // Setting the field directly leaves the strip of the default entry in place. That strip is
        // why the category name comes out as Unknown and not as Empty.
        c.type = type;
        EXPECT_EQ(c.getCategory(), 0);
        EXPECT_EQ(c.getCategoryName(), "Unknown");
        EXPECT_EQ(c.getSizeName(), "");
    }
    // Missing strips win over the id: type 4 has a row and would be a Hoop, but without segments
    // it reports Empty.
    DeviceConfig empty(4);
    empty.segments.clear();
    EXPECT_EQ(empty.getCategoryName(), "Empty");
}

// getPreset and the constructor fall back to the same default entry when an id has no row, so a
// caller gets a config with one 200 LED strip instead of an error. The entry itself stays out of
// the preset list.
TEST(DeviceConfigTable, idsWithoutARowGiveTheDefaultEntry)
{
    const DeviceConfig def;
    EXPECT_EQ(def.getType(), -1);
    EXPECT_EQ(def.getVisualization(), 1);
    EXPECT_EQ(def.getPivotDistance(), 25.4f);
    EXPECT_EQ(resolutions(def.segments), std::vector<int>{200});
    EXPECT_EQ(def.segments[0].hardware, ks::HardwareParams(1840, 1000, 96, -1));
    // A default segment is the default entry's strip.
    EXPECT_EQ(DeviceSegment(), def.segments[0]);
    for (int type : {-1, 0, 27, 36, 505, 1086})
        EXPECT_EQ(DeviceConfig::getPreset(type), def) << type;
    EXPECT_EQ(DeviceConfig(1086), def);
    for (const DeviceConfig& c : DeviceConfig::getPresetList())
        EXPECT_NE(c.getType(), -1);
}

TEST(DeviceConfigTable, customPresetFollowsEditsAndResets)
{
    DeviceConfig::updateCustomPreset();
    DeviceConfig& custom = DeviceConfig::getCustomPreset();
    EXPECT_EQ(custom.getType(), 3);
    EXPECT_EQ(custom.getTotalResolution(), 100);
    // 100 columns per second leave 1000000 / 100 = 10000 microseconds for each. The fixed base
    // holds -1 here, so the limit is added by the reset.
    EXPECT_EQ(custom.segments[0].hardware.limitMicroS, 10000);
    EXPECT_EQ(custom.getMaxColPerSec(), 100);

    // 60 + 40 keeps the total at 100, so the edit shows in the strip count, which goes from one to
    // two. Both new strips copy the old hardware before setSegments replaces it.
    custom.setSegments({DeviceSegment(60, custom.segments[0].hardware), DeviceSegment(40, custom.segments[0].hardware)});
    custom.setPivotDistance(12);
    EXPECT_EQ(DeviceConfig::getPreset(3).getTotalResolution(), 100);
    EXPECT_EQ(DeviceConfig::getPresetList()[3].getSegmentCount(), 2);
    // The fixed base is never touched by edits.
    EXPECT_EQ(DeviceConfig::getPresetOrCustomBase(3).getSegmentCount(), 1);
    EXPECT_EQ(DeviceConfig::getPresetOrCustomBase(3).getPivotDistance(), 30.0f);
    EXPECT_EQ(DeviceConfig::getPresetOrCustomBase(3).segments[0].hardware.limitMicroS, -1);
    EXPECT_EQ(DeviceConfig::getPresetOrCustomBase(4), DeviceConfig::getPreset(4));

    DeviceConfig::updateCustomPreset();
    EXPECT_EQ(custom.getSegmentCount(), 1);
    EXPECT_EQ(custom.getPivotDistance(), 30.0f);
}

// The merged size depends on how the preset is split. Type 12 gives 111 LEDs, one of its five
// parts and not the 555 of the whole wheel, while type 1085 adds its strips: 162 + 270 = 432.
// Having parts is not enough for this reduction, as type 666 has three and still gives its full
// 216.
TEST(DeviceConfigTable, mergedSegmentIsWhatOneDeviceCarries)
{
    struct Case {
        int type;
        int leds;
        ks::HardwareParams hardware;
    };
    const Case cases[] = {
        {12, 111, {1300, 1000, 96, 6}}, {15, 120, {1300, 1000, 96, 6}},  {11, 160, {4000, 1000, 144, 5}},
        {1085, 432, {3000, 1000, 96, 7}}, {1100, 504, {3000, 1000, 96, 7}}, {26, 128, {2500, 1000, 144, 11}},
        {3, 100, {2000, 1000, 96, 2}},   {-1, 200, {1840, 1000, 96, -1}},  {27, 200, {1840, 1000, 96, -1}},
        {666, 216, {420, 420, 375, 1}},
    };
    // The reset puts a 10000 microsecond limit on the custom preset, yet the case for type 3
    // expects none, so its merged hardware must not carry the limit of the editable preset.
    DeviceConfig::updateCustomPreset();
    for (const Case& c : cases) {
        DeviceSegment merged = DeviceConfig::getMergedSegment(c.type);
        EXPECT_EQ(merged.resolution, c.leds) << c.type;
        EXPECT_EQ(merged.hardware, c.hardware) << c.type;
        if (c.type != 11) {
            EXPECT_TRUE(merged.indexMap.empty()) << c.type;
        }
    }
    // The first strip runs forward from 0 to 79, the second from its far end, so entry 80 of the
    // map is 159 and entry 159 is 80.
    std::vector<int> expected(80);
    std::iota(expected.begin(), expected.end(), 0);
    for (int i = 159; i >= 80; --i)
        expected.push_back(i);
    DeviceSegment buugeng = DeviceConfig::getMergedSegment(11);
    EXPECT_EQ(buugeng.indexMap, expected);
    EXPECT_EQ(buugeng.indexMapParam, 0);
}
