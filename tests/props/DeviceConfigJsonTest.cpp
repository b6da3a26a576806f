/*
 * Checks how device models are written to JSON and read back, by exact text, by round trips and by
 * hand-written documents. A written model names its type and adds only what differs from that
 * type's preset, so reading starts from a base model and lays the stored values over it. Documents
 * with format version 1 or none use an older form, whose values apply to type 3 alone. Values that
 * make no sense are passed over in both directions instead of spoiling the model. The custom
 * preset is state shared by the whole process, so each test runs in a fixture that resets it.
 */
#include "props/DeviceConfig.h"

#include "support/LogCapture.h"
#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <sstream>

using ks::DeviceConfig;
using ks::DeviceSegment;
using ks::fw::JsonTree;

namespace {

// Serialized text without layout whitespace (no stored text here holds a space).
std::string compact(const JsonTree& tree)
{
    std::string out;
    for (char c : tree.serialize())
        if (c != ' ' && c != '\n')
            out += c;
    return out;
}

// The expected texts are compared as a whole, so the order in which writeJson adds its keys is
// part of what the tests fix.
std::string written(const DeviceConfig& c)
{
    JsonTree node = JsonTree::makeObject();
    c.writeJson(node);
    return compact(node);
}

DeviceConfig read(const std::string& text)
{
    return DeviceConfig(JsonTree::parse(text));
}

// Goes through text instead of handing the node straight on, so number formatting and parsing are
// covered as well.
DeviceConfig roundTrip(const DeviceConfig& c)
{
    JsonTree node = JsonTree::makeObject();
    c.writeJson(node);
    return DeviceConfig(JsonTree::parse(node.serialize()));
}

std::vector<int> resolutions(const DeviceConfig& c)
{
    std::vector<int> out;
    for (const auto& s : c.segments)
        out.push_back(s.resolution);
    return out;
}

// Some tests edit the custom preset through the reference getCustomPreset returns. The reset on
// both sides keeps such an edit, a pivot distance of 99 for instance, from reaching another test,
// whatever their order.
class DeviceConfigJson : public ::testing::Test {
protected:
    void SetUp() override { DeviceConfig::updateCustomPreset(); }
    void TearDown() override { DeviceConfig::updateCustomPreset(); }
};

} // namespace

TEST_F(DeviceConfigJson, everyPresetWritesOnlyItsTypeAndReadsBackUnchanged)
{
    std::vector<DeviceConfig> all = DeviceConfig::getPresetList();
    all.push_back(DeviceConfig::getPreset(-1));
    // The custom model both as first built and after the reset to 100 columns per second.
    all.push_back(DeviceConfig::getPresetOrCustomBase(3));
    for (const DeviceConfig& preset : all) {
        SCOPED_TRACE(preset.getType());
        // Type 3 is left out here because its text depends on which of the two custom models is
        // written; both are checked after the loop.
        if (preset.getType() != 3) {
            EXPECT_EQ(written(preset), "{\"formatVersion\":3,\"type\":" + std::to_string(preset.getType()) + "}");
        }
        EXPECT_EQ(roundTrip(preset), preset);
    }
    EXPECT_EQ(written(DeviceConfig::getPresetOrCustomBase(3)), "{\"formatVersion\":3,\"type\":3}");
    // 100 columns per second are 1000000 / 100 = 10000 microseconds per column. The fixed base has
    // no such limit, so the limit counts as a difference and is written.
    EXPECT_EQ(written(DeviceConfig::getCustomPreset()),
              "{\"formatVersion\":3,\"type\":3,\"hardware\":{\"limitMicroS\":10000}}");
}

