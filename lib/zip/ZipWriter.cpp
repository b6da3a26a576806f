/*
 * Compresses data into a zip archive through minizip on two paths: addEntry and writeEntry deflate
 * while writing, while deflate() prepares a whole entry in memory for addDeflatedEntry to copy in.
 * The handle holds one entry at a time, so adding one closes the last. Failed minizip calls end in
 * fail(), whose flag and reason last until the next open. Ask failed() after close(), since
 * closing the entry and the archive still writes.
 */
#include "zip/ZipWriter.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace ks {

namespace {

constexpr std::streamsize kWriteBlock = 2048;

} // namespace

ZipWriter::~ZipWriter()
{
    close();
}

bool ZipWriter::open(const std::string& path, bool append)
{
    // Closing comes before the reset, so trouble with the previous archive does not count against
    // the new one.
    close();
    failed_ = false;
    error_.clear();
    errno = 0;
    handle_ = zipOpen64(path.c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!handle_)
        fail();
    return handle_ != nullptr;
}

void ZipWriter::fail()
{
    if (!error_ && errno != 0)
        error_ = std::error_code(errno, std::generic_category());
    failed_ = true;
}

void ZipWriter::close()
{
    if (!handle_)
        return;
    closeEntry();
    errno = 0;
    if (zipClose(handle_, nullptr) != ZIP_OK)
        fail();
    // Dropped even after a failed zipClose, which frees the handle either way; closing it again
    // would touch freed memory.
    handle_ = nullptr;
}

namespace {

// Stamped with the local time of now.
zip_fileinfo entryInfo()
{
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        // The full year is stored, so a tm_year of 124 becomes 2024; the month stays 0 to 11.
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    return info;
}

const char* withoutLeadingSlashes(const char* name)
{
    while (*name == '/' || *name == '\\')
        ++name;
    return name;
}

} // namespace

bool ZipWriter::addEntry(const char* name)
{
    if (!handle_)
        return entryOpen_;
    closeEntry();
    // A null name still closes the open entry but does not mark the archive failed, unlike in
    // addDeflatedEntry.
    if (!name)
        return entryOpen_;
    const zip_fileinfo info = entryInfo();
    errno = 0;
    entryOpen_ = zipOpenNewFileInZip(handle_, withoutLeadingSlashes(name), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION)
                 == ZIP_OK;
    if (!entryOpen_)
        fail();
    return entryOpen_;
}

ZipWriter::Deflated ZipWriter::deflate(std::istream& in)
{
    Deflated out;
    z_stream stream{};
    // Raw deflate with the window and memory level minizip itself uses.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return out;
    std::vector<unsigned char> input(1 << 16);
    std::vector<unsigned char> chunk(1 << 16);
    uLong crc = crc32(0L, Z_NULL, 0);
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        in.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
        const auto n = static_cast<uInt>(in.gcount());
        if (in.bad()) {
            ok = false;
            break;
        }
        // A short read sets end-of-file and makes this the last round. 150,000 bytes come as
        // 65,536, 65,536 and 18,928; exactly 65,536 need a second, empty read that only finishes
        // the stream.
        flush = in.good() ? Z_NO_FLUSH : Z_FINISH;
        crc = crc32(crc, input.data(), n);
        out.size += n;
        stream.next_in = input.data();
        stream.avail_in = n;
        // A full chunk may mean that more output is waiting, so deflate runs again until it leaves
        // room. A run with nothing left to do returns Z_BUF_ERROR, which is harmless here.
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            const int result = ::deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            out.data.insert(out.data.end(), chunk.begin(), chunk.begin() + (chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    out.crc = crc;
    out.ok = ok;
    return out;
}

bool ZipWriter::addDeflatedEntry(const char* name, const Deflated& entry)
{
    if (!handle_)
        return false;
    closeEntry();
    if (!name || !entry.ok) {
        errno = 0;
        fail();
        return false;
    }
    const zip_fileinfo info = entryInfo();
    // raw: the data goes in as it is, and the entry is closed with its own size and check value.
    errno = 0;
    if (zipOpenNewFileInZip2(handle_, withoutLeadingSlashes(name), &info, nullptr, 0, nullptr, 0, nullptr,
                             Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1)
        != ZIP_OK) {
        fail();
        return false;
    }
    bool ok = true;
    for (std::size_t at = 0; ok && at < entry.data.size();) {
        // Pieces of at most 1 MiB keep the length within unsigned: 2,500,000 bytes go as 1,048,576
        // twice, then 402,848.
        const auto n = static_cast<unsigned>(std::min<std::size_t>(entry.data.size() - at, 1u << 20));
        errno = 0;
        ok = zipWriteInFileInZip(handle_, entry.data.data() + at, n) == ZIP_OK;
        if (!ok)
            fail();
        at += n;
    }
    errno = 0;
    // Closed even after a failed write, so that the entry does not stay open in minizip; ok
    // remains false then.
    if (zipCloseFileInZipRaw64(handle_, entry.size, entry.crc) != ZIP_OK) {
        fail();
        ok = false;
    }
    return ok;
}

void ZipWriter::closeEntry()
{
    if (entryOpen_) {
        errno = 0;
        if (zipCloseFileInZip(handle_) != ZIP_OK)
            fail();
    }
    entryOpen_ = false;
}

ZipWriter& ZipWriter::writeEntry(std::istream& in)
{
    if (!entryOpen_)
        return *this;
    char buffer[kWriteBlock];
    while (in.good()) {
        in.read(buffer, kWriteBlock);
        // The last read may fail and still deliver bytes: 5,000 come as 2,048, 2,048 and 904, and
        // the 904 are written before good() ends the loop.
        const std::streamsize n = in.gcount();
        if (n <= 0)
            break;
        errno = 0;
        if (zipWriteInFileInZip(handle_, buffer, static_cast<unsigned>(n)) != ZIP_OK) {
            fail();
            break;
        }
    }
    return *this;
}

} // namespace ks
