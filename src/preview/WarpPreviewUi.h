#pragma once
// The warp editor over the animated preview: where one copy of a warped picture lies inside the
// ring the LEDs sweep. The rectangle moves and scales the picture, two handles beyond the ring
// set how many copies go around. Active only while warp editing is on; it edits the warp of the
// show's main element. Also supplies how a paused preview places a warped picture. Main thread.
#include "preview/PointEdgeUi.h"

#include "elements/AbstractElement.h"

#include <functional>
#include <memory>

namespace ks {

class CurvatureModifier;

class WarpPreviewUi : public PointEdgeUi {
public:
    // The copies a radial-length handle can set at most, the top of "Circle repeats:".
    static constexpr double kMaxRadialLength = 20.0;

    WarpPreviewUi(Rectf* contentRect, Rectf* boundsRect, std::shared_ptr<TrackList> trackList);

    bool isActive() override;
    void draw() override;
    bool acceptsEvent(fw::MouseEvent&) override { return isActive(); }
    void beginMove(fw::MouseEvent& e) override;
    void move(fw::MouseEvent& e) override;
    void updateActiveRect() override;
    void transformation(Transform t, fw::MouseEvent& e) override;

    void setRadialLengthCllbcks();
    // The first warp of the show's main element when that is a picture.
    std::shared_ptr<CurvatureModifier> getCurvatureModifier();
    // The radial length a handle at `position` sets.
    double radialLengthAt(vec2 position, bool left) const;

    // A paused preview shows the warped picture's top copy still, and nothing after it.
    std::function<void(const AbstractElementRef&, float&, float&, float&, bool&)> setPreviewOffsetCllbck =
        [](const AbstractElementRef& e, float& rotation, float& startOffset, float& endOffset, bool& drawAll) {
            previewOffset(e, rotation, startOffset, endOffset, drawAll);
        };
    static void previewOffset(const AbstractElementRef& e, float& rotation, float& startOffset, float& endOffset,
                              bool& drawAll);

    ColorA guideColour{1.0f, 1.0f, 1.0f, 0.5f};
    vec2 centre{0.0f, 0.0f};
    vec2 imageSize{0.0f, 0.0f};
    float outerRadius = 0.0f;
    float innerRadius = 0.0f;
    vec2 leftDirection{0.0f, 0.0f};
    PointUi leftHandle;
    vec2 rightDirection{0.0f, 0.0f};
    PointUi rightHandle;
};

} // namespace ks
