#pragma once
// A stand-in "zenity" found first through PATH for as long as the object lives: a chooser that
// never answers. It starts a helper of its own (as a real chooser may) and then writes both
// process ids to a file, so a test knows when the chooser is up and can check that both ended.
#include "support/Waiting.h"

#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <string>

namespace ks::test {

class StandInChooser {
public:
    explicit StandInChooser(const std::filesystem::path& folder)
        : bin_(folder / "stand-in-bin"), pids_(folder / "chooser.pids")
    {
        std::filesystem::create_directories(bin_);
        std::filesystem::remove(pids_);
        const std::filesystem::path script = bin_ / "zenity";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "sleep 600 &\n"
                              << "echo \"$$ $!\" > '" << pids_.string() << ".new'\n"
                              << "mv '" << pids_.string() << ".new' '" << pids_.string() << "'\n"
                              << "wait\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
    }
    ~StandInChooser() { setenv("PATH", oldPath_.c_str(), 1); }
    StandInChooser(const StandInChooser&) = delete;
    StandInChooser& operator=(const StandInChooser&) = delete;

    struct Pids {
        pid_t chooser = 0;
        pid_t helper = 0;
    };

    // The chooser's and its helper's ids once it is up; nullopt when it did not come up in time.
    std::optional<Pids> waitUntilUp(std::chrono::milliseconds limit = std::chrono::seconds(60)) const
    {
        Pids pids;
        const bool up = waitFor(
            [&] {
                std::ifstream in(pids_);
                return static_cast<bool>(in >> pids.chooser >> pids.helper);
            },
            limit, std::chrono::milliseconds(5));
        return up ? std::optional<Pids>(pids) : std::nullopt;
    }

    // Forgets the ids of the last chooser, so that the next one is waited for.
    void forget() const { std::filesystem::remove(pids_); }

    // No process of that id any more: ended and reaped.
    static bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }
    // Ended: gone, or a zombie its new parent has not reaped yet.
    static bool ended(pid_t pid)
    {
        if (gone(pid))
            return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    }

private:
    std::filesystem::path bin_;
    std::filesystem::path pids_;
    std::string oldPath_;
};

} // namespace ks::test
