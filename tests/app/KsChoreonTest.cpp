/*
 * Drives the whole application frame by frame on a clock the tests set by hand, and checks
 * start-up, input, dropped files, actions, history, log and shutdown. A test calls start() first
 * and, where it needs the finished window, runToRunning(). Synthetic events wait until
 * processEvents() or frame() handles them, while posted actions wait for a frame. Much of what is
 * checked lives in globals of ks, such as paths, the show's end time and the status messages, so
 * the order of reads and frames matters.
 */
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/Developer.h"
#include "core/StatusMessages.h"
#include "app/KsChoreon.h"
#include "model/TrackList.h"
#include "ui/ConfirmDialog.h"
#include "core/ViewState.h"
#include "comm/SerialSniffer.h"
#include "elements/RqSolidElement.h"
#include "export/ZpoiGenerator.h"
#include "media/StoredBufferList.h"
#include "fw/Assets.h"
#include "fw/Dialogs.h"
#include "fw/Image.h"
#include "fw/Log.h"
#include "model/TrackGroup.h"
#include "props/DeviceConfig.h"
#include "support/AppFixture.h"
#include "support/SyntheticInput.h"
#include "timeline/history/History.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

namespace {

using ks::KsChoreon;
namespace fw = ks::fw;

// A file that cannot be opened gives an empty list, because the first getline fails; callers
// cannot tell it from an empty file.
std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class KsChoreonTest : public ks::test::AppFixture {
protected:
    // Reads the log file afresh at each call, so lines written since the last call are seen. The
    // text must lie within one line.
    bool logHas(const std::string& text)
    {
        for (const auto& line : readLines(logFile))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Late start-up work (fonts, worker results) redraws windows, which counts as activity:
    // step quiet seconds until a frame finds nothing new, however loaded the machine is.
    void runUntilIdle()
    {
        // Steps of 3 s are longer than the 2 s without input after which the application
        // throttles, so one quiet frame is enough. The limit of 100 steps turns an application
        // that keeps redrawing into a failure instead of an endless loop.
        for (int i = 0; i < 100 && !app->isIdleThrottled(); ++i) {
            clock.advance(3.0);
            frame();
        }
        // A failed ASSERT leaves just this helper; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(app->isIdleThrottled());
    }
};

TEST_F(KsChoreonTest, startUpStatesAdvanceAtTheirFrames)
{
    start();
    // The splash is 700 x 400 and centred: on a 1920 x 1080 display, (1920 - 700) / 2 = 610 and
    // (1080 - 400) / 2 = 340.
    EXPECT_EQ(app->getWindowSize(), glm::ivec2(700, 400));
    EXPECT_EQ(app->getWindowPos(), glm::ivec2(610, 340));
    EXPECT_TRUE(app->isBorderless());
    EXPECT_FLOAT_EQ(app->getFrameRate(), 60.0f);

    frame(); // splash drawn
    EXPECT_EQ(app->getStartupState(), KsChoreon::StateSplashDrawn);
    EXPECT_FALSE(app->isPostSetupDone());

    // Puts post-setup half a second after the splash was drawn, which shows that the wait counts
    // from the splash and not from the end of post-setup.
    clock.advance(0.5);
    frame(); // post-setup, then the wait begins
    EXPECT_TRUE(app->isPostSetupDone());
    EXPECT_EQ(app->getStartupState(), KsChoreon::StateSplashWait);

    clock.set(2.5); // exactly 1.5 s after the splash time: not yet
    frame();
    EXPECT_EQ(app->getStartupState(), KsChoreon::StateSplashWait);
    // The wait has to be exceeded, not just reached: with the splash at 1.0, the time 2.5 gives
    // exactly 1.5 and stays, 2.51 gives 1.51 and moves on.
    clock.set(2.51);
    frame();
    EXPECT_EQ(app->getStartupState(), KsChoreon::StateSizing);

    // The frame above entered the sizing state. Four more frames stay in it, after which size,
    // position and border are final, and the fifth reaches the running state.
    for (int i = 1; i <= 4; ++i) {
        frame();
        EXPECT_EQ(app->getStartupState(), KsChoreon::StateSizing) << "sizing frame " << i;
    }
    EXPECT_EQ(app->getWindowSize(), glm::ivec2(1280, 800));
    EXPECT_EQ(app->getWindowPos(), glm::ivec2(320, 140));
    EXPECT_FALSE(app->isBorderless());
    frame();
    EXPECT_EQ(app->getStartupState(), KsChoreon::StateRunning);

    frame();
    EXPECT_EQ(app->getTitle(), "Kestrelon Choreon 4.5 Linux - newProject.ksp");
}

TEST_F(KsChoreonTest, splashPictureFillsTheWindowAndTheRunningFrameIsBackground)
{
    start();
    frame();
    // Draw again without swapping, so the picture can be read back from the window.
    app->draw();
    // The bare draw moves the start-up state on as well: frame() had left it at StateSplashDrawn.
    ASSERT_EQ(app->getStartupState(), KsChoreon::StateSplashWait);
    auto pixelAt = [](int x, int y) {
        std::array<unsigned char, 4> px{};
        // What was drawn without a swap is still in the back buffer.
        glReadBuffer(GL_BACK);
        // OpenGL counts rows from the bottom, the picture from the top. In the 400 high window, y
        // = 20 is therefore read from row 379.
        glReadPixels(x, 400 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const fw::Surface picture = fw::loadImage(fw::getAssetPath("splash.png"));
    for (glm::ivec2 p : {glm::ivec2(20, 20), glm::ivec2(100, 200), glm::ivec2(450, 230), glm::ivec2(690, 390)}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        auto got = pixelAt(p.x, p.y);
        // The same coordinates are used for window and picture, so the check holds only while the
        // splash is shown unscaled from the top left corner. The tolerance of 2 leaves room for
        // rounding.
        auto want = picture.getPixel(p);
        EXPECT_NEAR(got[0], want.r, 2);
        EXPECT_NEAR(got[1], want.g, 2);
        EXPECT_NEAR(got[2], want.b, 2);
    }

    // Goes past the 1.5 s splash wait; the loop below does not touch the clock itself, it just
    // runs frames.
    clock.advance(1.6);
    while (app->getStartupState() != KsChoreon::StateRunning)
        frame();
    app->draw();
    std::array<unsigned char, 4> px{};
    // No flip here: the point is 10 pixels from the bottom left corner. 0.159 x 255 is 40.5, hence
    // the tolerance of 1 around 41.
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_NEAR(px[0], 41, 1); // the background grey 0.159
    EXPECT_EQ(px[0], px[1]);
    EXPECT_EQ(px[1], px[2]);
}

TEST_F(KsChoreonTest, windowsAreCentredOnTheFirstDisplay)
{
    struct Case {
        fw::Display display;
        glm::ivec2 splashPos, size, pos;
    };
    // The splash is centred as 700 x 400: (1280 - 700) / 2 = 290. The main window is 1280 x 800
    // where that fits with room to spare; on the 1280 x 800 display it shrinks by 100 each way,
    // leaving 50 at each edge. The third display starts at x = 1920, which is added to the centred
    // position: 1920 + 320 = 2240.
    const std::vector<Case> cases = {
        {fw::Display(0, {0, 0}, {1280, 800}), {290, 200}, {1180, 700}, {50, 50}},
        {fw::Display(0, {0, 0}, {2560, 1440}), {930, 520}, {1280, 800}, {640, 320}},
        {fw::Display(0, {1920, 0}, {1920, 1080}), {2530, 340}, {1280, 800}, {2240, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.getWidth());
        // Has to come before start(), which already places the splash window.
        fw::Display::overrideDisplays(std::vector{c.display});
        start();
        EXPECT_EQ(app->getWindowPos(), c.splashPos);
        runToRunning();
        EXPECT_EQ(app->getWindowSize(), c.size);
        EXPECT_EQ(app->getWindowPos(), c.pos);
        // Each pass starts another application in the same process, so the last one is stopped and
        // its file loggers are removed before the next start().
        stop();
        fw::log::removeFileLoggers();
    }
}

TEST_F(KsChoreonTest, aDoubleClickIsToldByTheClickCountTheDesktopGaveThePress)
{
    start();
    runToRunning();
    // Each press as the desktop reports it, handled at application time `t`.
    auto pressAt = [&](double t, uint8_t clicks, uint8_t button = SDL_BUTTON_LEFT) {
        // The returned time tells how the press was taken. A single left click gives back `t`; the
        // second press of a double click, or another button, leaves the time of the earlier left
        // click.
        clock.set(t);
        ks::test::sendMouseDown(100, 100, button, KMOD_NONE, clicks);
        ks::test::sendMouseUp(100, 100, button, KMOD_NONE, clicks);
        app->processEvents();
        return app->getLastLeftClickTime();
    };
    EXPECT_EQ(pressAt(10.0, 1), 10.0);
    // Handled 0.6 s later by a slow frame, yet the second press of a double click.
    EXPECT_EQ(pressAt(10.6, 2), 10.0);
    // A third press in a row is single again, a fourth double.
    EXPECT_EQ(pressAt(10.7, 3), 10.7);
    EXPECT_EQ(pressAt(10.8, 4), 10.7);
    EXPECT_EQ(pressAt(10.9, 1, SDL_BUTTON_RIGHT), 10.7);
    // Two presses handled in one frame that the desktop counted apart are two single clicks.
    EXPECT_EQ(pressAt(11.0, 1), 11.0);
    EXPECT_EQ(pressAt(11.0001, 1), 11.0001);
}

// The limit is 2 s since the last input and has to be exceeded: 2.0 s still runs at 60 frames a
// second, 2.01 s drops to 10.
TEST_F(KsChoreonTest, idleThrottlingDropsToTenAndInputRestoresSixty)
{
    start();
    runToRunning();
    runUntilIdle();
    clock.advance(1.0);
    ks::test::sendMouseMove(5, 5);
    frame();
    double input = clock.now();
    EXPECT_EQ(app->getLastInputTime(), input);

    clock.set(input + 2.0);
    frame();
    EXPECT_FALSE(app->isIdleThrottled());
    EXPECT_FLOAT_EQ(app->getFrameRate(), 60.0f);

    clock.set(input + 2.01);
    frame();
    EXPECT_TRUE(app->isIdleThrottled());
    EXPECT_FLOAT_EQ(app->getFrameRate(), 10.0f);

    ks::test::sendMouseMove(6, 6);
    app->processEvents(); // restored before the next update runs
    EXPECT_FALSE(app->isIdleThrottled());
    EXPECT_FLOAT_EQ(app->getFrameRate(), 60.0f);

    // Counted from the mouse move just handled, so 2.5 s is again beyond the limit. The key press
    // then shows that keys count as input once the application runs.
    clock.advance(2.5);
    frame();
    EXPECT_TRUE(app->isIdleThrottled());
    ks::test::sendKeyPress(SDLK_x);
    app->processEvents();
    EXPECT_FLOAT_EQ(app->getFrameRate(), 60.0f);
}

TEST_F(KsChoreonTest, beforeRunningOnlyMovesAndPressesCountAsInput)
{
    start();
    frame();
    frame();
    ASSERT_EQ(app->getStartupState(), KsChoreon::StateSplashWait);
    double before = app->getLastInputTime();
    // Moves the clock so that an input time wrongly renewed would differ from `before`. No frame
    // is run from here on, so the checks stay in the splash wait asserted above.
    clock.advance(0.4);
    ks::test::sendKeyPress(SDLK_a);
    ks::test::sendMouseWheel(1.0f);
    ks::test::sendMouseUp(3, 3);
    app->processEvents();
    EXPECT_EQ(app->getLastInputTime(), before);

    ks::test::sendMouseMove(4, 4);
    app->processEvents();
    EXPECT_EQ(app->getLastInputTime(), clock.now());
    clock.advance(0.4);
    ks::test::sendMouseDown(4, 4);
    app->processEvents();
    EXPECT_EQ(app->getLastInputTime(), clock.now());
    // A left press is also remembered as a click before the running state.
    EXPECT_EQ(app->getLastLeftClickTime(), clock.now());
}

// The files given open, and the offer to restore an autosave still comes.
TEST_F(KsChoreonTest, commandLineFilesKeepTheAutosaveOffer)
{
    // Posted by the test itself before start-up; takeAction() returning true afterwards means that
    // start-up left the request in place.
    ks::postAction(ks::action::OpenAutosave);
    start({"KsChoreon", "/shows/a.ksp", "/pics/b.png"});
    frame();
    // The first frame draws the splash, the second does post-setup, where the arguments are
    // logged.
    frame();
    EXPECT_TRUE(ks::takeAction(ks::action::OpenAutosave));
    EXPECT_TRUE(logHas("Arg: /shows/a.ksp"));
    EXPECT_TRUE(logHas("Arg: /pics/b.png"));
}

TEST_F(KsChoreonTest, withoutArgumentsTheAutosaveOfferStays)
{
    ks::postAction(ks::action::OpenAutosave);
    start();
    frame();
    frame();
    EXPECT_TRUE(ks::takeAction(ks::action::OpenAutosave));
    // Looks for the bare prefix, so a logged argument of whatever name would fail the test.
    EXPECT_FALSE(logHas("Arg: "));
}

TEST_F(KsChoreonTest, aDropDuringTheSplashIsHandledLikeACommandLine)
{
    ks::postAction(ks::action::OpenAutosave);
    start();
    ks::test::sendFileDrop({"/shows/first.ksp", "/shows/second.ksp"});
    frame();
    // Of the two dropped projects the first is kept. The empty first entry fills the place that
    // the program name has on a real command line.
    EXPECT_EQ(app->getPendingCmdArgs(), (std::vector<std::string>{"", "/shows/first.ksp"}));
    frame();
    EXPECT_TRUE(logHas("Arg: /shows/first.ksp"));
    EXPECT_FALSE(logHas("second.ksp"));
    EXPECT_TRUE(ks::takeAction(ks::action::OpenAutosave));
}

// Takes the messages as it reads them, so a second call returns just what has been added since. A
// frame may take them too, which is why tests read them straight after processEvents().
std::vector<std::string> statusTexts()
{
    std::vector<std::string> out;
    for (const auto& m : ks::takeStatusMessages())
        out.push_back(m.text);
    return out;
}

TEST_F(KsChoreonTest, droppedFilesNoRuleTakesAreCountedAsSkipped)
{
    start();
    runToRunning();
    // Extensions compare exactly: a project in capitals is not a project.
    ks::test::sendFileDrop({"/shows/a.ksp", "/shows/b.KSP", "/notes/c.txt", "/fw/d.qfw", "/bin/noext", "/shows/e.zpp"});
    app->processEvents();
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"2 files were skipped"}));

    // Both extensions have a rule, so there is no message at all rather than a count of zero. The
    // check above has already taken the earlier message.
    ks::test::sendFileDrop({"/shows/a.ksp", "/fw/d.qfw"});
    app->processEvents();
    EXPECT_TRUE(statusTexts().empty());

    // A folder among the files wins and the files are ignored: it becomes the image library.
    ks::test::sendFileDrop({"/notes/c.txt", data.root().string(), "/notes/f.txt"});
    app->processEvents();
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Image library opened"});
    EXPECT_EQ(ks::libraryDir, data.root());
}

TEST_F(KsChoreonTest, droppedProjectFilesOpenThroughTheirReader)
{
    start();
    runToRunning();
    const auto dir = data.root() / "shows";
    std::filesystem::create_directories(dir / "images");
    // The temporary stream closes at the end of this statement, so the project is completely
    // written before it is dropped.
    std::ofstream(dir / "Fire show.zpp") << R"({"soundLoaded": false, "buff": [], "devType": 136,
        "compo": {"sourceId": [], "startTime": [], "endTime": [], "scale": [], "spacing": []},
        "timeActive": 1000, "timeActiveStart": 0})";
    ks::test::sendFileDrop({(dir / "Fire show.zpp").string()});
    app->processEvents();
    // The drop is handled by processEvents(), but the result is looked at after a frame, which
    // gives the requested opening its turn.
    frame();
    ASSERT_EQ(app->getTrackList()->getGroups(true).size(), 1u);
    EXPECT_EQ(app->getTrackList()->getGroups(true)[0]->getName(), "Fire show");
    EXPECT_EQ(ks::projectPath, dir / "Fire show.zpp");
    EXPECT_TRUE(std::filesystem::exists(data.appData() / "setting.json"));

