/*
 * Starts other programs for the tests and follows each one to its end. A `Launch` is turned into
 * spawn actions and attributes, so the child begins with chosen streams, descriptors, environment
 * and signal state, in a process group of its own. Afterwards `running()` polls without blocking
 * and records the exit once the child is reaped; `waitForExit`, `signal` and `kill` go through it
 * first, so a reaped pid is not signalled. `runCommand` builds on this with two pipes and one
 * deadline for both the output and the exit.
 */
#include "support/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ks::test {
namespace {

using Clock = std::chrono::steady_clock;

// Sources are moved up here first, so that no hand-over in the child overwrites another's source.
constexpr int kHandOverFloor = 100;

// Decodes a `waitpid` status: a child that returned 3 gives `exited` and code 3, one ended by
// SIGKILL gives signal 9.
ChildExit exitOf(int status)
{
    ChildExit e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

// Frees the actions on every way out of the constructor that uses them, its throws included.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    posix_spawn_file_actions_t actions;
};

class Attributes {
public:
    Attributes() { posix_spawnattr_init(&attributes); }
    ~Attributes() { posix_spawnattr_destroy(&attributes); }
    posix_spawnattr_t attributes;
};

} // namespace

std::string ChildExit::describe() const
{
    if (exited)
        return "exit status " + std::to_string(code);
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// A change with a value replaces or adds the variable, one without a value removes it: A=1 and an
// empty B over "A=0", "B=2", "C=3" give "C=3", "A=1".
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.contains(name))
            out.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            out.push_back(name + "=" + *value);
    return out;
}

ChildProcess::ChildProcess(const Launch& launch)
{
    if (launch.argv.empty())
        throw std::runtime_error("no program to start");
    FileActions files;
    // The child carries these actions out in the order they are added. Streams 0 to 2 come first,
    // so an entry in `descriptors` for 1 or 2 replaces them, as `runCommand` needs.
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = launch.output.empty() ? std::string("/dev/null") : launch.output.string();
    posix_spawn_file_actions_addopen(&files.actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files.actions, 1, 2);
    std::vector<int> raised;
    // Starts at 2 so that the standard streams stay open even when no descriptor is handed over.
    int highest = 2;
    for (const auto& [target, source] : launch.descriptors) {
        // Swapping 3 and 4 shows the need: the sources become, say, 100 and 101, and only then are
        // copied onto 4 and 3. The raised copies close on exec, while the `adddup2` targets stay
        // open.
        const int up = ::fcntl(source, F_DUPFD_CLOEXEC, kHandOverFloor);
        if (up < 0) {
            for (int fd : raised)
                ::close(fd);
            throw std::runtime_error("cannot hand descriptor " + std::to_string(source) + " over: " + std::strerror(errno));
        }
        raised.push_back(up);
        posix_spawn_file_actions_adddup2(&files.actions, up, target);
        highest = std::max(highest, target);
    }
    // Nothing else of the test process (its pseudo-terminals, sockets, other children's pipes).
    posix_spawn_file_actions_addclosefrom_np(&files.actions, highest + 1);

    Attributes attributes;
    // Blocked and ignored signals are inherited through exec, so both are reset; otherwise the
    // child could miss a SIGTERM because of the test process's own settings.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    // Group 0 makes the child leader of a new group whose id is its pid, which is what lets
    // `kill()` address the whole group as `-pid_`.
    posix_spawnattr_setpgroup(&attributes.attributes, 0);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> words = launch.argv;
    // `setpriv` sets the parent-death signal and then becomes the program under the same pid. A
    // program that cannot be found then shows as an exit status of `setpriv`, not as the exception
    // below.
    if (launch.endsWithStarter)
        words.insert(words.begin(), {"setpriv", "--pdeathsig", "KILL", "--"});
    std::vector<char*> argv;
    // These pointers reach into `words`, which must not change until the spawn is done.
    for (const auto& a : words)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : launch.environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Returns the error number itself, hence `strerror(status)` and not `errno`.
    const int status = posix_spawnp(&pid_, argv[0], &files.actions, &attributes.attributes, argv.data(), envp.data());
    for (int fd : raised)
        ::close(fd);
    if (status != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + launch.argv[0] + ": " + std::strerror(status));
    }
}

ChildProcess::~ChildProcess()
{
    if (running())
        kill();
}

bool ChildProcess::running()
{
    if (exit_ || pid_ <= 0)
        return false;
    int status = 0;
    // Zero means still running; the pid means the child is now reaped, which can happen only once,
    // so its status is kept in `exit_`.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        exit_ = exitOf(status);
        return false;
    }
    return done == 0;
}

// Gives nothing when the limit passes, and leaves the child running. Even a zero limit checks the
// child once.
std::optional<ChildExit> ChildProcess::waitForExit(std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (running()) {
        if (Clock::now() > until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return exit_;
}

void ChildProcess::signal(int signal)
{
    if (running())
        ::kill(pid_, signal);
}

ChildExit ChildProcess::kill()
{
    if (running()) {
        // The group too: what the child started (a file chooser) must not outlive the test.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        // SIGKILL takes effect asynchronously, so this blocks until the child is reaped, trying
        // again when a signal interrupts the wait.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exit_ = exitOf(status);
    }
    return exit_.value_or(ChildExit{});
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         std::chrono::milliseconds limit)
{
    CommandResult result;
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child except as its streams 1 and 2. The parent
    // closes its write ends after the start, or reading would never reach the end of the output.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    std::optional<ChildProcess> child;
    try {
        // A tool ends on its own, under the limit below.
        child.emplace(ChildProcess::Launch{argv, environment, {}, {{1, out[1]}, {2, err[1]}}, false});
    } catch (...) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        throw;
    }
    ::close(out[1]);
    ::close(err[1]);
    const auto until = Clock::now() + limit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&result.output, &result.errors};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // Both pipes are watched together, since a child blocked on a full error pipe would never
        // finish its output. An entry set to -1 is ignored by `poll`.
        if (::poll(fds, 2, static_cast<int>(std::min<long long>(left, 100))) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    if (timedOut) {
        result.exit = child->kill();
        result.errors += "\n(killed after " + std::to_string(limit.count()) + " ms)";
        return result;
    }
    // The end of both pipes is not yet the end of the child, so it gets what remains of the limit,
    // at least 1 ms: output ending at 4990 of 5000 ms leaves about 10.
    const auto exit = child->waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(until - Clock::now(), Clock::duration(std::chrono::milliseconds(1)))));
    result.exit = exit ? *exit : child->kill();
    return result;
}

} // namespace ks::test
