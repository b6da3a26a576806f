/*
 * Keeps a lock file beside a temporary folder while the folder is in use, and at a later start
 * removes folders whose lock can be taken. Releasing deletes the lock file only once the folder is
 * gone, so the folder must be removed first. Cleanup matches names, checks owner and type, takes
 * the lock and keeps it through the deletion.
 */
#include "files/RunFolders.h"

#include "fw/Log.h"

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
    // The exact length also keeps lock files out: a "KSC" name has 13 characters, and with ".lock"
    // it has 18.
    if (name.size() != prefix + 10)
        return false;
    for (size_t i = prefix; i < name.size(); ++i)
        if (!isNameChar(name[i]))
            return false;
    return true;
}

// A folder of this user's that is no link, with a lock file of this user's that nobody holds.
// The lock is then held until the folder is gone.
fw::FileLock takeAbandoned(const fs::path& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    fw::FileLock lock(RunFolderLock::lockFileOf(folder), fw::FileLock::Open::Existing, fw::FileLock::Wait::No);
    // Looks at the opened file through its descriptor, so the answer is about the very file that
    // is locked, whatever its name points to by now.
    if (lock.held() && (::fstat(lock.fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()))
        lock.release();
    return lock;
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
    fw::FileLock made(fresh, fw::FileLock::Open::CreateNew, fw::FileLock::Wait::No);
    // The flock belongs to the open file, not to its name, so it survives the rename, which also
    // replaces an existing lock file of that name.
    if (made.held() && ::rename(fresh.c_str(), lock.c_str()) == 0) {
        held_ = std::move(made);
        this->folder = folder;
        file = lock;
        return true;
    }
    const int err = made.held() ? errno : made.busy() ? EWOULDBLOCK : made.error();
    KS_LOG_E("Could not lock the temporary folder " << folder.string() << ": " << std::strerror(err));
    // EEXIST means the ".new" file was there already, so it is not this call's to delete.
    if (err != EEXIST)
        ::unlink(fresh.c_str());
    return false;
}

void RunFolderLock::release()
{
    if (!held_.held())
        return;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        KS_LOG_W("Kept the lock of " << folder.string() << ", which could not be removed: the next start tries again");
    else
        ::unlink(file.c_str());
    // Let go only after the unlink, so no other start can lock the file while it is being removed.
    held_.release();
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
    // Collected first, because it is unspecified whether a directory iterator shows changes made
    // during the walk.
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(tmpDir, ec), end; !ec && it != end; it.increment(ec))
        if (isRunFolderName(it->path().filename().string()))
            candidates.push_back(it->path());
    for (const fs::path& folder : candidates) {
        fw::FileLock lock = takeAbandoned(folder);
        if (!lock.held())
            continue;
        std::error_code removeEc;
        // The lock file goes only after the whole folder went: when the deletion fails part way it
        // stays, and a later start can find the folder and retry.
        fs::remove_all(folder, removeEc);
        if (!removeEc)
            ::unlink(RunFolderLock::lockFileOf(folder).c_str());
        lock.release();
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
