/*
 * Keeps a phase, counted in turns, and draws the elements whose light falls within the last turn
 * before it. setTrackGroup computes the phase from the play time or the looped selection,
 * getVisibleElements lays the merged track out as windows on the same scale, and draw passes these
 * to the program of the prop's kind. The phase has to be set first, since the windows are picked
 * by it. In all these sums a gap is turned at the speed of the element after it, which keeps phase
 * and windows in step.
 */
#include "preview/DynamicVisualization.h"

#include "core/ViewState.h"
#include "draw/Draw.h"
#include "elements/CurvatureModifier.h"
#include "elements/ImgElement.h"
#include "model/Track.h"
#include "preview/PropShaders.h"
#include "preview/RotationSource.h"
#include "preview/StaticVisualization.h"
#include "preview/TrailRenderer.h"
#include "props/DeviceSegment.h"
#include "props/PreviewSettings.h"
#include "timeline/edit/SelectionTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ks {
namespace {

// Speeds end up as divisors and in running sums, so one NaN or infinite value would spoil the
// phase of everything after it.
bool usableRpm(float rpm)
{
    return std::isfinite(rpm) && rpm > 0.0f;
}

// Null stands for no group, no merged track and an empty track alike, so callers need a single
// test. The pointer borrows the track's own list and is meant for use at once, not for keeping.
const std::vector<AbstractElementRef>* mergedElements(const TrackGroupRef& group)
{
    if (!group)
        return nullptr;
    const TrackRef track = group->getMergedTrack();
    if (!track || track->getElements().empty())
        return nullptr;
    return &track->getElements();
}

} // namespace

// lastPreviewPlay starts at the current setting, so the first setTrackGroup does not take it for a
// switch and reset the loop counter. The rotation source is borrowed and may be null.
DynamicVisualization::DynamicVisualization(RotationSource* rotationSource, PreviewOffsetCallback callback)
    : rotationSource(rotationSource), lastPreviewPlay(PreviewSettings::get()->previewPlay),
      previewOffsetCallback(std::move(callback))
{
}

// Defined here because the header only forward-declares TrailRenderer, and unique_ptr needs the
// full type to delete it.
DynamicVisualization::~DynamicVisualization() = default;

float DynamicVisualization::turns(long long ms, float rpm)
{
    // One turn lasts 60000 / rpm ms; the product stays in 64 bits so hour-long spans keep turning.
    const double periodMicroS = 60000.0 / rpm * 1000.0;
    // At 120 rpm the period is 500000 microseconds, so 1250 ms make 1250000 / 500000 = 2.5 turns.
    // A negative span gives a negative count.
    return static_cast<float>(static_cast<double>(ms * 1000) / periodMicroS);
}

// The first source that applies wins: a stabilised image's fixed speed, then the image's own speed
// if it carries a curvature modifier, then the stored setting for the device, then the built-in
// default.
float DynamicVisualization::getElementRpm(const AbstractElementRef& element, const DeviceConfig& config)
{
    if (auto img = std::dynamic_pointer_cast<ImgElement>(element)) {
        // The constant is the length of one turn in microseconds; a minute's 60000000 divided by
        // it gives turns per minute.
        if (img->curvature.stabilize)
            return static_cast<float>(60000000.0 / ImgElement::kRotationMicroS);
        for (const auto& m : img->modifierList.modifiers) {
            // A project can hold any warp speed; one that cannot be a period falls back to the kind's.
            if (std::dynamic_pointer_cast<CurvatureModifier>(m) && usableRpm(img->curvature.rpm))
                return img->curvature.rpm;
        }
    }
    auto settings = PreviewSettings::get();
    float rpm = settings->getRpm(config);
    if (!usableRpm(rpm)) {
        // An unusable stored speed is reset and read again, so asking for a speed can change the
        // settings.
        settings->resetRpm(config);
        rpm = settings->getRpm(config);
    }
    return usableRpm(rpm) ? rpm : PreviewSettings::getDefaultRpm(config);
}

// Adds up the turns element by element, measuring each from the end of the one before. With
// elements at 0-1000 ms and 60 rpm, then 1500-2500 ms and 120 rpm, time 2000 gives 1 turn plus
// 1000 ms at 120 rpm, 2 turns, so 3.
float DynamicVisualization::rotationsAtTime(int time, const TrackGroupRef& group)
{
    const auto* elements = mergedElements(group);
    if (!elements)
        return 0.0f;
    const DeviceConfig& config = group->getDeviceConfig();
    long long prev = 0;
    float acc = 0.0f;
    for (size_t i = 0; i < elements->size(); ++i) {
        const auto& e = (*elements)[i];
        const float r = getElementRpm(e, config);
        // The last element also takes any time after its end, so the prop keeps turning at that
        // speed past the end of the track.
        if (time < e->endTime || i + 1 == elements->size())
            return acc + turns(time - prev, r);
        acc += turns(e->endTime - prev, r);
        prev = e->endTime;
    }
    return acc;
}

