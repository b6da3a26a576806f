#pragma once
// One track group's place in the custom preview: its rectangle (size, centre, rotation in layout
// units), its view mode and drawing flags, and the two drawings that show it, made on first use.
// Copies share the drawings. Main thread only.
#include "model/AbstractVisualization.h"
#include "model/TrackGroup.h"

#include "draw/RectShape.h"
#include "fw/Geometry.h"
#include "fw/JsonTree.h"

namespace ks {

class TrackViewItem {
public:
    struct UiParams {
        vec2 size{0.1f, 0.1f};
        vec2 position{0.0f, 0.0f};
        float rotation = 0.0f;
        // 0 Dynamic, 1 Static, 2 Vertical, 3 Image.
        int mode = 0;
        bool reverse = false;
        bool flip = false;
        // The preview's automatic layout owns size, position and rotation.
        bool autosetup = true;

        UiParams() = default;
        // Missing keys keep the defaults.
        explicit UiParams(const fw::JsonTree& tree);
        // An unnamed object; keys at their defaults are left out, and so is the geometry when
        // skipGeometry holds.
        fw::JsonTree toJson(bool skipGeometry) const;
        bool operator==(const UiParams&) const = default;
    };

    // The parameters "Copy Atributes" took, one for the process, so that they paste into the
    // layout of any filter. Main thread only.
    struct OptionsMemo {
        UiParams params;
        bool empty = true;

        static OptionsMemo& getInstance();
    };

    explicit TrackViewItem(TrackGroupRef group);
    explicit TrackViewItem(const UiParams& params);

    void setGroup(TrackGroupRef g) { group = std::move(g); }
    const TrackGroupRef& getGroup() const { return group; }

    void setSize(vec2 s, bool autosetup);
    void setPosition(vec2 p, bool autosetup);
    void setRotation(float radians, bool autosetup);
    // Size, rotation, flags and mode of `p`; position and autosetup stay.
    void applyParams(const UiParams& p);
    // A non-zero mode goes on to the static drawing; then the size fits the new drawing.
    void setMode(int m);
    // Fans keep their width, every other prop its height.
    void fitAspectRatio();
    float getAspectRatio() const { return params.size.x / params.size.y; }
    // Fits the size when its ratio is more than 0.01 off the drawing's.
    void checkAspectRatio();

    // Null while no maker is registered.
    VisualizationRef getStaticVisualization();
    VisualizationRef getDynamicVisualization();
    // The drawing of the current mode: static for modes 1 to 3, else dynamic.
    VisualizationRef getVisualization();
    bool hasVisualizations() const { return staticVisualization || dynamicVisualization; }

    // The rectangle around `position` of `size`, both times scale, turned by `rotation`.
    RectShape getRectShape(float scale) const;
    void startDrag(vec2 mouse, float scale);
    void drag(vec2 mouse, float scale);
    // Axis 1 is y (height), any other x (width).
    float& positionAt(int axis) { return axis == 1 ? params.position.y : params.position.x; }
    float& sizeAt(int axis) { return axis == 1 ? params.size.y : params.size.x; }

    UiParams params;
    UiParams savedParams;
    vec2 dragOffset{0.0f, 0.0f};

private:
    TrackGroupRef group;
    VisualizationRef dynamicVisualization;
    VisualizationRef staticVisualization;
};

} // namespace ks
