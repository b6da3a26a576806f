/*
 * Derives the extension lists from the demuxers FFmpeg has registered. Their extensions and short
 * names are pooled, one fixed table is added and another taken out, and the result is sorted and
 * freed of duplicates. The audio and video lists are that result minus one table each, so an
 * extension found in neither table appears in both. Each list is a function-local static that
 * pulls in the one it depends on at first use.
 */
#include "MediaFiles.h"

#include "fw/Log.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <string_view>

namespace ks::MediaFiles {

namespace {

// Containers FFmpeg opens under names its demuxers do not declare.
constexpr std::array<std::string_view, 25> extraExtensions = {
    "3g2", "3gp2", "3gp", "3gpp", "m4a", "m4v", "mp4v", "mp4", "m2ts", "asf", "wm", "wmv", "wma",
    "aac", "adt", "adts", "mp3", "wav", "avi", "ac3", "ec3", "ogg", "aif", "aiff", "aifc"};
// Text and pictures that some demuxers accept but that are no media here.
constexpr std::array<std::string_view, 3> excludedExtensions = {"txt", "srt", "gif"};
// Removed from the full list to leave the audio one, as the next table is for video. The two
// tables share no entry; one present in both would vanish from both lists.
constexpr std::array<std::string_view, 19> videoOnlyExtensions = {
    "mp4", "m4v", "mp4v", "mov", "avi", "wmv", "flv", "webm", "mkv", "ts",
    "m2ts", "3gp", "3g2", "3gp2", "3gpp", "asf", "rm", "vob", "ogv"};
constexpr std::array<std::string_view, 16> audioOnlyExtensions = {
    "mp3", "wav", "aac", "m4a", "wma", "ogg", "flac", "aiff", "aif", "aifc", "ac3", "ec3", "opus", "alac", "adt", "adts"};

// Pieces up to each comma; empty pieces between adjacent commas stay, a final comma adds none.
void appendSplit(std::vector<std::string>& out, const std::string& text)
{
    // For "a,,b," the pieces are "a", "" and "b": after the last comma begin equals the size and
    // the loop ends.
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t comma = text.find(',', begin);
        if (comma == std::string::npos) {
            out.push_back(text.substr(begin));
            return;
        }
        out.push_back(text.substr(begin, comma - begin));
        begin = comma + 1;
    }
}

// Matches whole items, case included, and keeps the order of the rest, so a sorted list stays
// sorted without another pass.
template <std::size_t N>
std::vector<std::string> without(const std::vector<std::string>& list, const std::array<std::string_view, N>& removed)
{
    std::vector<std::string> out;
    for (const std::string& item : list)
        if (std::find(removed.begin(), removed.end(), item) == removed.end())
            out.push_back(item);
    return out;
}

} // namespace

const std::vector<DemuxerInfo>& getDemuxers()
{
    static const std::vector<DemuxerInfo> demuxers = [] {
        std::vector<DemuxerInfo> out;
        // FFmpeg keeps its position in this pointer; it must start null and last for the whole
        // loop.
        void* state = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
            if (!format->name)
                continue;
            // FFmpeg may leave either text null, and a std::string must not be built from null.
            out.push_back({format->name, format->long_name ? format->long_name : "",
                           format->extensions ? format->extensions : ""});
        }
        return out;
    }();
    return demuxers;
}

const std::vector<std::string>& getAllExtensions()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const DemuxerInfo& demuxer : getDemuxers()) {
            if (!demuxer.extensions.empty())
                appendSplit(out, demuxer.extensions);
            // Names are pooled too, so a demuxer that declares no extensions still contributes
            // entries.
            if (!demuxer.name.empty())
                appendSplit(out, demuxer.name);
        }
        out.insert(out.end(), extraExtensions.begin(), extraExtensions.end());
        // Runs after both sources are merged, so an excluded entry cannot come back through the
        // extra table.
        out = without(out, excludedExtensions);
        std::sort(out.begin(), out.end());
        // std::unique drops only adjacent repeats, which is why the sort comes first.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return all;
}

const std::vector<std::string>& getAudioExtensions()
{
    static const std::vector<std::string> audio = without(getAllExtensions(), videoOnlyExtensions);
    return audio;
}

const std::vector<std::string>& getVideoExtensions()
{
    static const std::vector<std::string> video = without(getAllExtensions(), audioOnlyExtensions);
    return video;
}

void logSupportedFormats()
{
    std::string text;
    for (const DemuxerInfo& demuxer : getDemuxers())
        text += demuxer.name + " (ext: " + demuxer.extensions + ") - " + demuxer.longName + "\n";
    KS_LOG_I("Supported media containers: " << "\n" << text);
}

void logSupportedExtensions()
{
    std::string text;
    for (const std::string& extension : getAllExtensions())
        text += extension + ",";
    // Drops the comma after the last entry; pop_back on an empty string would be undefined.
    if (!text.empty())
        text.pop_back();
    KS_LOG_I("Supported media file extensions: " << text);
}

} // namespace ks::MediaFiles
