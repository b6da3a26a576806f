#pragma once
// A temporary folder of a run ("KSC" and ten letters or digits, and the import folders
// "KSC-import-" and ten) has a lock file beside it, its name and ".lock", that the run keeps
// locked (flock) for as long as it uses the folder. The kernel lets go of the lock when the
// process ends, however it ends, so a folder whose lock nobody holds was left by a run that was
// killed. At start the application removes those; a folder without its lock file, of another
// user, or that is a link is never touched.
#include "fw/FileLock.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ks {

class RunFolderLock {
public:
    RunFolderLock() = default;
    // Releases the lock as `release` does.
    ~RunFolderLock();
    RunFolderLock(const RunFolderLock&) = delete;
    RunFolderLock& operator=(const RunFolderLock&) = delete;

    // Creates the folder's lock file and holds it locked; false (logged) when it could not.
    bool hold(const std::filesystem::path& folder);
    // Lets go of the lock. The lock file goes only when the folder is gone: a folder that could
    // not be removed keeps it, so that the next start finds it abandoned and tries again.
    void release();
    bool held() const { return held_.held(); }

    static std::filesystem::path lockFileOf(const std::filesystem::path& folder);

private:
    fw::FileLock held_;
    std::filesystem::path folder;
    std::filesystem::path file;
};

// "KSC" + 10 of [0-9A-Za-z], or "KSC-import-" + 10 of them.
bool isRunFolderName(const std::string& name);

// Removes the run folders directly in `tmpDir` whose lock nobody holds, with their lock files;
// returns them, each logged.
std::vector<std::filesystem::path> removeAbandonedRunFolders(const std::filesystem::path& tmpDir);

} // namespace ks
