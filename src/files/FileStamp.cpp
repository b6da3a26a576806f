/*
 * Asks the system for a file's metadata and permissions without opening it. Failures are not
 * reported as errors: they give an empty stamp or false.
 */
#include "files/FileStamp.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace ks {

std::optional<FileStamp> fileStampOf(const std::filesystem::path& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    FileStamp stamp;
    stamp.device = static_cast<std::uintmax_t>(st.st_dev);
    stamp.inode = static_cast<std::uintmax_t>(st.st_ino);
    stamp.size = static_cast<std::intmax_t>(st.st_size);
    stamp.modifiedNs = ns(st.st_mtim);
    stamp.changedNs = ns(st.st_ctim);
    return stamp;
}

bool isWriteProtected(const std::filesystem::path& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The bits first: the system lets an administrator write any file.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    // Only a refusal for lack of permission counts; a read-only file system sets EROFS and gives
    // false.
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

} // namespace ks
