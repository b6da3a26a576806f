#pragma once
// Programs a test starts as processes of their own: the application under a window test, the X
// server, the X tools that drive them. A child gets the environment it is given, /dev/null as
// input, its output (standard and error) appended to a file, and no other descriptor of the test
// process but those it is handed; it leads a process group of its own, so that what it starts in
// turn (a file chooser) ends with it. Whoever owns the object owns the process: the destructor
// kills a child still running, with its group, and reaps it.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ks::test {

// How a child ended.
struct ChildExit {
    // False: ended by `signal`.
    bool exited = false;
    int code = 0;
    int signal = 0;

    // Exited with status 0: under the sanitizers, also no leak and no fault.
    bool clean() const { return exited && code == 0; }
    // "exit status 0", "signal 9 (Killed)".
    std::string describe() const;
};

// The test process's environment with `changes` applied: a name mapped to a value sets it, to
// nullopt removes it.
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes);

class ChildProcess {
public:
    struct Launch {
        std::vector<std::string> argv;
        // Every variable as "NAME=value"; see environmentWith.
        std::vector<std::string> environment;
        // Where its output goes; empty: /dev/null.
        std::filesystem::path output;
        // Descriptors of the test process the child gets, each under its number in the child.
        std::map<int, int> descriptors;
        // Killed when the thread that started it ends (a test program that crashed leaves no
        // X server behind): started through setpriv --pdeathsig.
        bool endsWithStarter = true;
    };

    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const Launch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True until it has ended (and then been reaped).
    bool running();
    // Its end, once it has come; nullopt while it still runs after `limit`.
    std::optional<ChildExit> waitForExit(std::chrono::milliseconds limit);
    // Sends `signal` to the child alone (not to its group); nothing once it has been reaped.
    void signal(int signal);
    // SIGKILL to its whole group, then reaps it.
    ChildExit kill();

private:
    pid_t pid_ = -1;
    std::optional<ChildExit> exit_;
};

// The end of a command run to completion.
struct CommandResult {
    ChildExit exit;
    // Its standard output.
    std::string output;
    // Its standard error.
    std::string errors;
    bool ok() const { return exit.clean(); }
};

// Runs `argv` with `environment` to its end, killing it after `limit`.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace ks::test
