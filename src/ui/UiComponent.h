#pragma once
// Base of every widget of the self-drawn interface: where the widget sits in its container and
// how it is aligned there, its enabled, hidden and dirty state, and the operations through which
// containers update, draw, resize and feed input to their children (each child in insertion
// order, the same event object to all). Input convention: a handler returns at once when the
// event is already handled and marks it handled when it consumed it. Main thread only.
#include "fw/Events.h"
#include "fw/Geometry.h"

#include <memory>
#include <string>

namespace ks {

class UiComponent {
public:
    // Keeps references to the container's rectangles: the component follows them in resize().
    UiComponent(Rectf& parentRect, Rectf& clipRect, const vec2& offset = vec2(0.0f), int align = 0,
                int verticalAlign = 0);
    virtual ~UiComponent();
    UiComponent(const UiComponent&) = delete;
    UiComponent& operator=(const UiComponent&) = delete;

    virtual void update();
    virtual void draw();
    // Second pass a container runs after every child's draw(), for what lies above the siblings.
    virtual void drawOverlay();
    // Places the component (updatePosition); subclasses lay out their inside first.
    virtual void resize();
    virtual void mouseMove(fw::MouseEvent& event);
    virtual void mouseDrag(fw::MouseEvent& event);
    virtual void mouseDown(fw::MouseEvent& event);
    virtual void mouseUp(fw::MouseEvent& event);
    virtual void mouseWheel(fw::MouseEvent& event);
    virtual void mouseDoubleClick(fw::MouseEvent& event);
    virtual void keyDown(fw::KeyEvent& event);
    virtual void keyUp(fw::KeyEvent& event);
    // Whether the look changed since the last call; clears the flag.
    virtual bool newRender();
    // Not hidden and touching the clip rectangle.
    virtual bool isVisible();
    virtual void show();
    virtual void hide();
    virtual void setEnabled(bool enabled);
    // Goes through setEnabled(!hidden), so an override of either sees every hide and show.
    virtual void setHidden(bool hidden);
    // position from the alignment rule, then rect = localRect moved there.
    virtual void updatePosition();

    // Store, then resize().
    void setOffset(const vec2& offset);
    void setVerticalAlign(const int& verticalAlign);

    // Inclusive on all four edges, as every hit test of the widgets.
    static bool contains(const Rectf& r, vec2 p);

    Rectf& parentRect;
    Rectf& clipRect;
    // Absolute rectangle in window coordinates; every hit test uses it.
    Rectf rect;
    // The component's own box; its size is the component's size.
    Rectf localRect;
    bool dirty = true;
    std::string name;
    bool enabled = true;
    bool hidden = false;
    vec2 position{0.0f, 0.0f};
    // Distance from the edge the component is aligned to.
    vec2 offset{0.0f, 0.0f};
    // 0 left, 1 right, 2 centre; any other value keeps position.x.
    int align = 0;
    // 0 top, 1 bottom, 2 centre (rounded down); any other value keeps position.y.
    int verticalAlign = 0;
};

using UiComponentRef = std::shared_ptr<UiComponent>;

} // namespace ks
