#include "files/RunFolders.h"

#include "fw/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace ks {
namespace {

bool isNameChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool endsInTenNameChars(const std::string& name, size_t prefix)
{
    if (name.size() != prefix + 10)
        return false;
    for (size_t i = prefix; i < name.size(); ++i)
        if (!isNameChar(name[i]))
            return false;
    return true;
}

// A folder of this user's that is no link, with a lock file of this user's that nobody holds.
// The lock is then held through `fd` until the folder is gone.
bool takeAbandoned(const fs::path& folder, int& fd)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    const fs::path lock = RunFolderLock::lockFileOf(folder);
    fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
        return false;
    }
    return true;
}

} // namespace

RunFolderLock::~RunFolderLock()
{
    release();
}

fs::path RunFolderLock::lockFileOf(const fs::path& folder)
{
    fs::path lock = folder;
    lock += ".lock";
    return lock;
}

bool RunFolderLock::hold(const fs::path& folder)
{
    release();
    // Made under another name and locked before it takes its own: a start that looks meanwhile
    // never finds it unlocked.
    const fs::path lock = lockFileOf(folder);
    fs::path fresh = lock;
    fresh += ".new";
    fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::rename(fresh.c_str(), lock.c_str()) == 0) {
        this->folder = folder;
        file = lock;
        return true;
    }
    const int err = errno;
    KS_LOG_E("Could not lock the temporary folder " << folder.string() << ": " << std::strerror(err));
    if (fd >= 0) {
        ::unlink(fresh.c_str());
        ::close(fd);
    }
    fd = -1;
    return false;
}

void RunFolderLock::release()
{
    if (fd < 0)
        return;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        KS_LOG_W("Kept the lock of " << folder.string() << ", which could not be removed: the next start tries again");
    else
        ::unlink(file.c_str());
    ::close(fd);
    fd = -1;
    folder.clear();
    file.clear();
}

bool isRunFolderName(const std::string& name)
{
    static const std::string run = "KSC";
    static const std::string import = "KSC-import-";
    if (name.compare(0, import.size(), import) == 0)
        return endsInTenNameChars(name, import.size());
    return name.compare(0, run.size(), run) == 0 && endsInTenNameChars(name, run.size());
}

std::vector<fs::path> removeAbandonedRunFolders(const fs::path& tmpDir)
{
    std::vector<fs::path> removed;
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(tmpDir, ec), end; !ec && it != end; it.increment(ec))
        if (isRunFolderName(it->path().filename().string()))
            candidates.push_back(it->path());
    for (const fs::path& folder : candidates) {
        int fd = -1;
        if (!takeAbandoned(folder, fd))
            continue;
        std::error_code removeEc;
        fs::remove_all(folder, removeEc);
        if (!removeEc)
            ::unlink(RunFolderLock::lockFileOf(folder).c_str());
        ::close(fd);
        if (removeEc) {
            KS_LOG_W("Could not remove the temporary folder of an ended run " << folder.string() << ": "
                                                                             << removeEc.message());
            continue;
        }
        KS_LOG_I("Removed the temporary folder of a run that did not end cleanly: " << folder.string());
        removed.push_back(folder);
    }
    return removed;
}

} // namespace ks
