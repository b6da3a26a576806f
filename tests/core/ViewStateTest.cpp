/*
 * Checks the ks globals that hold view and project state, together with the functions that read or
 * change them: the composed window title, the timeline zoom, the caret blink and the project
 * reset. The tests assign the globals directly and the empty fixture restores nothing. The title
 * tests therefore need the initial values, an empty path and a saved project, when they start.
 */
#include "core/ViewState.h"
#include "fw/App.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ViewStateTest : public ::testing::Test {};

TEST_F(ViewStateTest, titleShowsVersionPlatformFileAndSavedState)
{
    EXPECT_EQ(ks::composeWindowTitle(), "Kestrelon Choreon 4.5 Linux - ");
    EXPECT_EQ(ks::windowTitle, "Kestrelon Choreon 4.5 Linux - ");
    ks::projectPath = "/home/me/shows/Summer.ksp";
    ks::projectSaved = false;
    EXPECT_EQ(ks::composeWindowTitle(), "Kestrelon Choreon 4.5 Linux - Summer.ksp (unsaved)");
}

TEST_F(ViewStateTest, eachRunOfNonAsciiBytesShowsAsOneQuestionMark)
{
    // The four adjacent bytes after "Gr" collapse into one question mark, while the t between the
    // last two characters keeps them apart. The literal is split because e is a hex digit and
    // would otherwise be read as part of \x9f.
    ks::projectPath = "/home/m\xc3\xbc/Gr\xc3\xa4\xc3\x9f" "e and \xc3\xa9t\xc3\xa9.ksp";
    EXPECT_EQ(ks::composeWindowTitle(), "Kestrelon Choreon 4.5 Linux - Gr?e and ?t?.ksp");
}

TEST_F(ViewStateTest, windowTitleIsSetOnlyWhenItChanges)
{
    // The last argument 0 keeps a driver already chosen in the environment; SDL needs the variable
    // before start-up.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ks::fw::App app;
    ASSERT_TRUE(app.startUp("ViewStateTest", {}, nullptr));
    ks::updateWindowTitle();
    EXPECT_EQ(app.getTitle(), "Kestrelon Choreon 4.5 Linux - ");

    // The composed text has not changed since the last update, so a title set by other code must
    // survive the next one.
    app.setTitle("set elsewhere");
    ks::updateWindowTitle();
    EXPECT_EQ(app.getTitle(), "set elsewhere");

    ks::projectSaved = false;
    ks::updateWindowTitle();
    EXPECT_EQ(app.getTitle(), "Kestrelon Choreon 4.5 Linux -  (unsaved)");
    app.shutDown();
}

TEST_F(ViewStateTest, zoomStaysWithinItsLimits)
{
    struct Case {
        float in, out;
    };
    for (Case c : {Case{100.0f, 20.8f}, Case{0.0f, 0.0008f}, Case{-3.0f, 0.0008f}, Case{0.5f, 0.5f}, Case{20.8f, 20.8f}}) {
        ks::setTimelineZoom(c.in);
        EXPECT_FLOAT_EQ(ks::timelineZoom, c.out) << c.in;
    }
    ks::resetTimelineZoom();
    EXPECT_EQ(ks::timelineZoom, 0.009999f);
    EXPECT_NE(ks::timelineZoom, 0.01f);
}

TEST_F(ViewStateTest, fitZoomMakesNPlusOneMillisecondsFillTheView)
{
    ks::timelineZoom = 0.02f; // 60000 ms visible: 1200 px
    ks::fitTimelineZoom(0);
    EXPECT_FLOAT_EQ(ks::timelineZoom, 20.8f); // 1200 px for 1 ms is beyond the limit
    ks::timelineZoom = 0.0001f; // 6 px wide
    // 6 px shared by 2 + 1 ms gives 2 px per ms.
    ks::fitTimelineZoom(2);
    EXPECT_FLOAT_EQ(ks::timelineZoom, 2.0f);
    ks::visibleEndTime = 0; // nothing visible: the zoom stays usable
    ks::fitTimelineZoom(-1);
    EXPECT_FLOAT_EQ(ks::timelineZoom, 2.0f);
}

TEST_F(ViewStateTest, caretBlinkFlipsEveryTwentyFrames)
{
    ks::resetProjectGlobals();
    EXPECT_EQ(ks::blinkCounter, 0);
    bool start = ks::blinkOn;
    std::vector<int> flips;
    for (int frame = 1; frame <= 60; ++frame) {
        bool before = ks::blinkOn;
        ks::tickBlink();
        if (ks::blinkOn != before)
            flips.push_back(frame);
    }
    EXPECT_EQ(flips, (std::vector<int>{20, 40, 60}));
    // Three flips are an odd number, so the caret ends in the opposite state.
    EXPECT_NE(ks::blinkOn, start);
}

TEST_F(ViewStateTest, projectResetClearsTheProjectValues)
{
    ks::projectUntitled = false;
    ks::lastSaveTime = 12.0;
    ks::isPlaying = ks::isRepeat = true;
    ks::currentTime = ks::showStartTime = ks::showEndTime = ks::musicLength = ks::mouseTime = 500;
    ks::timelineOffsetX = 40.0f;
    ks::timelineZoom = 3.0f;
    ks::resetProjectGlobals();
    EXPECT_TRUE(ks::projectUntitled);
    EXPECT_FALSE(ks::projectSaved);
    EXPECT_EQ(ks::lastSaveTime, 0.0);
    EXPECT_FALSE(ks::isPlaying || ks::isRepeat);
    EXPECT_EQ(ks::currentTime + ks::showStartTime + ks::showEndTime + ks::musicLength + ks::mouseTime, 0);
    EXPECT_EQ(ks::timelineOffsetX, 0.0f);
    EXPECT_EQ(ks::timelineZoom, 3.0f); // the zoom belongs to the view, not the project
}

} // namespace
