#pragma once
// Opens a media file for FFmpeg so that the file cannot make FFmpeg read anything else: only
// the "file" protocol, and no playlist demuxer (hls, concat, dash) that would open the files or
// addresses a playlist names. Any thread.
#include <cstddef>
#include <filesystem>

struct AVFormatContext;

namespace ks::media {

// The largest block FFmpeg may allocate in this process, set at the first open: an 8K RGBA picture
// fits, a header's false claim of gigabytes does not.
constexpr size_t maxMediaAllocation = size_t{256} << 20;

// avformat_open_input on the path with those limits; `context` as for avformat_open_input
// (null or preallocated). Returns its result.
int openMediaInput(AVFormatContext** context, const std::filesystem::path& path);

} // namespace ks::media
