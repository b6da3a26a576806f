#include "fw/Dialogs.h"

#include "fw/Log.h"

#include <cerrno>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ks::fw::dialogs {

namespace {

std::mutex runnerMutex;
Runner customRunner;
std::function<bool()> quitCheck;

RunResult runDialog(const std::vector<std::string>& argv)
{
    Runner runner;
    std::function<bool()> quitting;
    {
        std::lock_guard lock(runnerMutex);
        runner = customRunner;
        quitting = quitCheck;
    }
    if (runner)
        return runner(argv);
    RunResult result = run(argv, quitting);
    if (result.stopped) {
        std::string title;
        for (const std::string& a : argv)
            if (a.rfind("--title=", 0) == 0)
                title = a.substr(8);
        KS_LOG_I("The dialog \"" << title << "\" was closed unanswered: the application quits");
    }
    return result;
}

// Ends the stopped program's process group: asked first, killed when it is still there after a
// while, the program itself reaped either way.
void endStopped(pid_t pid)
{
    kill(-pid, SIGTERM);
    constexpr int pollMs = 10;
    constexpr int graceMs = 2000;
    int status = 0;
    for (int waited = 0; waited < graceMs; waited += pollMs) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        const timespec pause{0, pollMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string withoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::filesystem::path chooseFile(std::vector<std::string> argv, const std::filesystem::path& initialPath,
                                 const std::vector<std::string>& extensions, const std::string& title)
{
    argv.push_back("--title=" + title);
    if (!initialPath.empty()) {
        argv.push_back("--filename=" + initialPath.string());
    }
    if (!extensions.empty()) {
        std::string filter = "--file-filter=";
        for (const std::string& ext : extensions) {
            filter += "*." + ext + " ";
        }
        filter.pop_back();
        argv.push_back(filter);
    }
    const RunResult r = runDialog(argv);
    if (r.exitCode != 0) {
        return {};
    }
    return std::filesystem::path(withoutLineEnd(r.output));
}

} // namespace

RunResult run(const std::vector<std::string>& argv, const std::function<bool()>& stop)
{
    RunResult result;
    if (argv.empty()) {
        return result;
    }
    if (stop && stop()) {
        result.stopped = true;
        return result;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        KS_LOG_E("Dialog pipe failed, errno " << errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A group of its own, so that a stop ends whatever the program started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        KS_LOG_E("Could not start " << argv[0] << ", error " << spawned);
        return result;
    }

    // The answer, until the program closes its output; asking `stop` in between.
    constexpr int stopPollMs = 50;
    char buffer[4096];
    for (;;) {
        if (stop && stop()) {
            result.stopped = true;
            break;
        }
        pollfd ready{pipeFds[0], POLLIN, 0};
        const int polled = poll(&ready, 1, stop ? stopPollMs : -1);
        if (polled < 0 && errno != EINTR) {
            break;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n > 0) {
            result.output.append(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);

    int status = 0;
    for (;;) {
        if (!result.stopped && stop && stop()) {
            result.stopped = true;
        }
        if (result.stopped) {
            endStopped(pid);
            result.output.clear();
            return result;
        }
        const pid_t r = waitpid(pid, &status, stop ? WNOHANG : 0);
        if (r == pid) {
            break;
        }
        if (r < 0 && errno != EINTR) {
            return result;
        }
        if (r == 0) {
            const timespec pause{0, 10 * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void setRunner(Runner runner)
{
    std::lock_guard lock(runnerMutex);
    customRunner = std::move(runner);
}

void setQuitCheck(std::function<bool()> quitting)
{
    std::lock_guard lock(runnerMutex);
    quitCheck = std::move(quitting);
}

bool openInBrowser(const std::string& url)
{
    const std::vector<std::string> argv = {"xdg-open", url};
    {
        std::lock_guard lock(runnerMutex);
        if (customRunner) {
            Runner runner = customRunner;
            return runner(argv).exitCode == 0;
        }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // Carries the launcher's errno from the grandchild when it cannot be started; closed
    // unwritten by a successful exec.
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        KS_LOG_E("Could not start the web browser, pipe errno " << errno);
        return false;
    }
    // The browser may run for hours: a middle process starts it and ends soon, so nothing is left
    // to wait for and no zombie stays behind. The middle process tells the launcher that could not
    // be started (no xdg-open) and the launcher that gave up at once (no browser to hand the
    // address to) by its exit code; a launcher still running after a short while is taken as a
    // browser on its way. Only exec-safe calls after the fork.
    const pid_t middle = fork();
    if (middle < 0) {
        close(execPipe[0]);
        close(execPipe[1]);
        KS_LOG_E("Could not start the web browser, errno " << errno);
        return false;
    }
    if (middle == 0) {
        setsid();
        const pid_t browser = fork();
        if (browser == 0) {
            close(execPipe[0]);
            const int devNull = open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                dup2(devNull, STDIN_FILENO);
                dup2(devNull, STDOUT_FILENO);
                dup2(devNull, STDERR_FILENO);
            }
            execvp(args[0], args.data());
            const int error = errno;
            (void)!write(execPipe[1], &error, sizeof(error));
            _exit(127);
        }
        close(execPipe[1]);
        if (browser < 0) {
            _exit(1);
        }
        int error = 0;
        ssize_t n = 0;
        while ((n = read(execPipe[0], &error, sizeof(error))) < 0 && errno == EINTR) {
        }
        if (n > 0) {
            _exit(2);
        }
        constexpr int pollMs = 20;
        constexpr int graceMs = 2000;
        for (int waited = 0; waited < graceMs; waited += pollMs) {
            int status = 0;
            if (waitpid(browser, &status, WNOHANG) == browser) {
                _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 3);
            }
            const timespec pause{0, pollMs * 1000000L};
            nanosleep(&pause, nullptr);
        }
        _exit(0);
    }
    close(execPipe[0]);
    close(execPipe[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 2) {
        KS_LOG_E("Could not start the web browser: " << argv[0] << " cannot be run");
    } else if (code != 0) {
        KS_LOG_E("Could not start the web browser: " << argv[0] << " failed, code " << code);
    }
    return code == 0;
}

std::filesystem::path chooseFolder(const std::filesystem::path& startFolder, const std::string& title)
{
    // Untitled, zenity calls its window "zenity".
    std::vector<std::string> argv = {"zenity", "--file-selection", "--directory",
                                     "--title=" + (title.empty() ? std::string("Choose Folder") : title)};
    if (!startFolder.empty()) {
        // The trailing separator makes zenity open the folder itself rather than select it in its parent.
        argv.push_back("--filename=" + (startFolder / "").string());
    }
    const RunResult r = runDialog(argv);
    if (r.exitCode != 0) {
        return {};
    }
    return std::filesystem::path(withoutLineEnd(r.output));
}

std::filesystem::path saveFile(const std::filesystem::path& initialPath, const std::vector<std::string>& extensions,
                               const std::string& title)
{
    std::filesystem::path start = initialPath;
    // A folder opens as itself with no name proposed, rather than proposing its own name.
    std::error_code ec;
    if (!start.empty() && std::filesystem::is_directory(start, ec)) {
        start /= "";
    }
    // zenity asks before it gives a file that exists.
    return chooseFile({"zenity", "--file-selection", "--save", "--confirm-overwrite"}, start, extensions,
                      title.empty() ? "Save File" : title);
}

std::filesystem::path openFile(const std::filesystem::path& initialPath, const std::vector<std::string>& extensions,
                               const std::string& title)
{
    std::filesystem::path start = initialPath;
    // A folder opens as itself rather than selected in its parent.
    std::error_code ec;
    if (!start.empty() && std::filesystem::is_directory(start, ec)) {
        start /= "";
    }
    return chooseFile({"zenity", "--file-selection"}, start, extensions, title.empty() ? "Open File" : title);
}

} // namespace ks::fw::dialogs
