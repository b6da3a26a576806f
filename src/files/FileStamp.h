#pragma once
// What a file on disk is at one moment: which file (device and inode) and its size and change
// times. A save replaces a file by renaming a new one over it, so any write, by this copy of the
// application or another, gives a different stamp. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace ks {

struct FileStamp {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::intmax_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (links followed); none when nothing is there or it cannot be
// read.
std::optional<FileStamp> fileStampOf(const std::filesystem::path& path);

// The file at `path` (links followed) is one the user may not write: a regular file that has no
// write permission for anyone, or none for this user. Its owner meant it to stay as it is, so a
// save does not replace it. False when nothing is there.
bool isWriteProtected(const std::filesystem::path& path);

} // namespace ks