// Gathers the elements that overlap the loop and sums its turns, counting only the parts inside
// it. For a loop of 1000-3000 ms and one element of 500-2000 ms at 60 rpm, the element gives 1
// turn and the rest of the loop another, so rotations is 2. Without elements `info` stays as it
// came.
std::vector<AbstractElementRef> DynamicVisualization::collectLoopElements(const TrackGroupRef& group, LoopInfo& info)
{
    std::vector<AbstractElementRef> out;
    const auto* elements = mergedElements(group);
    if (!elements)
        return out;
    const auto timer = SelectionTimer::get();
    const int loopEnd = timer->end;
    info.start = timer->start;
    info.duration = loopEnd - timer->start;
    info.rotations = 0.0f;
    long long prev = info.start;
    float r = 1.0f;
    const DeviceConfig& config = group->getDeviceConfig();
    for (const auto& e : *elements) {
        // Stopping here relies on the elements being in order of start time.
        if (e->startTime >= loopEnd)
            break;
        if (e->endTime <= info.start)
            continue;
        out.push_back(e);
        r = getElementRpm(e, config);
        const int until = std::min(e->endTime, loopEnd);
        info.rotations += turns(until - prev, r);
        prev = until;
    }
    // The rest of the loop turns at the last element's speed. If no element was found, r is still
    // its placeholder of 1, and loopRuns turns the loop down for its empty list.
    if (prev < loopEnd)
        info.rotations += turns(loopEnd - prev, r);
    return out;
}

// Whole passes count as info.rotations each, and the remainder is summed with times relative to
// the loop's start. In a 2000 ms loop at 60 rpm throughout, a loop time of 5500 gives 2 passes of
// 2 turns plus 1500 ms, 1.5 turns, so 5.5.
float DynamicVisualization::rotationsInLoop(int loopTime, const std::vector<AbstractElementRef>& elements,
                                            const LoopInfo& info, const TrackGroupRef& group)
{
    if (!group || elements.empty() || info.duration <= 0)
        return 0.0f;
    // A main element that starts before the loop makes loopTime negative. Division and remainder
    // then keep the sign, and the result is a phase below 0.
    const int n = loopTime / info.duration;
    const int rem = loopTime % info.duration;
    const int loopEnd = info.start + info.duration;
    const DeviceConfig& config = group->getDeviceConfig();
    long long prev = 0;
    float acc = 0.0f;
    for (size_t i = 0; i < elements.size(); ++i) {
        const auto& e = elements[i];
        const long long b = static_cast<long long>(std::min(e->endTime, loopEnd)) - info.start;
        const float r = getElementRpm(e, config);
        if (rem < b) {
            acc += turns(rem - prev, r);
            break;
        }
        acc += turns(b - prev, r);
        // Time after the last element runs at its speed, as in collectLoopElements; otherwise a
        // pass would end short of info.rotations and the phase would jump at the repeat.
        if (i + 1 == elements.size() && rem > b) {
            acc += turns(rem - b, r);
            break;
        }
        prev = b;
    }
    return static_cast<float>(n) * info.rotations + acc;
}

// While the timer runs, both outputs are filled even when the answer is false; when it is stopped
// they are left untouched. Callers should read them only after true.
bool DynamicVisualization::loopRuns(const TrackGroupRef& group, LoopInfo* info,
                                    std::vector<AbstractElementRef>* elements)
{
    if (!SelectionTimer::get()->running)
        return false;
    LoopInfo local;
    auto found = collectLoopElements(group, local);
    // An empty range or one without turns has no period to repeat: shown as if no loop ran.
    const bool runs = !found.empty() && local.duration > 0 && std::isfinite(local.rotations) && local.rotations > 0.0f;
    if (info)
        *info = local;
    if (elements)
        *elements = std::move(found);
    return runs;
}

// `running` holds the phase and time at which the previous element ended, so elements must be
// passed in track order with none left out. From {1, 1000}, an element of 1500-2500 ms at 120 rpm
// gets the window 2 to 4 and leaves {4, 2500}. The group must not be null.
ElementWindow DynamicVisualization::makeVisibleElement(const AbstractElementRef& element,
                                                       std::pair<float, int>& running, const TrackGroupRef& group)
{
    ElementWindow w;
    w.element = element;
    w.rpm = getElementRpm(element, group->getDeviceConfig());
    w.startOffset = running.first + turns(static_cast<long long>(element->startTime) - running.second, w.rpm);
    w.endOffset = w.startOffset + turns(static_cast<long long>(element->endTime) - element->startTime, w.rpm);
    running = {w.endOffset, element->endTime};
    return w;
}

