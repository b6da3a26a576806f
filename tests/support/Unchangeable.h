#pragma once
// A file or folder that refuses to change until `release`: for root, who ignores permissions,
// the immutable flag (nothing writes, renames or removes it, nor adds to or removes from a
// folder); for anyone else no write permission on it, and for a file on its folder too. Where
// the file system or the process cannot set the flag, `holds` is false and the test says why it
// skips.
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ks::test {

class Unchangeable {
public:
    explicit Unchangeable(std::filesystem::path path) : path(std::move(path))
    {
        if (::geteuid() == 0) {
            immutable = setImmutable(true);
            return;
        }
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::perms noWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(this->path, noWrite, fs::perm_options::remove, ec);
        if (!fs::is_directory(this->path, ec)) {
            fs::permissions(this->path.parent_path(), noWrite, fs::perm_options::remove, ec);
            folderLocked = true;
        }
        locked = true;
    }
    ~Unchangeable() { release(); }
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;

    bool holds() const { return immutable || locked; }
    void release()
    {
        namespace fs = std::filesystem;
        if (immutable)
            setImmutable(false);
        immutable = false;
        std::error_code ec;
        if (locked)
            fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
        if (folderLocked)
            fs::permissions(path.parent_path(), fs::perms::owner_write, fs::perm_options::add, ec);
        locked = folderLocked = false;
    }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    std::filesystem::path path;
    bool immutable = false;
    bool locked = false;
    bool folderLocked = false;
};

} // namespace ks::test
