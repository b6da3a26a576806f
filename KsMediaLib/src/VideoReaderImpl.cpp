/*
 * Decodes the first usable video stream of a file into a short queue of pictures and turns the one
 * nearest to an asked time into a texture. The constructor opens the file and then starts the
 * thread, which loops through waiting for room, carrying out a pending seek, decoding, converting
 * and queueing. A seek only leaves a request and empties the queue; the demuxer and decoder are
 * moved later by the thread itself. Taking a picture frees a place and wakes the thread. The
 * destructor stops and joins the thread before anything it uses is released.
 */
#include "VideoReaderImpl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include "MediaInput.h"

#include "fw/Exception.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ks {

namespace {

// Bounds the memory held by waiting pictures: at 1920 x 1080 one takes 1920 * 1080 * 4 + 64 =
// 8,294,464 bytes, so three take about 25 MB.
constexpr std::size_t kQueueLength = 3;

} // namespace

VideoReaderImpl::VideoReaderImpl(const std::filesystem::path& path, double startSeconds)
{
    // The destructor does not run for an object whose constructor throws, so a half-finished open
    // is released here.
    try {
        open(path, startSeconds);
    } catch (...) {
        release();
        throw;
    }
    // Started last: from here on the demuxer and decoder belong to the thread, which reads them
    // without a lock.
    thread_ = std::thread([this] { bufferingFramesThread(); });
}

VideoReaderImpl::~VideoReaderImpl()
{
    {
        // Raised under the mutex so that a thread between its check and its wait cannot miss it.
        std::lock_guard lock(framesMutex_);
        stopRequested_ = true;
    }
    framesCondition_.notify_all();
    if (thread_.joinable())
        thread_.join();
    release();
}

void VideoReaderImpl::open(const std::filesystem::path& path, double startSeconds)
{
    format_ = avformat_alloc_context();
    if (!format_)
        KS_LOG_E("Couldn't created AVFormatContext");
    if (input_.open(&format_, path) != 0) {
        // With the pointer cleared, release() has no format context to close after a failed open.
        format_ = nullptr;
        throw fw::Exception(input_.refusal().empty() ? "Couldn't open video file"
                                                     : "Couldn't open video file: " + input_.refusal());
    }
    avformat_find_stream_info(format_, nullptr);
    KS_LOG_E("Duration: " << format_->duration);

    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        AVCodecParameters* parameters = format_->streams[i]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        // A video stream without a decoder is passed over, and the first one that can be decoded
        // wins.
        if (decoder && parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            streamIndex_ = static_cast<int>(i);
            codecParameters_ = parameters;
            decoder_ = decoder;
            codecId_ = static_cast<std::uint32_t>(parameters->codec_id);
            stream_ = format_->streams[i];
            break;
        }
    }
    if (!stream_) {
        KS_LOG_E("Couldn't find valid video stream inside file");
        throw fw::Exception("Couldn't find valid video stream inside file");
    }
    KS_LOG_E("Video stream index: " << streamIndex_);

    codec_ = avcodec_alloc_context3(decoder_);
    if (!codec_)
        throw fw::Exception("Couldn't create AVCodecContext");
    if (avcodec_parameters_to_context(codec_, codecParameters_) < 0)
        throw fw::Exception("Couldn't initialize AVCodecContext");
    if (avcodec_open2(codec_, decoder_, nullptr) < 0)
        throw fw::Exception("Couldn't open codec");
    frame_ = av_frame_alloc();
    lastDecoded_ = av_frame_alloc();
    if (!frame_ || !lastDecoded_)
        throw fw::Exception("Couldn't allocate AVFrame");
    packet_ = av_packet_alloc();
    if (!packet_)
        throw fw::Exception("Couldn't allocate AVPacket");

    const AVRational rate = av_guess_frame_rate(format_, stream_, nullptr);
    // Integer division drops the fraction: 30000/1001 gives 29.
    fps_ = rate.den != 0 ? rate.num / rate.den : 0;
    KS_LOG_E("FPS: " << fps_);
    KS_LOG_E("Frame rate: " << rate.num << "/" << rate.den);

    if (startSeconds > 0.0) {
        // Written without seekMutex_ because the thread does not exist yet; it finds the request
        // on its first round.
        seekTime_ = std::min(startSeconds, getDuration());
        seekRequested_ = true;
    }
}

