/*
 * Checks the visualization that draws a group's current element in the shape of its prop. The
 * first tests cover its pure calculations: the box ratio per prop kind and the time at which a
 * still element is shown. The next group counts redraws by repeating an owner's frame,
 * setTrackGroup() and then updateDeviceConfig(), while cursor, play state or loop change. The last
 * group adds draw() and inspects the pixels. The redraw checks depend on their order, because a
 * reported change is used up by the call that reports it.
 */
#include "MonitorFixture.h"

#include "elements/RqSolidElement.h"
#include "preview/StaticVisualization.h"
#include "props/DeviceSegment.h"
#include "timeline/edit/SelectionTimer.h"

#include <climits>
#include <cmath>
#include <limits>

namespace ks {
namespace {

using test::MonitorFixture;
using test::PassElement;

// A prop model of each visualisation kind.
struct Kind {
    const char* name;
    int type;
    int kind;
    float scale;
};
const std::vector<Kind> kinds = {
    {"poi", 136, 1, 0.1f},          {"hoop", 4, 2, 1.0f},         {"buugeng", 11, 3, 0.551254f},
    {"club", 32, 4, 0.3125f},       {"cyr wheel", 22, 5, 1.0f},   {"aerial hoop", 1085, 6, 1.0f},
    {"wand", 33, 7, 0.1f},          {"staff", 16, 8, 0.1f},       {"dragon", 93, 9, 0.1f},
    {"fan", 25, 10, 1.915f},
};

TEST(StaticVisualizationScale, followsTheKindExceptInTheColumnAndImageModes)
{
    StaticVisualization v(false);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const DeviceConfig config(k.type);
        ASSERT_EQ(config.getVisualization(), k.kind);
        // The same object serves all kinds, so the mode left at 3 by the previous round has to be
        // set back.
        v.setMode(1);
        EXPECT_FLOAT_EQ(v.getScale(config), k.scale);
        v.setMode(2);
        EXPECT_FLOAT_EQ(v.getScale(config), 0.1f);
        v.setMode(3);
        EXPECT_FLOAT_EQ(v.getScale(config), 1.0f);
    }
}

TEST(StaticVisualizationTime, middleOfTheFirstPassNeedsAPositivePassCount)
{
    struct Case {
        double passes;
        int t;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1000 ms in 4 passes: the first one's middle is at 125 ms; a count next to nothing gives
    // the largest time, never an overflow.
    const std::vector<Case> cases = {{4.0, 125}, {0.5, 1000}, {0.0, 0},           {-2.0, 0},
                                     {nan, 0},   {inf, 0},    {-inf, 0},          {1e-300, INT_MAX}};
    PassElement element(nullptr, 1000.0, 0.0, 8.0);
    // The element starts at 2000, yet the expected times count from its start: 1000 / 4 / 2 = 125.
    // With half a pass the middle falls on the element's end, 1000 / 0.5 / 2 = 1000.
    element.setTimes(2000, 3000);
    const DeviceSegment segment;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        element.passes = c.passes;
        EXPECT_EQ(StaticVisualization::middleOfFirstPass(element, segment), c.t);
    }
}

class StaticVisualizationTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The gap from 2000 to 3000 gives the tests a time with no element.
        a = picture(1000, 2000);
        b = picture(3000, 4000);
        group = addGroup("A", 136, {a, b});
    }

    // One frame of an owner: the update, then the render check.
    bool frame(StaticVisualization& v)
    {
        // The group goes in first; the return value of the second call says whether the owner has
        // to draw.
        v.setTrackGroup(group);
        return v.updateDeviceConfig(group);
    }

    std::shared_ptr<PassElement> a;
    std::shared_ptr<PassElement> b;
    TrackGroupRef group;
};

