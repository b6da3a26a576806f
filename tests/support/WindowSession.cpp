/*
 * Runs the application as a child process, steers it with command-line X tools and reads back its
 * output file, the X server's windows and pictures of the screen. The constructor sets up the
 * folder, the X server and the ports file; start() launches the child and fills window_, origin_
 * and size_, which the input and picture methods use to turn main-window points into screen
 * points. Mouse methods build one xdotool argument list that begins with pointerTo() and hand it
 * to xdotool(). The log waits read the whole output file again at each poll through logLines().
 */
#include "support/WindowSession.h"

#include "core/Constants.h"
#include "support/Waiting.h"

#include "fw/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// Polls that start an X tool each time.
constexpr auto kToolPoll = 25ms;
// The log prefixes of the status line and of the questions (ui/StatusMessageBar, ui/ConfirmDialog).
const std::string kStatusPrefix = "Status: ";
const std::string kAskedPrefix = "Asked: ";
// The running main window's title; the window is named "KsChoreon" before.
const std::string kRunningTitle = "^Kestrelon Choreon ";
// Lines of the log printed after a failure.
constexpr size_t kTailLines = 40;

// A file that cannot be opened reads as empty text, so before the first start the log has no lines
// and logMark() is 0.
std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The text after `prefix` in a log line ("|info   | <function>[<line>] <prefix><text>").
std::optional<std::string> textAfter(const std::string& line, const std::string& prefix)
{
    // The bracket that closes the line number is part of the search, so the same words further on
    // in a message do not count. In "|info   | save[12] Status: Saved" the match begins at that
    // bracket; skipping 2 characters for the bracket and blank and 8 for "Status: " leaves
    // "Saved".
    const size_t at = line.find("] " + prefix);
    if (at == std::string::npos)
        return std::nullopt;
    return line.substr(at + 2 + prefix.size());
}

} // namespace

WindowSession::WindowSession() : WindowSession(Options{}) {}

WindowSession::WindowSession(Options options) : options_(options)
{
    // data_ is a member and so is built before this body runs: its folder is there for the X
    // server and the ports file.
    output_ = data_.root() / "app-output.txt";
    x_ = std::make_unique<XServer>(options_.screen, data_.root(), options_.windowManager);
    ports_ = std::make_unique<SerialPortsFile>(data_.root() / "serial-ports.txt");
}

// The order matters. The report needs the application and the X server still up for its state and
// picture, and the X server goes last because the application is its client. data_ is destroyed
// after this body, so the keep() in the report still comes in time to stop the removal of the
// folder.
WindowSession::~WindowSession()
{
    // An exception on its way out of the test is a failure gtest has not counted yet.
    if (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0)
        reportFailure();
    if (app_)
        app_->kill();
    app_.reset();
    ports_.reset();
    x_.reset();
}

// Must agree with the size the application gives itself, since start() waits for exactly this size
// and fails the test on another. A 1024 x 768 screen gives 924 x 668; a 1920 x 1080 one is capped
// at 1280 x 800.
glm::ivec2 WindowSession::mainWindowSize(glm::ivec2 screen)
{
    return {std::min(1280, screen.x - 100), std::min(800, screen.y - 100)};
}

