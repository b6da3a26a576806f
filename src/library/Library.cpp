/*
 * Lays the tiles out in a grid and passes updates, events and drawing on to them and to the page's
 * components while the page is active. layoutThumbnails turns the tile count and the visible width
 * into tile positions and the page's size, so it has to run after thumbs changes. Drawing relies
 * on the size it leaves to place the loading line, and newRender gathers the tiles' dirty flags
 * into the page's own.
 */
#include "library/Library.h"

#include "core/Callbacks.h"
#include "draw/Draw.h"
#include "utils/WrapText.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ks {

namespace {

const ColorA panelGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA textGrey(0.442f, 0.442f, 0.458f, 1.0f);
constexpr float tileSide = 80.0f;

} // namespace

Library::Library(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList_)
    : Content(bounds, visibleRect), trackList(std::move(trackList_))
{
    background = panelGrey;
}

Library::~Library()
{
    // The tiles go while the track list is still held; left to member order, the page would
    // release the list first.
    thumbs.clear();
    trackList.reset();
}

void Library::setEmptyText(const std::string& text)
{
    std::lock_guard lock(emptyTextMutex);
    emptyText = text;
}

std::string Library::getEmptyText() const
{
    // The text is returned by value because a reference would be read after the lock is released,
    // while a loader thread may be writing.
    std::lock_guard lock(emptyTextMutex);
    return emptyText;
}

void Library::update()
{
    if (!active)
        return;
    for (const auto& c : components)
        c->update();
    const auto tiles = thumbs;
    for (const auto& t : tiles)
        t->update();
}

void Library::resize()
{
    if (!active)
        return;
    Content::resize();
    layoutThumbnails();
}

void Library::layoutThumbnails()
{
    Rectf& bounds = contentRect;
    const float width = viewRect.getWidth();
    const size_t n = thumbs.size();
    // A window narrower than a column still shows one.
    const size_t columns = std::max<size_t>(1, static_cast<size_t>(std::floor(width / columnWidth)));
    // Rounds up: a width of 350 gives 3 columns, and 7 tiles then need (7 + 2) / 3 = 3 rows.
    // Without tiles there are no rows.
    const size_t rows = (n + columns - 1) / columns;

    bounds.x2 = viewRect.x2;
    bounds.y2 = bounds.y1 + rowHeight * static_cast<float>(rows) + gridTop;
    // Makes room for the loading line, which draw places 15 above the bottom edge.
    if (isBusy() && n > 0)
        bounds.y2 += busyRoom;

    // With 3 columns in a width of 350, the span is 116.7 and the spare 36.7. Half the spare
    // stands left of each tile, so the first starts at 18.3 and the second at 135.
    const float columnSpan = width / static_cast<float>(columns);
    const float spare = columnSpan - tileSide;
    for (size_t i = 0; i < n; ++i) {
        const float row = static_cast<float>(i / columns);
        const float column = static_cast<float>(i % columns);
        thumbs[i]->position = vec2(column * (tileSide + spare) + spare / 2.0f + bounds.x1,
                                   row * rowHeight + 15.0f + bounds.y1 + gridTop);
    }
    size = bounds.getSize();
    dirty = true;
}

// Tiles get the event before the components. The copy holds a reference to each tile, so one that
// a handler drops from thumbs lives until the pass ends. The tile's operation is a separate
// argument because a drag reaches tiles under another name.
#define KS_LIBRARY_TILES_THEN_COMPONENTS(op, tileOp)    \
    void Library::op(fw::MouseEvent& event)             \
    {                                                   \
        if (!active)                                    \
            return;                                     \
        const auto tiles = thumbs;                      \
        for (const auto& t : tiles)                     \
            t->tileOp(event);                           \
        for (const auto& c : components)                \
            c->op(event);                               \
    }

KS_LIBRARY_TILES_THEN_COMPONENTS(mouseMove, mouseMove)
KS_LIBRARY_TILES_THEN_COMPONENTS(mouseDrag, dragTo)
KS_LIBRARY_TILES_THEN_COMPONENTS(mouseUp, mouseUp)
KS_LIBRARY_TILES_THEN_COMPONENTS(mouseDoubleClick, mouseDoubleClick)

#undef KS_LIBRARY_TILES_THEN_COMPONENTS

void Library::mouseDown(fw::MouseEvent& event)
{
    if (!active)
        return;
    const auto tiles = thumbs;
    for (const auto& t : tiles)
        t->mouseDown(event);
    // The search follows the pass so that it sees the state this press leaves in the tiles. Only
    // the first pressed tile in grid order is handed over.
    auto first = std::find_if(tiles.begin(), tiles.end(), [](const auto& t) { return t->isPressed(); });
    if (first != tiles.end())
        onLibraryThumbnailDragged.call(*first);
    for (const auto& c : components)
        c->mouseDown(event);
}

void Library::activate()
{
    active = true;
    dirty = true;
    layoutThumbnails();
}

void Library::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    const auto tiles = thumbs;
    if (tiles.empty()) {
        const std::string text = getEmptyText();
        if (!text.empty()) {
            // A long text wraps within the page.
            const auto measure = [](const std::string& t, float size) { return Draw::textWidth(t, size).x; };
            const auto lines = utils::wrapText(text, viewRect.getWidth() - 50.0f, 13.0f, measure);
            std::string wrapped;
            for (size_t i = 0; i < lines.size(); ++i)
                wrapped += (i > 0 ? "\n" : "") + lines[i];
            Draw::text(wrapped, viewRect.getUpperLeft() + vec2(25.0f, 68.0f), textGrey, 0, 13.0f);
        }
    }
    for (const auto& t : tiles)
        t->draw();
    // An empty page gets no loading line, in step with the layout, which adds the room for it only
    // when there are tiles.
    if (isBusy() && !tiles.empty())
        Draw::text("Loading...", vec2(contentRect.x1 + 25.0f, contentRect.y2 - 15.0f), textGrey, 0, 13.0f);
    // Components are drawn last so that they cover the tiles scrolled beneath them.
    for (const auto& c : components)
        c->draw();
}

void Library::drawOverlay()
{
    if (!active)
        return;
    const auto tiles = thumbs;
    for (const auto& t : tiles)
        t->drawDragged();
}

bool Library::newRender()
{
    if (!active)
        return false;
    // The loop does not stop at the first changed tile: a flag left set would ask for another
    // frame later.
    for (const auto& t : thumbs) {
        if (t->dirty) {
            t->dirty = false;
            dirty = true;
        }
    }
    return Content::newRender();
}

} // namespace ks
