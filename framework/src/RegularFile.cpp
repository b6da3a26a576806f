/*
 * Reads files whole or as a stream, once the path has proved to lead to a regular file within a
 * size limit. openRegularFile opens and checks for both ways: readRegularFile drains its
 * descriptor into a string, while RegularFileStream leaves it with a stream buffer that refills on
 * demand. A descriptor of 0 or more belongs to the caller, who must close it; after -1 nothing is
 * left open, and outcome and error hold the reason.
 */
#include "fw/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks::fw {

int openRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::uintmax_t& size,
                    ReadOutcome& outcome, std::string& error)
{
    error.clear();
    size = 0;
    // Non-blocking, so that a FIFO without a writer opens at once and is then refused by its
    // type; the check on the open descriptor cannot be raced by a swap of the path.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because the calls that build the message may change errno before it is
        // compared with ENOENT.
        const int err = errno;
        error = std::strerror(err);
        outcome = err == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        outcome = ReadOutcome::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
        outcome = ReadOutcome::NotRegular;
    } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        // A size equal to the limit passes: with maxBytes 10, a file of 10 bytes is opened and one
        // of 11 is refused.
        error = "too large";
        outcome = ReadOutcome::TooLarge;
    } else {
        // A regular file: its reads wait for the disk as usual.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        size = static_cast<std::uintmax_t>(info.st_size);
        outcome = ReadOutcome::Read;
        return fd;
    }
    ::close(fd);
    return -1;
}

ReadOutcome readRegularFile(const std::filesystem::path& file, std::string& text, std::string& error,
                            std::uintmax_t maxBytes)
{
    text.clear();
    std::uintmax_t size = 0;
    ReadOutcome outcome = ReadOutcome::Read;
    const int fd = openRegularFile(file, maxBytes, size, outcome, error);
    if (fd < 0)
        return outcome;
    // Collected apart from text, so a read that fails halfway leaves text empty, not partly
    // filled.
    std::string data;
    if (size > 0)
        data.reserve(static_cast<size_t>(size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            data.append(buffer, static_cast<size_t>(n));
            // The file can grow after fstat measured it, and some, such as those under /proc,
            // report size 0 yet have content. So the limit is checked again on the bytes really
            // read.
            if (data.size() > maxBytes) {
                error = "too large";
                ::close(fd);
                return ReadOutcome::TooLarge;
            }
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = std::strerror(errno);
            ::close(fd);
            return ReadOutcome::Failed;
        }
    }
    ::close(fd);
    text = std::move(data);
    return ReadOutcome::Read;
}

class RegularFileStream::Buffer : public std::streambuf {
public:
    Buffer(const std::filesystem::path& file, std::uintmax_t maxBytes)
    {
        std::uintmax_t size = 0;
        fd = openRegularFile(file, maxBytes, size, outcome, error);
    }
    ~Buffer() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Two copies would close the same descriptor twice.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    int fd = -1;
    ReadOutcome outcome = ReadOutcome::Failed;
    std::string error;

protected:
    // Called when the get area is used up: refills data with one read and points the get area at
    // the n bytes received, so a short read is simply a smaller refill.
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (fd < 0)
            return traits_type::eof();
        ssize_t n = 0;
        do {
            n = ::read(fd, data.data(), data.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            error = std::strerror(errno);
            // The stream catches it and sets badbit: a failed read must not pass for the end.
            throw std::runtime_error(error);
        }
        if (n == 0)
            return traits_type::eof();
        setg(data.data(), data.data(), data.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::vector<char> data = std::vector<char>(std::size_t(1) << 16);
};

RegularFileStream::RegularFileStream(const std::filesystem::path& file, std::uintmax_t maxBytes)
    : std::istream(nullptr), buffer_(std::make_unique<Buffer>(file, maxBytes))
{
    // The base class is built before buffer_ exists, hence the null buffer at first, which sets
    // badbit. Setting the real buffer clears the state, so failbit for a failed open has to come
    // after it.
    rdbuf(buffer_.get());
    if (buffer_->fd < 0)
        setstate(std::ios::failbit);
}

// Defined here, where Buffer is a complete type, as the unique_ptr needs to delete it.
RegularFileStream::~RegularFileStream() = default;

bool RegularFileStream::isOpen() const
{
    return buffer_->fd >= 0;
}

ReadOutcome RegularFileStream::outcome() const
{
    return buffer_->outcome;
}

const std::string& RegularFileStream::error() const
{
    return buffer_->error;
}

} // namespace ks::fw
