#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "preview/DynamicVisualization.h"
#include "preview/RotationSource.h"
#include "props/PreviewSettings.h"
#include "timeline/edit/SelectionTimer.h"

#include "support/ShowFixture.h"

#include <cmath>
#include <limits>
#include <string>

namespace ks {
namespace {

// Turn math and the choice of visible elements on a real show, without GL: a group of a poi
// model whose preview speed is set to 60 rpm (one turn per second).
class DynamicVisualizationTest : public test::ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        settings = PreviewSettings::get();
        settings->previewPlay = true;
        settings->previewPoiRpm = 60.0f;
        timer = SelectionTimer::get();
        timer->running = false;
        currentTime = 0;
        isPlaying = false;
    }

    TrackGroupRef group(const std::vector<AbstractElementRef>& elements, size_t tracks = 1)
    {
        auto g = makeGroup("G", std::vector<std::vector<test::Span>>(tracks));
        for (const auto& e : elements)
            g->getTracks()[0]->addElement(e, false);
        DeviceConfig poi(136);
        poi.setSegments({poi.mergeSegments()});
        g->setDeviceConfig(poi);
        g->dropMergedTrack();
        return g;
    }

    static std::shared_ptr<ImgElement> image(int start, int end, bool warp, float rpm, bool stabilize = false)
    {
        auto img = std::make_shared<ImgElement>();
        img->setTimes(start, end);
        img->curvature.warp = warp;
        img->curvature.rpm = rpm;
        img->curvature.stabilize = stabilize;
        img->setModifiers();
        return img;
    }

    // The phase while the show plays; a stopped show may be drawn further on.
    float rotationAt(const TrackGroupRef& g, int time, bool playing = true)
    {
        currentTime = time;
        isPlaying = playing;
        v.setTrackGroup(g);
        isPlaying = false;
        return v.getRotation();
    }

    std::shared_ptr<PreviewSettings> settings;
    std::shared_ptr<SelectionTimer> timer;
    DynamicVisualization v;
};

TEST_F(DynamicVisualizationTest, turnsFollowEachElementsSpeedGapsIncluded)
{
    auto one = group({test::solid(0, 1000)});
    EXPECT_FLOAT_EQ(rotationAt(one, 500), 0.5f);
    EXPECT_FLOAT_EQ(rotationAt(one, 1500), 1.5f);

    // The gap before the warped picture turns at the picture's speed.
    auto two = group({test::solid(0, 1000), image(2000, 3000, true, 120.0f)});
    EXPECT_FLOAT_EQ(rotationAt(two, 2500), 4.0f);

    // Past 35.8 minutes the ms * 1000 product no longer fits 32 bits.
    auto longOne = group({test::solid(0, 3000000)});
    EXPECT_FLOAT_EQ(rotationAt(longOne, 2400000), 2400.0f);
}

TEST_F(DynamicVisualizationTest, elementSpeedByKindWarpAndStabilize)
{
    const DeviceConfig poi(136);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        AbstractElementRef element;
        float rpm;
    };
    const std::vector<Case> cases = {
        {test::solid(0, 10), 60.0f},
        {image(0, 10, false, 120.0f), 60.0f},
        {image(0, 10, true, 120.0f), 120.0f},
        // A stabilized picture turns at 140 whatever the setting or its warp speed.
        {image(0, 10, false, 120.0f, true), 140.0f},
        {image(0, 10, true, 30.0f, true), 140.0f},
        // A warp speed that cannot be a period takes the kind's.
        {image(0, 10, true, -1.0f), 60.0f},
        {image(0, 10, true, 0.0f), 60.0f},
        {image(0, 10, true, nan), 60.0f},
        {image(0, 10, true, inf), 60.0f},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(DynamicVisualization::getElementRpm(cases[i].element, poi), cases[i].rpm);
    }
    // A kind speed that cannot be a period goes back to the kind's default.
    for (float bad : {-1.0f, 0.0f, -5.0f, nan, inf}) {
        settings->previewPoiRpm = bad;
        EXPECT_FLOAT_EQ(DynamicVisualization::getElementRpm(test::solid(0, 10), poi), 140.0f);
        EXPECT_FLOAT_EQ(settings->previewPoiRpm, 140.0f);
    }
}

