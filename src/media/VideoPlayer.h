#pragma once
// The video track: a Waveform that plays the video file's own sound, plus a VideoReader for its
// pictures. Both follow the show clock shifted by the offset: show time t ms is video time
// (t - offset) / 1000 s. The pictures are not timed: each draw asks the reader for the picture of
// the current show time. Main thread only (it holds the GL context).
#include "media/Waveform.h"

#include "VideoReader.h"

#include "fw/Geometry.h"

#include <filesystem>

namespace ks {

class VideoPlayer : public Waveform {
public:
    VideoPlayer() = default;
    ~VideoPlayer() override;

    void open(const std::filesystem::path& path, bool rememberFolder);
    void close();
    void update();
    // Show time in seconds, and in milliseconds.
    void seek(double seconds);
    void seekToMs(int ms);
    void play() { Waveform::play(); }
    void pause() { Waveform::pause(); }
    void stop();
    bool hasVideo() const { return reader.isOpen(); }
    bool hasNewFrame() { return reader.hasNewFrame(); }
    // The picture of the current show time, letterboxed into `rect`; nothing outside the video.
    void drawFrame(const fw::Rectf& rect);
    // Where a picture of `size` lands in `rect`, its aspect kept.
    static fw::Rectf fitRect(const fw::vec2& size, const fw::Rectf& rect);

    VideoReader& getReader() { return reader; }

    int seekedOffsetMs = 0;

private:
    VideoReader reader;
};

} // namespace ks
