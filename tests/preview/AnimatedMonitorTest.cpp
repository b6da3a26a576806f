/*
 * Tests the animated monitor's layout, its switching of warp editing and its redraw requests
 * without looking at pixels. The monitor sits in a 600 × 400 parent and reports warp editing
 * through a callback that the fixture records. Tests change the shared time, play state and
 * settings, call update by hand and then look at the recorded calls or the monitor's state.
 */
#include "WarpShowFixture.h"

#include "core/Callbacks.h"
#include "preview/AnimatedMonitor.h"

namespace ks {
namespace {

class AnimatedMonitorTest : public test::WarpShowFixture {
protected:
    void SetUp() override
    {
        WarpShowFixture::SetUp();
        settings->warpEditing = false;
        // The callback also stores the flag in the settings, as the monitor's owner has to: the
        // second click then finds editing already on and must not report it again.
        monitor = AnimatedMonitor::create(parent, parent, vec2(0.0f), list, [this](bool on) {
            calls.push_back(on);
            settings->warpEditing = on;
        });
        monitor->update();
    }

    Rectf parent{0, 0, 600, 400};
    std::shared_ptr<AnimatedMonitor> monitor;
    std::vector<bool> calls;
};

TEST_F(AnimatedMonitorTest, largestCentredSquare)
{
    // The side is the smaller of 600 and 400, and (600 − 400) / 2 = 100 is left on either side.
    EXPECT_EQ(monitor->rect, Rectf(100, 0, 500, 400));
    EXPECT_EQ(monitor->warpUi->viewRect, Rectf(100, 0, 500, 400));
}

TEST_F(AnimatedMonitorTest, clickOnAWarpedMainPictureStartsWarpEditingOnce)
{
    // x = 50 lies left of the square, which starts at 100.
    auto outside = test::press(vec2(50, 50));
    monitor->mouseDown(outside);
    EXPECT_TRUE(calls.empty());
    for (int i = 0; i < 2; ++i) {
        auto down = test::press(vec2(300, 390));
        monitor->mouseDown(down);
        auto up = test::press(vec2(300, 390));
        monitor->mouseUp(up);
    }
    EXPECT_EQ(calls, std::vector<bool>{true});
}

TEST_F(AnimatedMonitorTest, warpEditingEndsWhenThePreviewPlays)
{
    settings->warpEditing = true;
    currentTime = 1500;
    monitor->update();
    monitor->checkWarpEditEnd();
    EXPECT_TRUE(calls.empty());
    settings->previewPlay = true;
    monitor->update();
    monitor->checkWarpEditEnd();
    EXPECT_EQ(calls, std::vector<bool>{false});

    // Over the plain element the warp no longer shows either.
    calls.clear();
    settings->previewPlay = false;
    // The callback has just turned editing off, so it is turned on again for the second case.
    settings->warpEditing = true;
    currentTime = 500;
    monitor->checkWarpEditEnd();
    EXPECT_EQ(calls, std::vector<bool>{false});
}

TEST_F(AnimatedMonitorTest, redrawOnlyOnChange)
{
    settings->previewPlay = true;
    monitor->update();
    // Asking for a redraw also clears the request. The bare calls use up what is pending, so the
    // next answer reflects only the step under test.
    monitor->newRender();
    monitor->update();
    EXPECT_FALSE(monitor->newRender());

    isPlaying = true;
    monitor->update();
    monitor->newRender();
    currentTime = 1200;
    monitor->update();
    EXPECT_TRUE(monitor->newRender());

    // Another mode hides the monitor and stops its updates.
    settings->previewMode = 1;
    monitor->update();
    EXPECT_TRUE(monitor->hidden);
}

TEST_F(AnimatedMonitorTest, editingFlagReachesTheVisualizationWhileTheMonitorLives)
{
    onOptionsEditing.call(true);
    EXPECT_TRUE(monitor->visualization->isEditing());
    onOptionsEditing.call(false);
    EXPECT_FALSE(monitor->visualization->isEditing());
    monitor.reset();
    // There is nothing left to compare; the call must simply not reach the destroyed monitor.
    onOptionsEditing.call(true);
}

} // namespace
} // namespace ks
