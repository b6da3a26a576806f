#include "AudioReaderImpl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "MediaInput.h"

#include <algorithm>
#include <climits>
#include <string>

namespace ks {

namespace {

void silentLog(void*, int, const char*, va_list) {}

// Far beyond any music; a count past it is a broken or hostile header, not a reason to allocate.
constexpr std::int64_t kMaxFrames = INT_MAX;
// A header may claim any length: past ten minutes the buffer grows as decoded instead of up front.
constexpr std::int64_t kMaxPreallocSeconds = 600;
// ...and any rate: up front and per growth step, seconds count at no more than this rate, so a
// header claiming a huge rate cannot make one allocation of gigabytes before anything decodes.
constexpr std::int64_t kPreallocRateCap = 48000;
// Above any rate audio is recorded or played at (768 kHz).
constexpr int kMaxSampleRate = 768000;
// Decoders report a broken frame once and then go on; this many in a row means they cannot.
constexpr int kMaxReceiveErrors = 1000;

} // namespace

// The buffer being filled and how far it is written; grows when the header's length was short.
class AudioReaderImpl::Output {
public:
    Output(std::int64_t frames, int rate)
        : buffer(std::make_shared<fw::audio::Buffer>(static_cast<std::size_t>(frames), 2)), rate(rate)
    {
    }

    // Room for `need` more frames.
    void reserve(std::int64_t need)
    {
        const auto capacity = static_cast<std::int64_t>(buffer->getNumFrames());
        if (capacity - written >= need)
            return;
        if (written + need > kMaxFrames)
            throw AudioLoadingException("Output buffer for audio resampling too small");
        const std::int64_t grown = std::min(kMaxFrames, std::max(written + need, capacity + capacity / 2 + std::min<std::int64_t>(rate, kPreallocRateCap)));
        buffer->setNumFrames(static_cast<std::size_t>(grown));
    }

    std::uint8_t* plane(int channel) const
    {
        return reinterpret_cast<std::uint8_t*>(buffer->getChannel(channel) + written);
    }

    fw::audio::BufferRef buffer;
    std::int64_t written = 0;
    int rate;
};

AudioReaderImpl::AudioReaderImpl(const std::filesystem::path& path)
{
    // A constructor that throws runs no destructor: what was opened so far is freed here.
    try {
        open(path);
    } catch (...) {
        release();
        throw;
    }
}

void AudioReaderImpl::open(const std::filesystem::path& path)
{
    sampleRate_ = -1;
    resampler_ = nullptr;
    av_log_set_callback(silentLog);

    format_ = avformat_alloc_context();
    if (!format_)
        throw AudioLoadingException("Couldn't created AVFormatContext");
    if (input_.open(&format_, path) != 0) {
        format_ = nullptr;  // freed by the failed open
        throw AudioLoadingException(input_.refusal().empty() ? "Couldn't open audio file"
                                                             : "Couldn't open audio file: " + input_.refusal());
    }

    bool durationKnown = format_->duration != AV_NOPTS_VALUE;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        durationKnown = durationKnown || format_->streams[i]->duration != AV_NOPTS_VALUE;

    if (avformat_find_stream_info(format_, nullptr) < 0)
        throw AudioLoadingException("Couldn't read additional format info");

    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex_ < 0)
        throw NoAudioStreamException(std::string("Could not find ") + av_get_media_type_string(AVMEDIA_TYPE_AUDIO) +
                                     " stream in input file " + path.string());

    codecParameters_ = format_->streams[streamIndex_]->codecpar;
    sampleRate_ = codecParameters_->sample_rate;
    codecId_ = static_cast<std::uint32_t>(codecParameters_->codec_id);
    if (codecParameters_->codec_type != AVMEDIA_TYPE_AUDIO)
        throw AudioLoadingException("Not an audio file");

