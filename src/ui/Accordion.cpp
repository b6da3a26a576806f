/*
 * Derives the section's rectangles from its open flag and its content's size, and passes updates,
 * drawing and input on to the header widgets and the body. The title and the content are built on
 * those rectangles, so resize sets them first and lays out the parts after. A toggle, by click or
 * setOpen, runs resize, which also marks the section for redraw; newRender reports that mark once
 * and clears it.
 */
#include "ui/Accordion.h"

#include "draw/Draw.h"
#include "utils/Geometry.h"

namespace ks {

Accordion::Accordion(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, const std::string& title_,
                     Format format)
    : UiComponent(parentRect_, clipRect_, offset_, format.align, format.verticalAlign), titleText(title_)
{
    SimpleText::Format f;
    f.color = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    f.align = 0;
    f.verticalAlign = 2;
    f.fontSize = 13.0f;
    title = std::make_shared<SimpleText>(headerRect, clipRect, vec2(22.0f, 0.0f), titleText, f);
    content = std::make_shared<Content>(bodyRect, bodyView);
    content->size = vec2(static_cast<float>(format.bodyWidth), 10.0f);
    content->background = ColorA(0.0f, 0.0f, 0.0f, 0.0f);
    content->activate();
    width = static_cast<float>(format.bodyWidth);
    height = 30.0f;
    localRect = Rectf(0.0f, 0.0f, width, 30.0f);
    resize();
}

Accordion::~Accordion()
{
    // The parts are let go here because members die in reverse order, which would end the
    // rectangles and the title text before them.
    onToggle = nullptr;
    title.reset();
    headerComponents.clear();
    content.reset();
}

void Accordion::update()
{
    content->update();
    for (auto& c : headerComponents)
        c->update();
}

void Accordion::resize()
{
    // With content 200 high and the header's top at 100, the header spans 100 to 130 and an open
    // body 130 to 330, 230 in all; closed, the body collapses to 130 to 130. A later change of the
    // content's size counts only from the next resize.
    width = content->size.x;
    height = 30.0f + (open ? content->size.y : 0.0f);
    localRect = Rectf(0.0f, 0.0f, width, height);
    updatePosition();
    headerRect = Rectf(rect.x1, rect.y1, rect.x2, rect.y1 + 30.0f);
    iconRect = Rectf(rect.x1 + 5.0f, rect.y1 + 9.0f, rect.x1 + 17.0f, rect.y1 + 21.0f);
    bodyRect = Rectf(headerRect.x1, headerRect.y2, headerRect.x2, headerRect.y2 + (open ? content->size.y : 0.0f));
    bodyView = utils::intersectRects(bodyRect, clipRect);
    content->layout();
    title->resize();
    for (auto& c : headerComponents)
        c->resize();
    dirty = true;
}

void Accordion::draw()
{
    if (hover)
        Draw::rect(headerRect, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    if (open)
        content->draw();
    Draw::texture(open ? closeIcon.get() : openIcon.get(), iconRect);
    title->draw();
    for (auto& c : headerComponents)
        c->draw();
}

void Accordion::mouseMove(fw::MouseEvent& event)
{
    for (auto& c : headerComponents)
        c->mouseMove(event);
    // A move taken by a header widget ends the header's highlight and never reaches the body.
    if (event.isHandled()) {
        hover = false;
        return;
    }
    const bool inside = contains(headerRect, vec2(event.getPos()));
    if (inside != hover) {
        hover = inside;
        dirty = true;
    }
    if (open)
        content->mouseMove(event);
}

void Accordion::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    // The body gets the press before the header. A header press toggles only when neither the body
    // nor a header widget has handled it.
    if (open)
        content->mouseDown(event);
    if (!contains(headerRect, vec2(event.getPos())))
        return;
    for (auto& c : headerComponents)
        c->mouseDown(event);
    if (event.isHandled())
        return;
    open = !open;
    resize();
    if (onToggle)
        onToggle();
    event.setHandled();
}

// Unlike in mouseMove and mouseDown, handled events are still passed on, to the header widgets
// first.
#define KS_ACCORDION_FORWARD(op, Event)    \
    void Accordion::op(Event& event)       \
    {                                      \
        for (auto& c : headerComponents)   \
            c->op(event);                  \
        if (open)                          \
            content->op(event);            \
    }

KS_ACCORDION_FORWARD(mouseDrag, fw::MouseEvent)
KS_ACCORDION_FORWARD(mouseUp, fw::MouseEvent)
KS_ACCORDION_FORWARD(mouseWheel, fw::MouseEvent)
KS_ACCORDION_FORWARD(mouseDoubleClick, fw::MouseEvent)
KS_ACCORDION_FORWARD(keyDown, fw::KeyEvent)
KS_ACCORDION_FORWARD(keyUp, fw::KeyEvent)

#undef KS_ACCORDION_FORWARD

bool Accordion::newRender()
{
    // Every part is asked, so none keeps a change mark that would redraw the next frame.
    bool any = content->newRender();
    // The call stands left of the || so that it runs even when `any` is already true.
    for (auto& c : headerComponents)
        any = c->newRender() || any;
    if (any || dirty) {
        dirty = false;
        return true;
    }
    return false;
}

void Accordion::setOpen(int open_, bool notify)
{
    // Any nonzero value opens. Setting the present state again still lays out and, with `notify`,
    // runs onToggle.
    open = open_ != 0;
    resize();
    if (notify && onToggle)
        onToggle();
}

} // namespace ks
