/*
 * Points the process's HOME and XDG_DATA_HOME at a fresh, randomly named folder, and on
 * destruction restores both before it removes that folder.
 */
#include "support/TempDataDir.h"

#include <cstdlib>
#include <random>

namespace ks::test {

TempDataDir::TempDataDir()
{
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("ks-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "data");
    // Whether a variable was set is kept apart from its value, so an empty one comes back empty,
    // not unset.
    if (const char* h = std::getenv("HOME")) {
        hadHome_ = true;
        oldHome_ = h;
    }
    if (const char* x = std::getenv("XDG_DATA_HOME")) {
        hadXdg_ = true;
        oldXdg_ = x;
    }
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
}

TempDataDir::~TempDataDir()
{
    if (hadHome_)
        setenv("HOME", oldHome_.c_str(), 1);
    else
        unsetenv("HOME");
    if (hadXdg_)
        setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (keep_)
        return;
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

} // namespace ks::test
