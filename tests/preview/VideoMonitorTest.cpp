/*
 * Tests the video monitor without a video, when it draws a 16:9 placeholder box on a grey ground.
 * The helper drawn builds a monitor, updates it and renders it into a target cleared to black, and
 * the tests probe pixels close to the expected edges. Visibility follows the displayVideo setting
 * and is taken over in update, so each change of the setting is followed by that call.
 */
#include "PreviewFixture.h"

#include "preview/VideoMonitor.h"
#include "props/PreviewSettings.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

class VideoMonitorTest : public test::PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        if (HasFatalFailure())
            return;
        settings->displayVideo = true;
    }

    // The settings come from PreviewSettings::get() and are not made by the fixture, so the flag
    // is put back for whatever uses them next.
    void TearDown() override
    {
        settings->displayVideo = false;
        PreviewFixture::TearDown();
    }

    // The monitor filling an area of `size` at the origin, drawn on black.
    Target drawn(ivec2 size)
    {
        area = Rectf(0, 0, static_cast<float>(size.x), static_cast<float>(size.y));
        VideoMonitor monitor(area, area, vec2(0.0f), nullptr, settings);
        monitor.update();
        Target target = makeTarget(size, ColorA(0, 0, 0, 1));
        utils::ScopedFboDraw bound(target.fbo);
        ViewStack::push(vec2(size), vec2(0.0f));
        monitor.draw();
        // Has to come before the pop and while the target is still bound, so that drawing still
        // queued goes out with this view and into this target.
        Draw::flush();
        ViewStack::pop();
        return target;
    }

    std::shared_ptr<PreviewSettings> settings = PreviewSettings::get();
    Rectf area;
};

// Together with isGround this tells three cases apart: the box has no red, the ground has 0.08,
// and the black of an untouched target matches neither.
bool isBox(vec4 p)
{
    return std::abs(p.r) < 0.01f && std::abs(p.g - 0.09f) < 0.01f && std::abs(p.b - 0.15f) < 0.01f;
}

bool isGround(vec4 p)
{
    return std::abs(p.r - 0.08f) < 0.01f && std::abs(p.b - 0.08f) < 0.01f;
}

// At 320 x 90 the height limits the box: 90 * 16 / 9 = 160 wide, with 80 left on each side. At 160
// x 180 the width does: 90 high, with 45 above and below. The probes stay a few pixels off the
// edges.
TEST_F(VideoMonitorTest, withoutVideoA16To9PlaceholderIsCentredInTheArea)
{
    EXPECT_EQ(VideoMonitor::placeholderRect(Rectf(0, 0, 320, 90)), Rectf(80, 0, 240, 90));
    EXPECT_EQ(VideoMonitor::placeholderRect(Rectf(0, 0, 160, 180)), Rectf(0, 45, 160, 135));

    const Target wide = drawn(ivec2(320, 90));
    EXPECT_TRUE(isGround(pixel(wide, 78, 45)));
    EXPECT_TRUE(isBox(pixel(wide, 81, 45)));
    EXPECT_TRUE(isBox(pixel(wide, 238, 45)));
    EXPECT_TRUE(isGround(pixel(wide, 242, 45)));

    const Target tall = drawn(ivec2(160, 180));
    EXPECT_TRUE(isGround(pixel(tall, 80, 43)));
    EXPECT_TRUE(isBox(pixel(tall, 80, 46)));
    EXPECT_TRUE(isBox(pixel(tall, 80, 133)));
    EXPECT_TRUE(isGround(pixel(tall, 80, 137)));
}

// When hidden the monitor leaves even the ground undrawn, so the target keeps its black.
TEST_F(VideoMonitorTest, videoOffHidesTheMonitorAtItsNextUpdate)
{
    settings->displayVideo = false;
    const Target off = drawn(ivec2(320, 90));
    EXPECT_EQ(pixel(off, 160, 45), vec4(0, 0, 0, 1));

    area = Rectf(0, 0, 320, 90);
    VideoMonitor monitor(area, area, vec2(0.0f), nullptr, settings);
    settings->displayVideo = true;
    monitor.update();
    EXPECT_TRUE(monitor.newRender());
    EXPECT_FALSE(monitor.newRender()) << "nothing changes without a video";
    settings->displayVideo = false;
    monitor.update();
    EXPECT_TRUE(monitor.hidden);
}

} // namespace
} // namespace ks
