/*
 * Draws a custom picture at the mouse in place of the system pointer and takes a single tooltip
 * through waiting, fading in, shown and fading out. Mouse signals feed the position and start the
 * fade-out; update() compares the wanted type with the applied one and steps the tooltip; draw()
 * paints and remembers what it showed, which hasChanged() compares with the present. The wanted
 * type and the waiting tooltip request are shared with code outside the class. setup() must supply
 * the callbacks before an update has a switch to make.
 */
#include "app/Cursor.h"

#include "draw/Draw.h"
#include "draw/RectShape.h"
#include "fw/Assets.h"
#include "fw/Log.h"
#include "utils/Text.h"

#include <algorithm>
#include <cmath>

namespace ks {
namespace {

// The rectangle is relative to the mouse, so it also sets the hot spot: {0, 0, 19, 15} hangs from
// its upper left corner, {-10, -10, 10, 10} is centred.
struct CursorPicture {
    const char* file;
    Rectf rect;
};

// Type id = index; each picture is drawn in its rectangle moved to the mouse position.
const CursorPicture pictures[] = {
    {"cHori.png", {-10, -7, 10, 7}},
    {"cVerti.png", {-6.5f, -9.5f, 6.5f, 9.5f}},
    {"cDiagonalA.png", {-10, -10, 10, 10}},
    {"cText.png", {-4.5f, -9, 4.5f, 9}},
    {"cDragTrack.png", {-10, -10, 22, 10}},
    {"cDragTrackDup.png", {-10, -10, 22, 10}},
    {"cConvSolid.png", {0, 0, 19, 15}},
    {"cConvGradient.png", {0, 0, 19, 15}},
    {"cConvFlash.png", {0, 0, 19, 15}},
    {"cConvCrossfade.png", {0, 0, 19, 15}},
    {"cDragCrossfade.png", {-10, -7, 24, 15}},
    {"cHand.png", {-8.5f, -10, 8.5f, 10}},
    {"cRotation.png", {-11, -11, 11, 11}},
};

constexpr double tooltipDelay = 0.3;
// Added or taken per update, not per second: a full fade takes about five frames whatever their
// rate.
constexpr float fadeStep = 0.2f;

bool sameRect(const Rectf& a, const Rectf& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

} // namespace

int& Cursor::type = cursorType;
std::map<int, Cursor::CursorImage> Cursor::images;

Cursor* Cursor::get()
{
    static Cursor cursor;
    return &cursor;
}

Cursor::Cursor()
{
    // The lambda is only stored here. Running it now would call get() while its static object is
    // still being built.
    systemPointerHook = [] { Cursor::reset(); };
    attach();
}

void Cursor::attach()
{
    fw::App* app = fw::App::get();
    // A new window comes with a new context (tests open several one after another, perhaps at
    // the same address): its signals, and pictures in its context.
    if (!app || (app == window && contextEpoch == gl::getContextEpoch()))
        return;
    window = app;
    contextEpoch = gl::getContextEpoch();
    moveConnection = window->getSignalMouseMove().connect([this](fw::MouseEvent& e) { onMouseMove(e); });
    dragConnection = window->getSignalMouseDrag().connect([this](fw::MouseEvent& e) { onMouseDrag(e); });
    images.clear();
    for (size_t i = 0; i < std::size(pictures); ++i)
        images[static_cast<int>(i)] = {gl::Texture::create(fw::getAssetPath(pictures[i].file)), pictures[i].rect};
}

double Cursor::now() const
{
    return window ? window->getElapsedSeconds() : 0.0;
}

void Cursor::setup(std::function<void()> showSystemCursor_, std::function<void()> hideSystemCursor_)
{
    attach();
    KS_LOG_I("cursor setup ");
    showSystemCursor = std::move(showSystemCursor_);
    hideSystemCursor = std::move(hideSystemCursor_);
    // The present type counts as applied, so no callback runs until it changes.
    appliedType = type;
}

void Cursor::setType(int type_)
{
    cursorAngle = 0.0f;
    type = type_;
}

void Cursor::setAngle(float angle_)
{
    cursorAngle = angle_;
}

void Cursor::setTooltip(const std::string& text, const Rectf& hover)
{
    Cursor* c = get();
    // A direct call is newer than any request still waiting.
    tooltipRequest.pending = false;
    if (sameRect(hover, c->tooltipRect) && text == c->tooltipLabel.text)
        return;
    // A new text or hover area starts over from zero alpha, so a tooltip already showing vanishes
    // at once. The box is laid out only after the wait, at the mouse position of that moment.
    c->tooltipLabel.setText(utils::replaceNonAscii(text, '?'));
    c->tooltipRect = hover;
    c->tooltipStart = c->now();
    c->tooltipState = TooltipWaiting;
    c->tooltipAlpha = 0.0f;
}

void Cursor::setTooltipAtMouse(const std::string& text)
{
    const vec2 m = get()->mousePos;
    setTooltip(text, Rectf(-5, -5, 5, 5).getOffset(m));
}

void Cursor::reset()
{
    Cursor* c = get();
    type = -1;
    cursorAngle = 0.0f;
    if (c->appliedType != -1) {
        c->showSystemCursor();
        c->customShown = false;
        c->appliedType = -1;
        KS_LOG_I("SHOW CURSOR");
    }
}

void Cursor::onMouseMove(const fw::MouseEvent& event)
{
    mousePos = vec2(event.getPos());
    const Rectf& r = tooltipRect;
    const bool inside = mousePos.x >= r.x1 && mousePos.x <= r.x2 && mousePos.y >= r.y1 && mousePos.y <= r.y2;
    // Leaving during the wait works too: alpha is still 0, so the next update drops the text
    // unseen.
    if (!tooltipLabel.text.empty() && !inside)
        tooltipState = TooltipFadingOut;
}

void Cursor::onMouseDrag(const fw::MouseEvent& event)
{
    if (!tooltipLabel.text.empty())
        tooltipState = TooltipFadingOut;
    mousePos = vec2(event.getPos());
}

void Cursor::restart()
{
    Cursor* c = get();
    type = -1;
    // While the same application still runs, its window and epoch are kept; clearing them would
    // make attach() connect the mouse signals a second time.
    if (fw::App::get() != c->window) {
        c->window = nullptr;
        c->contextEpoch = 0;
    }
    c->showSystemCursor = nullptr;
    c->hideSystemCursor = nullptr;
    c->appliedType = -1;
    c->customShown = false;
    cursorAngle = 0.0f;
    c->tooltipState = TooltipOff;
    c->tooltipRect = Rectf();
    c->tooltipLabel = TextLabel();
    c->tooltipStart = 0.0;
    c->mousePos = vec2(0.0f);
    c->tooltipBox = Rectf();
    c->tooltipAlpha = 0.0f;
    c->lastDrawn = Drawn();
    tooltipRequest = TooltipRequest();
}

void Cursor::update()
{
    attach();
    if (tooltipRequest.pending)
        setTooltip(tooltipRequest.text, tooltipRequest.rect);
    const ivec2 size = window ? window->getWindowSize() : ivec2(0);
    // Rounding up shifts the borders: in a window 800 wide, -0.5 counts as inside and 799.5,
    // rounded to 800, as outside. Without a window the size is 0 and nothing is inside.
    const float x = std::ceil(mousePos.x);
    const float y = std::ceil(mousePos.y);
    const bool inside = x >= 0 && x < static_cast<float>(size.x) && y >= 0 && y < static_cast<float>(size.y);
    if (inside) {
        if (type != appliedType) {
            // A type without a picture falls back to the system pointer. Going from one picture to
            // another makes no call, since customShown is already true.
            if (type == -1 || !images.count(type)) {
                showSystemCursor();
                customShown = false;
            } else if (!customShown) {
                hideSystemCursor();
                customShown = true;
            }
            appliedType = type;
        }
    } else {
        // The shared type is cleared as well, so it has to be set again once the mouse is back.
        type = -1;
        if (appliedType != -1) {
            showSystemCursor();
            customShown = false;
            appliedType = -1;
        }
    }

    if (tooltipState == TooltipWaiting && now() - tooltipStart > tooltipDelay) {
        tooltipState = TooltipFadingIn;
        layoutTooltip();
    }
    if (tooltipState == TooltipFadingOut) {
        tooltipAlpha -= fadeStep;
        if (tooltipAlpha < 0.0f) {
            // With the text emptied, setTooltip takes the same text and area as new again.
            tooltipLabel.setText("");
            tooltipState = TooltipOff;
            tooltipAlpha = 0.0f;
        }
    }
    if (tooltipState == TooltipFadingIn) {
        tooltipAlpha = std::min(1.0f, tooltipAlpha + fadeStep);
        if (tooltipAlpha == 1.0f)
            tooltipState = TooltipShown;
    }
}

// The box is the text plus 10 by 6, starting 20 below the mouse. In an 800 by 600 window, text of
// 80 by 14 at (760, 580) gives 600 to 620 downwards, moved up by 50 to 550 to 570, which ends 10
// above the mouse; across, 760 to 850 becomes 710 to 800.
void Cursor::layoutTooltip()
{
    const vec2 textSize = Draw::textSize(tooltipLabel.text, tooltipLabel.fontSize);
    tooltipBox = Rectf(0, 0, textSize.x + 10, textSize.y + 6).getOffset(mousePos).getOffset(vec2(0, 20));
    const ivec2 size = window ? window->getWindowSize() : ivec2(0);
    // Near the bottom edge the box goes above the mouse, and it never leaves the right edge.
    if (tooltipBox.y2 > static_cast<float>(size.y))
        tooltipBox.offset(vec2(0, tooltipBox.y1 - tooltipBox.y2 - 30));
    if (tooltipBox.x2 > static_cast<float>(size.x))
        tooltipBox.offset(vec2(-(tooltipBox.x2 - static_cast<float>(size.x)), 0));
}

Cursor::Drawn Cursor::shown() const
{
    Drawn d;
    if (type != -1 && images.count(type)) {
        d.type = type;
        d.angle = cursorAngle;
        // The position counts only with a picture, so moving the system pointer alone asks for no
        // redraw.
        d.mouse = mousePos;
    }
    if (!tooltipLabel.text.empty() && tooltipAlpha > 0.0f) {
        d.tooltip = tooltipLabel.text;
        d.tooltipAlpha = tooltipAlpha;
        d.tooltipBox = tooltipBox;
    }
    return d;
}

bool Cursor::hasChanged() const
{
    return !(shown() == lastDrawn);
}

void Cursor::draw()
{
    // The conditions below must match those in shown(); otherwise hasChanged() would miss or
    // invent a change.
    lastDrawn = shown();
    if (type != -1) {
        if (auto it = images.find(type); it != images.end()) {
            RectShape shape(it->second.rect.getOffset(mousePos));
            shape.setRotation(cursorAngle);
            Draw::texture(it->second.texture, shape);
        }
    }
    if (!tooltipLabel.text.empty() && tooltipAlpha > 0.0f) {
        Draw::rect(tooltipBox.getOffset(vec2(3, 4)), ColorA(0, 0, 0, 0.33f));
        Draw::rect(tooltipBox, ColorA(0.08f, 0.08f, 0.08f, tooltipAlpha));
        Draw::rectOutline(tooltipBox, ColorA(0.442f, 0.442f, 0.458f, tooltipAlpha), 1.0f);
        tooltipLabel.setColor(ColorA(1, 1, 1, tooltipAlpha));
        Draw::label(tooltipLabel, tooltipBox.getUpperLeft() + vec2(5, 13));
    }
}

} // namespace ks
