#pragma once
// One page of widgets: components laid out from top to bottom inside the page rectangle, over an
// optional background. A page takes part in update, drawing and input only while active, and
// reports through newRender() whether anything on it changed, so that its window re-renders its
// cached image only then. Main thread only.
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/Events.h"
#include "fw/Geometry.h"

#include <memory>
#include <vector>

namespace ks {

class Content {
public:
    // One step of the top-to-bottom layout; an empty component is a space.
    struct LayoutEntry {
        std::shared_ptr<UiComponent> component;
        int gap = 0;
    };

    // The owner of the page keeps both rectangles; the components are aligned in contentRect and
    // clipped by viewRect.
    Content(Rectf& contentRect, Rectf& viewRect);
    virtual ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    // Every forwarding operation does nothing while the page is inactive.
    virtual void update();
    // contentRect from size and scroll, then every component; marks the page dirty.
    virtual void resize();
    virtual void mouseMove(fw::MouseEvent& event);
    virtual void mouseDrag(fw::MouseEvent& event);
    virtual void mouseDown(fw::MouseEvent& event);
    virtual void mouseUp(fw::MouseEvent& event);
    virtual void mouseWheel(fw::MouseEvent& event);
    virtual void mouseDoubleClick(fw::MouseEvent& event);
    virtual void keyDown(fw::KeyEvent& event);
    virtual void keyUp(fw::KeyEvent& event);
    // Active and dirty, then resize() and update().
    virtual void activate();
    // Inactive; a pending dirty flag is dropped (activation sets it again).
    virtual void deactivate();
    virtual void draw();
    virtual void drawOverlay();
    // Asks every component (clearing every flag); true when any changed or the page itself did.
    virtual bool newRender();

    // Places the component below the previous ones, `gap` below it the next.
    void addComponent(const std::shared_ptr<UiComponent>& component, const float& gap);
    void addSpace(float gap);
    // Places the layout list again from layoutTop; hidden components take no room.
    void layout();

    std::vector<std::shared_ptr<UiComponent>> components;
    bool active = false;
    bool dirty = true;
    // Asks the scrollable window showing the page to scroll back to the origin.
    bool resetScroll = false;
    Rectf& contentRect;
    Rectf& viewRect;
    // (0, 0): the page is exactly the view. The height is also the layout's running cursor.
    vec2 size{0.0f, 0.0f};
    vec2 scroll{0.0f, 0.0f};
    ColorA background{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<LayoutEntry> layoutEntries;
    int layoutTop = 0;
    // A change that ContentList::pollRender saw and the window has not rendered yet.
    bool renderPending = false;
};

using ContentRef = std::shared_ptr<Content>;

// The pages of a window; at most one is active when driven through push and setActive.
class ContentList {
public:
    // Deactivates the others, appends and activates the page.
    void push(std::shared_ptr<Content> page);
    // Nothing for an index past the end or the page already active.
    void setActive(size_t index);
    void deactivateAll();
    void activateAll();
    // dirty on every active page.
    void setDirty();
    // dirty on every page, active or not.
    void setAllDirty();
    void update();
    void resize();
    void draw();
    void drawOverlay();
    void drawAt(size_t index);
    // Asks every page, no short cut; a change kept by pollRender counts too and is cleared.
    bool newRender();
    bool newRenderAt(size_t index);
    // Asks every page now and keeps each answer for the next newRender or newRenderAt, so the
    // frame loop can learn before drawing whether anything changed. True when a page waits.
    bool pollRender();
    void mouseMove(fw::MouseEvent& event);
    void mouseDrag(fw::MouseEvent& event);
    void mouseDown(fw::MouseEvent& event);
    void mouseUp(fw::MouseEvent& event);
    void mouseWheel(fw::MouseEvent& event);
    void mouseDoubleClick(fw::MouseEvent& event);
    void keyDown(fw::KeyEvent& event);
    void keyUp(fw::KeyEvent& event);
    size_t size() const;
    // Empty when out of range.
    std::shared_ptr<Content> get(size_t index) const;
    std::shared_ptr<Content> back() const;

    std::vector<std::shared_ptr<Content>> pages;
};

} // namespace ks
