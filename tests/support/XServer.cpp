/*
 * Runs a private Xvfb screen, with openbox on it if asked, and acts on that screen as an X client.
 * The constructor lets the server pick its display number and reads it from a pipe; everything
 * later depends on that number, through `display_` or `environment()`. Pictures, close requests
 * and file drops each open a connection of their own and close it before returning, so no Xlib
 * state is kept in the object. A failed start throws, while the later Xlib calls report failure by
 * an empty surface or false.
 */
#include "support/XServer.h"

#include "support/Waiting.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
// Last: Xlib defines macros (None, Status, Bool) that other headers must not meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

// Xvfb writes its display number and a line end here once it takes clients.
constexpr int kDisplayFd = 3;
// Starting a server or a window manager on a machine loaded on every core.
constexpr auto kStartLimit = 60s;

// Collects bytes until the line end, since a read may bring only part of the number. Empty when
// the server exits, closes the pipe or passes the start limit.
std::string readDisplayNumber(int fd, ChildProcess& server)
{
    std::string text;
    const auto until = std::chrono::steady_clock::now() + kStartLimit;
    while (text.find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() > until || !server.running())
            return {};
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 100 ms brings the loop back to the checks of deadline and server; a
        // timeout and an interrupted poll are both simply tried again.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return {};
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    }
    // "99\n" gives "99".
    return text.substr(0, text.find('\n'));
}

// Xlib's own handler ends the process on a protocol error; a failed read here only fails the read.
int recordError(Display*, XErrorEvent*)
{
    // Xlib ignores this value. The caller learns of the failure from the call's own result, as
    // `grab` does from a null image.
    return 0;
}

