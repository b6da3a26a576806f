/*
 * Keeps a video's pictures and its sound at one position by passing each open, close and seek to
 * both the reader and the Waveform base. After an offset change it is update() that moves the
 * pictures. The base methods are not virtual, so a call through a Waveform reference moves the
 * sound alone.
 */
#include "media/VideoPlayer.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "draw/Draw.h"

namespace ks {

VideoPlayer::~VideoPlayer()
{
    reader.close();
}

void VideoPlayer::open(const std::filesystem::path& path, bool rememberFolder)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        pushStatusMessage("Video loading cancelled.", false);
        return;
    }
    // The reader opens with the earlier offset; loadMusic() then sets the offset to 0, and the
    // next update() seeks again if that differs from seekedOffsetMs.
    reader.openFile(path, (currentTime - offset) / 1000.0);
    loadMusic(path, false);
    if (rememberFolder)
        videoDir = path.parent_path();
}

void VideoPlayer::close()
{
    reader.close();
    clearMusic();
}

void VideoPlayer::update()
{
    Waveform::update();
    if (offset != seekedOffsetMs) {
        seekedOffsetMs = offset;
        reader.seekToTime((currentTime - offset) / 1000.0);
    }
}

void VideoPlayer::seek(double seconds)
{
    reader.seekToTime(seconds - offset / 1000.0);
    Waveform::seek(seconds);
}

void VideoPlayer::seekToMs(int ms)
{
    reader.seekToTime((ms - offset) / 1000.0);
    Waveform::seek(ms / 1000.0);
}

void VideoPlayer::stop()
{
    if (hasVideo()) {
        reader.seekToTime((0 - offset) / 1000.0);
        Waveform::seek(0);
    }
    Waveform::stop();
}

fw::Rectf VideoPlayer::fitRect(const fw::vec2& size, const fw::Rectf& rect)
{
    // A 1920 x 1080 picture in a 400 x 400 box has aspect 1.78 against 1, so it takes the full
    // width, with height 225 and top 87.5.
    const float aspect = size.x / size.y;
    if (aspect > rect.getWidth() / rect.getHeight()) {
        const float height = rect.getWidth() / aspect;
        const float top = (rect.y1 + rect.y2) / 2.0f - height / 2.0f;
        return fw::Rectf(rect.x1, top, rect.x2, top + height);
    }
    const float width = rect.getHeight() * aspect;
    const float left = (rect.x1 + rect.x2) / 2.0f - width / 2.0f;
    return fw::Rectf(left, rect.y1, left + width, rect.y2);
}

void VideoPlayer::drawFrame(const fw::Rectf& rect)
{
    auto texture = reader.getFrameTexture((currentTime - offset) / 1000.0);
    if (!texture)
        return;
    const fw::vec2 size = reader.getSize();
    if (size.x <= 0.0f || size.y <= 0.0f)
        return;
    Draw::texture(texture, fitRect(size, rect));
}

} // namespace ks