bool WindowSession::start(const std::vector<std::string>& args,
                          const std::map<std::string, std::optional<std::string>>& environment)
{
    if (app_ && app_->running()) {
        ADD_FAILURE() << "the application runs already";
        return false;
    }
    // Lets go of an ended application from an earlier start, and of its window id: after the title
    // wait below, an empty window_ has to mean that this start found no window.
    app_.reset();
    window_.clear();
    // The folder must exist before a file can be written into it. A version.json that a test put
    // there beforehand is left as it is.
    std::filesystem::create_directories(data_.appData());
    // The update check reads this instead of the update server: no test reaches the network.
    if (!std::filesystem::exists(data_.appData() / "version.json"))
        std::ofstream(data_.appData() / "version.json")
            << R"({"stable": {"version": ")" << appVersion << R"("}, "dev": {"version": ")" << appVersion << R"("}})";

    // A KS_ASSETS_DIR that is set but empty counts as unset; the path compiled in under the same
    // name is used then.
    const char* assets = std::getenv("KS_ASSETS_DIR");
    const char* preloaded = std::getenv("LD_PRELOAD");
    std::string preload = fakeSerialPortsLibrary();
    // Kept: the sanitizer builds preload the GL libraries for their leak check.
    if (preloaded && *preloaded)
        preload = std::string(preloaded) + " " + preload;
    std::map<std::string, std::optional<std::string>> changes = {
        {"DISPLAY", x_->display()},
        {"XAUTHORITY", std::nullopt},
        // The tests' own setting is the offscreen driver, which has no window to drive.
        {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"HOME", (data_.root() / "home").string()},
        {"XDG_DATA_HOME", (data_.root() / "data").string()},
        {"KS_ASSETS_DIR", assets && *assets ? std::string(assets) : std::string(KS_ASSETS_DIR)},
        {"KS_TEST_SERIAL_PORTS", ports_->path().string()},
        // The private X server has no session bus beside it: said plainly, libdbus does not try to
        // start one for SDL (a try that fails and leaks under the leak check).
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"LD_PRELOAD", preload},
    };
    // Applied last, so the caller's value replaces the one above as a whole. A test that passes
    // its own LD_PRELOAD therefore drops the serial port library from the list unless it names it
    // again.
    for (const auto& [name, value] : environment)
        changes[name] = value;
    // Taken before the launch: the wait for the picture library starts at this line, so that a
    // line from an earlier run on the same folder does not answer it.
    const size_t mark = logMark();
    std::vector<std::string> argv = {KS_APP_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // A launch that throws never reaches the assignment, so app_ stays empty, running() is false
    // and start() can be called again.
    try {
        app_ = std::make_unique<ChildProcess>(ChildProcess::Launch{argv, environmentWith(changes), output_, {}});
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return false;
    }

    // The title changes at the first frame of the running application, after its window was sized.
    const bool up = waitFor(
        [&] {
            // Ends the wait at once for an application that died on the way up, instead of sitting
            // out the 180 s. window_ is still empty then, which is how the check after the wait
            // tells this from success.
            if (!app_->running())
                return true;
            const auto ids = findWindows(kRunningTitle);
            if (!ids.empty())
                window_ = ids.front();
            return !ids.empty();
        },
        180s, kToolPoll);
    if (!up || window_.empty()) {
        ADD_FAILURE() << "the main window did not come up (" << (app_->running() ? "still running" : "ended") << ")";
        return false;
    }
    // readGeometry() stores what it reads at each poll, so the failure text shows the last size
    // seen, and a successful wait leaves the origin that all later input and pictures are offset
    // by.
    const glm::ivec2 expected = mainWindowSize(options_.screen);
    if (!waitFor([&] { return readGeometry() && size_ == expected; }, 60s, kToolPoll)) {
        ADD_FAILURE() << "the main window is " << size_.x << " x " << size_.y << ", not " << expected.x << " x "
                      << expected.y;
        return false;
    }
    // The start's last work: the picture library fills its page on a worker. A pointer move while
    // it lands can go unnoticed by a menu, as no user's stream of moves would.
    if (!waitForLog("Library loading thread finished|Library path is not a valid directory", mark, 120s)) {
        ADD_FAILURE() << "the picture library did not finish loading";
        return false;
    }
    // As a desktop gives a new window the keyboard; a window manager may not have yet.
    return focusWindow(window_);
}

bool WindowSession::running()
{
    return app_ && app_->running();
}

bool WindowSession::readGeometry()
{
    // xwininfo gives the content's own corner; xdotool's geometry is off by a window manager's
    // frame.
    const CommandResult r = x_->run({"xwininfo", "-id", window_});
    if (!r.ok())
        return false;
    // A line such as "  Absolute upper-left X:  50" becomes the key "Absolute upper-left X" with
    // the value 50: the leading blanks are cut, and atoi skips those after the colon. A line with
    // a colon has a non-blank character there at the latest, so the search for the key's start
    // always finds one. Values that are not numbers become 0 and are not looked at.
    std::map<std::string, int> values;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const size_t start = line.find_first_not_of(' ');
        values[line.substr(start, colon - start)] = std::atoi(line.c_str() + colon + 1);
    }
    // A field that xwininfo did not print reads as 0 here, because the map's operator[] creates
    // it. A size of 0 never equals the expected one, so start() goes on polling.
    origin_ = {values["Absolute upper-left X"], values["Absolute upper-left Y"]};
    size_ = {values["Width"], values["Height"]};
    return true;
}

