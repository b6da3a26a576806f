/*
 * Opens a zip archive through minizip with a file opener of its own, walks the central directory
 * once to record names and positions, then jumps to an entry by name and streams it out while
 * checking size and checksum. The minizip handle has one current entry, which opening, sizing and
 * reading all act on, so a new entry closes the last. An archive without entries has no handle at
 * all, only a flag. The calls go open, openEntry, readEntry; reading an entry again needs it
 * opened again.
 */
#include "zip/ZipReader.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks {

namespace {

// Entries stream through this much memory, whatever they declare.
constexpr unsigned kReadBlock = 64 * 1024;
constexpr ZPOS64_T kMaxEntrySize = std::numeric_limits<uint32_t>::max();

// The name must not be empty, since back() on an empty string is undefined; list() asks only about
// named entries.
bool isFolderName(const std::string& name)
{
    return name.back() == '/' || name.back() == '\\';
}

uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before its shift: a byte of 128 or more moved up by 24 would overflow a
    // signed int. The bytes 50 4B 05 06 in hex give 0x06054b50.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The regular file at `path`, open for reading; null for anything else there. Opened without
// waiting (a FIFO without a writer would hold an ordinary open for good) and judged by the open
// descriptor, so a path swapped after a look is never read.
std::FILE* openRegular(const char* path, bool& notRegular)
{
    notRegular = false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        notRegular = true;
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

// Takes the place of minizip's own opener. `opaque` points to the reader's notRegular_, which
// carries the reason for a refusal back to open().
voidpf ZCALLBACK openRegularFunc(voidpf opaque, const void* filename, int mode)
{
    if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return openRegular(static_cast<const char*>(filename), *static_cast<bool*>(opaque));
}

// Nothing but an end record (with its comment): an archive without entries.
bool isEmptyArchive(const std::string& path)
{
    bool notRegular = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openRegular(path.c_str(), notRegular), &std::fclose);
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(in.get());
    constexpr long recordSize = 22;
    if (size < recordSize || size > recordSize + 0xFFFF)
        return false;
    unsigned char r[recordSize];
    if (std::fseek(in.get(), 0, SEEK_SET) != 0 || std::fread(r, 1, recordSize, in.get()) != recordSize)
        return false;
    // Bytes 4 to 19 are the counts, size and offset of the directory. The last two are the
    // comment's length, which must account for the rest of the file: 30 bytes in all need a
    // comment of 8.
    const bool noEntries = std::all_of(r + 4, r + 20, [](unsigned char b) { return b == 0; });
    return le32(r) == 0x06054b50 && noEntries && (r[20] | r[21] << 8) == size - recordSize;
}

} // namespace

ZipReader::~ZipReader()
{
    close();
}

bool ZipReader::open(const std::string& path)
{
    close();
    notRegular_ = false;
    zlib_filefunc64_def functions{};
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = &openRegularFunc;
    functions.opaque = &notRegular_;
    handle_ = unzOpen2_64(path.c_str(), &functions);
    // minizip also gives null for an archive without entries, so unless the opener refused the
    // path, the file gets a second look.
    if (!handle_) {
        if (notRegular_)
            return false;
        emptyArchive_ = isEmptyArchive(path);
        listComplete_ = emptyArchive_;
        return emptyArchive_;
    }
    list();
    return true;
}

void ZipReader::close()
{
    // Reset before the handle is looked at, because an empty archive is open without one.
    emptyArchive_ = false;
    listComplete_ = false;
    if (!handle_)
        return;
    files_.clear();
    folders_.clear();
    positions_.clear();
    // The entry goes first: closing it needs the handle that unzClose frees.
    closeEntry();
    unzClose(handle_);
    handle_ = nullptr;
    readError_.clear();
}