void VideoReaderImpl::release()
{
    // Works after an open that stopped at any step, since these calls accept null. FFmpeg's free
    // functions that take a pointer's address also clear it; sws_freeContext does not, hence the
    // assignment after it.
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_frame_free(&lastDecoded_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    avformat_close_input(&format_);
    avformat_free_context(format_);
    format_ = nullptr;
    input_.close();
    avcodec_free_context(&codec_);
}

fw::vec2 VideoReaderImpl::getSize() const
{
    // Each atomic is read once, so the values tested are the values returned. Both start at -1 and
    // are set by convertFrame, which is why there is no size before the first picture.
    const int w = width_, h = height_;
    if (w <= 0 || h <= 0)
        return fw::vec2(0.0f);
    return fw::vec2(static_cast<float>(w), static_cast<float>(h));
}

double VideoReaderImpl::getDuration() const
{
    if (!format_ || format_->duration == AV_NOPTS_VALUE)
        return 0.0;
    // Rounded to whole milliseconds: a duration of 2,500,400 microseconds becomes 2500 and then
    // 2.5 s.
    return static_cast<double>(av_rescale(format_->duration, 1000, AV_TIME_BASE)) / 1000.0;
}

std::int64_t VideoReaderImpl::getNumFrames() const
{
    if (!stream_)
        return 0;
    if (stream_->nb_frames > 0)
        return stream_->nb_frames;
    const AVRational rate = av_guess_frame_rate(format_, stream_, nullptr);
    if (rate.num != 0 && rate.den != 0) {
        KS_LOG_E("Frame rate: " << rate.num << "/" << rate.den);
        const double seconds =
            static_cast<double>(stream_->duration) * stream_->time_base.num / stream_->time_base.den;
        // An estimate for containers that store no count, cut to a whole number: 10 s at
        // 30000/1001 gives 299.
        return static_cast<std::int64_t>(static_cast<double>(rate.num) * seconds / rate.den);
    }
    KS_LOG_E("Unable to determine frame rate, cannot calculate number of frames");
    return 0;
}

void VideoReaderImpl::seekToTime(double seconds)
{
    KS_LOG_I("Video: Seeking to time: " << seconds << "s");
    {
        // The request and the emptying of the queue happen under one hold of framesMutex_. The
        // thread tests seekRequested_ under the same mutex before it queues, so no picture from
        // the old position can slip in after the clear.
        std::lock_guard frames(framesMutex_);
        std::lock_guard seek(seekMutex_);
        seekRequested_ = true;
        seekTime_ = seconds;
        frames_.clear();
        currentFrame_.time = 0.0;
        // Empty pixels mark that no picture is current, so getFrameTexture takes the next queued
        // one whatever its distance. currentTexture_ stays, and the old picture remains on show
        // until then.
        currentFrame_.pixels = {};
    }
    framesCondition_.notify_all();
}

fw::gl::TextureRef VideoReaderImpl::getFrameTexture(double seconds)
{
    if (seconds < 0.0)
        return nullptr;
    // A file without a known length has no end to check against.
    if (format_->duration != AV_NOPTS_VALUE && seconds > getDuration())
        return nullptr;
    {
        std::lock_guard lock(framesMutex_);
        if (frames_.empty())
            return currentTexture_;
        const auto nearer = [&] {
            return std::abs(frames_.front().time - seconds) < std::abs(currentFrame_.time - seconds);
        };
        if (!currentFrame_.pixels.empty() && !nearer())
            return currentTexture_;
        // Pictures are passed over while the next one is strictly nearer. With 1.00 current, 1.04
        // and 1.08 queued and 1.07 asked, 1.04 is taken (0.03 against 0.07), then 1.08 (0.01
        // against 0.03). On a tie the current picture stays.
        do {
            currentFrame_ = std::move(frames_.front());
            frames_.pop_front();
        } while (!frames_.empty() && nearer());
    }
    // currentFrame_ changes only on this thread, so the upload needs no lock.
    currentTexture_ = fw::gl::Texture::create(currentFrame_.pixels.data(), GL_RGBA, currentFrame_.width,
                                              currentFrame_.height, fw::gl::TextureFormat().topDown());
    framesCondition_.notify_all();
    return currentTexture_;
}

std::size_t VideoReaderImpl::queuedFrames()
{
    std::lock_guard lock(framesMutex_);
    return frames_.size();
}

void VideoReaderImpl::idle()
{
    std::unique_lock lock(framesMutex_);
    // Both flags are set under framesMutex_ before the notify, so neither can be missed between
    // the test and the sleep. Other wake-ups fail the test and the sleep goes on.
    framesCondition_.wait(lock, [this] { return stopRequested_ || seekRequested_; });
}

VideoReaderImpl::Decoded VideoReaderImpl::decodePicture()
{
    // Asks the decoder for a picture first and feeds it one packet only when it answers EAGAIN,
    // since one packet may yield no picture or several.
    for (;;) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            av_frame_unref(lastDecoded_);
            // A second reference to the same buffers: the next receive clears frame_, while this
            // one must survive to be repeated at the end of the file.
            av_frame_ref(lastDecoded_, frame_);
            return Decoded::Picture;
        }
        if (received == AVERROR_EOF)
            return Decoded::EndOfFile;
        if (received != AVERROR(EAGAIN))
            return Decoded::Failed;
        if (av_read_frame(format_, packet_) < 0) {
            if (drained_)
                return Decoded::EndOfFile;
            // The decoder still holds the last pictures of the file.
            drained_ = true;
            // A null packet starts draining: the following receives return the held pictures and
            // then AVERROR_EOF. It is sent once per drain, guarded by drained_.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_);
            continue;
        }
        const int sent = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        if (sent < 0)
            return Decoded::Failed;
    }
}

