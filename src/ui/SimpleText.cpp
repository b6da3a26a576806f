/*
 * Shows a text that is either its own copy or a string owned elsewhere, which then has to outlive
 * it. refresh turns the source into the displayed lines and their size, and layout places them in
 * the parent, so refresh has to come first. update repeats both when the source differs from the
 * last text seen.
 */
#include "ui/SimpleText.h"

#include "core/CursorState.h"
#include "draw/Draw.h"
#include "utils/WrapText.h"

#include <algorithm>

namespace ks {

namespace {

// Drops the last character, all bytes of it, so that no half of a UTF-8 sequence is left.
void dropLastCharacter(std::string& text)
{
    // Continuation bytes have the form 10xxxxxx. For the two bytes C3 A9 the loop removes A9 and
    // the step after it removes C3.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

} // namespace

SimpleText::SimpleText(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, std::string& source_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    source = &source_;
    applyFormat(format);
}

SimpleText::SimpleText(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, const std::string& text,
                       const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_), ownText(text)
{
    source = &ownText;
    applyFormat(format);
}

SimpleText::~SimpleText() = default;

void SimpleText::applyFormat(const Format& format)
{
    align = format.align;
    verticalAlign = format.verticalAlign;
    color = format.color;
    maxWidth = format.maxWidth;
    textAlign = format.textAlign;
    outline = format.outline;
    ellipsize = format.ellipsize;
    tooltip = format.tooltip;
    fontSize = format.fontSize;
    wrapWidth = format.wrapWidth;
    // Needed before refresh, which multiplies it by the line count when wrapping. Without
    // wrapping, refresh sets only the width, so the height set here remains.
    lineHeight = Draw::textWidth("0", fontSize).y;
    textSize = vec2(0.0f, lineHeight);
    refresh();
    layout();
}

std::string SimpleText::shorten(const std::string& text) const
{
    const float limit = static_cast<float>(maxWidth);
    // A negative maxWidth means no limit. The full text is measured first, so one that just fits
    // gets no dots.
    if (!ellipsize || maxWidth < 0 || Draw::textWidth(text, fontSize).x <= limit)
        return text;
    // Stops at the empty text: "..." alone may still be wider than the limit.
    std::string kept = text;
    while (!kept.empty() && Draw::textWidth(kept + "...", fontSize).x > limit)
        dropLastCharacter(kept);
    return kept + "...";
}

void SimpleText::refresh()
{
    lastText = *source;
    // Cleared here because the wrapping branch returns early and does not shorten.
    shortened = false;
    if (wrapWidth > 0.0f) {
        const auto measure = [](const std::string& text, float size) { return Draw::textWidth(text, size).x; };
        const auto lines = utils::wrapText(*source, wrapWidth, fontSize, measure);
        displayText.clear();
        // An empty text still takes one line of height. Three lines of height 15 give 45.
        textSize = vec2(0.0f, lineHeight * static_cast<float>(std::max<size_t>(lines.size(), 1)));
        for (size_t i = 0; i < lines.size(); ++i) {
            displayText += (i > 0 ? "\n" : "") + lines[i];
            textSize.x = std::max(textSize.x, lines[i].empty() ? 0.0f : measure(lines[i], fontSize));
        }
        return;
    }
    displayText = shorten(*source);
    shortened = displayText != *source;
    textSize.x = displayText.empty() ? 0.0f : Draw::textWidth(displayText, fontSize).x;
}

// Offsets count inwards from the chosen edge. In a parent from x 0 to 200, with an offset of 10
// and a text 50 wide, align 0 gives 10, align 1 gives 140 and align 2 gives 85.
void SimpleText::layout()
{
    const Rectf& p = parentRect;
    const float w = textSize.x;
    const float h = textSize.y;
    float x = 0.0f;
    float y = 0.0f;
    switch (align) {
    case 0: x = p.x1 + offset.x; break;
    case 1: x = p.x2 - offset.x - w; break;
    case 2: x = p.x1 + p.getWidth() / 2.0f - w / 2.0f + offset.x; break;
    default: break;
    }
    switch (verticalAlign) {
    case 0: y = p.y1 + offset.y; break;
    case 1: y = p.y2 - offset.y - h; break;
    case 2: y = p.y1 + p.getHeight() / 2.0f - h / 2.0f + offset.y; break;
    default: break;
    }
    // A positive maxWidth fixes the box width, whatever the text; textAlign then moves the text
    // inside it. Otherwise the box is as wide as the text and textAlign has no effect.
    localRect = Rectf(0.0f, 0.0f, maxWidth > 0 ? static_cast<float>(maxWidth) : w, h);
    position = vec2(x, y);
    rect = localRect.getOffset(position);
    // The baseline of the first line: the others follow below it.
    textPosition = vec2(rect.x1, rect.y1 + lineHeight - 3.0f);
    if (textAlign == 2)
        textPosition.x = rect.x1 + (rect.getWidth() - w) / 2.0f;
    else if (textAlign == 1)
        textPosition.x = rect.x2 - w;
}

void SimpleText::update()
{
    // Compares the contents, since the source can be changed in place without notice.
    if (*source == lastText)
        return;
    refresh();
    layout();
    dirty = true;
}

void SimpleText::draw()
{
    if (!isVisible())
        return;
    if (outline)
        Draw::rectOutline(rect, ColorA(1.0f, 1.0f, 1.0f, 0.2f), 1.0f);
    if (!displayText.empty())
        Draw::text(displayText, textPosition, color, 0, fontSize);
}

void SimpleText::resize()
{
    // The displayed text does not depend on the parent's size, so placing it again is enough.
    layout();
}

void SimpleText::mouseMove(fw::MouseEvent& event)
{
    // A shortened text shows whole as its tooltip, unless the owner gave one.
    const std::string& shown = !tooltip.empty() || !shortened ? tooltip : lastText;
    // A text shown in full without a tooltip ends here and leaves the event unhandled.
    if (!isVisible() || shown.empty())
        return;
    if (contains(rect, vec2(event.getPos()))) {
        requestTooltip(shown, rect);
        event.setHandled();
    }
}

} // namespace ks
