#pragma once
// The one way the application takes a lock (flock) on a file or a folder, held until the lock
// is released or destroyed, or the process ends, however it ends.
// - A file is opened for reading and writing: NFS turns flock into a byte-range lock, and an
//   exclusive one there needs a file open for writing. A file this process may only read is
//   opened for reading and locked shared, which still tells whether an exclusive holder is alive.
// - A folder can only be opened for reading; it is locked exclusively where the file system
//   allows it.
// - A wait interrupted by a signal goes on waiting; every failure other than "would block" (the
//   lock is held elsewhere) is logged with the path. The file is never a link (O_NOFOLLOW) and the
//   descriptor never reaches a child process (O_CLOEXEC).
// Any thread; one object is used by one thread at a time.
#include <filesystem>

namespace ks::fw {

class FileLock {
public:
    enum class Open {
        // The file must be there: a missing one is no failure worth a log line.
        Existing,
        // Created when missing.
        Create,
        // Created, and only when no file has the name: one already there is no failure worth a log line.
        CreateNew,
    };
    enum class Wait { No, Yes };

    FileLock() = default;
    // Opens `path` (created with `mode` as `open` says) and locks it, waiting for the lock when
    // `wait` says so.
    FileLock(const std::filesystem::path& path, Open open, Wait wait, unsigned mode = 0600);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Another process (or another descriptor here) holds the lock: only with Wait::No.
    bool busy() const { return busy_; }
    // The system's error of the step that failed; 0 when held or busy.
    int error() const { return error_; }
    // Whether the lock is exclusive: a file that could only be read is locked shared.
    bool exclusive() const { return exclusive_; }
    // The open descriptor while held, -1 otherwise.
    int fd() const { return fd_; }
    // Hands the descriptor to the caller, who keeps the lock by keeping it open.
    int detach();
    // Lets go of the lock and closes the file.
    void release();

private:
    int fd_ = -1;
    int error_ = 0;
    bool busy_ = false;
    bool exclusive_ = false;
};

// The lock step of FileLock for a descriptor opened elsewhere (as it must be for a file that has
// to be created in a way of its own): exclusive, retried when interrupted, a failure other than
// "would block" logged naming `path`. False when not locked.
bool lockOpened(int fd, const std::filesystem::path& path, FileLock::Wait wait);

} // namespace ks::fw