    // Unsaved now: the next open asks first.
    ks::projectSaved = false;
    ks::test::sendFileDrop({(dir / "Fire show.zpp").string()});
    app->processEvents();
    frame();
    bool asked = false;
    // Other dialogs may be in the list, so one match of type and exact question is enough.
    for (const auto& d : ks::Dialog::removeClosed())
        if (auto c = std::dynamic_pointer_cast<ks::ConfirmDialog>(d))
            asked = asked || c->text == "Any unsaved changes will be lost.\n\nOpen project?";
    EXPECT_TRUE(asked);
}

TEST_F(KsChoreonTest, commandLineFilesNoRuleTakesAreReported)
{
    start({"KsChoreon", "/notes/c.txt"});
    frame();
    frame();
    // After the image library's notice of the folder it opened.
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"Image library opened", "1 files were skipped"}));
}

TEST_F(KsChoreonTest, aWindowRedrawCountsAsActivity)
{
    start();
    runToRunning();
    runUntilIdle();
    // Called directly, with no frame after it: the listener itself must lift the throttling and
    // renew the input time.
    ks::onWindowRedrawn.call();
    EXPECT_FALSE(app->isIdleThrottled());
    EXPECT_FLOAT_EQ(app->getFrameRate(), 60.0f);
    EXPECT_EQ(app->getLastInputTime(), clock.now());
}