TEST_F(DynamicVisualizationTest, playOffShowsOnlyTheElementUnderTheCursor)
{
    settings->previewPlay = false;
    auto a = test::solid(0, 1000);
    auto b = test::solid(1000, 2000);
    auto g = group({a, b});
    EXPECT_FLOAT_EQ(rotationAt(g, 1500), 0.0f);
    const auto w = v.getVisibleElements(g);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].element, b);
    EXPECT_FLOAT_EQ(w[0].startOffset, -1.0f);
    EXPECT_FLOAT_EQ(w[0].endOffset, 0.0f);
    EXPECT_FALSE(v.getDrawAll());

    currentTime = 2500;
    EXPECT_TRUE(v.getVisibleElements(g).empty());
}

TEST_F(DynamicVisualizationTest, playOnShowsTheElementsOfTheLastTurn)
{
    auto a = test::solid(0, 500);
    auto b = test::solid(500, 1500);
    auto c = test::solid(3000, 4000);
    auto g = group({a, b, c});
    rotationAt(g, 1200);
    const auto w = v.getVisibleElements(g);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].element, a);
    EXPECT_FLOAT_EQ(w[0].endOffset, 0.5f);
    EXPECT_EQ(w[1].element, b);
    EXPECT_FLOAT_EQ(w[1].startOffset, 0.5f);
    EXPECT_FLOAT_EQ(w[1].endOffset, 1.5f);
    EXPECT_TRUE(v.getDrawAll());

    // Over two turns later only b's trail is left, then nothing until c starts.
    rotationAt(g, 2400);
    ASSERT_EQ(v.getVisibleElements(g).size(), 1u);
    rotationAt(g, 2600);
    EXPECT_TRUE(v.getVisibleElements(g).empty());
}

// Stopped, an element that nothing lit the prop before is shown from its first whole turn on; a
// playing show builds its turn up.
TEST_F(DynamicVisualizationTest, aStoppedShowDrawsTheElementUnderTheCursorFromItsFirstTurnOn)
{
    auto g = group({test::solid(0, 1000), test::solid(3000, 5000), test::solid(5000, 6000)});
    struct Case {
        int time;
        bool playing;
        float rotation;
    };
    const Case cases[] = {
        {0, false, 1.0f},    {500, false, 1.0f},  {0, true, 0.0f},
        // After a dark gap.
        {3000, false, 4.0f}, {3500, false, 4.0f}, {3500, true, 3.5f},
        // Past the first turn, or lit before by the element it follows.
        {4500, false, 4.5f}, {5000, false, 5.0f}, {5500, false, 5.5f},
        // Nothing under the cursor.
        {2000, false, 2.0f}, {7000, false, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + (c.playing ? " playing" : " stopped"));
        EXPECT_FLOAT_EQ(rotationAt(g, c.time, c.playing), c.rotation);
        if (c.time == 0 && !c.playing) {
            EXPECT_EQ(v.getVisibleElements(g).size(), 1u);
        }
    }
}

TEST_F(DynamicVisualizationTest, selectionLoopRepeatsItsTurns)
{
    auto a = test::solid(0, 1000);
    auto b = test::solid(1000, 1500);
    auto g = group({a, b});
    timer->start = 500;
    timer->end = 1500;
    timer->running = true;
    DynamicVisualization::LoopInfo info;
    const auto loop = DynamicVisualization::collectLoopElements(g, info);
    ASSERT_EQ(loop.size(), 2u);
    EXPECT_EQ(info.duration, 1000);
    EXPECT_FLOAT_EQ(info.rotations, 1.0f);
    EXPECT_FLOAT_EQ(DynamicVisualization::rotationsInLoop(2250, loop, info, g), 2.25f);

    timer->counter = 2250;
    v.setTrackGroup(g);
    EXPECT_FLOAT_EQ(v.getRotation(), 2.25f);
    const auto w = v.getVisibleElements(g);
    ASSERT_FALSE(w.empty());
    for (const auto& e : w) {
        EXPECT_GT(v.getRotation(), e.startOffset);
        EXPECT_GT(e.endOffset, v.getRotation() - 1.0f);
    }
}

