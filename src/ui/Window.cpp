/*
 * Shows a pane's pages through a cached texture. draw() asks the pages for changes and hands the
 * answer to render(), which refreshes the cache through renderToFbo() if needed and then copies it
 * to the screen; in a live resize it goes to drawDirect() instead. resize() and createFbo() keep
 * the buffer at the pane's size in device pixels, and a new buffer marks the pages dirty so that
 * the next draw fills it. Input and overlay calls go straight to the page list.
 */
#include "ui/Window.h"

#include "core/Callbacks.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"

#include "fw/App.h"
#include "fw/GlState.h"

#include <algorithm>

namespace ks {

namespace {

// Nearest filtering and clamped edges keep the copy to the screen exact at any content scale.
gl::FboRef makeCache(int width, int height)
{
    gl::Fbo::Format format;
    format.colorTexture.wrap(GL_CLAMP_TO_EDGE).minFilt(GL_NEAREST).magFilt(GL_NEAREST);
    format.colorTexture.mipmap = false;
    return gl::Fbo::create(width, height, format);
}

ivec2 currentViewportSize()
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL_VIEWPORT yields x, y, width and height, so the size is in the last two entries.
    return ivec2(viewport[2], viewport[3]);
}

// Height of the application window in points.
float windowHeight()
{
    if (fw::App* app = fw::App::get())
        return static_cast<float>(app->getWindowHeight());
    // Without an app object the viewport stands in for the window; its pixels are turned into
    // points by the inverse content scale.
    return static_cast<float>(currentViewportSize().y) * ViewStack::getInvContentScale();
}

} // namespace

Window::Window(Rectf& parentRect_) : parentRect(parentRect_), contentRect(parentRect_), viewRect(parentRect_)
{
    // A first buffer, so that createFbo always has one to compare with.
    fbo = makeCache(std::max(1, static_cast<int>(parentRect.getWidth())),
                    std::max(1, static_cast<int>(parentRect.getHeight())));
}

Window::~Window()
{
    // activeContent is a second owner of a page, so it is dropped before the list is cleared; the
    // pages are let go while the buffer still exists.
    activeContent.reset();
    contents.pages.clear();
    fboTexture.reset();
    fbo.reset();
}

void Window::update()
{
    contents.update();
}

bool Window::pollRender()
{
    // The pages are asked first: with the operands swapped, a live resize would short-circuit and
    // leave their answers uncollected.
    return contents.pollRender() || liveResize;
}

void Window::draw()
{
    // newRender() is evaluated before render() decides how to draw, so the pages are asked during
    // a live resize too, although the cache is not refreshed then.
    render(contents.newRender(), viewRect, -1, fbo, fboTexture);
}

void Window::resize()
{
    contentRect = parentRect;
    viewRect = parentRect;
    // A divider drag changes the size again and again; the buffer is left alone until
    // endLiveResize() makes one for the final size.
    if (!liveResize)
        createFbo();
    contents.resize();
}

void Window::mouseMove(fw::MouseEvent& event) { contents.mouseMove(event); }
void Window::mouseDrag(fw::MouseEvent& event) { contents.mouseDrag(event); }
void Window::mouseDown(fw::MouseEvent& event) { contents.mouseDown(event); }
void Window::mouseUp(fw::MouseEvent& event) { contents.mouseUp(event); }
void Window::mouseWheel(fw::MouseEvent& event) { contents.mouseWheel(event); }
void Window::keyDown(fw::KeyEvent& event) { contents.keyDown(event); }
void Window::keyUp(fw::KeyEvent& event) { contents.keyUp(event); }
void Window::mouseDoubleClick(fw::MouseEvent& event) { contents.mouseDoubleClick(event); }

void Window::drawOverlay()
{
    contents.drawOverlay();
}

void Window::createFbo()
{
    recreateFbo(fbo, viewRect);
}

void Window::recreateFbo(gl::FboRef& target, const Rectf& rect)
{
    // The comparison is made in device pixels, so a change of content scale alone can call for a
    // new buffer, while a move that keeps the pixel size does not.
    const Rectf pixels = Draw::pixelBounds(rect);
    const int width = static_cast<int>(pixels.getWidth());
    const int height = static_cast<int>(pixels.getHeight());
    if (width <= 0 || height <= 0)
        return;
    if (target && target->getWidth() == width && target->getHeight() == height)
        return;
    target = makeCache(width, height);
    // The new buffer holds no picture yet. Without this, a still page would report no change and
    // the pane would go on showing the texture of the old buffer.
    contents.setAllDirty();
}

