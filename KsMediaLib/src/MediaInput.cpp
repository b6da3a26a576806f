#include "MediaInput.h"

#include "fw/RegularFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace ks::media {

namespace {

// FFmpeg's reading block.
constexpr int kReadBlock = 1 << 16;

bool isRefused(const std::string& names)
{
    static const std::set<std::string> refused = {"hls", "applehttp", "concat", "dash"};
    std::stringstream pieces(names);
    std::string piece;
    while (std::getline(pieces, piece, ','))
        if (refused.count(piece))
            return true;
    return false;
}

// Every demuxer's name but the refused ones, comma-separated, as FFmpeg's format whitelist takes it.
const std::string& allowedDemuxers()
{
    static const std::string list = [] {
        std::string out;
        void* state = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
            if (!format->name || isRefused(format->name))
                continue;
            if (!out.empty())
                out += ',';
            out += format->name;
        }
        return out;
    }();
    return list;
}

int readBlock(void* opaque, std::uint8_t* buffer, int size)
{
    const int fd = *static_cast<int*>(opaque);
    ssize_t n = 0;
    do {
        n = ::read(fd, buffer, static_cast<size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

} // namespace

MediaInput::~MediaInput()
{
    close();
}

int MediaInput::open(AVFormatContext** context, const std::filesystem::path& path)
{
    close();
    refusal_.clear();
    // Demuxers allocate what a header claims (a WAV chunk can claim over a gigabyte): no single
    // block of a music or video file this application reads comes near the cap.
    static std::once_flag capped;
    std::call_once(capped, [] { av_max_alloc(maxMediaAllocation); });

    std::uintmax_t size = 0;
    fw::ReadOutcome outcome = fw::ReadOutcome::Read;
    fd_ = fw::openRegularFile(path, std::numeric_limits<std::uintmax_t>::max(), size, outcome, refusal_);
    const bool opened = fd_ >= 0;
    if (opened) {
        auto* block = static_cast<unsigned char*>(av_malloc(kReadBlock));
        io_ = block ? avio_alloc_context(block, kReadBlock, 0, &fd_, readBlock, nullptr, seekTo) : nullptr;
        if (!io_)
            av_free(block);
    }
    if (!opened || !io_ || (!*context && !(*context = avformat_alloc_context()))) {
        avformat_free_context(*context);
        *context = nullptr;
        close();
        if (opened)
            return AVERROR(ENOMEM);
        return AVERROR(outcome == fw::ReadOutcome::Missing ? ENOENT : EINVAL);
    }
    (*context)->pb = io_;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", allowedDemuxers().c_str(), 0);
    // The file's name still guides the probe; the protocol is named, so that a relative path with
    // a colon is never taken for another one.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        absolute = path;
    const std::string url = "file:" + absolute.string();
    const int result = avformat_open_input(context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result != 0)
        close();
    return result;
}

void MediaInput::close()
{
    if (io_) {
        // FFmpeg may have replaced the block it was given.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace ks::media
