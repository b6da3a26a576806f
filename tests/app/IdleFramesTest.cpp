// The running application left alone stops drawing, yet whatever changes what it shows (input, a
// status message, a worker's result, a tooltip, playback) appears in the next frame. The frames
// run on the test's clock, a tenth of a second apart as the idle rate paces them.
#include "support/AppFixture.h"
#include "support/SyntheticInput.h"

#include "app/Cursor.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "timeline/TimelineWindow.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ks {
namespace {

class IdleFrames : public test::AppFixture {
protected:
    // Frames `step` seconds apart; how many of them were drawn.
    uint64_t drawsOver(int frames, double step = 0.1)
    {
        const uint64_t before = app->getDrawnFrames();
        for (int i = 0; i < frames; ++i) {
            clock.advance(step);
            frame();
        }
        return app->getDrawnFrames() - before;
    }

    // Lets what is easing come to rest, then expects frames that draw nothing.
    void expectQuiet()
    {
        drawsOver(40);
        EXPECT_EQ(drawsOver(50), 0u);
    }

    void startIdle()
    {
        start();
        runToRunning();
        expectQuiet();
        EXPECT_TRUE(app->isIdleThrottled());
    }
};

TEST_F(IdleFrames, anIdleApplicationUpdatesWithoutDrawing)
{
    startIdle();
    const uint64_t updates = app->getElapsedFrames();
    EXPECT_EQ(drawsOver(200), 0u);
    // The timed duties still run in every frame.
    EXPECT_EQ(app->getElapsedFrames() - updates, 200u);
}

TEST_F(IdleFrames, eachChangeIsDrawnInTheNextFrame)
{
    startIdle();
    auto trackList = app->getTrackList();
    auto projectTree = app->getProjectTree();
    auto& timeline = *app->getGui().timelineWindow;
    struct Case {
        std::string name;
        std::function<void()> cause;
        std::function<void()> check;
    };
    int timelineRenders = 0;
    const std::vector<Case> cases = {
        {"mouse move", [] { test::sendMouseMove(700, 650); }, [] {}},
        {"key press", [] { test::sendKeyPress(SDLK_LSHIFT); }, [] {}},
        {"worker's result",
         [&] {
             timelineRenders = timeline.getFboBindCount();
             std::thread([&] {
                 projectTree->postCompletion([trackList] { trackList->addGroupFromProject(DeviceConfig(4), "Hoop"); });
             }).join();
         },
         [&] {
             EXPECT_EQ(trackList->getGroups(true).size(), 1u);
             EXPECT_GT(timeline.getFboBindCount(), timelineRenders) << "the timeline shows the new prop";
         }},
        // Last: the line is cleared again 18 s later, with a drawn frame of its own.
        {"status message from a worker",
         [] { std::thread([] { pushStatusMessage("Saved show.ksp", false); }).join(); },
         [this] { EXPECT_EQ(app->getGui().statusMessageBar.visibleText(), "Saved show.ksp"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.cause();
        EXPECT_EQ(drawsOver(1), 1u);
        c.check();
        expectQuiet();
    }
}

TEST_F(IdleFrames, aStatusMessageIsDrawnUntilItsLineIsCleared)
{
    startIdle();
    pushStatusMessage("3 images imported", false);
    EXPECT_EQ(drawsOver(1), 1u);
    // The line shows for 179 frames, then one more frame draws it empty.
    EXPECT_EQ(drawsOver(200), 1u);
    EXPECT_EQ(app->getGui().statusMessageBar.visibleText(), "");
}

TEST_F(IdleFrames, aTooltipFadesInFrameByFrameAndThenRests)
{
    startIdle();
    Cursor::setTooltipAtMouse("Play from the start");
    // Waits for 0.3 s, then fades in over five frames.
    EXPECT_EQ(drawsOver(3), 0u);
    EXPECT_EQ(drawsOver(10, 0.1), 5u);
    EXPECT_FLOAT_EQ(Cursor::get()->getTooltipAlpha(), 1.0f);
    expectQuiet();
}

TEST_F(IdleFrames, aPlayingShowDrawsEveryFrame)
{
    startIdle();
    app->getTrackList()->addGroupFromProject(DeviceConfig(4), "Hoop");
    showEndTime = 60000;
    expectQuiet();
    postAction(action::Play);
    EXPECT_EQ(drawsOver(30, 1.0 / 60.0), 30u);
    EXPECT_TRUE(isPlaying);
    postAction(action::Stop);
    drawsOver(1);
    EXPECT_FALSE(isPlaying);
    expectQuiet();
}

} // namespace
} // namespace ks
