/*
 * Keeps an int of milliseconds and its text in agreement. Commits, arrow steps and outside changes
 * all end in showValue, which writes the int, shownValue and the text together; the caller lays
 * the text out afterwards. syncFromValue rewrites the text once the int no longer equals
 * shownValue. The callbacks run last, when the int and the text are both up to date.
 */
#include "ui/TextArrayTime.h"

#include "utils/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ks {

namespace {

// 999 minutes and 59.999 seconds: 999 * 60000 + 59999.
constexpr int64_t maxTime = 59999999;
// From here on the minutes take three digits.
constexpr int wideFrom = 6000000;

struct TimeTextSizes {
    vec2 zero;
    float normal;
    float wide;
};

const TimeTextSizes& sizes()
{
    // Measured once, on the first call, and kept for later fields.
    static const TimeTextSizes s{TextArray::measureText("0"), TextArray::measureText("00:00.000").x,
                                 TextArray::measureText("000:00.000").x};
    return s;
}

} // namespace

TextArrayTime::TextArrayTime(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, int& value_,
                             const TextArray::Format& format_)
    : TextArray(parentRect_, clipRect_, offset_, format_), value(&value_), shownValue(value_),
      allowNegative(format_.allowNegative)
{
    label.setText(utils::formatTime(value_, true));
    resize();
}

TextArrayTime::~TextArrayTime() = default;

void TextArrayTime::updateTextPosition()
{
    const TimeTextSizes& s = sizes();
    const float w = label.text.empty() ? s.zero.x : label.size.x;
    const float x = fieldOrigin.x;
    const float boxWidth = fieldRect.getWidth();
    const float boxHeight = fieldRect.getHeight();
    switch (textAlign) {
    case 0: textPosition.x = x + 3.0f; break;
    case 1: textPosition.x = x + boxWidth - w - 3.0f; break;
    case 2: {
        const int shown = value ? *value : shownValue;
        // Widened first because the lowest int has no positive counterpart. In a box 100 wide with
        // a reference of 60 the text starts 20 in, whatever its own width.
        const float reference = std::abs(static_cast<int64_t>(shown)) < wideFrom ? s.normal : s.wide;
        textPosition.x = x + (boxWidth - reference) / 2.0f;
        break;
    }
    default: break;
    }
    const float z = s.zero.y;
    textPosition.y = std::round(fieldOrigin.y + (boxHeight - z) / 2.0f + z - 3.0f);
}

int TextArrayTime::readText() const
{
    const std::string& text = getText();
    const int t = utils::parseTimeText(text);
    // The sign comes from the first character; front() needs the test for empty text before it.
    return allowNegative && !text.empty() && text.front() == '-' ? -t : t;
}

void TextArrayTime::showValue(int ms)
{
    *value = ms;
    shownValue = ms;
    label.setText(utils::formatTime(ms, true));
    dirty = true;
}

void TextArrayTime::commitText()
{
    TextArray::commitText();
    showValue(readText());
    layoutText();
    if (callbackCommit)
        callbackCommit();
}

void TextArrayTime::syncFromValue()
{
    if (*value == shownValue)
        return;
    showValue(*value);
    layoutText();
}

void TextArrayTime::increment(bool large)
{
    step(1, large);
}

void TextArrayTime::decrement(bool large)
{
    step(-1, large);
}

void TextArrayTime::step(int direction, bool large)
{
    const std::string& text = getText();
    const int end = std::clamp(cursor, 0, static_cast<int>(text.size()));
    // The separators before the cursor pick the part: in "01:23.456" with the cursor at 4 there is
    // one, so a step adds 1000 and gives "01:24.456".
    const auto separators = std::count_if(text.begin(), text.begin() + end, utils::isTimeSeparator);
    // The cap keeps the index inside units when the text has more than two separators.
    const int part = static_cast<int>(std::min<std::ptrdiff_t>(separators, 2));
    static constexpr int64_t units[] = {60000, 1000, 1};
    // Starts from the text, so typing not yet committed counts. The sum is 64-bit, so it cannot
    // overflow before the cap.
    int64_t next = readText() + direction * units[part] * (large ? 10 : 1);
    next = std::min(next, maxTime);
    if (!allowNegative && next <= 0)
        next = 0;
    showValue(static_cast<int>(next));
    // A step is written at once like a commit: Escape afterwards drops only what was typed since.
    savedText = getText();

    // The cursor stays in the part it stepped.
    const std::string& shown = getText();
    // Milliseconds put the cursor at the end of the text, other parts just before the separator
    // that closes them, so the next step counts the same separators and picks the same part.
    int place = static_cast<int>(shown.size());
    if (part < 2) {
        int seen = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (utils::isTimeSeparator(shown[i]) && seen++ == part) {
                place = static_cast<int>(i);
                break;
            }
        }
    }
    setCursor(place);
    layoutText();
    if (callbackStep)
        callbackStep();
}

} // namespace ks
