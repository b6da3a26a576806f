#pragma once
// A throwaway HOME and XDG_DATA_HOME for one test, removed afterwards.
#include <filesystem>
#include <string>

namespace ks::test {

class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // $XDG_DATA_HOME/KsChoreon3
    std::filesystem::path appData() const { return root_ / "data" / "KsChoreon3"; }
    // The folder stays at the end, for a failed test's evidence.
    void keep() { keep_ = true; }

private:
    std::filesystem::path root_;
    std::string oldHome_, oldXdg_;
    bool hadHome_ = false, hadXdg_ = false;
    bool keep_ = false;
};

} // namespace ks::test
