/*
 * Opens a file or folder and holds a flock on it for as long as the object owns the descriptor.
 * The constructor opens first and locks second; a failure leaves no descriptor and is recorded as
 * busy or as an errno value. Moving or detach hands on the descriptor, and the lock with it;
 * otherwise the destructor closes it.
 */
#include "fw/FileLock.h"

#include "fw/Log.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ks::fw {
namespace {

// errno tells why when false.
bool lockWith(int fd, const std::filesystem::path& path, bool exclusive, FileLock::Wait wait)
{
    const int how = (exclusive ? LOCK_EX : LOCK_SH) | (wait == FileLock::Wait::No ? LOCK_NB : 0);
    int result;
    while ((result = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return true;
    const int err = errno;
    if (err != EWOULDBLOCK)
        KS_LOG_W("Could not lock " << path.string() << ": " << std::strerror(err));
    // Logging may change errno, which the caller still reads.
    errno = err;
    return false;
}

} // namespace

bool lockOpened(int fd, const std::filesystem::path& path, FileLock::Wait wait)
{
    return lockWith(fd, path, true, wait);
}

FileLock::FileLock(const std::filesystem::path& path, Open open, Wait wait, unsigned mode)
{
    // Never waits for the other end of a FIFO.
    const int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const int create = open == Open::Create ? O_CREAT : open == Open::CreateNew ? O_CREAT | O_EXCL : 0;
    int fd = ::open(path.c_str(), O_RDWR | common | create, mode);
    exclusive_ = true;
    if (fd < 0 && (errno == EISDIR || errno == EACCES || errno == EROFS || errno == EPERM)) {
        // A folder, or a file this process may only read.
        const int first = errno;
        // Without creation flags, this opens only what is already there. A folder still gets an
        // exclusive lock, a file that can only be read a shared one. If this fails too, the first
        // errno is the one reported.
        fd = ::open(path.c_str(), O_RDONLY | common, mode);
        if (fd < 0)
            errno = first;
        else if (first != EISDIR)
            exclusive_ = false;
    }
    if (fd < 0) {
        error_ = errno;
        // These two outcomes still set error_, but go unlogged as ordinary answers.
        const bool expected = (open == Open::Existing && error_ == ENOENT) || (open == Open::CreateNew && error_ == EEXIST);
        if (!expected)
            KS_LOG_W("Could not open " << path.string() << " to lock it: " << std::strerror(error_));
        return;
    }
    if (!lockWith(fd, path, exclusive_, wait)) {
        // errno is read before the close, which may overwrite it.
        if (errno == EWOULDBLOCK)
            busy_ = true;
        else
            error_ = errno;
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
}

FileLock::~FileLock()
{
    release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), busy_(other.busy_), exclusive_(other.exclusive_)
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        busy_ = other.busy_;
        exclusive_ = other.exclusive_;
    }
    return *this;
}

// The lock stays held; closing the descriptor is now up to the caller.
int FileLock::detach()
{
    return std::exchange(fd_, -1);
}

void FileLock::release()
{
    // Closing ends the lock unless a duplicate of the descriptor is still open, in a forked child
    // for instance. The -1 makes a second call do nothing.
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

} // namespace ks::fw
