#include "fw/Dialogs.h"

#include "fw/Log.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ks::fw::dialogs {

namespace {

std::mutex runnerMutex;
Runner customRunner;

RunResult runDialog(const std::vector<std::string>& argv)
{
    Runner runner;
    {
        std::lock_guard lock(runnerMutex);
        runner = customRunner;
    }
    return runner ? runner(argv) : run(argv);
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
    if (!title.empty()) {
        argv.push_back("--title=" + title);
    }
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

RunResult run(const std::vector<std::string>& argv)
{
    RunResult result;
    if (argv.empty()) {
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

    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        KS_LOG_E("Could not start " << argv[0] << ", error " << spawned);
        return result;
    }

    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n > 0) {
            result.output.append(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void setRunner(Runner runner)
{
    std::lock_guard lock(runnerMutex);
    customRunner = std::move(runner);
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
    // The browser may run for hours: a middle process starts it and ends at once, so nothing is
    // left to wait for and no zombie stays behind. Only exec-safe calls after the fork.
    const pid_t middle = fork();
    if (middle < 0) {
        KS_LOG_E("Could not start the web browser, errno " << errno);
        return false;
    }
    if (middle == 0) {
        setsid();
        const pid_t browser = fork();
        if (browser == 0) {
            const int devNull = open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                dup2(devNull, STDIN_FILENO);
                dup2(devNull, STDOUT_FILENO);
                dup2(devNull, STDERR_FILENO);
            }
            execvp(args[0], args.data());
            _exit(127);
        }
        _exit(browser < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::filesystem::path chooseFolder(const std::filesystem::path& startFolder, const std::string& title)
{
    std::vector<std::string> argv = {"zenity", "--file-selection", "--directory"};
    if (!title.empty()) {
        argv.push_back("--title=" + title);
    }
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
    return chooseFile({"zenity", "--file-selection", "--save"}, start, extensions, title);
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
    return chooseFile({"zenity", "--file-selection"}, start, extensions, title);
}

} // namespace ks::fw::dialogs
