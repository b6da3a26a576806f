/*
 * Runs the application framework on an offscreen SDL window and checks what it delivers to an
 * application and when. RecordingApp stores the calls it gets, AppTest starts and stops it around
 * each fixture test, and the tests queue input that reaches it once processEvents() or stepFrame()
 * runs. Assertions on delivered input therefore have to come after one of those calls. The signal
 * test uses run() instead, because it needs the whole loop from start to cleanup, and the last
 * test exercises the Signal class without a window.
 */
#include "fw/App.h"
#include "fw/Dialogs.h"
#include "support/FakeClock.h"
#include "support/StandInChooser.h"
#include "support/SyntheticInput.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>

namespace {

using ks::fw::KeyEvent;
using ks::fw::MouseEvent;

// Records what the framework delivers.
class RecordingApp : public ks::fw::App {
public:
    void setup() override { ++setups; }
    void update() override
    {
        // Counted before the hook is called, so the hook sees 1 in the first frame.
        ++updates;
        if (onUpdate)
            onUpdate(updates);
    }
    bool needsDraw() override
    {
        // Counting the questions apart from the draws lets a test tell a frame that was never
        // asked from one that was asked and declined.
        ++drawQuestions;
        return wantsDraw;
    }
    void draw() override { ++draws; }
    // The mouse handlers share one list and tag each entry with its kind, so a test can check the
    // order across kinds. Key presses and releases go to separate lists, and their order relative
    // to each other is not kept.
    void mouseDown(MouseEvent e) override { mouse.push_back({"down", e}); }
    void mouseUp(MouseEvent e) override { mouse.push_back({"up", e}); }
    void mouseMove(MouseEvent e) override { mouse.push_back({"move", e}); }
    void mouseDrag(MouseEvent e) override { mouse.push_back({"drag", e}); }
    void mouseWheel(MouseEvent e) override { mouse.push_back({"wheel", e}); }
    void keyDown(KeyEvent e) override { keysDown.push_back(e); }
    void keyUp(KeyEvent e) override { keysUp.push_back(e); }
    void fileDrop(ks::fw::FileDropEvent e) override { drops.push_back(e.getFiles()); }
    void cleanup() override { ++cleanups; }
    bool closeRequested() override
    {
        // The answer comes from closeAgrees, so a test can play both an application that lets
        // itself be closed and one that refuses.
        ++closeQuestions;
        return closeAgrees;
    }

    int setups = 0, updates = 0, draws = 0, cleanups = 0, drawQuestions = 0, closeQuestions = 0;
    bool wantsDraw = true;
    bool closeAgrees = true;
    // Runs inside update(), which lets a test block or raise a signal in the middle of a frame.
    std::function<void(int)> onUpdate;
    std::vector<std::pair<std::string, MouseEvent>> mouse;
    std::vector<KeyEvent> keysDown, keysUp;
    std::vector<std::vector<std::filesystem::path>> drops;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The final 0 keeps a driver that is already set in the environment, so the tests can also
        // be run on a visible display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against an
        // application that did not start.
        ASSERT_TRUE(app.startUp("AppTest", {"AppTest"}, [](ks::fw::AppSettings* s) { s->setWindowSize({320, 200}); }));
        ASSERT_EQ(app.setups, 1);
    }
    // Also runs after tests that have already shut the application down, so shutDown() has to
    // tolerate being repeated.
    void TearDown() override { app.shutDown(); }

    RecordingApp app;
};

