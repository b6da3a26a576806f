#pragma once
// Warp of pixel poi: bends a picture pass around the prop's circle of rotation. One output column
// per device column of a pass, one row per LED of the prop model.
#include "elements/ElementModifier.h"
#include "elements/TrackOwnerInfo.h"

#include "fw/JsonTree.h"

#include <cstdint>
#include <functional>

namespace ks {

class CurvatureModifier final : public ElementModifier {
public:
    // The stabilize and warp settings of an image element.
    struct Variables {
        bool stabilize = false;
        // Degrees.
        float startAngle = 0.0f;
        // The curvature modifier is in the element's chain.
        bool warp = false;
        // Picture passes per rotation; not above 0 means computed from the prop's geometry.
        double radialLength = -1.0;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        float positionX = 0.0f;
        float positionY = 0.0f;
        // OpenGL wrap modes outside the picture.
        uint32_t wrapX = GL_CLAMP_TO_EDGE;
        uint32_t wrapY = GL_CLAMP_TO_EDGE;
        // -1: the preview's speed for the prop, taken when the modifier is made.
        float rpm = -1.0f;

        bool operator==(const Variables& o) const = default;

        // Adds the object "CurvatureModifier" to `modifier`.
        void write(fw::JsonTree& modifier) const;
        // Reads the object "CurvatureModifier" of `modifier`: present sets warp, absent leaves every
        // field at its default and warp off. `stabilize` is left as it is.
        void read(const fw::JsonTree& modifier);
    };

    CurvatureModifier(Variables* variables, TrackOwnerInfo* ownerInfo, std::function<double()> columnTimeCallback);

    void apply(const gl::TextureRef& input, const gl::FboRef& output) override;
    bool checkChanged() override;
    ivec2 getOutputSize(int32_t width, int32_t height) override;
    gl::GlslProgRef getShader() override;

    // Whole passes while stabilized.
    void setRadialLength(float value);
    void setScale(float x, float y);
    void setPosition(float x, float y);
    // The picture keeps its proportions along the light trail.
    Variables getTrailAlignedVariables() const;
    // One pass covers the whole circle.
    Variables getCircleFitVariables() const;

    // Columns of one pass, from the last getOutputSize (1 until then).
    double getColumnCount() const { return columnCount; }
    double getRadialCount() const { return radialCount; }
    double getWidthRatio() const { return widthRatio; }
    // Picture copies around the circle: the stored count when positive, else the computed one.
    double getRadialLength() const { return variables->radialLength > 0.0 ? variables->radialLength : radialCount; }

    // Inner radius of the light circle relative to its outer radius.
    static double pivotRatio(const DeviceConfig& config);
    // Picture copies around the circle at which a copy keeps its proportions at the inner edge,
    // for a picture of width / height `widthRatio`.
    static double geometricPassCount(double pivot, double widthRatio);

private:
    std::function<double()> columnTimeCallback;
    Variables* variables;
    TrackOwnerInfo* ownerInfo;
    TrackOwnerInfo lastOwnerInfo;
    double lastColumnTime = 0.0;
    double columnCount = 1.0;
    double widthRatio = 1.0;
    double radialCount = 1.0;
    bool changed = true;
};

} // namespace ks
