/*
 * Fills the parent with the player's frame, or with a dark background and a centred placeholder
 * when no video is open. `update` follows the display switch, and `newRender` decides whether
 * `draw` is due by comparing against the last seen open state.
 */
#include "preview/VideoMonitor.h"

#include "core/ViewState.h"
#include "draw/Draw.h"
#include "media/MediaPlayback.h"
#include "props/PreviewSettings.h"

namespace ks {

namespace {

constexpr float kAspect = 16.0f / 9.0f;

} // namespace

VideoMonitor::VideoMonitor(Rectf& parent, Rectf& clip, vec2 offset, std::shared_ptr<MediaPlayback> media,
                           std::shared_ptr<PreviewSettings> settings)
    : UiComponent(parent, clip, offset), mediaPlayback(std::move(media)), previewSettings(std::move(settings))
{
    resize();
}

VideoMonitor::~VideoMonitor() = default;

bool VideoMonitor::hasVideo() const
{
    return mediaPlayback && mediaPlayback->getVideoPlayer().hasVideo();
}

void VideoMonitor::update()
{
    if (previewSettings->displayVideo)
        show();
    else
        hide();
}

void VideoMonitor::resize()
{
    localRect = Rectf(0.0f, 0.0f, parentRect.getWidth(), parentRect.getHeight());
    updatePosition();
}

Rectf VideoMonitor::placeholderRect(const Rectf& area)
{
    const float w = area.getWidth();
    const float h = area.getHeight();
    // The limiting side is kept: an area of 1600 by 1200 gives a box of 1600 by 900, with 150 left
    // above and below.
    Rectf box = w >= h * kAspect ? Rectf(0.0f, 0.0f, h * kAspect, h) : Rectf(0.0f, 0.0f, w, w / kAspect);
    box.offsetCenterTo(area.getCenter());
    return box;
}

void VideoMonitor::draw()
{
    if (!isVisible())
        return;
    if (hasVideo()) {
        mediaPlayback->getVideoPlayer().drawFrame(rect);
        return;
    }
    Draw::rect(rect, ColorA(0.08f, 0.08f, 0.08f, 1.0f));
    Draw::rect(placeholderRect(rect), ColorA(0.0f, 0.09f, 0.15f, 1.0f));
}

bool VideoMonitor::newRender()
{
    if (isVisible()) {
        // True only with media playback present, so the player may be used after testing it.
        const bool open = hasVideo();
        // A paused show only changes picture when the player decoded a new one.
        if (open && (isPlaying || mediaPlayback->getVideoPlayer().hasNewFrame()))
            dirty = true;
        if (open != lastHasVideo) {
            lastHasVideo = open;
            dirty = true;
        }
    }
    // Reading the flag also clears it, so each request for a redraw is reported once.
    const bool was = dirty;
    dirty = false;
    return was;
}

} // namespace ks
