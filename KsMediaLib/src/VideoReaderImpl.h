#pragma once
// The open state of a VideoReader. The buffering thread owns the demuxer, decoder and scaler and
// fills `frames_` (at most 3 pictures); the owner's thread takes pictures, makes textures and
// requests seeks. framesMutex_ guards the queue and the wait, seekMutex_ the seek request; a
// seek takes framesMutex_ before seekMutex_, never the other way round.
#include "MediaInput.h"

#include "fw/Geometry.h"
#include "fw/Texture.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecParameters;
struct AVCodec;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct AVStream;
struct SwsContext;

namespace ks {

struct VideoFrame {
    double time = 0.0;  // seconds from the start of the file
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height RGB0 pixels, top row first
};

class VideoReaderImpl {
public:
    // Throws fw::Exception when the file has no decodable video stream.
    VideoReaderImpl(const std::filesystem::path& path, double startSeconds);
    ~VideoReaderImpl();
    VideoReaderImpl(const VideoReaderImpl&) = delete;
    VideoReaderImpl& operator=(const VideoReaderImpl&) = delete;

    void seekToTime(double seconds);
    fw::gl::TextureRef getFrameTexture(double seconds);
    bool takeNewFrameFlag() { return newFrameFlag_.exchange(false); }
    double getCurrentFrameTime() const { return currentFrame_.time; }
    fw::vec2 getSize() const;
    double getDuration() const;
    std::int64_t getNumFrames() const;
    int getFps() const { return fps_; }

private:
    enum class Decoded { Picture, Failed, EndOfFile };

    void open(const std::filesystem::path& path, double startSeconds);
    void release();
    void bufferingFramesThread();
    // Leaves a decoded picture in frame_.
    Decoded decodePicture();
    bool convertFrame(const AVFrame* picture, VideoFrame& out);
    std::size_t queuedFrames();
    // Sleeps until a seek or the stop request: for a stream that yields no picture.
    void idle();

    std::atomic<int> width_{-1};
    std::atomic<int> height_{-1};
    int fps_ = 0;
    VideoFrame currentFrame_;
    fw::gl::TextureRef currentTexture_;
    std::deque<VideoFrame> frames_;
    std::mutex framesMutex_;
    std::condition_variable framesCondition_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> seekRequested_{false};
    double seekTime_ = -1.0;
    std::mutex seekMutex_;
    std::atomic<bool> newFrameFlag_{false};

    // The file FFmpeg reads; let go of after the format context.
    media::MediaInput input_;
    AVFormatContext* format_ = nullptr;
    AVCodecParameters* codecParameters_ = nullptr;
    const AVCodec* decoder_ = nullptr;
    std::uint32_t codecId_ = 0;
    AVCodecContext* codec_ = nullptr;
    int streamIndex_ = -1;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVStream* stream_ = nullptr;

    // Buffering thread only: the picture decoded last (repeated at the end of the file), whether
    // the decoder was drained, and what the scaler is set up for.
    AVFrame* lastDecoded_ = nullptr;
    bool drained_ = false;
    int scalerWidth_ = 0;
    int scalerHeight_ = 0;
    int scalerFormat_ = -1;
};

} // namespace ks
