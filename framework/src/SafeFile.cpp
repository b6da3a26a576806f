#include "fw/SafeFile.h"

#include "fw/FileLock.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks::fw {
namespace {

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A temporary beside the target that no other call, in this process or another, is using.
int openUniqueTemporary(const std::filesystem::path& file, std::filesystem::path& tmp)
{
    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = file;
        tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held until the descriptor closes, also by a kill: a lock nobody holds marks a
            // temporary that no write will finish. A file system that cannot lock still writes.
            lockOpened(fd, tmp, FileLock::Wait::No);
            return fd;
        }
        if (errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes the rename itself survive a power cut.
void syncFolder(const std::filesystem::path& file)
{
    std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool copyAll(int fd, const std::filesystem::path& source)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::string buffer(1 << 16, '\0');
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(fd, std::string_view(buffer.data(), static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
    }
    const int failure = errno;
    ::close(in);
    errno = failure;
    return ok;
}

// The group and permission bits of the file a write replaces, given to its replacement: a
// replaced file keeps its mode, and its group where the system lets this process give it (a
// group it is a member of, or any for root); where not, the replacement keeps the process's
// group, and still the mode. Nothing when no regular file is there.
void keepModeAndGroupOf(const std::filesystem::path& file, int fd, const std::filesystem::path& replacement)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // The group first: a change of owner or group drops the set-id bits the mode then gives back.
    // A refusal (EPERM: not a group of this process) leaves the process's group.
    const int grouped = fd >= 0 ? ::fchown(fd, static_cast<uid_t>(-1), info.st_gid)
                                : ::lchown(replacement.c_str(), static_cast<uid_t>(-1), info.st_gid);
    (void)grouped;
    const mode_t mode = info.st_mode & 07777;
    if (fd >= 0)
        ::fchmod(fd, mode);
    else
        ::chmod(replacement.c_str(), mode);
}

std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

// Fills the open descriptor, brings the data to disk and closes it; false, with the reason in
// `error`, when a step failed.
template <typename Fill>
bool fillAndClose(int fd, Fill fill, std::error_code* error)
{
    bool ok = fill(fd) && ::fsync(fd) == 0;
    if (!ok && error)
        *error = lastError();
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error)
            *error = lastError();
    }
    return ok;
}

// A temporary beside `file`, named in `tmp`, holding what `fill` writes, on disk; false, with
// nothing left, when a step failed. The data must be on disk before the temporary takes the
// target's name, or a crash could leave an empty file behind that name.
template <typename Fill>
bool writeTemporary(const std::filesystem::path& file, Fill fill, std::filesystem::path& tmp, std::error_code* error)
{
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    int fd = openUniqueTemporary(file, tmp);
    if (fd < 0) {
        if (error)
            *error = lastError();
        return false;
    }
    if (!fillAndClose(fd, fill, error)) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

template <typename Fill>
bool replaceSafely(const std::filesystem::path& file, Fill fill, std::error_code* error)
{
    std::filesystem::path tmp;
    if (!writeTemporary(file, fill, tmp, error))
        return false;
    keepModeAndGroupOf(file, -1, tmp);
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        if (error)
            *error = ec;
        std::filesystem::remove(tmp, ec);
        return false;
    }
    syncFolder(file);
    return true;
}

// Writes the file under its name at once: for a name taken exclusively where hard links are not
// made.
bool createDirectly(const std::filesystem::path& file, std::string_view data, std::error_code* error)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = lastError();
        return false;
    }
    if (!fillAndClose(fd, [&](int out) { return writeAll(out, data); }, error)) {
        ::unlink(file.c_str());
        return false;
    }
    syncFolder(file);
    return true;
}

} // namespace

bool createFileSafely(const std::filesystem::path& file, std::string_view data, std::error_code* error)
{
    std::filesystem::path tmp;
    if (!writeTemporary(file, [&](int fd) { return writeAll(fd, data); }, tmp, error))
        return false;
    // A link, unlike a rename, never replaces a file that has the name.
    const bool linked = ::link(tmp.c_str(), file.c_str()) == 0;
    const int failure = errno;
    ::unlink(tmp.c_str());
    if (linked) {
        syncFolder(file);
        return true;
    }
    if (failure == EPERM || failure == EOPNOTSUPP || failure == ENOSYS || failure == EMLINK)
        return createDirectly(file, data, error);
    if (error)
        *error = std::error_code(failure, std::generic_category());
    return false;
}