TEST_F(DeviceConfigJson, writesOnlyWhatDiffersFromThePreset)
{
    struct Case {
        const char* name;
        DeviceConfig model;
        const char* json;
    };
    // Builds each model from a fresh preset, so a case differs from it only by its own change.
    auto edit = [](int type, auto change) {
        DeviceConfig c(type);
        change(c);
        return c;
    };
    // A rate is stored as microseconds per column: 10 columns per second become 1000000 / 10 =
    // 100000. A limit set to the default still opens the hardware block, but leaves it empty. When
    // the number of segments differs, the remaining ones are written out even if their resolution
    // is the preset's 16.
    const Case cases[] = {
        {"custom led count", edit(4, [](DeviceConfig& c) { c.segments[0].resolution = 150; }),
         R"({"formatVersion":3,"type":4,"segments":[{"resolution":150}]})"},
        {"pivot only", edit(80, [](DeviceConfig& c) { c.setPivotDistance(40.5f); }),
         R"({"formatVersion":3,"type":80,"visualization":{"pivotDistance":40.5}})"},
        {"preview kind only", edit(10, [](DeviceConfig& c) { c.setVisualization(2); }),
         R"({"formatVersion":3,"type":10,"visualization":{"type":2}})"},
        {"limit", edit(2, [](DeviceConfig& c) { c.setMaxColPerSec(10); }),
         R"({"formatVersion":3,"type":2,"hardware":{"limitMicroS":100000}})"},
        {"limit equal to the default", edit(4, [](DeviceConfig& c) { c.segments[0].hardware.limitMicroS = 1000; }),
         R"({"formatVersion":3,"type":4,"hardware":{}})"},
        {"every timing value",
         edit(136,
              [](DeviceConfig& c) {
                  // 285 is the default limit and does not appear in the text. Only the limit in
                  // effect is stored, here 1000000 / 500 = 2000.
                  c.setHardware(ks::HardwareParams(300, 285, 100, 2));
                  c.setMaxColPerSec(500);
              }),
         R"({"formatVersion":3,"type":136,"hardware":{"hwType":2,"scaleOne":300,"limitMicroS":2000,"ledDensity":100}})"},
        {"segment count", edit(20, [](DeviceConfig& c) { c.segments.pop_back(); }),
         R"({"formatVersion":3,"type":20,"segments":[{"resolution":16}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.model), c.json);
        DeviceConfig back = roundTrip(c.model);
        // Only the effective limit is stored: an explicit limit equal to the default reads as none.
        EXPECT_EQ(back.getEffectiveLimitMicroS(), c.model.getEffectiveLimitMicroS());
        // The default limit and an explicit limit equal to it are not stored, so the timing is put
        // back before the models are compared as a whole. The check of the effective limit has to
        // come first, as this overwrites what was read.
        back.setHardware(c.model.segments[0].hardware);
        EXPECT_EQ(back, c.model);
    }
}

TEST_F(DeviceConfigJson, readsTheCurrentForm)
{
    struct Case {
        const char* json;
        int type;
        std::vector<int> leds;
        double limit;
    };
    // A limit of -1 means that none is set, which is not the same as a stored 0: that one is kept.
    // An empty segment list gives the preset's strips, and an unknown or missing type gives type
    // -1 with 200 LEDs.
    const Case cases[] = {
        // Each new strip defaults to the preset's LED total.
        {R"({"formatVersion":3,"type":2,"segments":[{},{}]})", 2, {200, 200}, -1},
        {R"({"formatVersion":3,"type":4,"segments":[]})", 4, {147}, -1},
        {R"({"formatVersion":3,"type":27})", -1, {200}, -1},
        {R"({"formatVersion":3})", -1, {200}, -1},
        {R"({"formatVersion":3,"type":20,"hardware":{"limitMicroS":100000}})", 20, {16, 16}, 100000},
        {R"({"formatVersion":3,"type":20,"hardware":{"limitMicroS":0}})", 20, {16, 16}, 0},
        {R"({"formatVersion":3,"type":3,"segments":[{"resolution":50},{"resolution":70}]})", 3, {50, 70}, -1},
        // Version numbers other than 1 all mean the current form.
        {R"({"formatVersion":2,"type":5})", 5, {163}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        DeviceConfig m = read(c.json);
        EXPECT_EQ(m.getType(), c.type);
        EXPECT_EQ(resolutions(m), c.leds);
        for (const DeviceSegment& s : m.segments)
            EXPECT_EQ(s.hardware.limitMicroS, c.limit);
        // The alternative segments are not taken from the document: they stay those of the base
        // model even when the strips themselves are replaced.
        EXPECT_EQ(m.altSegments, DeviceConfig::getPresetOrCustomBase(c.type).altSegments);
    }

    // A stored timing block reaches every strip; the default limit stays the preset's.
    DeviceConfig fan = read(R"({"formatVersion":3,"type":26,
        "hardware":{"hwType":4,"scaleOne":350,"ledDensity":1},
        "visualization":{"type":2,"pivotDistance":3.5}})");
    // Stops the test if the number of strips is wrong, since the loop below would pass without
    // checking anything on an empty list.
    ASSERT_EQ(fan.getSegmentCount(), 4);
    for (const DeviceSegment& s : fan.segments)
        EXPECT_EQ(s.hardware, ks::HardwareParams(350, 1000, 1, 4));
    EXPECT_EQ(fan.getVisualization(), 2);
    EXPECT_EQ(fan.getPivotDistance(), 3.5f);

    // The current form starts from the fixed base, not from the user's edits.
    DeviceConfig::getCustomPreset().setPivotDistance(99);
    EXPECT_EQ(read(R"({"formatVersion":3,"type":3})"), DeviceConfig::getPresetOrCustomBase(3));
}

TEST_F(DeviceConfigJson, readsTheOlderForm)
{
    DeviceConfig::getCustomPreset().setPivotDistance(77);
    // No format version, so this is read as the older form.
    DeviceConfig custom = read(R"({"device":3,"deviceResolution":144})");
    EXPECT_EQ(custom.getType(), 3);
    EXPECT_EQ(resolutions(custom), std::vector<int>{144});
    // Starts from the user's custom model.
    EXPECT_EQ(custom.getPivotDistance(), 77.0f);
    // The document names no scale, so the custom model's 2000 stays.
    EXPECT_EQ(custom.getScaleOne(), 2000);

    // An explicit version 1 selects the same older form. Here each value is given, so nothing of
    // the 77 set above may show through.
    DeviceConfig full = read(R"({"formatVersion":1,"device":3,"deviceResolution":60,"customScaleOne":500,
        "ledDensity":144,"pivotDistance":12.5,"customVisualization":7})");
    EXPECT_EQ(resolutions(full), std::vector<int>{60});
    EXPECT_EQ(full.getScaleOne(), 500);
    EXPECT_EQ(full.getLedDensity(), 144.0f);
    EXPECT_EQ(full.getPivotDistance(), 12.5f);
    EXPECT_EQ(full.getVisualization(), 7);

    // Other types take no values from the older form.
    EXPECT_EQ(read(R"({"device":4,"deviceResolution":10,"pivotDistance":1})"), DeviceConfig(4));
    // An empty object has neither version nor device and gives the same model as the default
    // constructor.
    EXPECT_EQ(read("{}"), DeviceConfig());
}

