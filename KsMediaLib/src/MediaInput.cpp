#include "MediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <mutex>
#include <set>
#include <sstream>
#include <string>

namespace ks::media {

namespace {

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

} // namespace

int openMediaInput(AVFormatContext** context, const std::filesystem::path& path)
{
    // Demuxers allocate what a header claims (a WAV chunk can claim over a gigabyte): no single
    // block of a music or video file this application reads comes near the cap.
    static std::once_flag capped;
    std::call_once(capped, [] { av_max_alloc(maxMediaAllocation); });
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", allowedDemuxers().c_str(), 0);
    // The protocol is named, so that a relative path with a colon is never taken for another one.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        absolute = path;
    const std::string url = "file:" + absolute.string();
    const int result = avformat_open_input(context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    return result;
}

} // namespace ks::media
