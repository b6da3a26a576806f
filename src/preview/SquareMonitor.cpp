/*
 * Lays out one square per group and draws each track's current element into it. layoutSquares
 * computes the grid, drawingArea cuts the part for the picture out of each square, and layout
 * stores both lists in group order. Drawing and mouse handling then pair a rectangle with a group
 * by index alone, so the rectangles must be laid out again when the number of groups changes. Both
 * update and draw check for that.
 */
#include "preview/SquareMonitor.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "props/PreviewSettings.h"

#include <algorithm>
#include <cmath>

namespace ks {
namespace {

constexpr float maxSide = 170.0f;
// The name strip under each drawing area.
constexpr float nameStrip = 13.0f;
const ColorA selectedColor(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA plainColor(0.2421f, 0.2421f, 0.2578f, 1.0f);

// Also rejects rectangles turned inside out, which drawingArea gives for squares that are too
// small.
bool hasArea(const Rectf& r)
{
    return r.x2 > r.x1 && r.y2 > r.y1;
}

double frac(double x)
{
    return x - std::floor(x);
}

// The element's first square of columns into `target`, when it suits the track.
void drawElement(const Track& track, const Rectf& target)
{
    const AbstractElementRef element = track.getElementAtCurrentTime();
    if (!element || !element->isCompatible(track.getDeviceSegment()))
        return;
    const gl::TextureRef texture = element->getTexture();
    if (!texture)
        return;
    // As many columns as the texture has rows, stretched to the target whatever its proportions.
    const int h = texture->getHeight();
    Draw::textureArea(texture, target, Area(0, 0, h, h));
}

} // namespace

// The group count is read through the member trackList, as the parameter has been moved from by
// then. This relies on trackList being declared before lastGroupCount.
SquareMonitor::SquareMonitor(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, std::shared_ptr<TrackList> trackList_,
                             std::shared_ptr<PreviewSettings> settings_)
    : UiComponent(parentRect_, clipRect_, offset_),
      trackList(std::move(trackList_)),
      settings(std::move(settings_)),
      lastGroupCount(trackList->countGroups(false))
{
    resize();
}

SquareMonitor::~SquareMonitor() = default;

// Scales the area so that columns times rows equals n, then rounds one of the two down and derives
// the other by rounding up, so that every group gets a cell. For 5 groups in 400 by 200, cf is
// 3.16 and rf is 1.58. The larger fraction is that of rf, so there are 3 columns and 2 rows, with
// cells of 133.3 by 100 and squares of side 100.
std::vector<Rectf> SquareMonitor::layoutSquares(std::size_t n, vec2 size, vec2 origin)
{
    std::vector<Rectf> squares;
    const double w = size.x;
    const double h = size.y;
    // The negated comparisons also turn away sizes that are not numbers.
    if (n == 0 || !(w > 0.0) || !(h > 0.0))
        return squares;
    const double s = std::sqrt(static_cast<double>(n)) / std::sqrt(w * h);
    const double cf = w * s;
    const double rf = h * s;
    std::size_t cols = 0;
    std::size_t rows = 0;
    if (frac(rf) > frac(cf)) {
        cols = static_cast<std::size_t>(std::floor(cf));
        if (cols == 0)
            return squares;
        rows = (n + cols - 1) / cols;
    } else {
        // A wide, low area with few groups floors to no row: it still has one.
        rows = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rf)));
        cols = (n + rows - 1) / rows;
    }
    const double cw = w / static_cast<double>(cols);
    const double ch = h / static_cast<double>(rows);
    // A square never leaves its cell.
    const double side = std::min({static_cast<double>(maxSide), cw, ch});
    // Centres the squares in their cells. In the example above the first one starts 16.7 to the
    // right of the origin and at its top.
    const vec2 start = origin + vec2(static_cast<float>((cw - side) * 0.5), static_cast<float>((ch - side) * 0.5));
    squares.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const vec2 at = start + vec2(static_cast<float>(static_cast<double>(i % cols) * cw),
                                     static_cast<float>(static_cast<double>(i / cols) * ch));
        squares.push_back(Rectf(0.0f, 0.0f, static_cast<float>(side), static_cast<float>(side)).getOffset(at));
    }
    return squares;
}

// Takes the strip off all four sides and then moves the result up by one strip, so the top edge
// meets the square's top and two strips stay free below. A square of side 100 keeps a drawing area
// of 74 by 74.
Rectf SquareMonitor::drawingArea(const Rectf& square)
{
    return square.inflated(vec2(-nameStrip, -nameStrip)).getOffset(vec2(0.0f, -nameStrip));
}