TEST_F(DynamicVisualizationTest, anEmptyLoopIsDrawnAsIfNoLoopRan)
{
    auto g = group({test::solid(0, 1000)});
    const float noLoop = rotationAt(g, 250, false);
    timer->running = true;
    timer->counter = 700;
    // A range of zero length, and one of zero turns (an element of zero speed can't occur, so an
    // inverted range stands in).
    for (auto [s, e] : std::vector<std::pair<int, int>>{{400, 400}, {600, 400}}) {
        timer->start = s;
        timer->end = e;
        currentTime = 250;
        v.setTrackGroup(g);
        EXPECT_FLOAT_EQ(v.getRotation(), noLoop);
        const auto w = v.getVisibleElements(g);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_TRUE(std::isfinite(w[0].startOffset));
    }
    DynamicVisualization::LoopInfo zero;
    EXPECT_FLOAT_EQ(DynamicVisualization::rotationsInLoop(700, {test::solid(0, 1000)}, zero, g), 0.0f);
}

TEST_F(DynamicVisualizationTest, redrawTest)
{
    auto g = group({test::solid(0, 1000)});
    EXPECT_TRUE(v.updateDeviceConfig(g)); // dirty from construction
    v.setTrackGroup(g);
    EXPECT_FALSE(v.updateDeviceConfig(g));
    // A cursor move while stopped redraws; the same frame again does not.
    currentTime = 300;
    v.setTrackGroup(g);
    EXPECT_TRUE(v.updateDeviceConfig(g));
    EXPECT_FALSE(v.updateDeviceConfig(g));
    // Playing over an element redraws every frame.
    isPlaying = true;
    EXPECT_TRUE(v.updateDeviceConfig(g));
    // Switching the play setting redraws once.
    isPlaying = false;
    settings->previewPlay = false;
    v.setTrackGroup(g);
    EXPECT_TRUE(v.updateDeviceConfig(g));
    EXPECT_FALSE(v.updateDeviceConfig(g));
    // A new prop model redraws.
    g->setDeviceConfig(DeviceConfig(4));
    EXPECT_TRUE(v.updateDeviceConfig(g));
}

TEST_F(DynamicVisualizationTest, rotationSourceKeepsTheLastOwnSpeedElement)
{
    RotationSource source;
    source.trackList = list;
    DynamicVisualization withSource(&source);
    auto warped = image(0, 1000, true, 120.0f);
    auto g = group({warped, test::solid(1000, 2000)});
    currentTime = 500;
    withSource.setTrackGroup(g);
    withSource.getVisibleElements(g);
    EXPECT_TRUE(source.localSpeed);
    EXPECT_FALSE(source.stabilized);
    EXPECT_EQ(source.element, warped);

    // The plain element under the cursor leaves the record as the reset made it.
    currentTime = 1500;
    withSource.getVisibleElements(g);
    EXPECT_FALSE(source.localSpeed);
    EXPECT_EQ(source.element, nullptr);
    source.setElement(image(0, 10, false, 60.0f));
    EXPECT_FALSE(source.localSpeed);
    source.setElement(image(0, 10, false, 60.0f, true));
    EXPECT_TRUE(source.stabilized);
    // Nothing selected: the kind of the default prop model.
    source.reset();
    EXPECT_EQ(source.visualization, DeviceConfig().getVisualization());
}

TEST(DynamicVisualizationScale, clubsAreNarrower)
{
    DynamicVisualization v;
    EXPECT_FLOAT_EQ(v.getScale(DeviceConfig(32)), 0.78f);
    EXPECT_FLOAT_EQ(v.getScale(DeviceConfig(136)), 1.0f);
    EXPECT_FLOAT_EQ(v.getScale(DeviceConfig(4)), 1.0f);
}

} // namespace
} // namespace ks
