/*
 * Works out where a widget's box lies inside its container's rectangle and keeps the state that
 * containers act on. The input, update and draw handlers are empty here, so a subclass overrides
 * just what it needs. A new offset or vertical alignment runs resize(), which leads to
 * updatePosition() and a fresh rect. Hiding and showing go through setHidden() into setEnabled(),
 * which marks the look dirty.
 */
#include "ui/UiComponent.h"

#include <cmath>

namespace ks {

UiComponent::UiComponent(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, int align_, int verticalAlign_)
    : parentRect(parentRect_), clipRect(clipRect_), offset(offset_), align(align_), verticalAlign(verticalAlign_)
{
}

UiComponent::~UiComponent() = default;

void UiComponent::update() {}
void UiComponent::draw() {}
void UiComponent::drawOverlay() {}

void UiComponent::resize()
{
    updatePosition();
}

void UiComponent::mouseMove(fw::MouseEvent&) {}
void UiComponent::mouseDrag(fw::MouseEvent&) {}
void UiComponent::mouseDown(fw::MouseEvent&) {}
void UiComponent::mouseUp(fw::MouseEvent&) {}
void UiComponent::mouseWheel(fw::MouseEvent&) {}
void UiComponent::mouseDoubleClick(fw::MouseEvent&) {}
void UiComponent::keyDown(fw::KeyEvent&) {}
void UiComponent::keyUp(fw::KeyEvent&) {}

bool UiComponent::newRender()
{
    // Reading also clears: of two calls after one change, the first gets true and the second
    // false.
    const bool was = dirty;
    dirty = false;
    return was;
}

bool UiComponent::isVisible()
{
    return !hidden && clipRect.intersects(rect);
}

void UiComponent::show()
{
    if (hidden)
        setHidden(false);
}

void UiComponent::hide()
{
    if (!hidden)
        setHidden(true);
}

void UiComponent::setEnabled(bool enabled_)
{
    enabled = enabled_;
    dirty = true;
}

void UiComponent::setHidden(bool hidden_)
{
    hidden = hidden_;
    // The former enabled state is not remembered: a component disabled before hide() is enabled
    // again after show().
    setEnabled(!hidden);
}

void UiComponent::updatePosition()
{
    const Rectf& p = parentRect;
    const float pw = p.getWidth();
    const float ph = p.getHeight();
    const float lw = localRect.getWidth();
    const float lh = localRect.getHeight();
    // With a parent from x 100 to 500, a width of 50 and an offset of 10, align 0 gives x = 110,
    // align 1 gives 440 and align 2 gives 285. A positive offset thus moves inwards from either
    // edge, but to the right when centred.
    switch (align) {
    case 0: position.x = p.x1 + offset.x; break;
    case 1: position.x = p.x2 - offset.x - lw; break;
    case 2: position.x = p.x1 + pw * 0.5f - lw * 0.5f + offset.x; break;
    default: break;
    }
    switch (verticalAlign) {
    case 0: position.y = p.y1 + offset.y; break;
    case 1: position.y = p.y2 - offset.y - lh; break;
    // Whole units vertically keep text baselines on pixels; the horizontal centre is exact.
    case 2: position.y = std::floor(p.y1 + ph * 0.5f - lh * 0.5f + offset.y); break;
    default: break;
    }
    rect = localRect.getOffset(position);
}

void UiComponent::setOffset(const vec2& offset_)
{
    offset = offset_;
    resize();
}

void UiComponent::setVerticalAlign(const int& verticalAlign_)
{
    verticalAlign = verticalAlign_;
    resize();
}

bool UiComponent::contains(const Rectf& r, vec2 p)
{
    return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2;
}

} // namespace ks