// The trail is given the address of `rotation`, so it must not outlive this object; the unique_ptr
// member sees to that.
TrailRenderer& DynamicVisualization::getClubFbo()
{
    if (!clubFbo)
        clubFbo = std::make_unique<TrailRenderer>(&rotation);
    return *clubFbo;
}

// Sets the phase for the coming frame, so it belongs before draw and updateDeviceConfig. A running
// loop decides first, then the preview switch, and only then the play time.
void DynamicVisualization::setTrackGroup(const TrackGroupRef& group)
{
    auto settings = PreviewSettings::get();
    auto timer = SelectionTimer::get();
    int loopTime = 0;
    if (timer->running && settings->previewPlay && !editing)
        loopTime = timer->counter;
    // Switching the preview restarts the loop from its beginning. loopTime was read from the
    // counter above, so it has to be cleared along with it.
    if (settings->previewPlay != lastPreviewPlay) {
        timer->counter = 0;
        loopTime = 0;
        lastPreviewPlay = settings->previewPlay;
        dirty = true;
        if (settings->previewPlay && clubFbo)
            clubFbo->requestReset();
    }
    // The trail reads the phase of the previous frame. It is made by the first club drawing (it
    // needs GL), and a new trail rebuilds itself anyway.
    if (clubFbo)
        clubFbo->beginFrame();

    // With the loop timer running but no group, the last phase is kept.
    if (timer->running && !group)
        return;
    LoopInfo info;
    std::vector<AbstractElementRef> loopElements;
    if (loopRuns(group, &info, &loopElements)) {
        int t = loopTime;
        float extra = 0.0f;
        // With the preview off or a value being edited, the loop stands one full turn after the
        // main element's start, so the last turn shows that element from its beginning. If it
        // starts 500 ms into the loop at 60 rpm throughout, the phase is 0.5 + 1 = 1.5.
        if (auto main = group->getMainElement(); main && (!settings->previewPlay || editing)) {
            t = main->startTime - info.start;
            extra = 1.0f;
        }
        rotation = extra + rotationsInLoop(t, loopElements, info, group);
        return;
    }
    // Phase 0 matches the window of -1 to 0 that getVisibleElements gives the element under the
    // cursor in this mode.
    if (!settings->previewPlay) {
        rotation = 0.0f;
        return;
    }
    rotation = rotationsAtTime(currentTime, group);
    if (!isPlaying)
        rotation = stillRotation(group, rotation);
}

// Say the phase is 2.3 and the element under the cursor starts at 2.0. If the previous one ended
// at 1.0, it is out of the last turn (1.0 <= 1.3) and the result is 3.0. If it ended at 1.5, its
// light still shows and 2.3 stays. In a gap the phase is returned unchanged.
float DynamicVisualization::stillRotation(const TrackGroupRef& group, float phase)
{
    const auto* elements = mergedElements(group);
    if (!elements)
        return phase;
    std::pair<float, int> running{0.0f, 0};
    // The lowest float makes the first element count as having nothing lit before it.
    float previousEnd = std::numeric_limits<float>::lowest();
    for (const auto& e : *elements) {
        const ElementWindow w = makeVisibleElement(e, running, group);
        if (e->startTime > currentTime)
            break;
        if (currentTime < e->endTime) {
            // Nothing else lit the prop during the turn before the cursor: the element under it
            // is shown as it looks once it has made its first turn.
            if (previousEnd <= phase - 1.0f)
                return std::max(phase, w.startOffset + 1.0f);
            return phase;
        }
        previousEnd = w.endOffset;
    }
    return phase;
}