TEST_F(KsChoreonTest, cleanupDropsEveryListener)
{
    start();
    int calls = 0;
    // A listener of the test's own, added after start-up. It must be dropped at shutdown along
    // with the ones the application added.
    ks::onSetTime.add([&](int) { ++calls; });
    app->shutDown();
    ks::onSetTime.call(5);
    ks::onWindowRedrawn.call();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ks::onWindowRedrawn.size(), 0u);
}

// Workers that outlive the cleanup would use the log and the status line while the process
// destroys them.
TEST_F(KsChoreonTest, cleanupStopsTheGenerationsStillRunning)
{
    start();
    ks::Rectf area, clip;
    const ks::DeviceSegment segment(80, ks::HardwareParams(1840.0, 1000.0, 96.0f, 2));
    auto group = std::make_shared<ks::TrackGroup>(&area, &clip);
    ks::DeviceConfig model;
    model.segments = {segment};
    group->setDeviceConfig(model);
    // 8000 / 4 = 2000 elements, end to end from 0-4 to 7996-8000, fill the show up to the end time
    // set below and give the workers plenty to do.
    for (int t = 0; t < 8000; t += 4) {
        auto element = std::make_shared<ks::RqSolidElement>(ks::Color(1, 0, 0));
        element->setTimes(t, t + 4);
        group->getFirstTrack()->addElement(element, false);
    }
    // The end time is a global shared with the other tests of this process, so it is put back at
    // the end.
    const int savedEnd = ks::showEndTime;
    ks::showEndTime = 8000;
    ks::ZpoiGenerator generator(group);
    generator.generateZpoi(segment, 0, 0);
    app->shutDown();
    // The generator is still in scope here, so the zero comes from shutDown() and not from the
    // generator's destruction.
    EXPECT_EQ(ks::ZpoiGenerator::runningWorkers(), 0);
    ks::showEndTime = savedEnd;
}

