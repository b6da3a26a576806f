#pragma once
// Native file dialogs through zenity, always run as an argument vector (never through a shell),
// so folder and file names reach it verbatim whatever characters they hold. Blocking, until the
// answer comes or the application quits (setQuitCheck).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ks::fw::dialogs {

// Each dialog's window is titled `title`, or plainly for what it chooses when that is empty.

// The chosen folder, or an empty path when the dialog was cancelled or could not be shown.
std::filesystem::path chooseFolder(const std::filesystem::path& startFolder, const std::string& title = {});

// The file chosen in a save dialog that opens at `initialPath` (a folder, or a folder and a
// proposed name); `extensions` (without dot) filter the listing when not empty. The dialog asks
// before it gives a file that exists. Empty when cancelled.
std::filesystem::path saveFile(const std::filesystem::path& initialPath, const std::vector<std::string>& extensions,
                               const std::string& title = {});

// The existing file chosen in an open dialog that starts at `initialPath` (a folder, or a file
// to preselect); `extensions` (without dot) filter the listing when not empty. Empty when cancelled.
std::filesystem::path openFile(const std::filesystem::path& initialPath, const std::vector<std::string>& extensions,
                               const std::string& title = {});

struct RunResult {
    int exitCode = -1; // -1: the program could not be started, or was stopped
    std::string output; // what it wrote to its standard output
    bool stopped = false; // `stop` held before the program ended
};

// Runs argv[0] (looked up in PATH) with the arguments as given, capturing standard output;
// standard error is discarded. `stop`, when given, is asked before the start and about every
// 50 ms while the program runs, on the calling thread: once it holds, the program and what it
// started (its process group) are terminated, killed when they linger, and reaped; the result
// is then `stopped` with exit code -1.
RunResult run(const std::vector<std::string>& argv, const std::function<bool()>& stop = {});

// Every dialog asks `quitting` while it is up (see run): once it holds, the dialog closes and
// answers as cancelled, so that no open chooser holds up a quit. The application sets its quit
// request here; empty: dialogs wait for their answer.
void setQuitCheck(std::function<bool()> quitting);

// Opens the address in the desktop's web browser ("xdg-open" with the address as its one
// argument) without waiting for the browser; false when the launcher could not be started or
// failed at once (it found no browser). Waits at most a couple of seconds for that answer. The
// caller checks the address: anything given here is handed over.
bool openInBrowser(const std::string& url);

// Test seam: every dialog and browser launch goes through `runner` instead of `run`; an empty function restores it.
using Runner = std::function<RunResult(const std::vector<std::string>& argv)>;
void setRunner(Runner runner);

} // namespace ks::fw::dialogs
