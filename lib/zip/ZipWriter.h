#pragma once
// Writes a zip archive one entry at a time over minizip: open, add an entry, stream data into
// it, add the next, close (which writes the central directory; an archive left without close
// or destruction is incomplete). Entries are deflated at zlib's default level. Not thread-safe:
// one thread per instance. Nothing throws or logs; failures show in the results.
#include <istream>
#include <string>
#include <system_error>
#include <vector>

namespace ks {

class ZipWriter {
public:
    ZipWriter() = default;
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Closes what is open; creates the archive (replacing a file there) or, with `append`, adds
    // to an existing one. False leaves it closed.
    bool open(const std::string& path, bool append = false);
    bool isOpen() const { return handle_ != nullptr; }
    void close();

    // Starts a new entry stamped with the local time now (closing an open one); leading '/' and
    // '\' are dropped from the name, so "/images/a.png" is stored as "images/a.png".
    bool addEntry(const char* name);
    bool isEntryOpen() const { return entryOpen_; }
    void closeEntry();

    // Appends everything `in` still holds to the open entry, 2,048 bytes at a time; a stream
    // already failed adds nothing. With no entry open it does nothing.
    ZipWriter& writeEntry(std::istream& in);
    // Some write, entry close or the archive's close failed since `open`: the archive is not
    // to be trusted.
    bool failed() const { return failed_; }
    // The system's reason for the first failure since `open` (or of `open` itself): errno as the
    // failing call left it, cleared before each call, so an earlier call's error never stands
    // in. Empty when the call failed without one.
    std::error_code error() const { return error_; }

    // A whole entry deflated ahead of time, at the level addEntry uses. `deflate` may run on any
    // thread, so a writer can compress several entries at once and add them in order.
    struct Deflated {
        std::vector<unsigned char> data; // raw deflate stream
        unsigned long crc = 0;
        unsigned long long size = 0; // bytes before compression
        bool ok = false;
    };
    static Deflated deflate(std::istream& in);
    // Adds a complete entry (closing an open one), stamped like addEntry. A Deflated that is not
    // ok, or a failed write, marks the archive failed.
    bool addDeflatedEntry(const char* name, const Deflated& entry);

private:
    void* handle_ = nullptr; // minizip zipFile
    bool entryOpen_ = false;
    bool failed_ = false;
    std::error_code error_;

    // Marks the archive failed, keeping the first reason.
    void fail();
};

} // namespace ks