TEST_F(StaticVisualizationTest, stoppedCursorMoveRedrawsOnceAndPlayingOverNothingNever)
{
    StaticVisualization v(false);
    currentTime = 1500;
    EXPECT_TRUE(frame(v)) << "the first frame draws";
    EXPECT_FALSE(frame(v));
    currentTime = 1600;
    EXPECT_TRUE(frame(v));
    EXPECT_FALSE(frame(v));

    currentTime = 2100;
    isPlaying = true;
    // One more redraw is needed to remove the element that was showing.
    EXPECT_TRUE(frame(v)) << "started playing and left the element";
    // Time runs on, but the gap has nothing that could change, so playing alone causes no redraw.
    for (int t : {2200, 2400, 2900}) {
        currentTime = t;
        EXPECT_FALSE(frame(v)) << t;
    }
    // An element's start time already belongs to it.
    currentTime = 3000;
    EXPECT_TRUE(frame(v));
    currentTime = 3020;
    EXPECT_TRUE(frame(v)) << "playing through an element";
}

TEST_F(StaticVisualizationTest, heldStillByThePlaySwitchRedrawsOnlyOnAnotherElement)
{
    // With the play switch off, the visualization built with true shows a fixed moment of the
    // element, so moving the cursor inside it leaves the picture alone.
    settings->previewPlay = false;
    StaticVisualization v(true);
    currentTime = 1100;
    EXPECT_TRUE(frame(v));
    for (int t : {1200, 1500, 1999}) {
        currentTime = t;
        EXPECT_FALSE(frame(v)) << t;
    }
    currentTime = 3100;
    EXPECT_TRUE(frame(v));
    EXPECT_EQ(v.getCurrentElement(), b);
    bool playing = false;
    const DeviceSegment segment = group->getDeviceConfig().mergeSegments();
    // The cursor is 100 ms into the element, but the held time is 1000 / 4 / 2 = 125.
    EXPECT_EQ(v.timeInside(*b, segment, playing), 125) << "the middle of the first of 4 passes of 1000 ms";
    EXPECT_FALSE(playing);

    // A looping selection shows the element at its start.
    auto timer = SelectionTimer::get();
    timer->start = 3200;
    timer->end = 4000;
    timer->counter = 0;
    timer->running = true;
    // The cursor lies in the first element and the loop starts at 3200, in the second. Getting the
    // second shows that a running loop takes precedence over the cursor.
    currentTime = 1500;
    frame(v);
    EXPECT_EQ(v.getCurrentElement(), b);
    // The switch is still off, so the time stays at the middle of the first pass even though the
    // loop counts as playing.
    EXPECT_EQ(v.timeInside(*b, segment, playing), 125);
    EXPECT_TRUE(playing) << "a loop plays";

    // Following the play switch, the loop time picks the element and the time inside it.
    settings->previewPlay = true;
    timer->start = 1000;
    timer->end = 4000;
    // Loop start plus counter is 1000 + 2500 = 3500, which is 500 into the element that starts at
    // 3000.
    timer->counter = 2500;
    EXPECT_TRUE(frame(v));
    EXPECT_EQ(v.getCurrentElement(), b);
    EXPECT_EQ(v.timeInside(*b, segment, playing), 500);
    // Nothing was changed since the last call; the running loop is reason enough.
    EXPECT_TRUE(frame(v)) << "a looping selection redraws every frame";
}

TEST_F(StaticVisualizationTest, propModelChangeAndTheSameModeAgainRedrawOnce)
{
    StaticVisualization v(false);
    currentTime = 1500;
    frame(v);
    ASSERT_FALSE(frame(v));
    // The group object stays the same, so the new prop model has to be noticed through its config.
    group->setDeviceConfig(oneStrip(16));
    EXPECT_TRUE(frame(v));
    EXPECT_FALSE(frame(v));
    // Group, config and cursor are as they were at the last false, so this redraw comes from the
    // setMode() call itself.
    v.setMode(1);
    EXPECT_TRUE(frame(v));
    EXPECT_FALSE(frame(v));
    // Without a group there is nothing to draw, and the call has to cope with null.
    EXPECT_FALSE(v.updateDeviceConfig(nullptr));
}

