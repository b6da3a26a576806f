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
#include "draw/ViewStack.h"
#include "timeline/TimelineTools.h"
#include "timeline/TimelineWindow.h"
#include "ui/Button.h"
#include "ui/Window.h"

#include <cmath>
#include <functional>
#include <memory>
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

// The pointer wanders over the timeline's tool buttons, the gaps between them and off the window
// for five minutes of application time, resting between moves long enough for the idle rate:
// every move that lights or dims a button is drawn in the frame that takes it.
TEST_F(IdleFrames, hoveringButtonsForMinutesDrawsEveryChange)
{
    startIdle();
    Gui& gui = app->getGui();
    std::vector<std::shared_ptr<Button>> buttons;
    for (const auto& c : gui.timelineTools->components)
        if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->drawBackground && b->isVisible() && b->enabled &&
                                                         b->colorHover != b->color)
            buttons.push_back(b);
    ASSERT_GE(buttons.size(), 3u);
    const Window& pane = *gui.windows.at(4);
    ASSERT_TRUE(pane.viewRect.contains(buttons.front()->rect.getCenter()));

    // The pane's pixel just inside a button's top left corner, where no icon lies.
    auto shown = [&](const Button& b) {
        const float scale = ViewStack::getContentScale();
        const vec2 p = (b.rect.getUpperLeft() + vec2(1.5f) - pane.viewRect.getUpperLeft()) * scale;
        const ivec2 at(static_cast<int>(p.x), static_cast<int>(p.y));
        const fw::Surface pixel = pane.fbo->readPixels8u(fw::Area(at.x, at.y, at.x + 1, at.y + 1));
        return ColorA(pixel.getData()[0] / 255.0f, pixel.getData()[1] / 255.0f, pixel.getData()[2] / 255.0f, 1.0f);
    };
    auto near = [](const ColorA& a, const ColorA& b) {
        return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f && std::abs(a.b - b.b) < 0.02f;
    };

    // Over each button in turn, then to the gap below the row, or off the window (the desktop
    // sends no move from there), or straight on to the next button.
    enum class Away { Gap, Window, None };
    struct Move {
        const Button* over;
        Away away;
    };
    std::vector<Move> route;
    for (int lap = 0; lap < 10; ++lap)
        for (const auto& b : buttons) {
            route.push_back({b.get(), Away::None});
            const auto away = static_cast<Away>((lap + static_cast<int>(route.size())) % 3);
            if (away != Away::None)
                route.push_back({nullptr, away});
        }
    const vec2 gap(buttons.front()->rect.getCenter().x, pane.viewRect.y2 - 1.0f);
    double rest = 0.0;
    const double start = app->getElapsedSeconds();
    for (size_t step = 0; step < route.size(); ++step) {
        const Move& move = route[step];
        SCOPED_TRACE("move " + std::to_string(step) + (move.away == Away::Window ? " off the window" : "") + " at " +
                     std::to_string(app->getElapsedSeconds() - start) + " s");
        // Rests of 0.2 s to 9 s between moves; the longer ones reach the idle rate.
        rest = std::fmod(rest + 2.7, 9.0) + 0.2;
        drawsOver(static_cast<int>(rest / 0.1));
        if (move.away == Away::Window) {
            test::sendMouseLeave();
        } else {
            const vec2 p = move.over ? move.over->rect.getCenter() : gap;
            test::sendMouseMove(static_cast<int>(p.x), static_cast<int>(p.y));
        }
        clock.advance(0.1);
        const uint64_t before = app->getDrawnFrames();
        frame();
        ASSERT_EQ(app->getDrawnFrames() - before, 1u);
        for (const auto& b : buttons) {
            const bool lit = b.get() == move.over;
            EXPECT_TRUE(near(shown(*b), lit ? b->colorHover : b->color)) << b->tooltip << (lit ? " lit" : " dim");
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(app->getElapsedSeconds() - start, 300.0);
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
