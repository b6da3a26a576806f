#pragma once
// Every file the application writes goes through here: the data goes to a temporary file
// beside the target, which is then renamed over it, so a crash never leaves a half-written file.
// The data reaches the disk before the rename and the rename before the call returns. A file
// replaced keeps its permission bits, and its group where the system allows it. Each call
// has its own temporary, so threads writing the same file never mix their data: the last
// rename wins.
#include "fw/FileLock.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace ks::fw {

// A write's temporary is named "<file name>.tmp<pid>-<n>" and locked (flock) by the writing
// process until it is renamed or removed; one that nobody holds locked was left by a process
// killed while it wrote.

// False when any step failed; the target is then as it was, and `error` (when given) says why:
// the system's error of the step that failed.
bool writeFileSafely(const std::filesystem::path& file, std::string_view data, std::error_code* error = nullptr);
// The same for a file that must not replace anything: the name is taken only when no file has
// it, at the moment it is taken (also against another process); otherwise false with
// std::errc::file_exists and nothing changed. Readers never see the file half-written.
bool createFileSafely(const std::filesystem::path& file, std::string_view data, std::error_code* error = nullptr);
// The same for a whole file: `source` is copied in pieces into the temporary, so a large
// archive never has to fit in memory.
bool copyFileSafely(const std::filesystem::path& source, const std::filesystem::path& file,
                    std::error_code* error = nullptr);

// A whole file copied beside the file it is to replace and put in its place only after one last
// look at the target, so that a write by another process that ends while the copy is made is
// never replaced unseen. The look and the rename happen under the lock of the target's folder
// (ReplaceLock), which every process replacing a file this way takes. A link at the target stays
// a link: the file it names is replaced. The staged copy is removed unless it was committed.
class StagedReplace {
public:
    StagedReplace() = default;
    ~StagedReplace();
    StagedReplace(const StagedReplace&) = delete;
    StagedReplace& operator=(const StagedReplace&) = delete;

    // Copies `source` beside the file `file` names; false, with the reason in `error`, when the
    // copy could not be made (nothing is left then). Missing folders are made for a plain path,
    // never for a link's target: a link whose target's folder is missing fails with
    // no_such_file_or_directory and makes nothing.
    bool stage(const std::filesystem::path& source, const std::filesystem::path& file, std::error_code* error = nullptr);
    // Under the folder's lock: `mayReplace` is asked, and only when it agrees the staged copy is
    // renamed over the target; `replaced` then runs, still under the lock, so what it sees of
    // the target is this write's. False when refused (`error`: operation_canceled) or when the
    // rename failed; the target is then as it was.
    bool commit(const std::function<bool()>& mayReplace, const std::function<void()>& replaced,
                std::error_code* error = nullptr);
    // The file that is replaced: the target with its links followed.
    const std::filesystem::path& target() const { return file; }

private:
    // Drops the staged copy, if any.
    void discard();

    std::filesystem::path file;
    std::filesystem::path staged;
    // The staged copy stays open and locked until it is renamed or removed: no cleaner of
    // abandoned temporaries takes it meanwhile.
    int held = -1;
};

// The lock under which a staged replace looks at its target and renames: one per folder, shared
// by every process (a lock on the folder itself, so nothing is left beside the user's files);
// the kernel lets go of it when its holder ends, also by a kill. Where the file system cannot
// lock, it locks nothing.
class ReplaceLock {
public:
    explicit ReplaceLock(const std::filesystem::path& folder);
    ~ReplaceLock();
    ReplaceLock(const ReplaceLock&) = delete;
    ReplaceLock& operator=(const ReplaceLock&) = delete;
    bool held() const { return lock.held(); }

private:
    FileLock lock;
};

// The file a path names with its links followed (the path itself when it is no link, or the
// missing file a dangling link names); `error` is set and the path returned for a loop of links.
std::filesystem::path followLinks(const std::filesystem::path& path, std::error_code* error = nullptr);

// The file name a temporary of that form was written for; empty for any other name.
std::string safeWriteTarget(const std::string& temporaryName);
// Removes the temporary when no process holds its lock. False when it is in use, is not a
// regular file, or cannot be removed.
bool removeUnlockedTemporary(const std::filesystem::path& temporary);

} // namespace ks::fw