void SquareMonitor::layout()
{
    itemRects.clear();
    cellRects = layoutSquares(trackList->countGroups(false), localRect.getSize(), rect.getUpperLeft());
    for (const Rectf& square : cellRects)
        itemRects.push_back(drawingArea(square));
}

// The position is updated before the layout because layout takes the grid's origin from rect and
// its size from localRect.
void SquareMonitor::resize()
{
    localRect = Rectf(0.0f, 0.0f, parentRect.getWidth(), parentRect.getHeight());
    updatePosition();
    layout();
}

void SquareMonitor::update()
{
    // The cast to unsigned makes a negative mode a huge number, so it hides the monitor like modes
    // from 2 up.
    if (static_cast<unsigned>(settings->previewMode) >= 2 || settings->displayVideo)
        hide();
    else
        show();
    if (!enabled)
        return;
    const std::size_t n = trackList->countGroups(false);
    if (n != lastGroupCount) {
        lastGroupCount = n;
        layout();
    }
}

bool SquareMonitor::newRender()
{
    if (isVisible()) {
        // The flag is only raised here and never lowered, so a redraw that was already asked for
        // is kept.
        if (changes.check(*trackList))
            dirty = true;
    }
    return UiComponent::newRender();
}

void SquareMonitor::draw()
{
    if (!isVisible())
        return;
    const std::vector<TrackGroupRef> groups = trackList->getGroups(false);
    // The number of groups can have changed since the last update. An area without room still
    // gives no rectangles after this, which the next check catches.
    if (groups.size() != itemRects.size())
        layout();
    if (itemRects.empty() || groups.empty())
        return;
    const std::size_t count = std::min(groups.size(), itemRects.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TrackGroupRef& group = groups[i];
        const Rectf& r = itemRects[i];
        // Squares too small for their name strip leave nothing to draw in.
        if (!group || !hasArea(r))
            continue;
        const auto& tracks = group->getTracks();
        if (group->getDeviceConfig().getType() == 10 && tracks.size() == 1) {
            // The simple buugeng's second blade mirrors the first.
            const float half = (r.y2 - r.y1) * 0.5f;
            drawElement(*tracks[0], Rectf(r.x1, r.y1, r.x2, r.y1 + half));
            // The top and bottom edges are swapped to turn the picture upside down. With a height
            // of 74 from y 0, the first blade runs from 0 to 37 and the second from 74 back up to
            // 37.
            drawElement(*tracks[0], Rectf(r.x1, r.y1 + 2.0f * half, r.x2, r.y1 + half));
        } else if (!tracks.empty()) {
            // The tracks share the height equally, the first one on top.
            const float band = (r.y2 - r.y1) / static_cast<float>(tracks.size());
            for (std::size_t j = 0; j < tracks.size(); ++j)
                drawElement(*tracks[j], Rectf(r.x1, r.y1 + static_cast<float>(j) * band, r.x2,
                                              r.y1 + static_cast<float>(j + 1) * band));
        }
        const ColorA& colour = group->isSelected() ? selectedColor : plainColor;
        Draw::rectOutline(r, colour, 1.0f);
        if (r.getWidth() > 20.0f)
            Draw::text(utils::fitText(group->getName(), true, r.getWidth(), 13.0f), vec2(r.x1, r.y2 + 15.0f), colour, 0,
                       13.0f);
    }
}

bool SquareMonitor::takesMouse(const fw::MouseEvent& event) const
{
    return enabled && !event.isHandled() && contains(clipRect, vec2(event.getPos()));
}

void SquareMonitor::mouseDown(fw::MouseEvent& event)
{
    if (!takesMouse(event))
        return;
    const vec2 p(event.getPos());
    for (std::size_t i = 0; i < itemRects.size(); ++i) {
        // The index of the rectangle doubles as the index of the group, so itemRects must keep the
        // order of the groups.
        if (hasArea(itemRects[i]) && contains(itemRects[i], p)) {
            trackList->selectGroupAt(i);
            postAction(action::ScrollToSelectedGroup);
            return;
        }
    }
}

void SquareMonitor::mouseMove(fw::MouseEvent& event)
{
    if (!takesMouse(event))
        return;
    const vec2 p(event.getPos());
    for (std::size_t i = 0; i < itemRects.size(); ++i) {
        if (!hasArea(itemRects[i]))
            continue;
        // The 16 units added above and below let the name under the drawing area trigger the
        // tooltip too.
        const Rectf hover = itemRects[i].inflated(vec2(0.0f, 16.0f));
        // The index is checked against the present count because the rectangles may date from
        // before a group was removed.
        if (contains(hover, p) && i < trackList->countGroups(false))
            requestTooltip(trackList->getGroups(false)[i]->getName(), hover);
    }
}

} // namespace ks
