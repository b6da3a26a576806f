#pragma once
// Names and prepares the folders the application works in. The paths are process-wide values
// (core/ViewState.h); the one thing it keeps is the run's temporary folder it made, so that it
// only ever empties or deletes its own. A member of the application object, made first and
// destroyed last, so its destructor writes the last line of every clean run. Main thread.
#include "files/RunFolders.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ks {

class Filesystem {
public:
    // Sets `appDataDir`: $XDG_DATA_HOME/KsChoreon3, or ~/.local/share/KsChoreon3.
    Filesystem();
    // Deletes the run's temporary folder, trims the pattern cache and logs the final line.
    ~Filesystem();
    Filesystem(const Filesystem&) = delete;
    Filesystem& operator=(const Filesystem&) = delete;

    // Creates the application data folder when missing, names the run's temporary folder, the
    // pattern cache and the default library, and gives the remembered folders their defaults.
    void createDirectories();
    // The first call makes the run's temporary folder (private, under a name no one else holds,
    // locked for the run) and removes those that killed runs left; later calls empty it. Either way it ends with an empty "images" folder, where the image
    // store keeps the project's pictures, and `projectPath` at "newProject.ksp" in the home folder.
    void setDirectories();
    // A new project: its pictures must not survive from the previous one.
    void reset();

    // Why nothing can be written into the application data folder (read-only, full, not a
    // folder), as the system says it; empty when a file can be written there now.
    static std::string dataFolderProblem();

    // Deletes the pattern cache when its files add up to more than this; run at shutdown.
    static constexpr std::uintmax_t maxPatternCacheBytes = 209715200;
    static void trimPatternCache();

    // The user's home folder ($HOME, else the password database).
    static std::filesystem::path homeDir();
    // The user's Documents folder (in the home folder), where copies for the user start.
    static std::filesystem::path documentsDir();

private:
    void makeTmpDir();
    void emptyTmpDir();

    // The run's temporary folder this object made; empty until it made one.
    std::filesystem::path ownTmpDir_;
    RunFolderLock ownTmpDirLock_;
};

} // namespace ks
