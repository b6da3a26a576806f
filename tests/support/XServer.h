#pragma once
// A private X server for one test: Xvfb on the first free display number, one screen of the size
// asked for, no TCP; optionally with a window manager (openbox) that gives the keyboard to the
// window a click lands on and to a new window, as a desktop does. The X tools a test drives it
// with (xdotool, xprop) run against it through run(); grab() reads the screen's pixels. Ends with
// the object.
#include "support/ChildProcess.h"

#include "fw/Geometry.h"
#include "fw/Surface.h"

#include <glm/vec2.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class XServer {
public:
    // Starts the server (and the window manager) and waits until they take clients; `folder`
    // takes their output. Throws std::runtime_error when either does not come up.
    XServer(glm::ivec2 screenSize, const std::filesystem::path& folder, bool windowManager);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"
    const std::string& display() const { return display_; }
    glm::ivec2 screenSize() const { return size_; }
    // The test process's environment with DISPLAY set to this server.
    std::vector<std::string> environment() const;
    // Runs an X client (xdotool, xprop) on this display to its end.
    CommandResult run(const std::vector<std::string>& argv,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // What the screen shows in `area` (cut to the screen), as RGB; empty when it could not be read.
    fw::Surface grab(fw::Area area) const;
    // Asks window `id` (decimal, as xdotool names it) to close, as a window manager's close button
    // does (WM_DELETE_WINDOW); false when the message could not be sent.
    bool askToClose(const std::string& id) const;
    // Drops `files` on window `id` (decimal) at `at` on the screen as a file manager's drag does,
    // by XDND: this process owns the drag, tells the window it enters with a list of files
    // ("text/uri-list"), where it is and that it is dropped, and hands the list over when the
    // window asks for it. True once the window says it has taken the drop (XdndFinished); false
    // when the window takes no drops or does not answer within `limit`.
    bool dropFiles(const std::string& id, glm::ivec2 at, const std::vector<std::filesystem::path>& files,
                   std::chrono::milliseconds limit) const;

private:
    glm::ivec2 size_;
    std::string display_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
};

} // namespace ks::test