// ---- drawing ----

class StaticVisualizationDrawTest : public MonitorFixture {
protected:
    // `v` draws the group's element at time 0 into `box` of a black 64 x 64 target.
    std::vector<vec4> drawn(StaticVisualization& v, const TrackGroupRef& g, const Rectf& box, bool flip = false)
    {
        // Same order as in an owner's frame. The result of updateDeviceConfig() is ignored, so the
        // draw happens even when nothing changed.
        return render(ivec2(64, 64), [&] {
            v.setTrackGroup(g);
            v.updateDeviceConfig(g);
            v.draw(RectShape(box), g, false, flip);
        }, true);
    }

    static vec4 at(const std::vector<vec4>& pixels, int x, int y) { return pixels[static_cast<std::size_t>(y * 64 + x)]; }

    // Rows of a picture from red at the top to blue at the bottom.
    static gl::TextureRef rowsTexture(ivec2 size)
    {
        Surface s(size.x, size.y, true);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                // Red falls from 255 to 0 while blue rises: with 16 rows the step is 17. The
                // division needs at least two rows.
                const auto r = static_cast<std::uint8_t>(255 - y * 255 / (size.y - 1));
                s.setPixel({x, y}, ColorA8u(r, 0, static_cast<std::uint8_t>(255 - r), 255));
            }
        return gl::Texture::create(s);
    }
};

TEST_F(StaticVisualizationDrawTest, redSolidLightsOnlyTheBoxForEveryKind)
{
    const Rectf box(12, 8, 52, 56);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        auto solid = std::make_shared<RqSolidElement>(Color(1, 0, 0));
        solid->setTimes(0, 1000);
        // Groups pile up in the list from round to round, which does no harm because the one to
        // draw is passed on directly.
        auto g = addGroup(k.name, k.type, {solid});
        StaticVisualization v(false);
        const std::vector<vec4> pixels = drawn(v, g, box);
        int red = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const vec4 p = at(pixels, x, y);
                const bool inside = x >= 12 && x < 52 && y >= 8 && y < 56;
                if (!inside) {
                    // Outside the box the target must stay exactly black. The fatal check ends the
                    // test at the first stray pixel instead of reporting thousands.
                    ASSERT_EQ(vec3(p), vec3(0.0f)) << x << ", " << y;
                }
                red += p.r > 0.5f;
            }
        // A low bar for a box of 40 x 48 = 1920 pixels, as the kinds fill it to different degrees;
        // it rules out an empty drawing.
        EXPECT_GT(red, 20);
    }
}

TEST_F(StaticVisualizationDrawTest, columnModeDrawsTheColumnProgramAndSplitsASimpleBuugeng)
{
    const Rectf box(16, 0, 48, 64);
    const gl::TextureRef texture = rowsTexture(ivec2(8, 16));
    for (int type : {4, 10}) {
        SCOPED_TRACE(type);
        auto element = picture(0, 1000, texture);
        auto g = addGroup("A", type, {element});
        StaticVisualization v(false);
        v.setMode(2);
        const std::vector<vec4> pixels = drawn(v, g, box);

        // The reference image: the column program is called directly with values taken from the
        // same element and segment, and both images have to match exactly.
        Target direct = makeTarget(ivec2(64, 64), ColorA(0, 0, 0, 1), true);
        {
            utils::ScopedFboDraw bound(direct.fbo);
            const DeviceSegment segment = g->getDeviceConfig().mergeSegments();
            // The argument that is true for type 10 alone asks for the split into two mirrored
            // halves.
            PropShaders::drawPoiColumn(texture, RectShape(box), segment.resolution, false, type == 10,
                                       static_cast<float>(element->getLimitedScaleMicroS(segment)),
                                       static_cast<float>(element->getSpacingScale(segment)),
                                       static_cast<float>(element->getScaleForColumns(segment)), 0.0f);
        }
        EXPECT_EQ(pixels, read(direct));
        if (type == 10) {
            // Compares rows 0 to 31 with rows 63 down to 32, in a column at the middle of the box.
            for (int y = 0; y < 32; ++y)
                EXPECT_NEAR(at(pixels, 32, y).r, at(pixels, 32, 63 - y).r, 0.02f) << y;
            // Symmetry alone would also hold for a single flat colour, so the two ends of one half
            // have to differ clearly.
            EXPECT_GT(std::fabs(at(pixels, 32, 1).r - at(pixels, 32, 31).r), 0.5f) << "each half runs the strip";
        } else {
            EXPECT_GT(std::fabs(at(pixels, 32, 1).r - at(pixels, 32, 62).r), 0.5f) << "one strip end to end";
        }
    }
}