// Axis 0 is x and axis 1 is y. With the window at (50, 50), the point (10, 20) gives "60" and
// "70".
std::string WindowSession::screenPoint(glm::ivec2 at, int axis) const
{
    return std::to_string(origin_[axis] + at[axis]);
}

// Records the new position when the arguments are built, not when xdotool runs them. So call it
// only for moves that will be sent, and in the order they are sent; otherwise the next call may
// choose the wrong form. Before the first move pointer_ is empty, equals no position, and the
// synced form is used.
std::vector<std::string> WindowSession::pointerTo(glm::ivec2 at) const
{
    // A synced move to where the pointer already is waits for a move that never comes.
    const bool there = pointer_ == at;
    pointer_ = at;
    if (there)
        return {"mousemove", screenPoint(at, 0), screenPoint(at, 1)};
    return {"mousemove", "--sync", screenPoint(at, 0), screenPoint(at, 1)};
}

bool WindowSession::xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandResult r = x_->run(argv);
    // ADD_FAILURE marks the test as failed but does not leave it. The false result is what lets a
    // caller stop, for example through ASSERT_TRUE.
    if (!r.ok()) {
        std::string line;
        for (const auto& a : argv)
            line += a + " ";
        ADD_FAILURE() << line << "failed (" << r.exit.describe() << "): " << r.errors;
    }
    return r.ok();
}

bool WindowSession::moveTo(glm::ivec2 at)
{
    return xdotool(pointerTo(at));
}

// The move and the click go into one xdotool command, which runs them in order: no second process
// has to start between them, and with the synced move the click waits until the pointer has
// arrived.
bool WindowSession::click(glm::ivec2 at, int button)
{
    auto args = pointerTo(at);
    args.insert(args.end(), {"click", std::to_string(button)});
    return xdotool(args);
}

bool WindowSession::doubleClick(glm::ivec2 at, std::chrono::milliseconds pause, int button)
{
    // Refused before anything is sent, so the pointer stays where it was. A pause between this
    // limit and kSingleClicksPause, such as 400 ms, is refused by twoSingleClicks() as well: it
    // could count as either gesture on a slow machine.
    if (pause > kDoubleClickPause) {
        ADD_FAILURE() << "a double click " << pause.count() << " ms apart is too near the desktop's limit";
        return false;
    }
    auto args = pointerTo(at);
    args.insert(args.end(), {"click", "--repeat", "2", "--delay", std::to_string(pause.count()), std::to_string(button)});
    return xdotool(args);
}

bool WindowSession::twoSingleClicks(glm::ivec2 at, std::chrono::milliseconds pause, int button)
{
    if (pause < kSingleClicksPause) {
        ADD_FAILURE() << "two clicks " << pause.count() << " ms apart are too near the desktop's limit";
        return false;
    }
    auto args = pointerTo(at);
    args.insert(args.end(), {"click", "--repeat", "2", "--delay", std::to_string(pause.count()), std::to_string(button)});
    return xdotool(args);
}

// The button stays pressed after this returns, across later moves and keys, until mouseUp() with
// the same button.
bool WindowSession::mouseDown(glm::ivec2 at, int button)
{
    auto args = pointerTo(at);
    args.insert(args.end(), {"mousedown", std::to_string(button)});
    return xdotool(args);
}

bool WindowSession::mouseUp(glm::ivec2 at, int button)
{
    auto args = pointerTo(at);
    args.insert(args.end(), {"mouseup", std::to_string(button)});
    return xdotool(args);
}

bool WindowSession::drag(glm::ivec2 from, glm::ivec2 to, int steps, int button)
{
    auto args = pointerTo(from);
    args.insert(args.end(), {"mousedown", std::to_string(button)});
    // Multiplies before it divides, so that short ways still arrive: 3 points in 8 steps give the
    // offsets 0, 0, 1, 1, 1, 2, 2, 3, where 3 / 8 taken first would be 0 throughout. The last step
    // lands exactly on `to`. Steps that repeat a position are why pointerTo() is asked at each
    // one: a synced move there would hang. With `steps` below 1 the button is released at `from`.
    for (int step = 1; step <= steps; ++step) {
        const glm::ivec2 p = from + (to - from) * step / steps;
        const auto move = pointerTo(p);
        args.insert(args.end(), move.begin(), move.end());
    }
    args.insert(args.end(), {"mouseup", std::to_string(button)});
    return xdotool(args);
}

