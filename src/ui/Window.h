#pragma once
// One rectangular pane of the main window (timeline, panels, library, preview, menu and status
// bars). It owns its pages and shows them through an off-screen cache: the pages are rendered
// into the window's framebuffer only in frames in which one reports a change, and every frame
// the cached texture is copied to the screen pixel for pixel, so a still pane costs one textured
// quad. While a pane divider is dragged (live resize) the pages are drawn straight to the screen
// under a scissor and no buffer is made. Each re-render calls onWindowRedrawn. Main thread only.
#include "ui/Content.h"

#include "fw/Events.h"
#include "fw/Fbo.h"
#include "fw/Geometry.h"
#include "fw/Texture.h"

#include <memory>

namespace ks {

class Window {
public:
    // The owner keeps parentRect up to date and calls resize() after changing it.
    explicit Window(Rectf& parentRect);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void update();
    // Asks the pages whether they changed and keeps the answers for draw(): true when the next
    // draw renders anything anew (always during a live resize, which draws straight).
    virtual bool pollRender();
    // Renders the pages into the cache when one changed, then copies the cache to the screen.
    virtual void draw();
    // Rectangles from the parent; a buffer at the new pixel size (not during a live resize).
    virtual void resize();
    virtual void mouseMove(fw::MouseEvent& event);
    virtual void mouseDrag(fw::MouseEvent& event);
    virtual void mouseDown(fw::MouseEvent& event);
    virtual void mouseUp(fw::MouseEvent& event);
    virtual void mouseWheel(fw::MouseEvent& event);
    virtual void keyDown(fw::KeyEvent& event);
    virtual void keyUp(fw::KeyEvent& event);
    virtual void mouseDoubleClick(fw::MouseEvent& event);
    // Not cached: drawn straight to the screen every frame, after the owner's windows.
    virtual void drawOverlay();
    // A new buffer for viewRect when its size in device pixels changed; an empty rectangle keeps
    // the old one.
    virtual void createFbo();
    // A new buffer for `rect` into `target` when its size in device pixels changed (every page
    // then dirty); an empty rectangle keeps the old one.
    void recreateFbo(gl::FboRef& target, const Rectf& rect);
    // Appends the page and makes it the active one.
    virtual void addContent(std::shared_ptr<Content> page);
    // An index past the end leaves the pages as they are and empties activeContent.
    virtual void setActiveContent(int index);

    // Draws page `index` (-1: every active page) through the given cache; public so that a
    // derived window can cache several pages separately.
    void render(bool needsRender, const Rectf& rect, int index, gl::FboRef& fbo, gl::TextureRef& texture);
    void beginLiveResize();
    // Ends a live resize: a buffer at the new pixel size and one complete re-render.
    void endLiveResize();
    void setRect(const Rectf& rect);

    // Times a cache was bound to render into it.
    int getFboBindCount() const { return fboBinds; }

    gl::FboRef fbo;
    // The cache's colour texture from the last render; empty until then.
    gl::TextureRef fboTexture;
    Rectf& parentRect;
    Rectf contentRect;
    // The area that is cached and drawn.
    Rectf viewRect;
    ContentList contents;
    std::shared_ptr<Content> activeContent;
    bool liveResize = false;

protected:
    void renderToFbo(const Rectf& rect, int index, gl::FboRef& fbo, gl::TextureRef& texture);
    void drawDirect(const Rectf& rect, int index);
    void drawPages(int index);

private:
    int fboBinds = 0;
};

class SimpleWindow : public Window {
public:
    explicit SimpleWindow(Rectf& parentRect);
    ~SimpleWindow() override;
};

} // namespace ks
