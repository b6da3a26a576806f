#pragma once
// The built application as a user meets it: its own process on a private X server (Xvfb), driven
// through the window system with xdotool (XTEST: real pointer and keys, never events sent to a
// window), with a throwaway home and data folder and the simulated devices of this process listed
// to it as USB serial ports. The test reads back what leaves the process: files on disk, what the
// simulators received, the windows the X server shows (file choosers are zenity windows), pictures
// of the screen, and the application's log (its console output), where the status line's messages
// ("Status: <text>") and the questions and alerts ("Asked: <text> [<button>|<button>]") appear
// as they are shown.
//
// Writing a window test (tests/window/<Name>Test.cpp, built into test_window):
//   sim::ZpoiSim prop;                        // simulators first: they outlive the application
//   WindowSession app;                        // X server, data folder, ports file
//   writeZipEntries(app.folder() / "a.ksp", ...);     // files before the start
//   ASSERT_TRUE(app.start({(app.folder() / "a.ksp").string()}));  // the running main window
//   prop.plugIn();                            // devices any time: the ports file follows
//   const size_t mark = app.logMark();
//   ASSERT_TRUE(app.key("ctrl+s"));
//   ASSERT_TRUE(app.waitForStatus("^Saved a\\.ksp$", mark));  // or a file, a simulator, a window
//   const auto exit = app.quit();             // SIGTERM: the normal cleanup
//   EXPECT_TRUE(exit && exit->clean());       // also no leak or fault under the sanitizers
// Every wait polls for its event with a limit; none waits a fixed time. Wait for each step's
// effect before the next step that needs it (the keys of one frame reach parts of the
// application that act on them in an order of their own), and take a picture to tell a change
// by once the screen has settled (waitForStill). Give a wait the logMark() taken before the
// step, so that an earlier line does not answer it. A test that fails
// keeps its folder (printed, with a picture of the screen and the end of the log); one that
// passes leaves nothing behind.
//
// Coordinates. Positions are in the main window's points, from its upper-left corner (its content,
// not a frame); input helpers add the window's origin. The window's size and place follow from the
// screen alone: the application makes its main window min(1280, width - 100) x min(800,
// height - 100), centred, whatever its settings file says; the default 1380 x 900 screen gives
// 1280 x 800 at (50, 50), and so the same layout every run. Find a position on a picture
// (screenshot() at that size, then measure it) or from the layout code (the status bar runs along
// the bottom, the menu bar along the top), and check that a click landed by a picture of what it
// changes (waitForPicture). Without a window manager (the default) there is no frame and the
// keyboard goes to the window given focusWindow() (the main window at the start), else to the one
// under the pointer; Options::windowManager starts openbox, which gives a new window (a chooser)
// the keyboard as a desktop does.
//
// Threads: one test thread uses the object; the ports file is kept by a thread of its own.
#include "support/ChildProcess.h"
#include "support/SerialPortsFile.h"
#include "support/TempDataDir.h"
#include "support/XServer.h"

#include "fw/Geometry.h"
#include "fw/Surface.h"

#include <glm/vec2.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ks::test {

class WindowSession {
public:
    // Generous: a wait costs its limit only when it fails, and a loaded two-core machine is slow.
    static constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(120);
    // The widest pause of a double click and the narrowest between two single clicks.
    static constexpr std::chrono::milliseconds kDoubleClickPause = std::chrono::milliseconds(100);
    static constexpr std::chrono::milliseconds kSingleClicksPause = std::chrono::milliseconds(800);

    struct Options {
        // The X server's screen; the main window's size follows from it (see above).
        glm::ivec2 screen{1380, 900};
        bool windowManager = false;
    };

    // Starts the X server and the ports file; the application waits for start().
    WindowSession();
    explicit WindowSession(Options options);
    // Kills an application still running (and what it started), then the X server. After a
    // failure: a picture of the screen, the end of the log and the kept folder are printed.
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // ---- before the start ----
    // The test's folder: "home", "data" (XDG_DATA_HOME), the log, pictures and the ports file.
    const std::filesystem::path& folder() const { return data_.root(); }
    // $XDG_DATA_HOME/KsChoreon3, the application's data folder.
    std::filesystem::path dataFolder() const { return data_.appData(); }
    std::filesystem::path home() const { return data_.root() / "home"; }
    const XServer& x() const { return *x_; }
    const SerialPortsFile& ports() const { return *ports_; }