// A return on an error leaves listComplete_ false but keeps the names found so far, so the
// readable front of a damaged archive can still be used.
void ZipReader::list()
{
    files_.clear();
    folders_.clear();
    positions_.clear();
    listComplete_ = false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(handle_, &global) != UNZ_OK)
        return;
    if (global.number_entry == 0) {
        listComplete_ = true;
        return;
    }
    if (unzGoToFirstFile(handle_) != UNZ_OK)
        return;
    bool everyNamed = true;
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return;
        // Sized from the entry itself, so no name is cut (the field holds at most 65,535 bytes).
        std::string name(info.size_filename, '\0');
        if (!name.empty()) {
            if (unzGetCurrentFileInfo64(handle_, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                        nullptr, 0) != UNZ_OK)
                return;
            // The position is stored before the name is moved into its list. try_emplace keeps the
            // first of several entries with one name, while the lists hold them all.
            unz64_file_pos pos{};
            if (unzGetFilePos64(handle_, &pos) == UNZ_OK)
                positions_.try_emplace(name, EntryPos{pos.pos_in_zip_directory, pos.num_of_file});
            (isFolderName(name) ? folders_ : files_).push_back(std::move(name));
        } else {
            everyNamed = false;
        }
        if (i + 1 == global.number_entry) {
            listComplete_ = everyNamed;
            return;
        }
        if (unzGoToNextFile(handle_) != UNZ_OK)
            return;
    }
}

bool ZipReader::openEntry(const char* name)
{
    if (!handle_)
        return entryOpen_;
    // Closing first makes entryOpen_ false, so the early returns below report failure, and it
    // clears entryRead_ so that the new entry can be read.
    closeEntry();
    readError_.clear();
    const auto found = name ? positions_.find(name) : positions_.end();
    if (found == positions_.end())
        return entryOpen_;
    unz64_file_pos pos{found->second.directoryOffset, found->second.index};
    if (unzGoToFilePos64(handle_, &pos) != UNZ_OK)
        return entryOpen_;
    entryOpen_ = unzOpenCurrentFile(handle_) == UNZ_OK;
    return entryOpen_;
}

void ZipReader::closeEntry()
{
    if (entryOpen_)
        unzCloseCurrentFile(handle_);
    entryOpen_ = false;
    entryRead_ = false;
}

unsigned ZipReader::entrySize() const
{
    if (!entryOpen_)
        return 0;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || info.uncompressed_size > kMaxEntrySize)
        return 0;
    return static_cast<unsigned>(info.uncompressed_size);
}

uint64_t ZipReader::entrySize64() const
{
    if (!entryOpen_)
        return 0;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return 0;
    return info.uncompressed_size;
}

ZipReader& ZipReader::readEntry(std::ostream& out)
{
    readError_.clear();
    if (!entryOpen_ || entryRead_)
        return *this;
    // Set before anything can fail: an entry that broke off cannot be read on from the middle.
    entryRead_ = true;

    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        readError_ = "entry information unreadable";
        return *this;
    }
    if (info.uncompressed_size > kMaxEntrySize) {
        readError_ = "entry of 4 GiB or more";
        return *this;
    }

    auto buffer = std::make_unique_for_overwrite<std::array<char, kReadBlock>>();
    ZPOS64_T total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const int n = unzReadCurrentFile(handle_, buffer->data(), kReadBlock);
        if (n < 0) {
            readError_ = "decompression error " + std::to_string(n);
            break;
        }
        if (n == 0)
            break;
        // total never exceeds the declared size, so the subtraction cannot wrap. With 100,000
        // bytes declared and 65,536 written, 34,464 are left, and a block of 40,000 is refused
        // before any of it is written.
        if (static_cast<ZPOS64_T>(n) > info.uncompressed_size - total) {
            readError_ = "entry holds more bytes than it declares";
            break;
        }
        total += static_cast<ZPOS64_T>(n);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer->data()), static_cast<uInt>(n));
        if (!out.write(buffer->data(), n)) {
            readError_ = "output stream failed";
            break;
        }
    }
    // Both checks apply only when the loop met no error, so the first error stays. A short entry
    // is reported by its size, ahead of the checksum.
    if (readError_.empty() && total != info.uncompressed_size)
        readError_ = "entry holds " + std::to_string(total) + " bytes, declares "
                     + std::to_string(info.uncompressed_size);
    else if (readError_.empty() && crc != info.crc)
        readError_ = "checksum mismatch";
    if (total > 0)
        out.flush();
    return *this;
}

} // namespace ks
