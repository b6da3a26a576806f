/*
 * Runs a page of widgets and the list of pages that a window shows. Events, updates and drawing go
 * from ContentList to its pages, and an active page passes them on to its components in the order
 * they were added. Vertical layout uses size.y as a running cursor, and resize() then turns size
 * and scroll into the rectangle the components are aligned in. Changes travel the other way:
 * newRender() collects and clears the change flags, while pollRender() asks early and parks the
 * answer in renderPending until a render takes it.
 */
#include "ui/Content.h"

#include "draw/Draw.h"

namespace ks {

Content::Content(Rectf& contentRect_, Rectf& viewRect_) : contentRect(contentRect_), viewRect(viewRect_) {}

Content::~Content()
{
    layoutEntries.clear();
    components.clear();
}

void Content::update()
{
    if (!active)
        return;
    for (const auto& c : components)
        c->update();
}

void Content::resize()
{
    if (!active)
        return;
    // With no size set, the content is the view itself. Otherwise the rectangle starts at the
    // view's corner moved back by the scroll: a view corner at (100, 50), size (300, 900) and
    // scroll (0, 200) give a content rectangle from (100, -150) to (400, 750).
    if (size == vec2(0.0f))
        contentRect = viewRect;
    else
        contentRect = Rectf(0.0f, 0.0f, size.x, size.y).getOffset(viewRect.getUpperLeft() - scroll);
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

// The loop does not stop at a handled event, so later components receive it too and must check the
// handled flag themselves where it matters.
#define KS_CONTENT_FORWARD(op, Event)  \
    void Content::op(Event& event)     \
    {                                  \
        if (!active)                   \
            return;                    \
        for (const auto& c : components) \
            c->op(event);              \
    }

KS_CONTENT_FORWARD(mouseMove, fw::MouseEvent)
KS_CONTENT_FORWARD(mouseDrag, fw::MouseEvent)
KS_CONTENT_FORWARD(mouseDown, fw::MouseEvent)
KS_CONTENT_FORWARD(mouseUp, fw::MouseEvent)
KS_CONTENT_FORWARD(mouseWheel, fw::MouseEvent)
KS_CONTENT_FORWARD(mouseDoubleClick, fw::MouseEvent)
KS_CONTENT_FORWARD(keyDown, fw::KeyEvent)
KS_CONTENT_FORWARD(keyUp, fw::KeyEvent)

#undef KS_CONTENT_FORWARD

void Content::activate()
{
    // Must come first, because resize() and update() return at once on an inactive page.
    active = true;
    dirty = true;
    resize();
    update();
}

void Content::deactivate()
{
    active = false;
    dirty = false;
}

void Content::draw()
{
    if (!active)
        return;
    // A clear background would only cost a quad.
    if (background.a > 0.0f)
        Draw::rect(viewRect, background);
    for (const auto& c : components)
        c->draw();
}

void Content::drawOverlay()
{
    if (!active)
        return;
    for (const auto& c : components)
        c->drawOverlay();
}

bool Content::newRender()
{
    if (!active)
        return false;
    bool changed = false;
    // newRender() stands on the left of || so that it runs even after a change was found; swapped,
    // the remaining components would keep their flags and cause another render later.
    for (const auto& c : components)
        changed = c->newRender() || changed;
    if (changed || dirty) {
        dirty = false;
        return true;
    }
    return false;
}

// The component goes at the current size.y, which then moves past it: from 0, a component 20 high
// with a gap of 10 puts the next one at 30. Once size.y is no longer zero, resize() works from
// size instead of copying the view.
void Content::addComponent(const std::shared_ptr<UiComponent>& component, const float& gap)
{
    component->setOffset(vec2(component->offset.x, size.y));
    component->setVerticalAlign(0);
    components.push_back(component);
    size.y += component->localRect.getHeight() + gap;
    layoutEntries.push_back({component, static_cast<int>(gap)});
}

void Content::addSpace(float gap)
{
    size.y += gap;
    layoutEntries.push_back({nullptr, static_cast<int>(gap)});
}

// Recomputes the offsets after heights or visibility changed. With layoutTop 10, a component 20
// high with gap 5 sits at 10 and the next at 35. A hidden one loses its gap as well and keeps its
// old offset. Components that were put in `components` without a layout entry are resized but not
// moved.
void Content::layout()
{
    size.y = static_cast<float>(layoutTop);
    for (const auto& entry : layoutEntries) {
        if (!entry.component) {
            size.y += static_cast<float>(entry.gap);
            continue;
        }
        if (entry.component->hidden)
            continue;
        entry.component->setOffset(vec2(entry.component->offset.x, size.y));
        size.y += static_cast<float>(entry.gap) + entry.component->localRect.getHeight();
    }
    for (const auto& c : components)
        c->resize();
}

// ---- ContentList ----

void ContentList::push(std::shared_ptr<Content> page)
{
    // The other pages go inactive before the new one is activated, so two pages never react to the
    // same event. The page must not be null, since it is activated straight away.
    for (const auto& p : pages)
        p->deactivate();
    pages.push_back(std::move(page));
    pages.back()->activate();
    setDirty();
}

void ContentList::setActive(size_t index)
{
    if (index >= pages.size() || pages[index]->active)
        return;
    for (const auto& p : pages)
        p->deactivate();
    pages[index]->activate();
    setDirty();
}

void ContentList::deactivateAll()
{
    for (const auto& p : pages)
        p->deactivate();
}

void ContentList::activateAll()
{
    for (const auto& p : pages)
        p->activate();
}

void ContentList::setDirty()
{
    for (const auto& p : pages)
        if (p->active)
            p->dirty = true;
}

void ContentList::setAllDirty()
{
    for (const auto& p : pages)
        p->dirty = true;
}

void ContentList::update()
{
    for (const auto& p : pages)
        p->update();
}

void ContentList::resize()
{
    for (const auto& p : pages)
        p->resize();
}

void ContentList::draw()
{
    for (const auto& p : pages)
        p->draw();
}

void ContentList::drawOverlay()
{
    for (const auto& p : pages)
        p->drawOverlay();
}

void ContentList::drawAt(size_t index)
{
    if (index < pages.size())
        pages[index]->draw();
}

namespace {

bool takeRender(Content& page)
{
    // Asking the page clears its flags, so it comes before the || and happens even when a polled
    // change is already waiting.
    const bool changed = page.newRender() || page.renderPending;
    page.renderPending = false;
    return changed;
}

} // namespace

bool ContentList::newRender()
{
    bool changed = false;
    for (const auto& p : pages)
        changed = takeRender(*p) || changed;
    return changed;
}

bool ContentList::newRenderAt(size_t index)
{
    // The range check guards the access, and the other pages keep their flags and pending changes
    // for their own render.
    return index < pages.size() && takeRender(*pages[index]);
}

bool ContentList::pollRender()
{
    bool waiting = false;
    // newRender() clears what it reports, so a second poll before the render would get false from
    // the page; renderPending keeps the first answer and the result stays true. A page deactivated
    // after the poll still counts as waiting until its change is taken.
    for (const auto& p : pages) {
        if (p->newRender())
            p->renderPending = true;
        waiting = p->renderPending || waiting;
    }
    return waiting;
}

#define KS_CONTENT_LIST_FORWARD(op, Event) \
    void ContentList::op(Event& event)     \
    {                                      \
        for (const auto& p : pages)        \
            p->op(event);                  \
    }

KS_CONTENT_LIST_FORWARD(mouseMove, fw::MouseEvent)
KS_CONTENT_LIST_FORWARD(mouseDrag, fw::MouseEvent)
KS_CONTENT_LIST_FORWARD(mouseDown, fw::MouseEvent)
KS_CONTENT_LIST_FORWARD(mouseUp, fw::MouseEvent)
KS_CONTENT_LIST_FORWARD(mouseWheel, fw::MouseEvent)
KS_CONTENT_LIST_FORWARD(mouseDoubleClick, fw::MouseEvent)
KS_CONTENT_LIST_FORWARD(keyDown, fw::KeyEvent)
KS_CONTENT_LIST_FORWARD(keyUp, fw::KeyEvent)

#undef KS_CONTENT_LIST_FORWARD

size_t ContentList::size() const
{
    return pages.size();
}

std::shared_ptr<Content> ContentList::get(size_t index) const
{
    return index < pages.size() ? pages[index] : nullptr;
}

std::shared_ptr<Content> ContentList::back() const
{
    return pages.empty() ? nullptr : pages.back();
}

} // namespace ks
