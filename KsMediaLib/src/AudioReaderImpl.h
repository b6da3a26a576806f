#pragma once
// The FFmpeg state of one AudioReader: the opened input, the chosen audio stream's decoder and
// a resampler kept from load to load. Used by one thread at a time.
#include "AudioReader.h"
#include "MediaInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <cstddef>
#include <cstdint>
#include <filesystem>

struct AVFormatContext;
struct AVCodecParameters;
struct AVCodec;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace ks {

class AudioReaderImpl {
public:
    // Throws AudioLoadingException when the file cannot be opened as sound.
    explicit AudioReaderImpl(const std::filesystem::path& path);
    ~AudioReaderImpl();
    AudioReaderImpl(const AudioReaderImpl&) = delete;
    AudioReaderImpl& operator=(const AudioReaderImpl&) = delete;

    fw::audio::BufferRef loadBuffer(std::size_t sampleRate, const AudioReader::CancelCheck& cancelled,
                                    const AudioReader::Progress& progress);
    int getSampleRate() const { return sampleRate_; }
    std::int64_t getDuration() const;

private:
    class Output;

    void open(const std::filesystem::path& path);
    void release();
    // Sums the audio packets' durations into the input's duration (files whose headers give none).
    void scanDuration();
    // Resampler from the given input to stereo planar float at `outRate`.
    void configureResampler(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate, int outRate);
    void convertFrame(Output& out);
    void receiveFrames(Output& out);

    // The file FFmpeg reads; let go of after the format context.
    media::MediaInput input_;
    AVFormatContext* format_ = nullptr;
    AVCodecParameters* codecParameters_ = nullptr;
    const AVCodec* decoder_ = nullptr;
    std::uint32_t codecId_ = 0;
    AVCodecContext* codec_ = nullptr;
    int streamIndex_ = -1;
    int sampleRate_ = -1;
    SwrContext* resampler_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;

    // What the resampler is set up for now.
    AVChannelLayout inLayout_{};
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    int inRate_ = 0;
};

} // namespace ks