TEST_F(KsChoreonTest, fitTo16x9KeepsTheWidth)
{
    start();
    runToRunning();
    ks::postAction(ks::action::FitWindow16x9);
    frame();
    // 1280 x 9 / 16 = 720; the height was 800 before.
    EXPECT_EQ(app->getWindowSize(), glm::ivec2(1280, 720));
    // Taken once; the start-up's new project leaves the preview-mode request of the track view.
    const auto& pending = ks::pendingActions();
    EXPECT_EQ(std::count(pending.begin(), pending.end(), ks::action::FitWindow16x9), 0);
}

// Requests posted in one frame run in the action table's order, whatever order they came in:
// both export dialogs, the pixel-prop one first, then the window fit.
TEST_F(KsChoreonTest, theApplicationsOwnActionsRunInTableOrder)
{
    start();
    runToRunning();
    // A selected prop, which both exports write.
    app->getTrackList()->addNewGroup(ks::DeviceConfig::getPreset(80), true);
    frame();
    const glm::ivec2 before = app->getWindowSize();
    // Were the window already 1280 x 720, the sizes recorded at the dialogs could not show whether
    // the fit ran before or after them.
    ASSERT_NE(before, glm::ivec2(1280, 720));
    const std::filesystem::path folder = data.root() / "exports";
    std::filesystem::create_directories(folder);
    std::vector<glm::ivec2> sizesAtDialogs;
    // Answers the file dialogs in place of the desktop and notes the window size at each. The
    // first is cancelled with exit code 1; the second gets code 0 and the folder followed by a
    // newline.
    fw::dialogs::setRunner([&](const std::vector<std::string>&) {
        sizesAtDialogs.push_back(app->getWindowSize());
        // Only the second dialog is answered: the one that comes second gets the folder.
        return sizesAtDialogs.size() == 2 ? fw::dialogs::RunResult{0, folder.string() + "\n"}
                                          : fw::dialogs::RunResult{1, ""};
    });
    ks::takeStatusMessages(); // what the start-up said
    // Posted in the reverse of the expected order, so running them as they came would fail the
    // checks.
    for (int id : {ks::action::FitWindow16x9, ks::action::ExportQsf, ks::action::ExportZpoi0})
        ks::postAction(id);
    frame();

    EXPECT_EQ(sizesAtDialogs, (std::vector<glm::ivec2>{before, before}));
    EXPECT_EQ(app->getWindowSize(), glm::ivec2(1280, 720));
    std::vector<std::string> texts;
    for (const auto& m : ks::takeStatusMessages())
        texts.push_back(m.text);
    // Guards front() and back(), which must not be called on an empty vector. The first and last
    // texts are compared because other messages may lie between them.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Please select a folder.") << "the pixel-prop export asked first";
    EXPECT_EQ(texts.back(), "RQ Export done: " + app->getTrackList()->getGroups(true).at(0)->getName() + ".")
        << "the script export asked second";
    EXPECT_EQ(ks::exportDir, folder);
}