// Besides building the list, this sets drawAll and points the rotation source at the main element
// or the one under the cursor, so a call is not free of side effects.
std::vector<ElementWindow> DynamicVisualization::getVisibleElements(const TrackGroupRef& group)
{
    std::vector<ElementWindow> out;
    if (!group)
        return out;
    if (rotationSource)
        rotationSource->reset();
    const auto settings = PreviewSettings::get();

    LoopInfo info;
    std::vector<AbstractElementRef> loopElements;
    if (loopRuns(group, &info, &loopElements)) {
        drawAll = true;
        if (rotationSource)
            if (auto main = group->getMainElement())
                rotationSource->setElement(main);
        const DeviceConfig& config = group->getDeviceConfig();
        // Above 0, as loopRuns has checked, so the divisions below are sound.
        const float step = info.rotations;
        // Enough repeats of the loop to cover one turn, however short the loop.
        const double repsD = std::floor(1.0 / step) + 2.0;
        // The cap keeps the cast within int for a loop with hardly any turns. For a step of 0.4
        // the count is floor(2.5) + 2 = 4.
        const int reps = repsD > 1e6 ? 1000000 : static_cast<int>(repsD);
        // Start of the repeat that holds the point one turn back. At phase 3.1 and step 0.4 that
        // is floor(2.1 / 0.4) * 0.4 = 2.0, and four repeats from 2.0 to 3.6 cover the turn from
        // 2.1 to 3.1.
        const float base = std::floor((rotation - 1.0f) / step) * step;
        const int loopEnd = info.start + info.duration;
        for (int i = 0; i < reps; ++i) {
            const float repStart = static_cast<float>(i) * step + base;
            float acc = 0.0f;
            long long prevEnd = info.start;
            for (size_t k = 0; k < loopElements.size(); ++k) {
                const auto& e = loopElements[k];
                // The first and last elements are cut to the loop. In a loop of 1000-3000 ms, a
                // start at 500 gives a lead of 500 and an end at 3500 a tail of -500.
                const long long lead = (k == 0 && e->startTime < info.start) ? info.start - e->startTime : 0;
                const long long tail = (k + 1 == loopElements.size() && e->endTime > loopEnd) ? loopEnd - e->endTime : 0;
                const long long effStart = e->startTime + lead;
                const long long effEnd = e->endTime + tail;
                const float r = getElementRpm(e, config);
                const float gap = turns(effStart - prevEnd, r);
                const float startOffset = repStart + acc + gap;
                acc += gap + turns(effEnd - effStart, r);
                const float endOffset = repStart + acc;
                prevEnd = effEnd;
                // Keeps the windows that overlap the last turn; one that ended exactly a turn ago
                // is out.
                if (rotation > startOffset && endOffset > rotation - 1.0f)
                    out.push_back({e, startOffset, endOffset, r});
            }
        }
        return out;
    }

    drawAll = settings->previewPlay;
    const auto* elements = mergedElements(group);
    if (!elements)
        return out;
    std::pair<float, int> running{0.0f, 0};
    for (const auto& e : *elements) {
        const bool underCursor = e->startTime <= currentTime && currentTime < e->endTime;
        if (rotationSource && underCursor)
            rotationSource->setElement(e);
        ElementWindow w = makeVisibleElement(e, running, group);
        if (settings->previewPlay) {
            // Tested by time, not by phase: stillRotation may have moved the phase ahead of the
            // cursor, and elements after the cursor must not show because of it.
            if (e->startTime > currentTime)
                break;
            // Light stays for one turn after the element ends: with an end of 4.0 it shows at
            // phase 4.6 but no longer at 5.0.
            if (w.startOffset <= rotation && rotation < w.endOffset + 1.0f)
                out.push_back(std::move(w));
        } else if (underCursor) {
            w.startOffset = -1.0f;
            w.endOffset = 0.0f;
            out.push_back(std::move(w));
            break;
        }
    }
    return out;
}