    decoder_ = avcodec_find_decoder(codecParameters_->codec_id);
    if (!decoder_)
        throw AudioLoadingException("AVCodec not found");
    codec_ = avcodec_alloc_context3(decoder_);
    if (!codec_)
        throw AudioLoadingException("Couldn't create AVCodecContext");
    if (avcodec_parameters_to_context(codec_, codecParameters_) < 0)
        throw AudioLoadingException("Couldn't initialize AVCodecContext");
    if (avcodec_open2(codec_, decoder_, nullptr) < 0)
        throw AudioLoadingException("Couldn't open codec");

    frame_ = av_frame_alloc();
    if (!frame_)
        throw AudioLoadingException("Couldn't allocate AVFrame");
    packet_ = av_packet_alloc();
    if (!packet_)
        throw AudioLoadingException("Couldn't allocate AVPacket");

    if (!durationKnown)
        scanDuration();
}

AudioReaderImpl::~AudioReaderImpl()
{
    release();
}

void AudioReaderImpl::release()
{
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avformat_close_input(&format_);
    avformat_free_context(format_);
    format_ = nullptr;
    input_.close();
    avcodec_free_context(&codec_);
    if (resampler_)
        swr_free(&resampler_);
    av_channel_layout_uninit(&inLayout_);
}

void AudioReaderImpl::scanDuration()
{
    const AVRational stream = format_->streams[streamIndex_]->time_base;
    std::int64_t total = 0;
    while (av_read_frame(format_, packet_) >= 0) {
        if (packet_->stream_index == streamIndex_ && packet_->duration > 0)
            total += av_rescale_q(packet_->duration, stream, AVRational{1, 1000000});
        av_packet_unref(packet_);
    }
    format_->duration = total;
}

std::int64_t AudioReaderImpl::getDuration() const
{
    if (format_->duration == AV_NOPTS_VALUE)
        return 0;
    return av_rescale(format_->duration, 1000, 1000000);
}

void AudioReaderImpl::configureResampler(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate,
                                         int outRate)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // FFmpeg 5 takes the layouts by non-const pointer but only reads them.
    // The converter's filter tables grow with the ratio of the rates: a header claiming a rate no
    // audio has could make it allocate gigabytes, so such a rate is refused like a failed set-up.
    const bool ratesUsable = inRate >= 1 && inRate <= kMaxSampleRate && outRate >= 1 && outRate <= kMaxSampleRate;
    const int result = !ratesUsable ? -1
                                    : swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLTP, outRate,
                                                          const_cast<AVChannelLayout*>(&inLayout), inFormat, inRate,
                                                          0, nullptr);
    if (result < 0 || !resampler_ || swr_init(resampler_) < 0)
        throw AudioLoadingException("Cannot create sample rate converter for conversion of " + std::to_string(inRate) +
                                    "Hz, " + std::to_string(inLayout.nb_channels) + " channels" + " to  " +
                                    std::to_string(outRate) + "Hz, " + "2" + " channels");
    av_channel_layout_uninit(&inLayout_);
    av_channel_layout_copy(&inLayout_, &inLayout);
    inFormat_ = inFormat;
    inRate_ = inRate;
}

