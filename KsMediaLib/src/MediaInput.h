#pragma once
// Opens a media file for FFmpeg so that the file cannot make FFmpeg read anything else: only
// the "file" protocol, and no playlist demuxer (hls, concat, dash) that would open the files or
// addresses a playlist names. The file itself is opened as a regular file (fw/RegularFile.h) and
// FFmpeg reads that descriptor: a FIFO, a device or a folder at the path is refused at once,
// where FFmpeg's own open of a FIFO would wait for a writer for good. One thread at a time (the
// one that reads through the format context).
#include <cstddef>
#include <filesystem>
#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace ks::media {

// The largest block FFmpeg may allocate in this process, set at the first open: an 8K RGBA picture
// fits, a header's false claim of gigabytes does not.
constexpr size_t maxMediaAllocation = size_t{256} << 20;

class MediaInput {
public:
    MediaInput() = default;
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // avformat_open_input of the file at `path` with those limits; `context` as for
    // avformat_open_input (null or preallocated, freed when the open fails). Returns its result, or
    // an FFmpeg error when the file cannot be opened as a regular file (refusal() says why).
    int open(AVFormatContext** context, const std::filesystem::path& path);
    // Lets go of the file; after avformat_close_input of the context it was opened into.
    void close();
    // Why the path was not opened ("not a regular file", "No such file or directory"); empty
    // when the file itself opened.
    const std::string& refusal() const { return refusal_; }

private:
    int fd_ = -1;
    AVIOContext* io_ = nullptr;
    std::string refusal_;
};

} // namespace ks::media
