/*
 * Mounts a size-limited tmpfs, keeping the error text when the mount is refused, and fills a file
 * system by writing blocks until one fails.
 */
#include "support/SmallFileSystem.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ks::test {

SmallFileSystem::SmallFileSystem(const std::filesystem::path& at, const std::string& size) : at_(at)
{
    std::filesystem::create_directories(at_);
    const std::string options = "size=" + size;
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_)
        why_ = std::string("no small file system can be mounted here (") + std::strerror(errno) + ")";
}

SmallFileSystem::~SmallFileSystem()
{
    // Detaching takes the mount out of the tree even while a file in it is still open.
    if (mounted_)
        ::umount2(at_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::fill(const std::filesystem::path& folder)
{
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string block(4096, 'x');
    // A last partial block counts as progress; the following write then fails and sets errno.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Kept before close(), which may overwrite errno.
    const int stopped = errno;
    ::close(fd);
    return stopped == ENOSPC;
}

} // namespace ks::test