TEST_F(DeviceConfigJson, impossibleValuesReadAsMissing)
{
    struct Case {
        const char* json;
        std::vector<int> leds;
        double scaleOne;
        float density;
        float pivot;
    };
    // Each rejected value falls back on its own: type 4 has 147 LEDs, scale 1840, density 96 and
    // pivot 5, and type 3 has 100, 2000, 96 and 30. 65535 is still accepted for a strip while
    // 70000 is not. Text in place of a number, even "inf" or "nan", counts as missing.
    const Case cases[] = {
        {R"({"formatVersion":3,"type":4,"segments":[{"resolution":0}]})", {147}, 1840, 96, 5},
        {R"({"formatVersion":3,"type":4,"segments":[{"resolution":-5}]})", {147}, 1840, 96, 5},
        {R"({"formatVersion":3,"type":4,"segments":[{"resolution":1000000000}]})", {147}, 1840, 96, 5},
        {R"({"formatVersion":3,"type":4,"segments":[{"resolution":1e20}]})", {147}, 1840, 96, 5},
        {R"({"formatVersion":3,"type":4,"segments":[{"resolution":"many"}]})", {147}, 1840, 96, 5},
        {R"({"formatVersion":3,"type":4,"segments":[{"resolution":65535},{"resolution":1}]})", {65535, 1}, 1840, 96, 5},
        {R"({"formatVersion":3,"type":4,"hardware":{"scaleOne":0,"ledDensity":-2}})", {147}, 1840, 96, 5},
        {R"({"formatVersion":3,"type":4,"hardware":{"scaleOne":"inf","ledDensity":"nan"}})", {147}, 1840, 96, 5},
        {R"({"formatVersion":3,"type":4,"hardware":{"scaleOne":350,"ledDensity":1}})", {147}, 350, 1, 5},
        {R"({"device":3,"deviceResolution":0,"customScaleOne":-1,"ledDensity":0})", {100}, 2000, 96, 30},
        {R"({"device":3,"deviceResolution":70000})", {100}, 2000, 96, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        DeviceConfig m = read(c.json);
        EXPECT_EQ(resolutions(m), c.leds);
        EXPECT_EQ(m.getScaleOne(), c.scaleOne);
        EXPECT_EQ(m.getLedDensity(), c.density);
        EXPECT_EQ(m.getPivotDistance(), c.pivot);
    }
    // Starts after the loop, so the log holds only the messages of the one read that follows; its
    // model is not needed.
    ks::test::LogCapture log;
    read(R"({"formatVersion":3,"type":4,"segments":[{"resolution":-5}]})");
    EXPECT_TRUE(log.contains("Create default type = 4")) << log.text();
    EXPECT_TRUE(log.contains("resolution")) << log.text();
}

TEST_F(DeviceConfigJson, aUserLimitShorterThanAnyRateReadsAsNone)
{
    // The rate is 1000000 / limit and has to fit an int, so this is the limit that gives exactly
    // the largest int, about 0.000466 microseconds. 4e-4 would give 2500000000 and is read as
    // none, while 0.001 gives 1000000000 and is kept.
    const double shortest = 1000000.0 / 2147483647.0;
    struct Case {
        double stored;
        double limit;
    };
    const Case cases[] = {{1e-300, -1}, {5e-324, -1}, {4e-4, -1}, {shortest, shortest}, {0.001, 0.001}, {-5, -5}};
    for (const Case& c : cases) {
        std::ostringstream json;
        // 17 digits reproduce any double exactly. With fewer, the shortest limit could be rounded
        // to just below the bound and be dropped.
        json << std::setprecision(17) << R"({"formatVersion":3,"type":3,"hardware":{"limitMicroS":)" << c.stored << "}}";
        SCOPED_TRACE(json.str());
        const DeviceConfig m = read(json.str());
        EXPECT_EQ(m.segments[0].hardware.limitMicroS, c.limit);
        // A rate too large for an int must not come out as zero or negative, and the negative
        // limit, which is kept as read, must give a usable rate too.
        EXPECT_GE(m.getMaxColPerSec(), 1);
    }
}

// An empty list would not survive a round trip, since reading it gives the preset's strips;
// writing such a model throws instead.
TEST_F(DeviceConfigJson, modelsWithoutSegmentsAreRefused)
{
    DeviceConfig empty(4);
    empty.segments.clear();
    JsonTree node = JsonTree::makeObject();
    EXPECT_THROW(empty.writeJson(node), DeviceConfig::ExcInvalid);
}

TEST_F(DeviceConfigJson, valuesThatAreNotFiniteAreNeverWritten)
{
    DeviceConfig c(4);
    c.setPivotDistance(std::numeric_limits<float>::quiet_NaN());
    c.setScaleOne(std::numeric_limits<double>::infinity());
    const std::string text = written(c);
    // Both values differ from the preset, so their blocks are opened, but NaN and infinity have no
    // form in JSON and are left out, which leaves the blocks empty.
    EXPECT_EQ(text, R"({"formatVersion":3,"type":4,"visualization":{},"hardware":{}})");
    // What was written still parses, and reads as the preset.
    EXPECT_EQ(read(text), DeviceConfig(4));
}

TEST_F(DeviceConfigJson, segmentCountIsCappedSoTheLedTotalFits)
{
    // Builds a type 3 document with n strips of 65535 LEDs, the largest size a strip may have.
    auto segments = [](size_t n) {
        std::string text = R"({"formatVersion":3,"type":3,"segments":[)";
        for (size_t i = 0; i < n; ++i)
            text += std::string(i ? "," : "") + R"({"resolution":65535})";
        return text + "]}";
    };
    // 40000 full segments would sum past the largest int.
    ks::test::LogCapture log;
    // 40000 x 65535 is 2621400000, above the int limit of 2147483647. Cut to 256 strips the total
    // is 16776960. The document is shortened, not refused, and the log names the number of
    // segments it held.
    const DeviceConfig big = read(segments(40000));
    EXPECT_EQ(big.getSegmentCount(), 256);
    EXPECT_EQ(big.getTotalResolution(), 256 * 65535);
    EXPECT_TRUE(log.contains("40000 segments")) << log.text();

    // Exactly at the cap nothing is cut, and the model survives being written and read again.
    const DeviceConfig atCap = read(segments(256));
    EXPECT_EQ(atCap.getSegmentCount(), 256);
    EXPECT_EQ(roundTrip(atCap), atCap);
}
