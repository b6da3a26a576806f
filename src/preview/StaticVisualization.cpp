/*
 * Picks the element a group shows, reports whether its picture must be redrawn, and draws it with
 * the program for the prop's kind. setTrackGroup stores the element that draw later uses, so it
 * has to run before a new element can appear. updateDeviceConfig compares the current state with
 * the last one seen and hands out the collected redraw request once. draw turns the element's
 * timing into the L, S, C and t of the programs.
 */
#include "preview/StaticVisualization.h"

#include "core/ViewState.h"
#include "draw/Draw.h"
#include "model/Track.h"
#include "preview/PropShaders.h"
#include "props/DeviceSegment.h"
#include "props/PreviewSettings.h"
#include "timeline/edit/SelectionTimer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ks {
namespace {

bool selectionLooping()
{
    return SelectionTimer::get()->running;
}

// Time differences are formed in long long and limited here, so that extreme times stop at the
// ends of int instead of wrapping round.
int clampToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

bool StaticVisualization::heldStill() const
{
    return followPreviewPlay && !PreviewSettings::get()->previewPlay;
}

void StaticVisualization::setTrackGroup(const TrackGroupRef& group)
{
    AbstractElementRef element;
    if (group) {
        if (const TrackRef track = group->getMergedTrack()) {
            if (selectionLooping()) {
                const auto timer = SelectionTimer::get();
                // Held still, the start of the loop stands in for the moving loop time, so the
                // chosen element does not change as the loop runs.
                element = track->getElementAt(heldStill() ? timer->start : SelectionTimer::getLoopTime());
            } else {
                element = track->getElementAtCurrentTime();
            }
        }
    }
    if (element != currentElement) {
        currentElement = std::move(element);
        dirty = true;
    }
}

// Returning the request also clears it, so a second call without a new change answers false.
bool StaticVisualization::updateDeviceConfig(const TrackGroupRef& group)
{
    if (isPlaying != lastPlaying) {
        lastPlaying = isPlaying;
        dirty = true;
    }
    // While held still, lastTime is left as it was. Once the hold ends, a time that has moved
    // meanwhile counts as a change.
    if (!heldStill()) {
        // The loop has its own time, which currentTime does not reflect, so an element in a
        // running loop asks for a redraw on every call.
        if (currentElement && selectionLooping())
            dirty = true;
        if (currentTime != lastTime) {
            lastTime = currentTime;
            // Playing over an empty stretch shows the same nothing.
            if (!isPlaying || currentElement)
                dirty = true;
        }
    }
    if (currentElement != drawnElement) {
        drawnElement = currentElement;
        dirty = true;
    }
    // Without a group the last configuration is kept.
    if (group && group->getDeviceConfig() != deviceConfig) {
        deviceConfig = group->getDeviceConfig();
        dirty = true;
    }
    const bool was = dirty;
    dirty = false;
    return was;
}

int StaticVisualization::middleOfFirstPass(AbstractElement& element, const DeviceSegment& segment)
{
    const double passes = element.calcScaleForLength(segment);
    if (!std::isfinite(passes) || passes <= 0.0)
        return 0;
    // An element of 3000 ms with 4 passes has passes of 750 ms, so the result is 375.
    const double t = static_cast<double>(element.getDuration()) / passes * 0.5;
    if (!std::isfinite(t))
        return 0;
    return static_cast<int>(std::clamp(t, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int StaticVisualization::timeInside(AbstractElement& element, const DeviceSegment& segment, bool& playing) const
{
    int t = 0;
    if (selectionLooping()) {
        t = clampToInt(static_cast<long long>(SelectionTimer::getLoopTime()) - element.startTime);
        playing = true;
    } else {
        t = clampToInt(static_cast<long long>(currentTime) - element.startTime);
    }
    // This replaces only the time. During a selection loop, playing stays set even when the
    // picture is held still.
    if (heldStill())
        t = middleOfFirstPass(element, segment);
    return t;
}

void StaticVisualization::draw(const RectShape& shape, const TrackGroupRef& group, bool, bool flip)
{
    if (!group || !currentElement)
        return;
    bool playing = isPlaying;
    const DeviceConfig config = group->getDeviceConfig();
    const DeviceSegment segment = config.mergeSegments();
    const int type = config.getType();
    AbstractElement& element = *currentElement;
    const gl::TextureRef texture = element.getTexture();
    if (!texture)
        return;

    if (mode == 3) {
        // The first square of the picture; the flip does not apply.
        const int h = texture->getHeight();
        Draw::textureArea(texture, shape, Area(0, 0, h, h));
        return;
    }

    RectShape box = shape;
    if (flip)
        box.flipVertical();
    // timeInside may switch playing on, so it must run before playing is handed to a program.
    const float t = static_cast<float>(timeInside(element, segment, playing));
    // Kind 1 has no case of its own below, so mode 2 ends in the column drawing whatever the prop
    // is.
    const int kind = mode == 2 ? 1 : config.getVisualization();
    const auto L = static_cast<float>(element.getLimitedScaleMicroS(segment));
    const auto S = static_cast<float>(element.getSpacingScale(segment));
    const auto C = static_cast<float>(element.getScaleForColumns(segment));
    const int resolution = segment.resolution;

    // The programs draw at once: what the batch holds lies below them.
    Draw::flush();
    switch (kind) {
    case 2: // hoop
    case 5: // cyr wheel
        // The ring thickness depends on the type, not the kind: types 4 and 5 get the thicker one.
        PropShaders::drawHoopCircle(texture, box, resolution, playing, type == 4 || type == 5 ? 0.076f : 0.0527f, L, S,
                                    C, t);
        break;
    case 3: // buugeng
        PropShaders::drawBuugengStatic(texture, box, resolution, playing, type == 10, L, S, C, t);
        break;
    case 4: // club
        PropShaders::drawClubStatic(texture, box, resolution, playing, L, S, C, t);
        break;
    case 6: // aerial hoop
        PropShaders::drawAerialStatic(texture, box, resolution, playing, 0.105f, L, S, C, t);
        break;
    case 10: // fan
        PropShaders::drawFanStatic(texture, box, resolution, playing, type == 26, L, S, C, t);
        break;
    default: // poi, wand, staff, dragon, any other kind and every kind in mode 2
        // The split also applies in mode 2, where a prop of type 10 is drawn as a column too.
        PropShaders::drawPoiColumn(texture, box, resolution, playing, type == 10, L, S, C, t);
        break;
    }
}

// The result is width to height. It has to follow the choice of kinds in draw, or a picture would
// be stretched. Kind 0 for mode 2 reaches the same default as the 1 used there.
float StaticVisualization::getScale(const DeviceConfig& config)
{
    if (mode == 3)
        return 1.0f;
    const int kind = mode == 2 ? 0 : config.getVisualization();
    switch (kind) {
    case 2: // hoop
    case 5: // cyr wheel
    case 6: // aerial hoop
        return 1.0f;
    case 3: // buugeng
        return 0.551254f;
    case 4: // club
        return 0.3125f;
    case 10: // fan
        return 1.915f;
    default: // poi, wand, staff, dragon and the column of mode 2
        return 0.1f;
    }
}

} // namespace ks
