#pragma once
// The light trail of the animated club: each frame the club is drawn at its new phase over the
// previous frame, which fades a little (over a gap between elements only the fading is drawn).
// Two framebuffers of the box's size are drawn into by turns; the newest is laid over the
// owner's target through a composite that turns dark into transparent, so the trail never
// darkens what lies under it.
//
// The animated visualization owns one and calls, per frame: beginFrame before it advances its
// phase, then draw. The trail is rebuilt with 60 steps of 1/60 turn after a size change, a
// requested reset, a time cursor moved while stopped, and on every draw that does not blend.
// Main thread (GL). The mask, the club and fade programs and the composite program are shared
// by all trails and live as long as the GL context they were made in.
#include "draw/RectShape.h"
#include "preview/ElementWindow.h"
#include "preview/FboPingPong.h"

#include "fw/Geometry.h"

#include <vector>

namespace ks {

class DeviceConfig;
struct DeviceSegment;

class TrailRenderer {
public:
    static constexpr int rebuildSteps = 60;

    // `phaseSource`: the owner's animation phase, in turns, read at every draw.
    explicit TrailRenderer(const float* phaseSource);

    // Before the owner advances its phase: a time cursor moved while stopped asks for a rebuild.
    // Returns the phase.
    float beginFrame();
    void requestReset() { needsReset = true; }
    // The first window holding the phase, in list order; else an empty one (no element, rpm 140).
    static ElementWindow findWindow(const std::vector<ElementWindow>& windows, float phase);
    // Remakes the framebuffers when the box's size changed by more than 0.1 pixel.
    void checkSize(const Rectf& rect);
    // One frame at phase `x`, drawn only when the owner's phase moved since the last step.
    void step(const Rectf& rect, const ElementWindow& window, const DeviceConfig& config,
              const DeviceSegment& segment, float x);
    void drawClubPass(const gl::TextureRef& texture, const Rectf& rect, int pixels, float rpm, float L, float S,
                      float C, float x, float startOffset, float endOffset);
    void drawFadePass(const Rectf& rect);
    // The whole frame: size check, rebuild or one step, then the composite over `shape` in the
    // target bound now. `blending`: the preview animates continuously.
    void draw(const RectShape& shape, const std::vector<ElementWindow>& windows, const DeviceConfig& config,
              const DeviceSegment& segment, bool blending);

    // Drops the shared mask and programs, so the next trail loads them again (tests that swap
    // the assets).
    static void releaseShared();

    Rectf lastRect;
    FboPingPong fbos;
    // How much of the previous frame survives one step.
    float blendOpacity = 0.9f;
    bool needsReset = false;
    const float* phaseSource;
    // The phase of the last step, or of the last beginFrame.
    float lastPhase = 0.0f;
    // The playback time beginFrame last saw, in ms.
    int lastTime = 0;
};

} // namespace ks