bool WindowSession::key(const std::string& combinations)
{
    // Each combination has to be an argument of its own: "Return Escape" becomes key, Return,
    // Escape, pressed one after the other.
    std::vector<std::string> args = {"key"};
    const auto keys = words(combinations);
    args.insert(args.end(), keys.begin(), keys.end());
    return xdotool(args);
}

bool WindowSession::dropFiles(glm::ivec2 at, const std::vector<std::filesystem::path>& files)
{
    // The real pointer is put in place first; a failed move has already been reported by
    // xdotool(). The drop itself takes screen coordinates, hence the added origin.
    if (!moveTo(at))
        return false;
    if (x_->dropFiles(window_, origin_ + at, files, kWaitLimit))
        return true;
    ADD_FAILURE() << "the main window did not take the drop of " << files.size() << " files";
    return false;
}

// The key stays held after this returns: keyDown("shift"), click(), keyUp("shift") makes a click
// with shift.
bool WindowSession::keyDown(const std::string& combination)
{
    return xdotool({"keydown", combination});
}

bool WindowSession::keyUp(const std::string& combination)
{
    return xdotool({"keyup", combination});
}

bool WindowSession::type(const std::string& text)
{
    // The "--" ends xdotool's options, so that a text such as "-5" is typed and not read as an
    // option. The delay leaves 20 ms between keystrokes.
    return xdotool({"type", "--delay", "20", "--", text});
}

std::vector<std::string> WindowSession::findWindows(const std::string& title)
{
    // Exit status 1 only says that no window matched.
    return words(x_->run({"xdotool", "search", "--onlyvisible", "--name", title}).output);
}

std::optional<std::string> WindowSession::waitForWindow(const std::string& title, std::chrono::milliseconds limit)
{
    // Filled by the polling condition, which can itself only answer yes or no. It stays empty when
    // the limit passes; with several matches the first one listed is taken.
    std::optional<std::string> found;
    waitFor(
        [&] {
            const auto ids = findWindows(title);
            if (!ids.empty())
                found = ids.front();
            return found.has_value();
        },
        limit, kToolPoll);
    return found;
}

bool WindowSession::waitForNoWindow(const std::string& title, std::chrono::milliseconds limit)
{
    return waitFor([&] { return findWindows(title).empty(); }, limit, kToolPoll);
}