namespace {
constexpr std::size_t kScalerSpare = 64;
} // namespace

bool VideoReaderImpl::convertFrame(const AVFrame* picture, VideoFrame& out)
{
    if (picture->width <= 0 || picture->height <= 0)
        return false;
    // A stream may change its picture size midway: the scaler and the size follow the picture.
    if (!scaler_ || picture->width != scalerWidth_ || picture->height != scalerHeight_ ||
        picture->format != scalerFormat_) {
        // Freed before the new one is made; if that fails, scaler_ is null and the next picture
        // tries again.
        sws_freeContext(scaler_);
        scaler_ = sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                 picture->width, picture->height, AV_PIX_FMT_RGB0, SWS_BILINEAR, nullptr, nullptr,
                                 nullptr);
        if (!scaler_)
            return false;
        scalerWidth_ = picture->width;
        scalerHeight_ = picture->height;
        scalerFormat_ = picture->format;
        width_ = scalerWidth_;
        height_ = scalerHeight_;
    }
    out.width = scalerWidth_;
    out.height = scalerHeight_;
    // swscale's vector code may write a little past the end of a row whose width is no multiple of
    // its vector size; the spare bytes after the last row take that.
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4 + kScalerSpare, 0);
    // RGB0 is a packed format, so only the first plane and stride are used, at four bytes a pixel.
    std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {out.width * 4, 0, 0, 0};
    return sws_scale(scaler_, picture->data, picture->linesize, 0, picture->height, planes, strides) > 0;
}

void VideoReaderImpl::bufferingFramesThread()
{
    bool seekMarker = false;
    for (;;) {
        if (stopRequested_)
            break;
        {
            std::unique_lock lock(framesMutex_);
            // A seek needs no condition of its own here, because it empties the queue and so makes
            // room.
            framesCondition_.wait(lock, [this] { return frames_.size() < kQueueLength || stopRequested_; });
            if (stopRequested_)
                break;
        }
        {
            std::lock_guard lock(seekMutex_);
            if (seekRequested_) {
                // With stream index -1 the target is in microseconds: 2.5 s becomes 2,500,000. The
                // backward flag lands on a key frame at or before it, and seekMarker makes the
                // loop below drop the pictures in between.
                const auto target = static_cast<std::int64_t>(seekTime_ * 1000000.0);
                av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD);
                // Discards what the decoder holds from the old position and lets a drained decoder
                // take packets again; drained_ is reset to match.
                avcodec_flush_buffers(codec_);
                drained_ = false;
                seekRequested_ = false;
                seekMarker = true;
            }
        }
        bool firstPicture = false;
        while (queuedFrames() < kQueueLength) {
            if (stopRequested_)
                break;
            const Decoded decoded = decodePicture();
            if (decoded == Decoded::Failed)
                continue;
            const bool atEnd = decoded == Decoded::EndOfFile;
            // At the end the last picture is queued again until the queue is full, and the thread
            // then sleeps in the wait above. Its repeated time is never strictly nearer, so
            // getFrameTexture leaves the copies in place.
            const AVFrame* picture = atEnd ? lastDecoded_ : frame_;
            if (atEnd && !picture->buf[0]) {
                idle();
                break;
            }
            const std::int64_t stamp =
                picture->pts != AV_NOPTS_VALUE ? picture->pts : picture->best_effort_timestamp;
            // Stream ticks to seconds: stamp 45000 with a time base of 1/90000 is 0.5 s.
            const double time = static_cast<double>(stamp) * stream_->time_base.num / stream_->time_base.den;
            {
                std::lock_guard lock(seekMutex_);
                if (seekRequested_)
                    break;
                // Pictures before the seek's target are skipped; the file's last one stands for
                // a target beyond it.
                if (seekMarker && seekTime_ > time && !atEnd)
                    continue;
                if (seekMarker) {
                    firstPicture = true;
                    seekMarker = false;
                }
            }
            VideoFrame converted;
            converted.time = time;
            if (!convertFrame(picture, converted)) {
                if (atEnd) {
                    // The same last picture would fail again at once, so the thread sleeps instead
                    // of spinning.
                    idle();
                    break;
                }
                continue;
            }
            // Taken only after decoding and conversion, so the owner's thread is not held up by
            // either.
            std::lock_guard lock(framesMutex_);
            // A seek that came in meanwhile emptied the queue for pictures of its own.
            if (seekRequested_)
                break;
            frames_.push_back(std::move(converted));
        }
        // Set after the filling loop has ended, not at the push itself. Opening at 0 requests no
        // seek and so does not raise it.
        if (firstPicture)
            newFrameFlag_ = true;
    }
    KS_LOG_I("Video: Buffering thread finished");
}

} // namespace ks
