#pragma once
// Reads a zip archive one entry at a time over minizip: open the archive (which lists its
// entries), open an entry by name, stream it into an output stream. Knows nothing of what the
// entries hold. Not thread-safe: one thread per instance; instances on different archives may
// work at once. Nothing throws or logs; failures show in the results.
//
// Archives come from outside, so reading is bounded: an entry streams through a fixed buffer
// whatever size it declares, and a read that cannot deliver exactly the declared bytes with
// the declared checksum ends with `readFailed()` (the caller drops what was written).
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace ks {

class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Closes what is open, opens the archive and lists its entries. False leaves it closed. Only
    // a regular file is read: anything else at the path (a FIFO, a device, a folder) is refused
    // at once, without waiting for it.
    bool open(const std::string& path);
    // The last open found something other than a regular file at the path.
    bool notRegularFile() const { return notRegular_; }
    bool isOpen() const { return handle_ != nullptr || emptyArchive_; }
    void close();

    // Entry names as stored, in central-directory order; folders end in '/' or '\'.
    const std::vector<std::string>& files() const { return files_; }
    const std::vector<std::string>& folders() const { return folders_; }
    // Every entry the central directory declares was listed: false after a listing error or an
    // entry without a name, as a cut or damaged archive gives.
    bool listComplete() const { return listComplete_; }

    // Opens the first entry of exactly this name (closing an open one); false when it is missing.
    bool openEntry(const char* name);
    bool isEntryOpen() const { return entryOpen_; }
    void closeEntry();
    // Declared uncompressed size of the open entry; 0 when none is open, its information cannot
    // be read or it is 4 GiB or more (not supported).
    unsigned entrySize() const;
    // The same, whatever its size: what the entry says it unpacks to, which may be a lie.
    uint64_t entrySize64() const;

    // Streams the rest of the open entry into `out` and flushes it when anything was written.
    // With no entry open, or the entry already read, it writes nothing. Never writes more than
    // the entry declares: one that unpacks to more fails there.
    ZipReader& readEntry(std::ostream& out);
    // The last readEntry stopped on an error (corrupt data, a size or checksum that does not
    // match, an entry of 4 GiB or more, a stream that would not take the bytes).
    bool readFailed() const { return !readError_.empty(); }
    const std::string& readError() const { return readError_; }

private:
    struct EntryPos {
        uint64_t directoryOffset = 0;
        uint64_t index = 0;
    };

    void list();

    void* handle_ = nullptr; // minizip unzFile
    bool entryOpen_ = false;
    std::vector<std::string> files_;
    std::vector<std::string> folders_;
    // Where each listed name's entry is, so that names of any length open (minizip's own search
    // takes names of at most 255 bytes) without a scan per entry.
    std::unordered_map<std::string, EntryPos> positions_;
    // minizip does not open an archive without entries; it still opens here, empty.
    bool emptyArchive_ = false;
    bool notRegular_ = false;
    bool listComplete_ = false;
    bool entryRead_ = false;
    std::string readError_;
};

} // namespace ks
