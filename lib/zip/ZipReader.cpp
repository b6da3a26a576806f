#include "zip/ZipReader.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <memory>

namespace ks {

namespace {

// Entries stream through this much memory, whatever they declare.
constexpr unsigned kReadBlock = 64 * 1024;
constexpr ZPOS64_T kMaxEntrySize = std::numeric_limits<uint32_t>::max();

bool isFolderName(const std::string& name)
{
    return name.back() == '/' || name.back() == '\\';
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Nothing but an end record (with its comment): an archive without entries.
bool isEmptyArchive(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    constexpr std::streamoff recordSize = 22;
    if (size < recordSize || size > recordSize + 0xFFFF)
        return false;
    unsigned char r[recordSize];
    if (!in.seekg(0) || !in.read(reinterpret_cast<char*>(r), recordSize))
        return false;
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
    handle_ = unzOpen64(path.c_str());
    if (!handle_) {
        emptyArchive_ = isEmptyArchive(path);
        listComplete_ = emptyArchive_;
        return emptyArchive_;
    }
    list();
    return true;
}

void ZipReader::close()
{
    emptyArchive_ = false;
    listComplete_ = false;
    if (!handle_)
        return;
    files_.clear();
    folders_.clear();
    positions_.clear();
    closeEntry();
    unzClose(handle_);
    handle_ = nullptr;
    readError_.clear();
}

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