// SDL 2 numbers keys without a character, such as the arrows, far above these codes (SDLK_UP is
// 0x40000052), so the framework has to translate them to 273 and the like. The code ignores Shift,
// while the character follows it: Shift and a give code 'a' and character 'A'.
TEST_F(AppTest, keysArriveWithClassicCodesAndCtrlAsCmd)
{
    // An empty text stands for a press without text input. The character must then be worked out
    // from the key and Shift, as in '!' for Shift and 1; when there is text, it is decoded from
    // UTF-8. The modifiers add up: 8 for Shift plus 64 for Ctrl is 72.
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        std::string text;
        int code;
        char32_t ch;
        unsigned modifiers;
    };
    const std::vector<Case> cases = {
        {SDLK_s, KMOD_LCTRL, "", 's', U's', 64},
        {SDLK_a, KMOD_LSHIFT, "A", 'a', U'A', 8},
        {SDLK_a, KMOD_LSHIFT | KMOD_RCTRL, "", 'a', U'A', 72},
        {SDLK_1, KMOD_LSHIFT, "", '1', U'!', 8},
        {SDLK_z, KMOD_LALT, "z", 'z', U'z', 16},
        {SDLK_z, KMOD_LGUI, "", 'z', U'z', 32},
        {SDLK_e, KMOD_NONE, "\xc3\xa9", 'e', U'\u00e9', 0},
        {SDLK_BACKSPACE, KMOD_NONE, "", 8, 8, 0},
        {SDLK_TAB, KMOD_NONE, "", 9, 9, 0},
        {SDLK_RETURN, KMOD_NONE, "", 13, 13, 0},
        {SDLK_ESCAPE, KMOD_NONE, "", 27, 27, 0},
        {SDLK_SPACE, KMOD_NONE, " ", 32, U' ', 0},
        {SDLK_DELETE, KMOD_NONE, "", 127, 127, 0},
        {SDLK_KP_0, KMOD_NONE, "", 256, U'0', 0},
        {SDLK_KP_MINUS, KMOD_NONE, "", 269, U'-', 0},
        {SDLK_KP_ENTER, KMOD_NONE, "", 271, U'\r', 0},
        {SDLK_UP, KMOD_NONE, "", 273, 0, 0},
        {SDLK_DOWN, KMOD_NONE, "", 274, 0, 0},
        {SDLK_RIGHT, KMOD_NONE, "", 275, 0, 0},
        {SDLK_LEFT, KMOD_NONE, "", 276, 0, 0},
        {SDLK_HOME, KMOD_NONE, "", 278, 0, 0},
        {SDLK_END, KMOD_NONE, "", 279, 0, 0},
        {SDLK_PAGEUP, KMOD_NONE, "", 280, 0, 0},
        {SDLK_PAGEDOWN, KMOD_NONE, "", 281, 0, 0},
        {SDLK_F1, KMOD_NONE, "", 282, 0, 0},
        {SDLK_RSHIFT, KMOD_RSHIFT, "", 303, 0, 8},
        {SDLK_LSHIFT, KMOD_LSHIFT, "", 304, 0, 8},
        {SDLK_RCTRL, KMOD_RCTRL, "", 305, 0, 64},
        {SDLK_LCTRL, KMOD_LCTRL, "", 306, 0, 64},
    };
    for (const auto& c : cases)
        ks::test::sendKeyDown(c.sym, c.mod, c.text);
    ks::test::sendKeyUp(SDLK_s, KMOD_LCTRL);
    app.processEvents();

    // Fatal, since the loop below indexes keysDown by the position of the case.
    ASSERT_EQ(app.keysDown.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(SDL_GetKeyName(cases[i].sym));
        EXPECT_EQ(app.keysDown[i].getCode(), cases[i].code);
        EXPECT_EQ(app.keysDown[i].getCharUtf32(), cases[i].ch);
        EXPECT_EQ(app.keysDown[i].getModifiers(), cases[i].modifiers);
    }
    ASSERT_EQ(app.keysUp.size(), 1u);
    EXPECT_EQ(app.keysUp[0].getCode(), 's');
    // Ctrl is reported as the command key, so code that asks for Ctrl itself gets false.
    EXPECT_TRUE(app.keysUp[0].isMetaDown());
    EXPECT_FALSE(app.keysUp[0].isControlDown());
}

