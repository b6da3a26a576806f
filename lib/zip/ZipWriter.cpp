#include "zip/ZipWriter.h"

#include <zip.h>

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
    close();
    failed_ = false;
    handle_ = zipOpen64(path.c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    return handle_ != nullptr;
}

void ZipWriter::close()
{
    if (!handle_)
        return;
    closeEntry();
    if (zipClose(handle_, nullptr) != ZIP_OK)
        failed_ = true;
    handle_ = nullptr;
}

bool ZipWriter::addEntry(const char* name)
{
    if (!handle_)
        return entryOpen_;
    closeEntry();
    if (!name)
        return entryOpen_;
    while (*name == '/' || *name == '\\')
        ++name;

    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    entryOpen_ = zipOpenNewFileInZip(handle_, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION)
                 == ZIP_OK;
    return entryOpen_;
}

void ZipWriter::closeEntry()
{
    if (entryOpen_ && zipCloseFileInZip(handle_) != ZIP_OK)
        failed_ = true;
    entryOpen_ = false;
}

ZipWriter& ZipWriter::writeEntry(std::istream& in)
{
    if (!entryOpen_)
        return *this;
    char buffer[kWriteBlock];
    while (in.good()) {
        in.read(buffer, kWriteBlock);
        const std::streamsize n = in.gcount();
        if (n <= 0)
            break;
        if (zipWriteInFileInZip(handle_, buffer, static_cast<unsigned>(n)) != ZIP_OK) {
            failed_ = true;
            break;
        }
    }
    return *this;
}

} // namespace ks