TEST_F(StaticVisualizationDrawTest, imageModeShowsTheFirstSquareAndIgnoresTheFlip)
{
    // 32 columns of 8 LEDs: the first 8 columns green above red, the rest blue.
    Surface s(32, 8, true);
    // The first 8 of the 32 columns make a square of 8 x 8, and blue marks everything beyond it.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            s.setPixel({x, y}, x >= 8 ? ColorA8u(0, 0, 255, 255) : y < 4 ? ColorA8u(0, 255, 0, 255) : ColorA8u(255, 0, 0, 255));
    // Nearest texels: no blending across the square's edge.
    const gl::TextureRef texture = gl::Texture::create(s);
    texture->setMinFilter(GL_NEAREST);
    texture->setMagFilter(GL_NEAREST);
    auto g = addGroup("A", 4, {picture(0, 1000, texture)});
    StaticVisualization v(false);
    v.setMode(3);
    const Rectf box(16, 16, 48, 48);
    const std::vector<vec4> plain = drawn(v, g, box);
    // The last argument asks for the flip, which this mode must not apply.
    EXPECT_EQ(plain, drawn(v, g, box, true));
    int green = 0;
    int red = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const vec4 p = at(plain, x, y);
            // Any blue would mean that columns past the first square are visible.
            ASSERT_LT(p.b, 0.01f) << x << ", " << y;
            green += p.g > 0.9f;
            red += p.r > 0.9f;
        }
    // The 8 x 8 square fills a 32 x 32 box, 4 pixels per texel, so each colour gets 32 columns and
    // 16 rows.
    EXPECT_EQ(green, 32 * 16);
    EXPECT_EQ(red, 32 * 16);
    // Row 20 is in the upper half of the box and row 44 in the lower, so the colours are checked
    // to lie apart and not just to have equal counts.
    EXPECT_NE(at(plain, 32, 20), at(plain, 32, 44));
}

TEST_F(StaticVisualizationDrawTest, nothingToShowDrawsNothing)
{
    auto g = addGroup("A", 4, {picture(0, 1000, test::plainTexture({255, 255, 255, 255})), picture(1000, 2000)});
    StaticVisualization v(false);
    // Both elements have ended by 2000.
    currentTime = 5000;
    EXPECT_EQ(litPixels(drawn(v, g, Rectf(0, 0, 64, 64))), 0) << "no element at the time";
    currentTime = 1500;
    EXPECT_EQ(litPixels(drawn(v, g, Rectf(0, 0, 64, 64))), 0) << "an element without a texture";
    // At 500 the white picture would show if a group were given, so the empty result is due to the
    // null group.
    currentTime = 500;
    EXPECT_EQ(litPixels(drawn(v, nullptr, Rectf(0, 0, 64, 64))), 0) << "no group";
    // The same object then draws normally, which shows that the zeros above did not come from a
    // broken setup.
    EXPECT_GT(litPixels(drawn(v, g, Rectf(0, 0, 64, 64))), 100);
}

} // namespace
} // namespace ks
