/*
 * Converts between channels stored as 0..1 floats and the whole numbers a user reads and types.
 * Typed text goes through readScaled into the bound value, then formatValue rewrites the label
 * from that value, so the text shows what was really stored. Hue steps change the value and call
 * onChange, which must hold a callable because it is invoked unchecked.
 */
#include "ui/ColorFields.h"

#include "utils/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ks {

namespace {

std::string wholeNumber(float v)
{
    // Tested before rounding: a long may have only 32 bits, where 1e9 still fits.
    if (!std::isfinite(v) || std::fabs(v) > 1e9f)
        return "0";
    return std::to_string(static_cast<long>(std::lround(v)));
}

// Typed text scaled into 0..1; text that reads as no number (NaN) gives 0.
float readScaled(const std::string& text, float scale)
{
    const float v = utils::parseNumber(text) / scale;
    // std::clamp hands NaN back unchanged, so NaN has to be caught first.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

} // namespace

TextArrayHue::TextArrayHue(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, float& hue,
                           const TextArray::Format& format_, std::function<void()> onChange_)
    : TextArrayNumeric<float>(parentRect_, clipRect_, offset_, hue, 0.0f, 1.0f, format_), onChange(std::move(onChange_))
{
    increments = {1.0f / 360.0f, 10.0f / 360.0f};
    // The base constructor could only show the plain number.
    formatValue();
    layoutText();
}

TextArrayHue::~TextArrayHue() = default;

void TextArrayHue::formatValue()
{
    label.setText(wholeNumber(*value * 360.0f));
}

void TextArrayHue::commitText()
{
    const float hue = readScaled(label.text, 360.0f);
    *value = hue;
    lastShown = hue;
    formatValue();
    layoutText();
    onChange();
}

void TextArrayHue::increment(bool shift)
{
    // Shift picks the larger step: 355 degrees plus 10 gives 365/360, which wraps to 5 degrees.
    float hue = *value + increments[shift ? 1 : 0];
    // 1.0 itself stays: it shows as 360.
    if (hue > 1.0f)
        hue -= 1.0f;
    *value = hue;
    onChange();
}

void TextArrayHue::decrement(bool shift)
{
    float hue = *value - increments[shift ? 1 : 0];
    // One degree below 0 becomes 359/360.
    if (hue < 0.0f)
        hue += 1.0f;
    *value = hue;
    onChange();
}

TextArrayColor::TextArrayColor(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, float& channel,
                               const TextArray::Format& format_)
    : TextArrayNumeric<float>(parentRect_, clipRect_, offset_, channel, 0.0f, 1.0f, format_)
{
    increments = {1.0f / 255.0f, 10.0f / 255.0f};
    formatValue();
    layoutText();
}

TextArrayColor::~TextArrayColor() = default;

void TextArrayColor::formatValue()
{
    label.setText(wholeNumber(*value * 255.0f));
}

void TextArrayColor::commitText()
{
    // Typing 300 gives 300/255, is clamped to 1 and shows as 255.
    const float channel = readScaled(label.text, 255.0f);
    *value = channel;
    lastShown = channel;
    formatValue();
    layoutText();
}

} // namespace ks