TEST_F(KsChoreonTest, releasesAskTheHistoryForAStepAndUndoRunsInTheNextFrame)
{
    start();
    runToRunning();
    EXPECT_TRUE(logHas("constructing History..."));
    EXPECT_TRUE(logHas("history setup "));
    const auto history = app->getHistory();
    ASSERT_TRUE(history);
    const int startEnd = ks::showEndTime;

    // No action 30 is posted: the releases alone take the change check.
    ks::showEndTime = startEnd + 5000;
    ks::test::sendMouseDown(100, 100);
    ks::test::sendMouseUp(100, 100);
    app->processEvents();
    frame();
    EXPECT_EQ(history->undoCount, 1);
    ks::showEndTime = startEnd + 7000;
    ks::test::sendKeyPress(SDLK_a);
    app->processEvents();
    frame();
    EXPECT_EQ(history->undoCount, 2);

    // Undo takes two frames: the first turns the action into undoRequested and leaves +7000 in
    // place, the second goes back to +5000. Redo needs two frames for the same reason.
    ks::postAction(ks::action::Undo);
    frame();
    EXPECT_EQ(ks::showEndTime, startEnd + 7000) << "taken at the end of the frame";
    EXPECT_TRUE(history->undoRequested);
    frame();
    EXPECT_EQ(ks::showEndTime, startEnd + 5000);
    ks::postAction(ks::action::Redo);
    frame();
    frame();
    EXPECT_EQ(ks::showEndTime, startEnd + 7000);
}

