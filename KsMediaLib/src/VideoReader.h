#pragma once
// Pictures of one video file for the preview monitor. An open reader decodes on its own
// buffering thread a few pictures ahead into RGB; the owner's thread (the main thread, which
// holds the GL context) asks for the texture of the picture nearest to a time, seeks, and reads
// sizes and flags. Times are seconds from the start of the file. Closed until openFile succeeds.
#include "fw/Geometry.h"
#include "fw/Texture.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace ks {

class VideoReaderImpl;

class VideoReader {
public:
    VideoReader();
    VideoReader(const std::filesystem::path& path, double startSeconds);
    ~VideoReader();
    VideoReader(VideoReader&&) noexcept;
    VideoReader& operator=(VideoReader&&) noexcept;
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // Closes what is open, then opens the file; a failure is logged and leaves the reader closed.
    void openFile(const std::filesystem::path& path, double startSeconds);
    void close();
    bool isOpen() const;

    void seekToTime(double seconds);
    // The texture of the queued picture nearest to `seconds`; the same texture while no nearer
    // picture is queued; null for a time outside the file or before the first picture.
    fw::gl::TextureRef getFrameTexture(double seconds);
    // True once after a seek's first picture is queued.
    bool hasNewFrame();
    // Time of the picture last taken by getFrameTexture.
    double getCurrentFrameTime() const;
    // Of the pictures being decoded now; (0, 0) before the first or when closed.
    fw::vec2 getSize() const;
    double getDuration() const;
    std::int64_t getNumFrames() const;
    int getFps() const;

private:
    std::unique_ptr<VideoReaderImpl> impl_;
};

} // namespace ks
