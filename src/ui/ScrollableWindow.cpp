/*
 * Scrolls a page inside a pane through one shared scroll array. The bars write that array from
 * mouse input and their glide; update compares it with lastScroll and, on a difference,
 * relayoutPage recomputes the rectangles and copies the position into the page. A changed page
 * size or a reset request takes the same path. draw renders the page into the view rectangle
 * through a frame buffer and then paints the bars in the room beside it.
 */
#include "ui/ScrollableWindow.h"

#include "draw/Draw.h"

namespace ks {

ScrollableWindow::ScrollableWindow(Rectf& parentRect_)
    : Window(parentRect_), lastViewRect(parentRect_), lastContentSize(parentRect_.getSize())
{
    verticalBar.axis = 1;
    horizontalBar.axis = 0;
    contentRect = parentRect;
    viewRect = parentRect;
    // The bars keep these addresses, so both rectangles and the scroll array have to stay in place
    // as long as the bars do. Both share the array, each using the entry of its own axis.
    verticalBar.attach(&contentRect, &viewRect, scroll);
    horizontalBar.attach(&contentRect, &viewRect, scroll);
    resize();
}

ScrollableWindow::~ScrollableWindow() = default;

void ScrollableWindow::setScrollbarFormat(const Scrollbar::Format& format)
{
    // Only stores the values; a new thickness reaches the rectangles at the next layout.
    verticalBar.setFormat(format);
    horizontalBar.setFormat(format);
}

void ScrollableWindow::setVerticalScrollOnly()
{
    horizontalBar.wheelPlain = false;
    verticalBar.wheelPlain = true;
}

void ScrollableWindow::relayoutPage()
{
    const vec2 size = activeContent->size;
    contentRect = Rectf(0.0f, 0.0f, size.x, size.y).getOffset(vec2(parentRect.x1 - scroll[0], parentRect.y1 - scroll[1]));
    // Must come before the page copies the position, because the layout can set it to zero or
    // limit it to the new range. Needs an active page.
    layoutScrollbars();
    // The page places itself from its own scroll: keep it in step with the bars.
    activeContent->scroll = vec2(scroll[0], scroll[1]);
    activeContent->resize();
}

void ScrollableWindow::updateContentRect()
{
    if (activeContent)
        relayoutPage();
}

void ScrollableWindow::layoutScrollbars()
{
    const Rectf p = parentRect;
    const vec2 size = activeContent ? activeContent->size : p.getSize();
    viewRect = p;
    bool verticalNeeded = false;
    if (!verticalBar.disabled) {
        // The horizontal bar is not decided yet, so its state from the previous layout is used
        // here; the horizontal test below uses the fresh vertical result. Example: a 200 by 100
        // pane with bars of 10 and a 195 by 150 page needs the vertical bar, which leaves 190 for
        // a width of 195, so both appear and the view is 190 by 90.
        float available = p.getHeight();
        if (horizontalBar.needed || horizontalBar.alwaysShown)
            available -= horizontalBar.thickness;
        if (size.y > available) {
            verticalNeeded = true;
            viewRect.x2 -= verticalBar.thickness;
        } else if (verticalBar.alwaysShown) {
            viewRect.x2 -= verticalBar.thickness;
        } else {
            // The page fits, so an old position must not keep it shifted.
            scroll[1] = 0.0f;
        }
    }
    bool horizontalNeeded = false;
    if (!horizontalBar.disabled) {
        float available = p.getWidth();
        if (verticalNeeded || verticalBar.alwaysShown)
            available -= verticalBar.thickness;
        if (size.x > available) {
            horizontalNeeded = true;
            viewRect.y2 -= horizontalBar.thickness;
        } else if (horizontalBar.alwaysShown) {
            viewRect.y2 -= horizontalBar.thickness;
        } else {
            scroll[0] = 0.0f;
        }
    }
    // Set before updateRects, which reads the flag and may clear it again when the view is too
    // small for a bar.
    verticalBar.needed = verticalNeeded;
    horizontalBar.needed = horizontalNeeded;
    contentRect = Rectf(0.0f, 0.0f, size.x, size.y).getOffset(vec2(p.x1 - scroll[0], p.y1 - scroll[1]));
    verticalBar.updateRects();
    horizontalBar.updateRects();
    // During a live resize lastViewRect stays as it was, so the first layout afterwards still sees
    // the change and renews the buffer.
    if (!liveResize && viewRect != lastViewRect) {
        createFbo();
        lastViewRect = viewRect;
    }
}

void ScrollableWindow::resize()
{
    contents.setDirty();
    // Returns before any layout, so the rectangles and the scroll position keep their last values
    // until the pane opens again.
    if (parentRect.getHeight() < 2.0f || parentRect.getWidth() < 2.0f) {
        collapsed = true;
        return;
    }
    collapsed = false;
    if (activeContent) {
        contentRect = Rectf(0.0f, 0.0f, activeContent->size.x, activeContent->size.y)
                          .getOffset(vec2(parentRect.x1 - scroll[0], parentRect.y1 - scroll[1]));
        layoutScrollbars();
        activeContent->scroll = vec2(scroll[0], scroll[1]);
        activeContent->resize();
    }
    if (!liveResize)
        createFbo();
    contents.resize();
}

void ScrollableWindow::setActiveContent(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= contents.size()) {
        Window::setActiveContent(index);
        return;
    }
    contents.setActive(static_cast<size_t>(index));
    activeContent = contents.get(static_cast<size_t>(index));
    // lastScroll is set as well, so update does not take the switch of pages for a scroll
    // movement. The previous page already holds its own position from the last relayout.
    scroll[0] = lastScroll[0] = activeContent->scroll.x;
    scroll[1] = lastScroll[1] = activeContent->scroll.y;
    relayoutPage();
}