TEST_F(KsChoreonTest, logTellsTheStartAndEndsWithTheTerminationLine)
{
    start();
    runToRunning();
    // The termination line is written on stopping, so the log is read after this.
    stop();

    auto lines = readLines(logFile);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines.front().find("void ks::KsChoreon::makeLog()"), std::string::npos) << lines.front();
    EXPECT_TRUE(lines.front().ends_with("Logging begin")) << lines.front();
    EXPECT_TRUE(lines.back().ends_with("The application was terminated correctly")) << lines.back();
    // These texts match the log letter for letter, so a change of wording has to be made in both
    // places. Parts that vary, such as the timestamp and the seconds, are left out.
    EXPECT_TRUE(logHas("Starting the application Kestrelon Choreon 4.5Linux "));
    EXPECT_TRUE(logHas("Build timestamp: "));
    EXPECT_TRUE(logHas("Seting windows size & position"));
    EXPECT_TRUE(logHas(" sek"));
    EXPECT_TRUE(std::filesystem::is_directory(data.appData()));
    EXPECT_EQ(ks::libraryDir, data.appData() / "defaultLib");
    EXPECT_EQ(ks::openProjectDir, data.root() / "home");
}

TEST_F(KsChoreonTest, theSerialSnifferSwitchIsAppliedAtStartUp)
{
    // The application has not yet run and made its data folder, so the test creates it and writes
    // the switch before start().
    std::filesystem::create_directories(data.appData());
    std::ofstream(data.appData() / "developer.cfg") << R"({"serialSniffer": 1})";
    start();
    frame();
    frame();
    ASSERT_TRUE(app->isPostSetupDone());
    {
        // Created after post-setup, when the switch has been applied. The inner block destroys it
        // before the folder is looked at.
        ks::SerialSniffer sniffer;
        EXPECT_TRUE(sniffer.isRecording());
    }
    const auto folder = data.appData() / "serialSniffer";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::is_empty(folder));
}

} // namespace