bool writeFileSafely(const std::filesystem::path& file, std::string_view data, std::error_code* error)
{
    return replaceSafely(file, [&](int fd) { return writeAll(fd, data); }, error);
}

bool copyFileSafely(const std::filesystem::path& source, const std::filesystem::path& file, std::error_code* error)
{
    return replaceSafely(file, [&](int fd) { return copyAll(fd, source); }, error);
}

std::filesystem::path followLinks(const std::filesystem::path& path, std::error_code* error)
{
    std::filesystem::path named = path;
    // As many links as the kernel follows before it calls it a loop.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(named, ec)))
            return named;
        const std::filesystem::path to = std::filesystem::read_symlink(named, ec);
        if (ec) {
            if (error)
                *error = ec;
            return path;
        }
        named = to.is_absolute() ? to : named.parent_path() / to;
    }
    if (error)
        *error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return path;
}

// "<folder>/.": a folder reached through a link is locked too.
ReplaceLock::ReplaceLock(const std::filesystem::path& folder)
    : lock((folder.empty() ? std::filesystem::path(".") : folder) / ".", FileLock::Open::Existing, FileLock::Wait::Yes)
{
}

ReplaceLock::~ReplaceLock() = default;

StagedReplace::~StagedReplace()
{
    discard();
}

void StagedReplace::discard()
{
    if (!staged.empty()) {
        std::error_code ec;
        std::filesystem::remove(staged, ec);
        staged.clear();
    }
    if (held >= 0) {
        ::close(held);
        held = -1;
    }
}

bool StagedReplace::stage(const std::filesystem::path& source, const std::filesystem::path& target,
                          std::error_code* error)
{
    discard();
    std::error_code ec;
    file = followLinks(target, &ec);
    if (ec) {
        if (error)
            *error = ec;
        return false;
    }
    if (file != target) {
        // A link's target is where the user's file is to be: a folder that is not there is not
        // made for it (the link may be stale, or point anywhere).
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
        if (!std::filesystem::is_directory(folder, ec)) {
            if (error)
                *error = std::make_error_code(std::errc::no_such_file_or_directory);
            return false;
        }
    } else if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    held = openUniqueTemporary(file, staged);
    if (held < 0) {
        if (error)
            *error = lastError();
        staged.clear();
        return false;
    }
    if (!copyAll(held, source) || ::fsync(held) != 0) {
        if (error)
            *error = lastError();
        discard();
        return false;
    }
    return true;
}

bool StagedReplace::commit(const std::function<bool()>& mayReplace, const std::function<void()>& replaced,
                           std::error_code* error)
{
    if (staged.empty()) {
        if (error)
            *error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    std::error_code ec;
    bool renamed = false;
    {
        ReplaceLock lock(file.parent_path());
        if (mayReplace && !mayReplace()) {
            ec = std::make_error_code(std::errc::operation_canceled);
        } else {
            keepModeAndGroupOf(file, held, staged);
            std::filesystem::rename(staged, file, ec);
            renamed = !ec;
            if (renamed) {
                staged.clear();
                if (replaced)
                    replaced();
            }
        }
    }
    // A close that fails after fsync loses nothing: the data is on disk.
    discard();
    if (!renamed) {
        if (error)
            *error = ec;
        return false;
    }
    syncFolder(file);
    return true;
}

std::string safeWriteTarget(const std::string& temporaryName)
{
    const size_t tmp = temporaryName.rfind(".tmp");
    if (tmp == std::string::npos || tmp == 0)
        return {};
    const std::string suffix = temporaryName.substr(tmp + 4);
    const size_t dash = suffix.find('-');
    auto digits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(suffix.substr(0, dash)) || !digits(suffix.substr(dash + 1)))
        return {};
    return temporaryName.substr(0, tmp);
}

bool removeUnlockedTemporary(const std::filesystem::path& temporary)
{
    // A write still running holds the lock.
    FileLock lock(temporary, FileLock::Open::Existing, FileLock::Wait::No);
    struct stat info {};
    return lock.held() && ::fstat(lock.fd(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(temporary.c_str()) == 0;
}

} // namespace ks::fw