    // Starts the built application with `args` after its name and `environment` over the one it
    // gets (a value of nullopt removes a variable), and waits until its main window runs: its title
    // reads "Kestrelon Choreon ...", it has its size and its picture library has loaded; it is
    // then given the keyboard (with a window manager: activated), as a desktop gives a new window. Fails the test (and returns false) when it does not come up. Once the
    // application has ended, a second start runs it again on the same data folder.
    bool start(const std::vector<std::string>& args = {},
               const std::map<std::string, std::optional<std::string>>& environment = {});
    bool running();
    // The main window's X id, upper-left corner on the screen and size.
    const std::string& window() const { return window_; }
    glm::ivec2 origin() const { return origin_; }
    glm::ivec2 size() const { return size_; }
    // The main window's size on a screen of `screen`.
    static glm::ivec2 mainWindowSize(glm::ivec2 screen);

    // ---- input, in main-window points; each returns once xdotool has handed it over ----
    // As a performer's hands give it: a pause is well inside or well outside any limit it meets,
    // as a busy machine stretches the pause a tool means (never shortens it). Before a step, wait
    // for the state it needs (a title, a picture, a log line): input that lands early does
    // something else.
    bool moveTo(glm::ivec2 at);
    bool click(glm::ivec2 at, int button = 1);
    // Two clicks `pause` apart, well inside the desktop's double-click time of 300 ms (at most
    // kDoubleClickPause).
    bool doubleClick(glm::ivec2 at, std::chrono::milliseconds pause = std::chrono::milliseconds(60), int button = 1);
    // Two single clicks `pause` apart, well outside the double-click time (at least
    // kSingleClicksPause).
    bool twoSingleClicks(glm::ivec2 at, std::chrono::milliseconds pause = kSingleClicksPause, int button = 1);
    bool mouseDown(glm::ivec2 at, int button = 1);
    bool mouseUp(glm::ivec2 at, int button = 1);
    // Press at `from`, move in `steps` to `to`, release there.
    bool drag(glm::ivec2 from, glm::ivec2 to, int steps = 8, int button = 1);
    // Key combinations as xdotool names them, blank-separated: "ctrl+s", "ctrl+shift+z", "Delete",
    // "Return Escape".
    bool key(const std::string& combinations);
    bool keyDown(const std::string& combination);
    bool keyUp(const std::string& combination);
    // Types `text` as key presses into the window that has the keyboard.
    bool type(const std::string& text);
    // Drops `files` on the main window at `at` as a drag from a file manager ends there: the
    // pointer moves there and the files come by XDND (XServer::dropFiles). Returns once the
    // application has taken the drop.
    bool dropFiles(glm::ivec2 at, const std::vector<std::filesystem::path>& files);

    // ---- other windows (choosers, a second copy) ----
    // Shown windows whose title matches the extended regular expression `title`, oldest first.
    // (A zenity chooser has the title the application gives it, e.g. "Save Project As".)
    std::vector<std::string> findWindows(const std::string& title);
    std::optional<std::string> waitForWindow(const std::string& title,
                                             std::chrono::milliseconds limit = kWaitLimit);
    // True once no window's title matches.
    bool waitForNoWindow(const std::string& title, std::chrono::milliseconds limit = kWaitLimit);
    std::string windowName(const std::string& id);
    // Gives `id` the keyboard (with a window manager: raises and activates it).
    bool focusWindow(const std::string& id);