// `reverse` mirrors the shape itself, while `flip` is only passed on to kind 3. A missing group
// draws nothing.
void DynamicVisualization::draw(const RectShape& shape, const TrackGroupRef& group, bool reverse, bool flip)
{
    RectShape s = shape;
    if (reverse)
        s.flipHorizontal();
    if (!group)
        return;
    // The programs draw at once: what the batch holds (the owner's background) lies below them.
    Draw::flush();
    const auto settings = PreviewSettings::get();
    const DeviceConfig config = group->getDeviceConfig();
    const DeviceSegment segment = config.mergeSegments();
    const bool multiTrack = group->getTrackCount() > 1;
    const bool animate = settings->previewPlay && (!SelectionTimer::get()->running || !editing);
    const int kind = config.getVisualization();

    // The club gets the whole list in one call, even when it is empty; the other kinds draw one
    // window at a time.
    if (kind == 4) {
        const auto windows = getVisibleElements(group);
        getClubFbo().draw(s, windows, config, segment, animate);
        return;
    }

    const int resolution = config.getTotalResolution();
    const auto windows = getVisibleElements(group);
    // Taken by value because the offset callback may rewrite the window's offsets.
    for (ElementWindow w : windows) {
        auto& e = *w.element;
        const float L = static_cast<float>(e.getLimitedScaleMicroS(segment));
        const float S = static_cast<float>(e.getSpacingScale(segment));
        const float C = static_cast<float>(e.getScaleForColumns(segment));
        switch (kind) {
        case 2:
            PropShaders::drawHoopAnimated(e.getTexture(), s, resolution, animate, drawAll, config.getPivotAngleScale(),
                                          w.rpm, L, S, C, rotation, w.startOffset, w.endOffset);
            break;
        case 3:
            PropShaders::drawBuugengAnimated(e.getTexture(), s, resolution, animate, drawAll, flip,
                                             config.getType() == 10, 0.2554f, w.rpm, L, S, C, rotation,
                                             w.startOffset, w.endOffset);
            break;
        case 5:
            PropShaders::drawCyrWheelAnimated(e.getTexture(), s, resolution, animate, drawAll, w.rpm, L, S, C,
                                              rotation, w.startOffset, w.endOffset);
            break;
        case 6:
            PropShaders::drawAerialAnimated(e.getTexture(), s, resolution, animate, drawAll, w.rpm, L, S, C, rotation,
                                            w.startOffset, w.endOffset);
            break;
        case 7:
            PropShaders::drawWandAnimated(e.getTexture(), s, resolution, animate, drawAll, config.getPivotHalfRatio(),
                                          w.rpm, L, S, C, rotation, w.startOffset, w.endOffset);
            break;
        case 8:
            PropShaders::drawNimostaffAnimated(e.getTexture(), s, resolution, animate, drawAll, w.rpm, L, S, C,
                                               rotation, w.startOffset, w.endOffset);
            break;
        case 10:
            PropShaders::drawFanAnimated(e.getTexture(), s, resolution, animate, drawAll, config.getType() == 26,
                                         w.rpm, L, S, C, rotation, w.startOffset, w.endOffset);
            break;
        default: {
            // A group of several tracks shows its merged elements without this test. The continue
            // moves on to the next window, not just out of the switch.
            if (!multiTrack && !e.isCompatible(segment))
                continue;
            auto texture = e.getTexture();
            // `rotation` goes in by reference, so a new value also holds for the windows after
            // this one, until setTrackGroup computes the phase again.
            if (previewOffsetCallback)
                previewOffsetCallback(w.element, rotation, w.startOffset, w.endOffset, drawAll);
            PropShaders::drawPoiRing(texture, s, segment.resolution, animate, drawAll, config.getLedSpanRatio(), w.rpm,
                                     L, S, C, rotation, w.startOffset, w.endOffset);
            // Ends the whole pass after one element, either because the preview is off or because
            // the callback cleared the flag.
            if (!drawAll)
                return;
            break;
        }
        }
    }
}

// Gathers the reasons to redraw and clears them as it answers, so a second call in the same frame
// can miss a change the first one reported.
bool DynamicVisualization::updateDeviceConfig(const TrackGroupRef& group)
{
    const auto settings = PreviewSettings::get();
    if (group) {
        if (SelectionTimer::get()->running && settings->previewPlay)
            dirty = true;
        if (group->getDeviceConfig() != deviceConfig) {
            deviceConfig = group->getDeviceConfig();
            dirty = true;
        }
    }
    if (isPlaying && settings->previewPlay) {
        const auto windows = getVisibleElements(group);
        // The last count calls for one more redraw after the final element has gone dark, or its
        // light would stay on screen.
        if (!windows.empty() || lastVisibleCount != 0)
            dirty = true;
        lastVisibleCount = windows.size();
    }
    if (currentTime != lastCursorTime) {
        // Stored during play as well, so that stopping does not report the distance already played
        // as a cursor move.
        lastCursorTime = currentTime;
        if (!isPlaying && settings->previewPlay && !SelectionTimer::get()->running)
            dirty = true;
    }
    const bool was = dirty;
    dirty = false;
    return was;
}

// The phase jumps between the loop's count and the timeline's, so the trail is asked to start
// over. Before the first club drawing there is none to reset.
void DynamicVisualization::selectionLoopStopped()
{
    if (clubFbo)
        clubFbo->requestReset();
}

void DynamicVisualization::selectionLoopStarted()
{
    if (clubFbo)
        clubFbo->requestReset();
}

void DynamicVisualization::refreshFbo()
{
    if (clubFbo)
        clubFbo->requestReset();
}

void registerVisualizations()
{
    auto& makers = VisualizationMakers::get();
    // Track view items follow the preview's play switch.
    makers.makeStatic = [] { return std::make_shared<StaticVisualization>(true); };
    // Made with neither a rotation source nor an offset callback, which is why both are tested
    // before use.
    makers.makeDynamic = [] { return std::make_shared<DynamicVisualization>(); };
}

} // namespace ks
