#pragma once
// Opens a media file for FFmpeg so that the file cannot make FFmpeg read anything else: only
// the "file" protocol, and no playlist demuxer (hls, concat, dash) that would open the files or
// addresses a playlist names. Any thread.
#include <filesystem>

struct AVFormatContext;

namespace ks::media {

// avformat_open_input on the path with those limits; `context` as for avformat_open_input
// (null or preallocated). Returns its result.
int openMediaInput(AVFormatContext** context, const std::filesystem::path& path);

} // namespace ks::media
