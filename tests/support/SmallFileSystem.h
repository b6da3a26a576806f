#pragma once

#include <filesystem>
#include <string>

namespace ks::test {

// A small tmpfs mounted on a folder for the life of this object (detached at its end): a real
// file system that fills up, as a nearly full stick or disk does. Mounting needs root; where it
// is refused, mounted() is false and why() says so.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& at, const std::string& size = "256k");
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Writes a file into `folder` until its file system has no room left; false when the write
    // stopped for another reason.
    static bool fill(const std::filesystem::path& folder);

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace ks::test