// A file's address in a "text/uri-list": "file://" and the path, every byte but the unreserved
// ones and "/" as %XX.
std::string fileUri(const std::filesystem::path& file)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    // The bytes must be unsigned: a negative char would be an invalid argument to isalnum and a
    // negative index into `hex`. A space (0x20) becomes %20, and a two-byte UTF-8 letter C3 A9
    // becomes %C3%A9.
    for (const unsigned char c : std::filesystem::absolute(file).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

XServer::XServer(glm::ivec2 screenSize, const std::filesystem::path& folder, bool windowManager) : size_(screenSize)
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    // A size of 1280 by 800 gives "1280x800x24"; the shifts in `grab` rely on the depth of 24.
    const std::string screen = std::to_string(size_.x) + "x" + std::to_string(size_.y) + "x24";
    try {
        // With -displayfd the server finds a free number itself, so servers running side by side
        // do not collide. Without -noreset it would reset whenever its last client left, and the
        // clients here come and go.
        server_ = std::make_unique<ChildProcess>(ChildProcess::Launch{
            {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
            environmentWith({{"LD_PRELOAD", std::nullopt}}),
            folder / "xvfb.txt",
            {{kDisplayFd, ready[1]}}});
    } catch (...) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw;
    }
    ::close(ready[1]);
    // Our copy of the write end has to be closed by now, or the read would never see the end of
    // the file after the server let go of its own.
    const std::string number = readDisplayNumber(ready[0], *server_);
    ::close(ready[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not come up; see " + (folder / "xvfb.txt").string());
    // Set before openbox starts, because `environment()` hands it on as DISPLAY.
    display_ = ":" + number;
    if (!windowManager)
        return;
    windowManager_ = std::make_unique<ChildProcess>(
        ChildProcess::Launch{{"openbox", "--sm-disable"}, environment(), folder / "openbox.txt", {}});
    // A window manager announces itself on the root window once it manages windows.
    const bool managing = waitFor(
        [&] {
            // An openbox that has exited ends the wait too, instead of using up the limit, which
            // is why `running` is asked again below.
            return !windowManager_->running() ||
                   run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") != std::string::npos;
        },
        kStartLimit, 20ms);
    if (!managing || !windowManager_->running())
        throw std::runtime_error("openbox did not come up; see " + (folder / "openbox.txt").string());
}

// The window manager goes first, while its display still exists. SIGTERM lets Xvfb remove its lock
// file and socket; it is killed only if it has not gone after 10 s.
XServer::~XServer()
{
    windowManager_.reset();
    if (server_) {
        server_->signal(SIGTERM);
        if (!server_->waitForExit(10s))
            server_->kill();
    }
}

std::vector<std::string> XServer::environment() const
{
    // The sanitizer builds preload GL libraries for their own programs, not for the X tools.
    return environmentWith({{"DISPLAY", display_}, {"XAUTHORITY", std::nullopt}, {"LD_PRELOAD", std::nullopt}});
}

// The area is clipped to the screen, as XGetImage fails on the root window for anything beyond it.
// The picture can therefore be smaller than asked: (-10, 0, 50, 20) gives 50 by 20 pixels starting
// at the screen's left edge.
fw::Surface XServer::grab(fw::Area area) const
{
    const fw::Area screen(0, 0, size_.x, size_.y);
    area = fw::Area(std::max(area.x1, 0), std::max(area.y1, 0), std::min(area.x2, screen.x2), std::min(area.y2, screen.y2));
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return {};
    Display* x = XOpenDisplay(display_.c_str());
    if (!x)
        return {};
    // Must come before the request, since the default handler would end the whole test process.
    XSetErrorHandler(recordError);
    XImage* image = XGetImage(x, DefaultRootWindow(x), area.x1, area.y1, static_cast<unsigned>(area.getWidth()),
                              static_cast<unsigned>(area.getHeight()), AllPlanes, ZPixmap);
    fw::Surface out;
    if (image) {
        out = fw::Surface(area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y) {
            for (int x1 = 0; x1 < area.getWidth(); ++x1) {
                // 0x336699 gives red 51, green 102 and blue 153.
                const unsigned long pixel = XGetPixel(image, x1, y);
                // The 24-bit TrueColor screen of Xvfb: red in the high byte.
                out.setPixel({x1, y}, fw::ColorA8u(static_cast<uint8_t>((pixel & image->red_mask) >> 16),
                                                   static_cast<uint8_t>((pixel & image->green_mask) >> 8),
                                                   static_cast<uint8_t>(pixel & image->blue_mask), 255));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return out;
}

// Sends the window the message a title bar's close button leads to, so the program can still ask
// or refuse. `id` is decimal; text that does not start with a number parses as 0 and is refused.
// True means the event was sent, not that the window closed.
bool XServer::askToClose(const std::string& id) const
{
    const Window window = std::strtoul(id.c_str(), nullptr, 10);
    Display* x = XOpenDisplay(display_.c_str());
    if (!x || !window) {
        if (x)
            XCloseDisplay(x);
        return false;
    }
    XSetErrorHandler(recordError);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, window, False, NoEventMask, &close) != 0;
    // Waits until the server has handled the event, so that an error for a window already gone
    // reaches `recordError` here.
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}

// Plays the source side of an XDND drag: enter, position, drop on the first status, then the list
// handed over when the target asks for it. `at` is in screen coordinates. True means the target
// reported the drop finished within `limit`, whatever it did with the files.
bool XServer::dropFiles(const std::string& id, glm::ivec2 at, const std::vector<std::filesystem::path>& files,
                        std::chrono::milliseconds limit) const
{
    const Window target = std::strtoul(id.c_str(), nullptr, 10);
    Display* x = XOpenDisplay(display_.c_str());
    if (!x || !target) {
        if (x)
            XCloseDisplay(x);
        return false;
    }
    XSetErrorHandler(recordError);
    const auto atom = [x](const char* name) { return XInternAtom(x, name, False); };
    const Atom aware = atom("XdndAware");
    const Atom selection = atom("XdndSelection");
    const Atom uriList = atom("text/uri-list");

    // The version the window speaks, from its XdndAware; none: it takes no drops.
    long version = -1;
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* value = nullptr;
        // Xlib returns items of format 32 as longs, even where a long has 64 bits, hence the cast.
        // The lower version of both sides counts: a window that speaks 4 gets 4, one that speaks 6
        // gets 5.
        if (XGetWindowProperty(x, target, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &left, &value) ==
                Success &&
            value && count == 1 && format == 32)
            version = std::min(*reinterpret_cast<long*>(value), 5L);
        if (value)
            XFree(value);
    }
    if (version < 0) {
        XCloseDisplay(x);
        return false;
    }

    std::string list;
    for (const auto& file : files)
        list += fileUri(file) + "\r\n";
    // Never mapped: it only owns the selection and gives the target an address for its answers, so
    // it has to live until the loop is over.
    const Window source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(x, selection, source, CurrentTime);
    const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = x;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(x, target, False, NoEventMask, &e);
        XFlush(x);
    };
    // The version sits in the top byte, 5 giving 0x05000000. The lowest bit stays clear, which
    // says that the types offered all fit in the message itself.
    send("XdndEnter", version << 24, static_cast<long>(uriList), 0, 0);
    // x and y share one value: (300, 200) is 300 * 65536 + 200 = 19661000. Neither may be
    // negative, as the sign bits of y would overwrite x.
    send("XdndPosition", 0, (static_cast<long>(at.x) << 16) | at.y, CurrentTime, static_cast<long>(atom("XdndActionCopy")));

    bool dropped = false;
    bool finished = false;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!finished && std::chrono::steady_clock::now() < until) {
        // Events Xlib has already read into its queue no longer make the socket readable, so poll
        // is only right when nothing is pending. Its 50 ms keep `limit` checked.
        if (XPending(x) == 0) {
            pollfd p{ConnectionNumber(x), POLLIN, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        XEvent e{};
        XNextEvent(x, &e);
        // A target may send several statuses; only the first one leads to a drop.
        if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus") && !dropped) {
            // Dropped whether or not the window accepts, as a user lets go anyway.
            dropped = true;
            send("XdndDrop", 0, CurrentTime, 0, 0);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
            finished = true;
        } else if (e.type == SelectionRequest && e.xselectionrequest.selection == selection) {
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = x;
            reply.requestor = e.xselectionrequest.requestor;
            reply.selection = selection;
            reply.target = e.xselectionrequest.target;
            reply.time = e.xselectionrequest.time;
            // None tells the requestor it was refused, and stays for every type but the URI list.
            // The data is written to the property before the notify goes out, because the
            // requestor reads it on that event.
            reply.property = None;
            if (e.xselectionrequest.target == uriList) {
                reply.property = e.xselectionrequest.property;
                XChangeProperty(x, reply.requestor, reply.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            }
            XSendEvent(x, reply.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(x);
        }
    }
    XDestroyWindow(x, source);
    XCloseDisplay(x);
    return finished;
}

// The constructor already calls this to look for the window manager, so it may depend on nothing
// set later than `display_`.
CommandResult XServer::run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) const
{
    return runCommand(argv, environment(), limit);
}

} // namespace ks::test
