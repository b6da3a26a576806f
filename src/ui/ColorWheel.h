#pragma once
// The colour editor's graphical picker: a hue ring around a triangle whose corners are the pure
// hue, black and white. Dragging on the ring picks the hue (the triangle turns its hue corner
// towards it), dragging in the triangle picks saturation and value. The wheel edits a Color of
// its owner: it keeps hue, saturation and value of its own, writes the colour they give
// (utils::hsv2rgbSmooth) into the bound colour in update(), and reads them back
// (utils::colorToWheelPos) when someone else changed the colour. While `discreteColors` is set,
// hues snap to twelfths; Shift held on the ring inverts that. Main thread only.
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/GlslProg.h"
#include "fw/TriMesh.h"

#include <memory>

namespace ks {

class ColorWheel : public UiComponent {
public:
    struct Format {
        // Side of the square.
        float size = 175.0f;
        int hAlign = 0;
        int vAlign = 0;
        // A disc of the current colour in the top-left corner.
        bool showPreview = false;
    };

    ColorWheel(Rectf& parentRect, Rectf& clipRect, vec2 offset, Color& value, const Format& format);
    ~ColorWheel() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;

    // The next update reads the new colour in.
    void bindColor(Color* value);
    // After the hue field changed `hue`: turns the triangle and writes the colour at once.
    void hueEdited();
    // After `hue` changed: optionally snaps it to the nearest twelfth, then turns the triangle;
    // the colour is written by the next update.
    void applyHue(bool snap);
    // Hue, saturation, value and the triangle from the bound colour.
    void syncFromColor();
    // The bound colour once the next update has run: a pick still to be written, or the colour.
    Color nextColor() const;
    void updateMarkers();
    void rebuildMesh();
    // The colour as drawn: through the white-amber-UV simulation in WAU mode.
    Color displayColor(const Color& c) const;

    // The one ring program of the process, built on first use ("hueWheel.frag" with the WAU
    // function spliced in, over "default.vert"); null when it could not be built (logged), and
    // tried again for the next wheel.
    static gl::GlslProgRef ringShader();

    float hue = 1.0f;
    float saturation = 1.0f;
    float value = 1.0f;
    float size = 175.0f;
    bool showPreview = false;
    Color* boundColor = nullptr;
    Color lastColor{0.0f, 0.0f, 0.0f};
    // Mouse minus centre.
    vec2 dragPoint{0.0f, 0.0f};
    bool colorChanged = false;
    bool draggingRing = false;
    bool draggingTriangle = false;
    bool shiftHeld = false;

    float outerRadius = 0.0f;
    float innerRadius = 0.0f;
    float thickness = 0.0f;
    vec2 center{0.0f, 0.0f};
    // Corners before the turn: hue, black, white.
    vec2 v0{0.0f, 0.0f}, v1{0.0f, 0.0f}, v2{0.0f, 0.0f};
    // Corners on screen: hue, black, white.
    vec2 p0{0.0f, 0.0f}, p1{0.0f, 0.0f}, p2{0.0f, 0.0f};
    vec2 triangleMarker{0.0f, 0.0f};
    vec2 ringMarker{0.0f, 0.0f};
    // Radians the triangle is turned by (hue x 2 pi); clockwise on screen.
    float angle = 0.0f;
    ColorA pureHue{1.0f, 0.0f, 0.0f, 1.0f};
    TriMesh mesh;
    gl::GlslProgRef shader;
    bool wauMode = false;
    bool lastWauMode = false;

private:
    void pickRing(bool snap);
    void pickTriangle();
    // d rotated back into the triangle's own frame.
    vec2 toTriangleFrame(vec2 d) const;
    bool insideTriangle(vec2 q) const;
};

} // namespace ks
