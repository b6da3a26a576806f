/*
 * Shows one media row, audio or video, and turns presses on it into loading a file, shifting the
 * medium against the show or scrubbing the play position. The player's offset lock decides between
 * the last two: unlocked, a drag moves the medium; locked, it moves the current time. mouseDown
 * records the choice in a flag, mouseDrag acts on it and mouseUp ends it. Both gestures read the
 * shared mouse time, which has to be up to date before an event arrives here. The two subclasses
 * add their player, their look and the loading itself.
 */
#include "timeline/MediaTrackContent.h"

#include "core/Callbacks.h"
#include "core/Constants.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "elements/ElementType.h"
#include "media/MediaPlayback.h"
#include "media/Waveform.h"

#include "fw/Dialogs.h"
#include "fw/Log.h"

#include "MediaFiles.h"

#include <utility>

namespace ks {

namespace {

vec2 positionOf(const fw::MouseEvent& event)
{
    return vec2(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
}

const ColorA silentBackground(0.125f, 0.125f, 0.125f, 1.0f);
const Color silentShown(0.609f, 0.609f, 0.609f);
const Color silentHidden(0.48f, 0.48f, 0.48f);
// Laid over the background while the row's options are shown, which lightens it: with ordinary
// blending the silent grey of 0.125 becomes 0.125 * 0.9 + 0.1 = 0.2125.
const ColorA shownCover(1.0f, 1.0f, 1.0f, 0.1f);

} // namespace

// The player is read during construction and must not be null. Both subclasses pass a pointer
// obtained from the hub, which this class shares through media.
MediaTrackContent::MediaTrackContent(Rectf& parent, Rectf& row, std::shared_ptr<MediaPlayback> media_,
                                     Waveform* player_, const Look& look)
    : Content(parent, row), media(std::move(media_)), player(player_), lastScale(player_->scale),
      loadIcon(look.loadIcon), toggleIcon(look.toggleIcon), waveformColour(look.waveform),
      highlightColour(look.highlight), tooltip(look.tooltip), kind(look.kind)
{
    background = ColorA(look.background, 1.0f);
}

MediaTrackContent::~MediaTrackContent() = default;

void MediaTrackContent::update() {}

// Nothing to refresh: the button's place is worked out from the row and the scale whenever it is
// asked for.
void MediaTrackContent::resize() {}

void MediaTrackContent::drawOverlay() {}

void MediaTrackContent::activate()
{
    active = true;
    dirty = true;
    for (const auto& component : components)
        component->resize();
    redraw = true;
}

// Below scale 1 the button shrinks with the row: at 0.5 its size and its distance from the corner
// are both halved. From 1 upwards it keeps its full size.
Rectf MediaTrackContent::getLoadButtonRect() const
{
    const float s = player->scale;
    const vec2 corner = viewRect.getUpperLeft();
    if (s < 1.0f) {
        const vec2 topLeft = corner + loadButtonOffset * s;
        return Rectf(topLeft, topLeft + loadButtonRect.getSize() * s);
    }
    return loadButtonRect.getOffset(corner + loadButtonOffset);
}

Color MediaTrackContent::getWaveformColour() const
{
    const bool shown = player->optionsActive;
    if (player->isSilent())
        return shown ? silentShown : silentHidden;
    return shown ? highlightColour : waveformColour;
}

bool MediaTrackContent::showsButton() const
{
    return !player->isBusy() && !player->hasWaveform() && player->scale >= 0.5f;
}

bool MediaTrackContent::showsToggleIcon() const
{
    return player->scale < 1.0f;
}

std::filesystem::path MediaTrackContent::chooseFile(const std::filesystem::path& start,
                                                    const std::vector<std::string>& extensions)
{
    // When set, openFile replaces the system dialog and the pointer call that goes with it. Either
    // way the loaders take an empty path as a cancelled choice.
    if (openFile)
        return openFile(start, extensions);
    showSystemPointer();
    return fw::dialogs::openFile(start, extensions);
}

void MediaTrackContent::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled() || !active)
        return;
    const vec2 p = positionOf(event);
    // Cleared on each move and set again only inside the row of a loaded, unlocked medium, so
    // leaving the row or locking the offset disarms the drag without extra code.
    dragArmed = false;
    if (player->isMusicLoaded()) {
        if (viewRect.contains(p)) {
            if (!player->offsetLocked) {
                dragArmed = true;
                dragStartOffsetMs = player->offset;
                dragStartMouseTime = mouseTime;
            } else {
                requestTooltip(player->getFileName(), viewRect);
            }
        }
    } else if (getLoadButtonRect().contains(p)) {
        hoverLoadButton = true;
        requestTooltip(tooltip, getLoadButtonRect());
        redraw = true;
    } else if (hoverLoadButton) {
        hoverLoadButton = false;
        redraw = true;
    }
    // The cursor is set only when the state changes; setting it on each move would keep
    // overwriting a cursor chosen elsewhere.
    if (dragArmed != dragArmedShown) {
        dragArmedShown = dragArmed;
        setCursorType(dragArmed ? 0 : -1);
    }
}