void Window::addContent(std::shared_ptr<Content> page)
{
    contents.push(std::move(page));
    setActiveContent(static_cast<int>(contents.size()) - 1);
}

void Window::setActiveContent(int index)
{
    // A negative index empties activeContent only; the list keeps its own active page.
    if (index < 0) {
        activeContent.reset();
        return;
    }
    contents.setActive(static_cast<size_t>(index));
    activeContent = contents.get(static_cast<size_t>(index));
}

void Window::render(bool needsRender, const Rectf& rect, int index, gl::FboRef& target, gl::TextureRef& texture)
{
    // Drawing queued by earlier code is sent out before the target, view or scissor changes, so it
    // is not drawn under this pane's settings.
    Draw::flush();
    if (liveResize) {
        drawDirect(rect, index);
        return;
    }
    if (needsRender) {
        onWindowRedrawn.call();
        renderToFbo(rect, index, target, texture);
    }
    // Stays empty until a first successful render, for instance while the pane has no area.
    if (!texture)
        return;
    // The copy works in device pixels: the view is the whole viewport and the quad is the pane's
    // pixel bounds, the same bounds that sized the buffer.
    ViewStack::push(vec2(currentViewportSize()), vec2(0.0f));
    Draw::texture(texture, Draw::pixelBounds(rect));
    Draw::flush();
    ViewStack::pop();
}

void Window::renderToFbo(const Rectf& rect, int index, gl::FboRef& target, gl::TextureRef& texture)
{
    // An empty pane has nothing to show, and its projection would divide by zero.
    if (!target || rect.getWidth() <= 0.0f || rect.getHeight() <= 0.0f)
        return;
    Draw::flush();
    ViewStack::push(rect.getSize(), rect.getUpperLeft());
    {
        gl::ScopedFramebuffer framebuffer(target);
        ++fboBinds;
        gl::ScopedViewport viewport(0, 0, target->getWidth(), target->getHeight());
        gl::ScopedMatrices matrices;
        gl::setMatricesWindow(static_cast<int>(rect.getWidth()), static_cast<int>(rect.getHeight()), true);
        // Pages draw in window coordinates. The shift brings the pane's corner to the buffer's
        // origin: with x1 = 300, a point at 310 lands at 10.
        gl::translate(vec2(-rect.x1, -rect.y1));
        Draw::clear(Color(0.0f, 0.0f, 0.0f));
        drawPages(index);
        // Flushed while the framebuffer is still bound and the pane's view still pushed; later,
        // the queued drawing would go to the screen.
        Draw::flush();
        ViewStack::pop();
        texture = target->getColorTexture();
    }
}

void Window::drawDirect(const Rectf& rect, int index)
{
    Draw::flush();
    gl::ScopedMatrices matrices;
    // The scissor is in pixels, the rectangle in points. With a window height of 800, y2 = 700 and
    // a scale of 2, the lower edge is (800 - 700) * 2 = 200. The extra pixel in width and height
    // makes up for fractions cut off by the casts.
    const float s = ViewStack::getContentScale();
    const float h = windowHeight();
    // GL counts y from the bottom of the window.
    gl::ScopedScissor scissor(static_cast<int>(rect.x1 * s),
                              static_cast<int>((h - static_cast<float>(static_cast<int>(rect.y2))) * s),
                              static_cast<int>(rect.getWidth() * s) + 1, static_cast<int>(rect.getHeight() * s) + 1);
    drawPages(index);
    Draw::flush();
}

void Window::drawPages(int index)
{
    if (index >= 0)
        contents.drawAt(static_cast<size_t>(index));
    else
        contents.draw();
}

void Window::beginLiveResize()
{
    liveResize = true;
}

void Window::endLiveResize()
{
    if (!liveResize)
        return;
    // Cleared before the pages are drawn again, since render() bypasses the cache for as long as
    // it is set.
    liveResize = false;
    createFbo();
    // Needed even when createFbo() keeps the buffer because the size is the same as before: the
    // drag used up the pages' change reports without updating the cache.
    contents.setDirty();
}

void Window::setRect(const Rectf& rect)
{
    // parentRect is a reference, so this writes into the owner's rectangle. During a live resize,
    // resize() skips the buffer and endLiveResize() makes it; otherwise resize() has done so and
    // endLiveResize() returns at once.
    parentRect = rect;
    resize();
    endLiveResize();
}

SimpleWindow::SimpleWindow(Rectf& parentRect_) : Window(parentRect_)
{
    resize();
}

SimpleWindow::~SimpleWindow() = default;

} // namespace ks
