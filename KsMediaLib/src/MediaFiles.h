#pragma once
// Which file extensions count as music and which as video: FFmpeg's demuxers, corrected by fixed
// tables. Each list is built once, on first use from any thread, and never changes; extensions
// are lower case without a dot, in byte order without duplicates.
#include <string>
#include <vector>

namespace ks::MediaFiles {

struct DemuxerInfo {
    std::string name;  // may itself be a comma-separated list of short names
    std::string longName;
    std::string extensions;  // comma-separated
};

const std::vector<DemuxerInfo>& getDemuxers();
const std::vector<std::string>& getAllExtensions();
const std::vector<std::string>& getAudioExtensions();
const std::vector<std::string>& getVideoExtensions();

// Info-level log lines: "Supported media containers: " with one line per demuxer, and
// "Supported media file extensions: " with the comma-separated list.
void logSupportedFormats();
void logSupportedExtensions();

} // namespace ks::MediaFiles