// A move counts as a drag as long as any button is held. After the left button goes up the right
// one is still down, so the next move is a drag again, and only the move after the second release
// is plain.
TEST_F(AppTest, mouseEventsFollowTheButtons)
{
    ks::test::sendMouseMove(10, 20);
    ks::test::sendMouseDown(11, 21, SDL_BUTTON_LEFT, KMOD_LSHIFT);
    // Mouse events see the keyboard state of the moment they are delivered.
    app.processEvents();
    ks::test::sendMouseMove(15, 25);
    // No modifier is passed from here on, so the drag checked below must not carry over Shift from
    // the first press.
    ks::test::sendMouseDown(15, 25, SDL_BUTTON_RIGHT);
    ks::test::sendMouseUp(16, 26, SDL_BUTTON_LEFT);
    ks::test::sendMouseMove(17, 27);
    ks::test::sendMouseUp(18, 28, SDL_BUTTON_RIGHT);
    ks::test::sendMouseMove(19, 29);
    ks::test::sendMouseWheel(-2.0f, 5, 6);
    app.processEvents();

    std::vector<std::string> kinds;
    for (auto& [kind, e] : app.mouse)
        kinds.push_back(kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"move", "down", "drag", "down", "up", "drag", "up", "move", "wheel"}));

    const MouseEvent& press = app.mouse[1].second;
    EXPECT_TRUE(press.isLeft());
    EXPECT_TRUE(press.isLeftDown());
    EXPECT_TRUE(press.isShiftDown());
    EXPECT_EQ(press.getPos(), glm::ivec2(11, 21));

    const MouseEvent& drag = app.mouse[2].second;
    EXPECT_TRUE(drag.isLeftDown());
    EXPECT_FALSE(drag.isShiftDown());
    EXPECT_EQ(drag.getPos(), glm::ivec2(15, 25));

    // isRight() names the button that caused the event, while isLeftDown() tells what is held at
    // that moment, so both are true for this press.
    const MouseEvent& rightPress = app.mouse[3].second;
    EXPECT_TRUE(rightPress.isRight());
    EXPECT_TRUE(rightPress.isLeftDown());

    // On a release the causing button no longer counts as held: isLeft() is true and isLeftDown()
    // false.
    const MouseEvent& leftRelease = app.mouse[4].second;
    EXPECT_TRUE(leftRelease.isLeft());
    EXPECT_FALSE(leftRelease.isLeftDown());
    EXPECT_TRUE(leftRelease.isRightDown());

    EXPECT_TRUE(app.mouse[5].second.isRight()); // drag with the right button still held

    const MouseEvent& wheel = app.mouse[8].second;
    EXPECT_FLOAT_EQ(wheel.getWheelIncrement(), -2.0f);
    EXPECT_EQ(wheel.getPos(), glm::ivec2(5, 6));
}

// SDL reports the files of a drop one event at a time, so the framework has to collect them until
// the drop is complete. The second drop shows that the collection starts afresh, and the paths
// cover a space and a non-ASCII letter.
TEST_F(AppTest, aDropOfSeveralFilesIsOneEvent)
{
    ks::test::sendFileDrop({"/tmp/a b.png", "/tmp/ü.ksp"});
    ks::test::sendFileDrop({"/tmp/c.qfw"});
    app.processEvents();
    ASSERT_EQ(app.drops.size(), 2u);
    EXPECT_EQ(app.drops[0], (std::vector<std::filesystem::path>{"/tmp/a b.png", "/tmp/ü.ksp"}));
    EXPECT_EQ(app.drops[1], (std::vector<std::filesystem::path>{"/tmp/c.qfw"}));
}

TEST_F(AppTest, framesRunUpdateThenDrawUntilQuit)
{
    EXPECT_TRUE(app.stepFrame());
    EXPECT_TRUE(app.stepFrame());
    EXPECT_EQ(app.updates, 2);
    EXPECT_EQ(app.draws, 2);
    ks::test::sendQuit();
    // The quit is noticed before the update, so the frame returns false and the count stays at 2.
    EXPECT_FALSE(app.stepFrame());
    EXPECT_EQ(app.updates, 2);
    // Shutting down twice must still run cleanup() once.
    app.shutDown();
    app.shutDown();
    EXPECT_EQ(app.cleanups, 1);
}