void ScrollableWindow::update()
{
    if (collapsed || !activeContent)
        return;
    if (activeContent->resetScroll) {
        // setOffset also stops a running glide, which would otherwise carry the page away from the
        // top again.
        verticalBar.setOffset(0.0f);
        horizontalBar.setOffset(0.0f);
        scroll[0] = scroll[1] = 0.0f;
        relayoutPage();
        activeContent->resetScroll = false;
    }
    // Input handlers have written the array since the last update. The bars' own glide step runs
    // further down, so its result is laid out on the next update.
    if (scroll[0] != lastScroll[0] || scroll[1] != lastScroll[1]) {
        relayoutPage();
        lastScroll[0] = scroll[0];
        lastScroll[1] = scroll[1];
    }
    if (activeContent->size != lastContentSize) {
        relayoutPage();
        lastContentSize = activeContent->size;
    }
    verticalBar.update();
    horizontalBar.update();
    contents.update();
}

bool ScrollableWindow::pollRender()
{
    return !collapsed && Window::pollRender();
}

void ScrollableWindow::draw()
{
    if (collapsed)
        return;
    Draw::rect(parentRect, ColorA(0.08f, 0.08f, 0.08f, 1.0f));
    // The page goes first and the bars follow in the strips that layoutScrollbars cut from the
    // view.
    render(contents.newRender(), viewRect, -1, fbo, fboTexture);
    verticalBar.draw();
    horizontalBar.draw();
    Draw::flush();
}

// The bars get each event before the pages. They skip handled events but mark none themselves, so
// the pages receive the event in either case.
#define KS_SCROLLABLE_MOUSE(op)                                \
    void ScrollableWindow::op(fw::MouseEvent& event)           \
    {                                                          \
        if (collapsed)                                         \
            return;                                            \
        verticalBar.op(event);                                 \
        horizontalBar.op(event);                               \
        contents.op(event);                                    \
    }

KS_SCROLLABLE_MOUSE(mouseMove)
KS_SCROLLABLE_MOUSE(mouseDrag)
KS_SCROLLABLE_MOUSE(mouseDown)
KS_SCROLLABLE_MOUSE(mouseUp)
KS_SCROLLABLE_MOUSE(mouseWheel)

#undef KS_SCROLLABLE_MOUSE

void ScrollableWindow::keyDown(fw::KeyEvent& event)
{
    if (!collapsed)
        contents.keyDown(event);
}

void ScrollableWindow::keyUp(fw::KeyEvent& event)
{
    if (!collapsed)
        contents.keyUp(event);
}

void ScrollableWindow::mouseDoubleClick(fw::MouseEvent& event)
{
    if (!collapsed)
        contents.mouseDoubleClick(event);
}

} // namespace ks
