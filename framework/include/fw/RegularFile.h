#pragma once
// Reading a whole file that the application expects to be an ordinary file. Anything else at the
// path (a FIFO, a device, a socket, a folder) is refused without waiting: opening a FIFO for
// reading would block until some other program writes to it.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <limits>
#include <memory>
#include <string>

namespace ks::fw {

enum class ReadOutcome {
    Read,       // `text` holds the whole file
    Missing,    // nothing at the path
    NotRegular, // something other than a regular file is there
    Failed,     // it could not be opened or read
    TooLarge,   // it holds more than the caller takes
};

// An open descriptor (blocking reads, close-on-exec) of the regular file at `file`, or -1 with
// `outcome` and `error` saying why; `size` is its size, at most `maxBytes`.
int openRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::uintmax_t& size,
                    ReadOutcome& outcome, std::string& error);

// `text` is left empty unless the outcome is Read; `error` says why for the other outcomes. A file
// of more than `maxBytes` is not read (nor one that grows past it while it is read).
ReadOutcome readRegularFile(const std::filesystem::path& file, std::string& text, std::string& error,
                            std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());

// The regular file at a path as an input stream, opened as openRegularFile opens it: anything
// else there leaves the stream failed at once, with outcome() and error() saying why. A read that
// fails sets badbit, and error() then holds the system's reason. One thread at a time.
class RegularFileStream : public std::istream {
public:
    explicit RegularFileStream(const std::filesystem::path& file,
                               std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());
    ~RegularFileStream() override;
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    bool isOpen() const;
    ReadOutcome outcome() const;
    const std::string& error() const;

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
};

} // namespace ks::fw