void MediaTrackContent::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    const vec2 p = positionOf(event);
    const bool inside = viewRect.contains(p);
    // Comes before the active test, so a press on an inactive row still reports its kind.
    if (inside)
        onShowOptions.call(static_cast<ElementType>(kind));
    if (!active)
        return;
    // The button takes the press only while there is no waveform, and the return keeps the same
    // press from also starting a shift or a scrub.
    if (!player->hasWaveform() && getLoadButtonRect().contains(p)) {
        loadMedia();
        return;
    }
    if (!inside)
        return;
    if (!player->offsetLocked) {
        dragging = true;
        // A press without a move before it starts from where it is.
        dragStartOffsetMs = player->offset;
        dragStartMouseTime = mouseTime;
    } else if (!event.isAltDown()) {
        // Reached only with the offset locked and Alt up; a press with Alt held starts neither
        // gesture. The time jumps at the press, without waiting for a drag.
        currentTime = mouseTime;
        onSetTime.call(currentTime);
        scrubbing = true;
        snapToCursor = false;
    }
}

void MediaTrackContent::mouseDrag(fw::MouseEvent&)
{
    if (scrubbing) {
        currentTime = mouseTime;
        onSetTime.call(currentTime);
    }
    if (dragging) {
        // Pressed at 10000 with an offset of 2000 and dragged to 13500, the offset becomes 13500 +
        // 2000 - 10000 = 5500. Each event starts from the values at the press, so errors do not
        // add up along the way.
        player->offset = mouseTime + dragStartOffsetMs - dragStartMouseTime;
        redraw = true;
    }
}

void MediaTrackContent::mouseUp(fw::MouseEvent&)
{
    scrubbing = false;
    if (dragging) {
        dragging = false;
        // Stored at the release, so a whole shift is one history step however many drag events it
        // took.
        onStoreHistoryStep.call();
    }
}

void MediaTrackContent::draw()
{
    if (!active)
        return;
    const Rectf& row = viewRect;
    Draw::rect(row, player->isSilent() ? silentBackground : background);
    if (player->optionsActive)
        Draw::rect(row, shownCover);
    // Horizontally the waveform starts at the scrolled content's left edge, vertically one pixel
    // below the top of the visible row.
    player->draw(vec2(contentRect.x1, row.y1 + 1.0f), getWaveformColour());
    if (player->isBusy()) {
        Draw::text(player->getStatusText(), row.getUpperLeft() + vec2(13.0f, 40.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0,
                   13.0f);
        return;
    }
    if (!showsButton())
        return;
    const auto& icon = showsToggleIcon() ? toggleIcon.get() : loadIcon.get();
    Draw::textureTinted(icon, getLoadButtonRect(), ColorA(hoverLoadButton ? highlightColour : waveformColour, 1.0f));
}

bool MediaTrackContent::newRender()
{
    // Returns before the flags are cleared, so a pending redraw survives until the target scale is
    // no longer 0.
    if (player->targetScale == 0.0f)
        return false;
    if (player->scale != lastScale) {
        lastScale = player->scale;
        redraw = true;
    }
    // Called ahead of the condition so that it runs each time; behind redraw or dirty, the ||
    // would skip it.
    const bool changed = player->checkChanged();
    if (changed || redraw || dirty) {
        redraw = false;
        dirty = false;
        return true;
    }
    return false;
}

// --- the two rows ----------------------------------------------------------------------------

AudioTrackContent::AudioTrackContent(Rectf& parent, Rectf& row, std::shared_ptr<MediaPlayback> hub)
    : MediaTrackContent(parent, row, hub, &hub->getAudioPlayer(),
                        Look{"bLoadMusic.png", "bToggleAudio.png", "Load Audio...", MediaPlayback::audioTrackKind,
                             colAudioTrackBackground, colAudioWaveform, colAudioHighlight})
{
}

AudioTrackContent::~AudioTrackContent() = default;

void AudioTrackContent::loadMedia()
{
    const auto path = chooseFile(musicDir, MediaFiles::getAudioExtensions());
    // Without a path no request is made, so a cancelled choice leaves the player as it was.
    if (path.empty()) {
        KS_LOG_I("Music loading cancelled.");
        return;
    }
    media->requestAudioLoad(path.string(), true, 0, false, 1.0f, 100.0f);
}

// The hub is copied, not moved, into the base: arguments are evaluated in no fixed order, so a
// move could empty it before getVideoPlayer is called on it.
VideoTrackContent::VideoTrackContent(Rectf& parent, Rectf& row, std::shared_ptr<MediaPlayback> hub)
    : MediaTrackContent(parent, row, hub, &hub->getVideoPlayer(),
                        Look{"bLoadVideo.png", "bToggleVideo.png", "Load Video...", MediaPlayback::videoTrackKind,
                             colVideoTrackBackground, colVideoWaveform, colVideoHighlight})
{
}

VideoTrackContent::~VideoTrackContent() = default;

void VideoTrackContent::loadMedia()
{
    const auto path = chooseFile(videoDir, MediaFiles::getVideoExtensions());
    if (path.empty()) {
        KS_LOG_I("Video loading cancelled.");
        return;
    }
    media->requestVideoLoad(path.string(), true, 0, false, false, 1.0f, 100.0f);
}

} // namespace ks