namespace {

// Builds the path below a folder fixed when the tests are compiled; it does not check that the
// file exists.
std::filesystem::path testMedia(const std::string& name)
{
    return std::filesystem::path(KS_TEST_MEDIA_DIR) / name;
}

} // namespace

TEST_F(KsChoreonTest, droppedMusicAndVideoLoadUnlessThatPlayerStillBuffers)
{
    // Set before start() so that it is in place when SDL opens audio. The final 0 keeps a driver
    // already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    start();
    runToRunning();
    auto media = app->getMediaPlayback();
    ASSERT_TRUE(media);
    // A loaded machine may draw a frame slower than the music decodes: the music is held loading.
    struct HoldMusicLoading {
        // The flag is global, so the destructor clears it even when a failed ASSERT returns early
        // from the test.
        HoldMusicLoading() { ks::StoredBufferList::holdLoadingForTests = true; }
        ~HoldMusicLoading() { ks::StoredBufferList::holdLoadingForTests = false; }
    } hold;
    // Music and video go to separate players, so one drop can load both without either being
    // skipped.
    ks::test::sendFileDrop({testMedia("long.flac").string(), testMedia("video-30000-1001.mp4").string()});
    app->processEvents();
    // Read before the frame: the main window's status line takes the messages then.
    EXPECT_TRUE(statusTexts().empty());
    frame();
    EXPECT_EQ(media->getAudioPlayer().getFilePath(), testMedia("long.flac"));
    EXPECT_EQ(media->getVideoPlayer().getFilePath(), testMedia("video-30000-1001.mp4"));
    EXPECT_TRUE(media->getVideoPlayer().hasVideo());
    EXPECT_EQ(ks::musicDir, testMedia("long.flac").parent_path());

    // The next drop is skipped just because the music player is busy, so that has to be true
    // first. The old path still being there after a frame shows that the skipped file was not
    // queued for later.
    ASSERT_TRUE(media->getAudioPlayer().isBuffering());
    ks::test::sendFileDrop({testMedia("tone.mp3").string()});
    app->processEvents();
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"1 files were skipped"}));
    frame();
    EXPECT_EQ(media->getAudioPlayer().getFilePath(), testMedia("long.flac"));
}