TEST_F(AppTest, aFrameWithNothingNewOnlyUpdatesUnlessTheWindowAsksForADraw)
{
    app.wantsDraw = false;
    // The first frame shows the window: it draws whatever the application says.
    EXPECT_TRUE(app.stepFrame());
    // Taken as the baseline: the three idle frames that follow must not add to it.
    const int drawn = app.draws;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(app.stepFrame());
    EXPECT_EQ(app.updates, 4);
    // One question for each of the four frames, including the first, which draws regardless of the
    // answer.
    EXPECT_EQ(app.drawQuestions, 4);
    EXPECT_EQ(app.draws, drawn);
    EXPECT_EQ(app.getDrawnFrames(), static_cast<uint64_t>(drawn));
    EXPECT_EQ(app.getElapsedFrames(), 4u);

    // Uncovered or resized, the window may have lost its picture.
    int expected = drawn;
    for (Uint8 windowEvent : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = windowEvent;
        // The event carries the id of the window that owns the current GL context, so that it
        // counts as meant for the application's window.
        e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        SDL_PushEvent(&e);
        EXPECT_TRUE(app.stepFrame());
        // Each event is good for exactly one forced draw. The expected count rises for the frame
        // that handles it and stays put for the frame after.
        EXPECT_EQ(app.draws, ++expected) << int(windowEvent);
        EXPECT_TRUE(app.stepFrame());
        EXPECT_EQ(app.draws, expected) << int(windowEvent);
    }

    app.wantsDraw = true;
    EXPECT_TRUE(app.stepFrame());
    EXPECT_EQ(app.draws, ++expected);
    EXPECT_EQ(app.getDrawnFrames(), static_cast<uint64_t>(expected));
    // Asked every frame, also when a draw was forced.
    EXPECT_EQ(app.drawQuestions, app.updates);
}

TEST_F(AppTest, clockAndFrameRateAreUnderTheAppsControl)
{
    // Far from the real clock, so a slow start-up cannot blur which clock answers.
    ks::test::FakeClock clock(100000.0);
    app.setClock(clock.fn());
    EXPECT_DOUBLE_EQ(app.getElapsedSeconds(), 100000.0);
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(app.getElapsedSeconds(), 100002.5);
    // A null clock brings back the framework's own, which has been running for far less than 1000
    // seconds.
    app.setClock(nullptr);
    EXPECT_LT(app.getElapsedSeconds(), 1000.0);

    EXPECT_FLOAT_EQ(app.getFrameRate(), 60.0f);
    app.setFrameRate(10.0f);
    EXPECT_FLOAT_EQ(app.getFrameRate(), 10.0f);
    // A rate of 0 is ignored and the previous 10 stays in force.
    app.setFrameRate(0.0f);
    EXPECT_FLOAT_EQ(app.getFrameRate(), 10.0f);
}

// The setters are read back without a frame in between, so they have to take effect at once.
TEST_F(AppTest, windowKeepsWhatItIsGiven)
{
    EXPECT_EQ(app.getWindowSize(), glm::ivec2(320, 200));
    EXPECT_EQ(app.getTitle(), "AppTest");
    EXPECT_FALSE(app.isBorderless());
    app.setWindowSize({400, 300});
    app.setWindowPos({30, 40});
    app.setBorderless(true);
    app.setTitle("Kestrelon - ä.ksp");
    EXPECT_EQ(app.getWindowSize(), glm::ivec2(400, 300));
    EXPECT_EQ(app.getWindowPos(), glm::ivec2(30, 40));
    EXPECT_TRUE(app.isBorderless());
    EXPECT_EQ(app.getTitle(), "Kestrelon - ä.ksp");
    EXPECT_FLOAT_EQ(app.getContentScale(), 1.0f);
    EXPECT_EQ(ks::fw::App::get(), &app);
}

