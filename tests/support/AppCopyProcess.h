#pragma once
// This test program started again as another copy of the application: it runs only the test
// `test` (a disabled one, skipped when run on its own), which reads its role from KS_COPY_ROLE
// and the folder it shares from KS_COPY_ROOT (data folder "data", home "home", shows "shows"),
// plays the role, writes "<role>.ready" there and waits to be killed. Steps along the way are
// files "<role>.<step>" in that folder, marked by the copy or told to it. The copy dies with this
// process.
#include "support/ReadFile.h"
#include "support/Waiting.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ks::test {

class AppCopyProcess {
public:
    AppCopyProcess(const std::filesystem::path& root, const std::string& test, const std::string& role)
        : root(root), played(role), ready(root / (role + ".ready")), output(root / (role + ".log"))
    {
        std::filesystem::remove(ready);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // This program's environment without its test-runner settings: a shard of a whole run
        // would skip the one test asked for, and a report file would be written over.
        std::vector<std::string> variables = {"KS_COPY_ROLE=" + role, "KS_COPY_ROOT=" + root.string()};
        for (char** entry = environ; *entry; ++entry)
            if (!std::string(*entry).starts_with("GTEST_") && !std::string(*entry).starts_with("KS_COPY_"))
                variables.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AppCopyProcess() { kill(); }
    AppCopyProcess(const AppCopyProcess&) = delete;
    AppCopyProcess& operator=(const AppCopyProcess&) = delete;

    // Until the copy has played its role; false when it ended first. A sanitizer build on a
    // loaded machine takes its time to start.
    bool waitReady() { return waitFile(ready); }
    // Until the copy marked `step`; false when it ended first.
    bool waitMark(const std::string& step) { return waitFile(root / (played + "." + step)); }
    // What the copy wrote into its ready file.
    std::string said() const { return readFileBytes(ready); }
    // Lets the copy go on past `step`.
    void tell(const std::string& step) { std::ofstream(root / (played + "." + step)) << step; }
    void kill()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    std::string log() const { return readFileBytes(output); }

    // In the copy: the role and the shared folder, or empty when this process is no copy.
    static std::string role()
    {
        const char* value = std::getenv("KS_COPY_ROLE");
        return value ? value : "";
    }
    static std::filesystem::path sharedRoot()
    {
        const char* value = std::getenv("KS_COPY_ROOT");
        return value ? value : "";
    }
    // In the copy: the shared folders become this process's, and the copy dies with the test.
    static void joinSharedFolder()
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("HOME", (sharedRoot() / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (sharedRoot() / "data").c_str(), 1);
        setenv("TMPDIR", sharedRoot().c_str(), 1);
    }
    // In the copy: tells the test it reached `step`, with `text` for it to read; the mark appears
    // whole.
    static void mark(const std::string& step, const std::string& text)
    {
        const std::filesystem::path file = sharedRoot() / (role() + "." + step);
        std::ofstream(file.string() + ".new") << text;
        std::filesystem::rename(file.string() + ".new", file);
    }
    // In the copy: whether the test told it `step`.
    static bool told(const std::string& step) { return std::filesystem::exists(sharedRoot() / (role() + "." + step)); }
    [[noreturn]] static void waitToBeKilled()
    {
        for (;;)
            ::pause();
    }
    // In the copy: tells the test it played its role (`text` for it to read), then waits to be
    // killed.
    [[noreturn]] static void readyAndWait(const std::string& text = "ready")
    {
        mark("ready", text);
        waitToBeKilled();
    }

private:
    // Until the copy wrote `file`; false when it ended first.
    bool waitFile(const std::filesystem::path& file)
    {
        bool ended = pid < 0;
        waitFor(
            [&] {
                ended = ended || ::waitpid(pid, nullptr, WNOHANG) == pid;
                return ended || std::filesystem::exists(file);
            },
            std::chrono::seconds(300));
        if (ended)
            pid = -1;
        return !ended && std::filesystem::exists(file);
    }
    std::filesystem::path root;
    std::string played;
    std::filesystem::path ready;
    std::filesystem::path output;
    pid_t pid = -1;
};

} // namespace ks::test
