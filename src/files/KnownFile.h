#pragma once
// A show's file as this copy of the application knows it: the stamp it had when this copy opened
// it, last wrote it, or was told by the user to replace it. Shared by the file commands (main
// thread) and the save threads writing it: a save replaces the file only while it still has that
// stamp (another copy's save in between makes it stop), and of this copy's own saves, which may
// end in any order, an older show never replaces a newer one. Any thread.
#include "files/FileStamp.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace ks {

class KnownFile {
public:
    // `stamp`: the file as it is known (none: known to be missing).
    KnownFile(std::filesystem::path path, std::optional<FileStamp> stamp);

    const std::filesystem::path& path() const { return file; }

    // Main thread, as a save of the show to this file starts, before its snapshot is taken: the
    // save's ticket. Later tickets hold later shows.
    std::uint64_t startSave();
    enum class Verdict { Replace, Superseded, Changed };
    // Save thread, under the lock every copy takes to replace the file, just before the rename:
    // Superseded when a later save of this copy has written the file already, Changed when the
    // file (as it is now, `current`) is no longer the one known.
    Verdict judge(std::uint64_t ticket, const std::optional<FileStamp>& current) const;
    // Save thread, under the same lock, right after the rename.
    void written(std::uint64_t ticket, const std::optional<FileStamp>& stamp);
    // Save thread, once the save with a ticket ended, however it ended.
    void endSave();
    // Main thread: the user chose to replace the file as it is now.
    void accept(const std::optional<FileStamp>& stamp);
    // Main thread: the file changed since it was known. False while a save of this copy runs:
    // that save looks for itself before it replaces the file.
    bool changedOnDisk() const;

private:
    const std::filesystem::path file;
    mutable std::mutex mutex;
    std::optional<FileStamp> stamp;
    std::uint64_t lastTicket = 0;
    std::uint64_t lastWritten = 0;
    int savesRunning = 0;
};

} // namespace ks