std::string WindowSession::windowName(const std::string& id)
{
    std::string name = x_->run({"xdotool", "getwindowname", id}).output;
    // Cuts the line end that xdotool prints after the name, so that the result compares equal to
    // the plain title.
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

bool WindowSession::focusWindow(const std::string& id)
{
    // windowactivate asks the window manager to do it and needs one that supports the request;
    // without a window manager the X input focus is set directly. Both wait for the change, so
    // keys sent afterwards go to this window.
    if (options_.windowManager)
        return xdotool({"windowactivate", "--sync", id});
    return xdotool({"windowfocus", "--sync", id});
}

std::vector<std::string> WindowSession::logLines() const
{
    // Reads the file from its start at each call, so an index means the same line as long as the
    // file only grows. This is what lets a count from logMark() serve as a starting point later.
    const std::string text = readText(output_);
    std::vector<std::string> lines;
    size_t start = 0;
    // A line still being written has no line end yet.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::vector<std::string> WindowSession::withPrefix(const std::string& prefix, size_t from) const
{
    const auto lines = logLines();
    std::vector<std::string> out;
    // A `from` at or past the end gives an empty list. Lines without the prefix, such as the
    // further lines of a longer entry, are passed over.
    for (size_t i = from; i < lines.size(); ++i)
        if (auto text = textAfter(lines[i], prefix))
            out.push_back(*text);
    return out;
}

std::vector<std::string> WindowSession::statusTexts(size_t from) const
{
    return withPrefix(kStatusPrefix, from);
}

std::vector<std::string> WindowSession::askedTexts(size_t from) const
{
    return withPrefix(kAskedPrefix, from);
}

// Shared by the log, status and question waits. With a prefix the pattern sees only the text after
// it, so "^Saved" matches at the start of a status message; with an empty prefix it sees the whole
// line. The regular expression is built once, before the polling, and a malformed one throws
// std::regex_error. Lines already in the log at the call count too, from `from` on.
std::optional<std::string> WindowSession::waitForLine(const std::string& prefix, const std::string& pattern,
                                                      size_t from, std::chrono::milliseconds limit)
{
    const std::regex wanted(pattern);
    std::optional<std::string> found;
    waitFor(
        [&] {
            const auto lines = logLines();
            for (size_t i = from; i < lines.size(); ++i) {
                std::optional<std::string> text = prefix.empty() ? std::optional(lines[i]) : textAfter(lines[i], prefix);
                if (text && std::regex_search(*text, wanted)) {
                    found = *text;
                    return true;
                }
            }
            // An application that ended shows nothing more.
            return !app_ || !app_->running();
        },
        limit, 5ms);
    return found;
}

std::optional<std::string> WindowSession::waitForLog(const std::string& pattern, size_t from,
                                                     std::chrono::milliseconds limit)
{
    return waitForLine("", pattern, from, limit);
}

std::optional<std::string> WindowSession::waitForStatus(const std::string& pattern, size_t from,
                                                        std::chrono::milliseconds limit)
{
    return waitForLine(kStatusPrefix, pattern, from, limit);
}

std::optional<std::string> WindowSession::waitForAsked(const std::string& pattern, size_t from,
                                                       std::chrono::milliseconds limit)
{
    return waitForLine(kAskedPrefix, pattern, from, limit);
}

fw::Surface WindowSession::grab(fw::Area area) const
{
    // Both corners are moved by the origin, so the size stays the same: (0, 0, 100, 20) in a
    // window at (50, 50) becomes (50, 50, 150, 70) on the screen.
    return x_->grab(fw::Area(area.x1 + origin_.x, area.y1 + origin_.y, area.x2 + origin_.x, area.y2 + origin_.y));
}

fw::Surface WindowSession::waitForPicture(fw::Area area, const std::function<bool(const fw::Surface&)>& condition,
                                          std::chrono::milliseconds limit) const
{
    fw::Surface found;
    waitFor(
        [&] {
            fw::Surface picture = grab(area);
            // An empty picture means the grab gave nothing; it is not shown to the condition,
            // which may therefore read pixels without checking for it.
            if (picture.empty() || !condition(picture))
                return false;
            found = std::move(picture);
            return true;
        },
        limit, kToolPoll);
    return found;
}

fw::Surface WindowSession::waitForStill(fw::Area area, std::chrono::milliseconds still,
                                        std::chrono::milliseconds limit) const
{
    return waitForStillOf([&] { return grab(area); }, still, limit);
}

bool WindowSession::waitForWindowDrawn(const std::string& id, std::chrono::milliseconds limit)
{
    // The window's place is read once, before the wait, so the window has to exist already and
    // should not move or grow meanwhile. One that is not there gives false at once, without
    // waiting.
    const CommandResult r = x_->run({"xwininfo", "-id", id});
    if (!r.ok())
        return false;
    // A field that is not found gives -1, which the check below refuses along with an empty size.
    // A corner left of or above the screen is refused the same way.
    const auto value = [&](const std::string& name) {
        const size_t at = r.output.find(name + ":");
        return at == std::string::npos ? -1 : std::atoi(r.output.c_str() + at + name.size() + 1);
    };
    const int x = value("Absolute upper-left X");
    const int y = value("Absolute upper-left Y");
    const int width = value("Width");
    const int height = value("Height");
    if (x < 0 || y < 0 || width <= 0 || height <= 0)
        return false;
    // Cut to the screen on the right and at the bottom: a window at x = 1300 that is 200 wide is
    // watched up to 1380 on the default screen, not 1500.
    const fw::Area area(x, y, std::min(x + width, options_.screen.x), std::min(y + height, options_.screen.y));
    const fw::Surface picture = waitForStillOf(
        [&] {
            fw::Surface now = x_->grab(area);
            // Nothing drawn yet is not the picture to wait for.
            return isPlain(now) ? fw::Surface() : now;
        },
        std::chrono::seconds(1), limit);
    return !picture.empty();
}

// Compares each picture with the one before it. A different or empty one restarts both the count
// and the clock, so a blinking cursor within the area can keep this from ever settling before the
// limit.
fw::Surface WindowSession::waitForStillOf(const std::function<fw::Surface()>& picture_,
                                          std::chrono::milliseconds still, std::chrono::milliseconds limit) const
{
    // Several pictures, not only the first and the last: a frame that stalls on a busy machine
    // holds the screen for a while.
    constexpr int kLeastPictures = 4;
    fw::Surface last;
    int same = 0;
    auto since = std::chrono::steady_clock::now();
    fw::Surface found;
    waitFor(
        [&] {
            fw::Surface picture = picture_();
            const auto now = std::chrono::steady_clock::now();
            if (picture.empty() || !(picture == last)) {
                last = std::move(picture);
                same = 1;
                since = now;
                return false;
            }
            ++same;
            // Both conditions must hold. If a picture takes 500 ms and `still` is 1 s, the
            // pictures come at 0, 500, 1000 and 1500 ms: at 1000 ms the time is reached but only
            // three agree, so the fourth decides. With fast pictures the count is met early and
            // the time decides.
            if (same < kLeastPictures || now - since < still)
                return false;
            found = last;
            return true;
        },
        limit, kToolPoll);
    return found;
}

bool WindowSession::isPlain(const fw::Surface& picture)
{
    // Compares each pixel with the upper-left one and stops at the first that differs. A picture
    // without pixels counts as plain, so waitForWindowDrawn() treats a failed grab like a window
    // not drawn yet.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (!(picture.getPixel({x, y}) == picture.getPixel({0, 0})))
                return false;
    return true;
}

std::filesystem::path WindowSession::screenshot(const std::string& name, bool wholeScreen)
{
    const std::filesystem::path folder = data_.root() / "screens";
    const std::filesystem::path file = folder / (name + ".png");
    // Before start() has read the geometry, size_ is still 0 and there is no main window to cut
    // out, so the whole screen is taken.
    const fw::Surface picture = wholeScreen || size_.x == 0
                                    ? x_->grab(fw::Area(0, 0, options_.screen.x, options_.screen.y))
                                    : grab(fw::Area(0, 0, size_.x, size_.y));
    if (picture.empty())
        return {};
    // A folder or file that cannot be written ends in an empty path, not an exception: the
    // destructor comes through here while it reports a failure, perhaps with another exception
    // already under way.
    try {
        std::filesystem::create_directories(folder);
        fw::writeImage(file, picture);
    } catch (const std::exception&) {
        return {};
    }
    return file;
}

std::optional<ChildExit> WindowSession::quit(std::chrono::milliseconds limit)
{
    // Nullopt also when nothing was ever started, so a test has to check the result before it
    // reads the exit.
    if (!app_)
        return std::nullopt;
    app_->signal(SIGTERM);
    return app_->waitForExit(limit);
}

bool WindowSession::signal(int signal)
{
    if (!app_ || !app_->running())
        return false;
    app_->signal(signal);
    return true;
}

bool WindowSession::closeWindow()
{
    return !window_.empty() && x_->askToClose(window_);
}

ChildExit WindowSession::kill()
{
    // Without an application the result is a default ChildExit, not an error.
    return app_ ? app_->kill() : ChildExit{};
}

std::optional<ChildExit> WindowSession::waitForExit(std::chrono::milliseconds limit)
{
    return app_ ? app_->waitForExit(limit) : std::nullopt;
}

void WindowSession::reportFailure()
{
    // First, so that the picture taken below and the log outlive the test.
    data_.keep();
    std::ostringstream report;
    report << "Window test folder (kept): " << data_.root().string() << "\n";
    if (x_) {
        // The whole screen, because a chooser or another window outside the main one may be what
        // the test got stuck on.
        const auto picture = screenshot("at-failure", true);
        if (!picture.empty())
            report << "Screen at the failure: " << picture.string() << "\n";
    }
    if (app_)
        report << "Application: " << (app_->running() ? "running" : "ended") << "\n";
    const auto lines = logLines();
    report << "Its log, last lines (" << output_.string() << "):\n";
    // Starts at the 40th line from the end: 100 lines are printed from index 60. The comparison
    // comes first because the sizes are unsigned, and 10 - 40 would wrap to a huge index and print
    // nothing.
    for (size_t i = lines.size() > kTailLines ? lines.size() - kTailLines : 0; i < lines.size(); ++i)
        report << "  " << lines[i] << "\n";
    std::cerr << report.str();
}

} // namespace ks::test