// The window's close while a file chooser waits in the middle of a frame: the chooser ends
// unanswered with that frame, and the next frame asks closeRequested() as any close does, quitting
// when it agrees and running on when it does not.
TEST_F(AppTest, aWindowCloseEndsAWaitingChooserAndIsAskedAtTheNextFrame)
{
    ks::fw::dialogs::setRunner({});
    ks::test::TempDataDir folder;
    const ks::test::StandInChooser chooser(folder.root());
    const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    // The declined close has to come first: an agreed one ends the frames, and nothing would be
    // left to run a second pass on.
    for (const bool agrees : {false, true}) {
        SCOPED_TRACE(agrees ? "the close agreed" : "the close declined");
        chooser.forget();
        app.closeAgrees = agrees;
        app.closeQuestions = 0;
        bool opened = false;
        // A marker that is not empty, so that an empty path later proves that openFile() returned
        // and was not merely never called.
        std::filesystem::path chosen = "unset";
        app.onUpdate = [&](int) {
            // update() runs again in the second frame of the pass; without this guard it would
            // open another chooser there.
            if (!std::exchange(opened, true))
                chosen = ks::fw::dialogs::openFile(folder.root(), {}, "Open");
        };
        std::optional<ks::test::StandInChooser::Pids> pids;
        // Atomic because the other thread polls it while this one sets it. pids needs no such
        // care, as it is read here only after the join.
        std::atomic<bool> frameEnded{false};
        // openFile() holds the main thread inside stepFrame(), so the close has to come from a
        // second thread.
        std::thread user([&] {
            pids = chooser.waitUntilUp();
            ks::test::sendWindowClose(window);
            // A close that went unnoticed would leave the frame waiting for good: the chooser goes
            // then, and the test fails rather than hangs.
            if (!ks::test::waitFor([&] { return frameEnded.load(); }) && pids)
                kill(pids->chooser, SIGKILL);
        });
        EXPECT_TRUE(app.stepFrame());
        // Set before the join, or the thread would wait out its whole timeout for a frame that has
        // already ended.
        frameEnded = true;
        // Joined before any ASSERT can leave the test, since destroying a thread that is still
        // joinable terminates the program.
        user.join();
        ASSERT_TRUE(pids) << "the chooser never came up";
        EXPECT_TRUE(chosen.empty()) << "answered as cancelled";
        EXPECT_TRUE(ks::test::StandInChooser::gone(pids->chooser));
        EXPECT_EQ(app.closeQuestions, 0) << "asked in the middle of a frame";
        // An agreed close makes the frame return false, a declined one lets it go on; either way
        // the application is asked once.
        EXPECT_EQ(app.stepFrame(), !agrees);
        EXPECT_EQ(app.closeQuestions, 1);
    }
}

// SIGTERM, SIGINT and SIGHUP (the terminal that started it closed) quit through the cleanup at
// the next frame; a hang-up ignored from the start (nohup) stays ignored.
TEST(AppRunTest, aSignalToQuitEndsTheRunThroughCleanup)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    struct Case {
        const char* name;
        int signal;
        bool ignoredFromTheStart;
        // A signal raised in frame 3 is acted on before the next update, which leaves the count at
        // 3. The ignored hang-up changes nothing, so that run goes on to frame 5.
        int updates;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM, false, 3}, Case{"SIGINT", SIGINT, false, 3},
                          Case{"SIGHUP", SIGHUP, false, 3}, Case{"SIGHUP under nohup", SIGHUP, true, 5}}) {
        SCOPED_TRACE(c.name);
        struct sigaction before {};
        // Only reads the current handling of SIGHUP, so that it can be put back after the case.
        sigaction(SIGHUP, nullptr, &before);
        // Set before run(), as nohup does for a program it starts; the framework has to find the
        // signal ignored and leave it so.
        if (c.ignoredFromTheStart)
            std::signal(SIGHUP, SIG_IGN);
        {
            // The inner block destroys the application before SIGHUP is restored.
            RecordingApp app;
            app.onUpdate = [&](int frame) {
                if (frame == 3)
                    std::raise(c.signal);
                // Ends the run that the ignored hang-up leaves running.
                if (frame == 5)
                    std::raise(SIGTERM);
            };
            // Being ended by a signal still counts as a normal exit, with return value 0.
            EXPECT_EQ(app.run("AppTest", {"AppTest"}, nullptr), 0);
            EXPECT_EQ(app.updates, c.updates);
            EXPECT_EQ(app.cleanups, 1);
        }
        // Without this, an ignored SIGHUP would stay in place for whatever test runs next in the
        // process.
        sigaction(SIGHUP, &before, nullptr);
    }
}

// Connection order decides only between equal priorities: a and b share 0 and keep their order, c
// with 5 runs before them although it was connected later, and d with -1 comes last.
TEST(SignalTest, higherPriorityRunsFirstThenConnectionOrder)
{
    ks::fw::Signal<int> signal;
    std::vector<std::string> calls;
    signal.connect(0, [&](int v) { calls.push_back("a" + std::to_string(v)); });
    // connect() returns the handle that disconnect() takes; removing b must leave the order of the
    // others as it was.
    int b = signal.connect(0, [&](int v) { calls.push_back("b" + std::to_string(v)); });
    signal.connect(5, [&](int v) { calls.push_back("c" + std::to_string(v)); });
    signal.connect(-1, [&](int v) { calls.push_back("d" + std::to_string(v)); });
    signal.emit(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"c1", "a1", "b1", "d1"}));
    calls.clear();
    signal.disconnect(b);
    signal.emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"c2", "a2", "d2"}));
}

} // namespace
