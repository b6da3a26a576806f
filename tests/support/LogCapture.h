#pragma once
// Records what the process-wide log writes while it lives, through a file logger in a temporary
// folder.
#include <filesystem>
#include <string>

namespace ks::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged since construction.
    std::string text() const;
    // How often `needle` occurs in it.
    int count(const std::string& needle) const;
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

private:
    std::filesystem::path folder_;
};

} // namespace ks::test