    // ---- what the application shows and logs ----
    // Complete lines of its console output so far: the lines of its log ("|info   | <function>[<line>]
    // <text>", an entry of several lines going on in lines of its own, as the serial port listing
    // does), and what the sanitizers report.
    std::vector<std::string> logLines() const;
    // The number of lines so far: a wait given it looks only at the lines after.
    size_t logMark() const { return logLines().size(); }
    // The first line from `from` on that the ECMAScript regular expression `pattern` finds; nullopt
    // after `limit`, or as soon as the application has ended without one.
    std::optional<std::string> waitForLog(const std::string& pattern, size_t from = 0,
                                          std::chrono::milliseconds limit = kWaitLimit);
    // The texts the status line showed (from line `from` on), in order, each on one line; the
    // same text shown again right after itself is there once.
    std::vector<std::string> statusTexts(size_t from = 0) const;
    // "Text [Button|Button]" of every question and alert opened, in order.
    std::vector<std::string> askedTexts(size_t from = 0) const;
    // The first status text, or question, from `from` on that `pattern` finds (as waitForLog).
    std::optional<std::string> waitForStatus(const std::string& pattern, size_t from = 0,
                                             std::chrono::milliseconds limit = kWaitLimit);
    std::optional<std::string> waitForAsked(const std::string& pattern, size_t from = 0,
                                            std::chrono::milliseconds limit = kWaitLimit);
    // What the screen shows now in `area` of the main window (points from its corner), as RGB.
    fw::Surface grab(fw::Area area) const;
    // Polls pictures of `area` until `condition` holds for one; that picture, else an empty one.
    fw::Surface waitForPicture(fw::Area area, const std::function<bool(const fw::Surface&)>& condition,
                               std::chrono::milliseconds limit = kWaitLimit) const;
    // The picture of `area` once it has stayed the same for `still` (several pictures in a row):
    // the screen has settled, as a picture to tell the next step's change by needs; else an
    // empty one.
    fw::Surface waitForStill(fw::Area area, std::chrono::milliseconds still = std::chrono::seconds(1),
                             std::chrono::milliseconds limit = kWaitLimit) const;
    // True once the window `id` (a chooser) shows something and has stayed the same for a second:
    // a toolkit that has not drawn its window yet may not have given its field the keys either.
    bool waitForWindowDrawn(const std::string& id, std::chrono::milliseconds limit = kWaitLimit);
    // One colour throughout: nothing drawn there (yet).
    static bool isPlain(const fw::Surface& picture);
    // A PNG of the main window (the screen when `wholeScreen`) in the folder's "screens"; empty
    // when it could not be taken.
    std::filesystem::path screenshot(const std::string& name, bool wholeScreen = false);

    // ---- the end ----
    // SIGTERM, as a desktop's logout or `kill` ends it: SDL turns it into a quit through the normal
    // cleanup, without a question. Nullopt while it still runs after `limit`.
    std::optional<ChildExit> quit(std::chrono::milliseconds limit = kWaitLimit);
    // Sends `signal` (SIGHUP, SIGINT, ...) to the application and returns; waitForExit() waits
    // for the end it brings. False when no application runs.
    bool signal(int signal);
    // The window's close button (WM_DELETE_WINDOW): the application may ask first.
    bool closeWindow();
    // SIGKILL: the end at any moment, with no cleanup.
    ChildExit kill();
    // The end it comes to by itself (a quit by its menu or keys).
    std::optional<ChildExit> waitForExit(std::chrono::milliseconds limit = kWaitLimit);

private:
    // Runs xdotool with `arguments`; a failure fails the test.
    bool xdotool(const std::vector<std::string>& arguments);
    std::string screenPoint(glm::ivec2 at, int axis) const;
    std::vector<std::string> pointerTo(glm::ivec2 at) const;
    bool readGeometry();
    std::optional<std::string> waitForLine(const std::string& prefix, const std::string& pattern, size_t from,
                                           std::chrono::milliseconds limit);
    std::vector<std::string> withPrefix(const std::string& prefix, size_t from) const;
    void reportFailure();
    fw::Surface waitForStillOf(const std::function<fw::Surface()>& picture, std::chrono::milliseconds still,
                               std::chrono::milliseconds limit) const;

    Options options_;
    TempDataDir data_;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<SerialPortsFile> ports_;
    std::unique_ptr<ChildProcess> app_;
    std::filesystem::path output_;
    std::string window_;
    glm::ivec2 origin_{0, 0};
    glm::ivec2 size_{0, 0};
    // Where the last move put the pointer, in main-window points.
    mutable std::optional<glm::ivec2> pointer_;
};

} // namespace ks::test
