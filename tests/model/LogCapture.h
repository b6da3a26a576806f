/*
 * The constructor registers the logger, text() reads the file afresh on each call, and the
 * destructor unregisters the logger before deleting its folder.
 */
#pragma once
// Collects what the log writes while it lives, through a file logger in a throwaway folder.
#include "fw/Log.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace ks::test {

class LogCapture {
public:
    LogCapture()
    {
        // Address and process id together keep apart captures that are alive at the same time, in
        // one process or several.
        folder_ = std::filesystem::temp_directory_path() /
                  ("ks-log-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" + std::to_string(::getpid()));
        fw::log::addDatedFileLogger(folder_, "capture.log", false);
    }
    ~LogCapture()
    {
        fw::log::removeFileLoggers();
        std::error_code ec;
        // The error code overload reports failure without throwing a filesystem error out of the
        // destructor.
        std::filesystem::remove_all(folder_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const
    {
        std::ifstream in(folder_ / "capture.log");
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool contains(const std::string& piece) const { return text().find(piece) != std::string::npos; }

private:
    std::filesystem::path folder_;
};

} // namespace ks::test