void AudioReaderImpl::convertFrame(Output& out)
{
    // A stream may change its layout, format or rate midway; the resampler reads as many planes
    // as it was set up for, so it follows the frame (after giving out what it holds).
    if (av_channel_layout_compare(&frame_->ch_layout, &inLayout_) != 0 || frame_->format != inFormat_ ||
        frame_->sample_rate != inRate_) {
        if (frame_->sample_rate <= 0 || frame_->ch_layout.nb_channels <= 0)
            return;
        const int pending = swr_get_out_samples(resampler_, 0);
        if (pending > 0) {
            out.reserve(pending);
            std::uint8_t* planes[2] = {out.plane(0), out.plane(1)};
            const int flushed = swr_convert(resampler_, planes, pending, nullptr, 0);
            if (flushed < 0)
                throw AudioLoadingException("Resampling audio failed", flushed);
            out.written += flushed;
        }
        AVChannelLayout layout{};
        av_channel_layout_copy(&layout, &frame_->ch_layout);
        try {
            configureResampler(layout, static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, out.rate);
        } catch (...) {
            av_channel_layout_uninit(&layout);
            throw;
        }
        av_channel_layout_uninit(&layout);
    }
    const std::int64_t need =
        av_rescale_rnd(swr_get_delay(resampler_, inRate_) + frame_->nb_samples, out.rate, inRate_, AV_ROUND_UP);
    out.reserve(need);
    std::uint8_t* planes[2] = {out.plane(0), out.plane(1)};
    const int converted = swr_convert(resampler_, planes, static_cast<int>(need),
                                      const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
    if (converted < 0)
        throw AudioLoadingException("Resampling audio failed", converted);
    out.written += converted;
}

void AudioReaderImpl::receiveFrames(Output& out)
{
    int errors = 0;
    for (;;) {
        const int result = avcodec_receive_frame(codec_, frame_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0) {
            if (++errors >= kMaxReceiveErrors)
                throw AudioLoadingException("Failed to decode packet", result);
            continue;
        }
        errors = 0;
        convertFrame(out);
    }
}

fw::audio::BufferRef AudioReaderImpl::loadBuffer(std::size_t sampleRate, const AudioReader::CancelCheck& cancelled,
                                                 const AudioReader::Progress& progress)
{
    const auto rate = static_cast<std::int64_t>(sampleRate);
    const std::int64_t duration = std::max<std::int64_t>(format_->duration == AV_NOPTS_VALUE ? 0 : format_->duration, 0);
    const std::int64_t expected = av_rescale_rnd(duration, rate, 1000000, AV_ROUND_UP);

    if (sampleRate > static_cast<std::size_t>(INT_MAX))
        throw AudioLoadingException("Cannot create sample rate converter for conversion of " +
                                    std::to_string(sampleRate_) + "Hz, " + std::to_string(codec_->ch_layout.nb_channels) +
                                    " channels" + " to  " + std::to_string(sampleRate) + "Hz, " + "2" + " channels");
    configureResampler(codec_->ch_layout, codec_->sample_fmt, sampleRate_, static_cast<int>(rate));

    const std::int64_t frames = std::min(av_rescale(expected, 101, 100), std::min(rate, kPreallocRateCap) * kMaxPreallocSeconds);
    Output out(frames, static_cast<int>(rate));

    int result = avformat_seek_file(format_, -1, INT64_MIN, 0, INT64_MAX, 0);
    if (result < 0)
        throw AudioLoadingException("Unable seek to the start of the file", result);
    // The last load drained the decoder; it takes packets again only after a flush.
    avcodec_flush_buffers(codec_);

    for (;;) {
        if (cancelled && cancelled())
            return nullptr;
        result = av_read_frame(format_, packet_);
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            throw AudioLoadingException("Failed to read packet", result);
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_);
            continue;
        }
        result = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (result < 0)
            throw AudioLoadingException("Failed to decode packet", result);
        receiveFrames(out);
        if (progress)
            progress(out.written * 1000 / rate);
    }

    // The tail: frames the decoder still holds, then the samples the resampler holds back.
    if (avcodec_send_packet(codec_, nullptr) >= 0)
        receiveFrames(out);
    for (;;) {
        const int pending = swr_get_out_samples(resampler_, 0);
        if (pending <= 0)
            break;
        out.reserve(pending);
        std::uint8_t* planes[2] = {out.plane(0), out.plane(1)};
        const int flushed = swr_convert(resampler_, planes, pending, nullptr, 0);
        if (flushed < 0)
            throw AudioLoadingException("Resampling audio failed", flushed);
        if (flushed == 0)
            break;
        out.written += flushed;
    }
    out.buffer->setNumFramesWritten(static_cast<std::size_t>(out.written));
    return out.buffer;
}

} // namespace ks
