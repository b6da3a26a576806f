/*
 * Keeps a strip with a handle, a numeric field and one variable of the owner in step. Strip input
 * enters as a window x through setHandlePos(), which writes the variable. A value changed
 * elsewhere, by the field or the owner, is noticed in update() because it differs from lastValue,
 * and setHandlePosByValue() then moves only the handle. Both directions read the same breakpoints
 * and normalised shares, so a change to one mapping needs the matching change in the other. The
 * strip must be placed before a handle position is worked out, since its width is the scale.
 */
#include "ui/Fader.h"

#include "core/CursorState.h"
#include "draw/Draw.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <type_traits>

namespace ks {

namespace {

// n = 0 or less gives 1, which as a factor means rounding to whole numbers, not rounding switched
// off. With a 32-bit int n may be at most 9.
int powerOfTen(int n)
{
    int r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// A scale value as the type: int truncates toward zero (saturating: a float beyond the range
// would be undefined).
template <typename T>
T fromFloat(float v)
{
    if constexpr (std::is_integral_v<T>) {
        if (std::isnan(v))
            return 0;
        // Compared in double, which holds both limits of a 32-bit int exactly; a float would turn
        // 2147483647 into 2147483648. So -3.7 gives -3 and 3e9 gives 2147483647.
        const double t = std::trunc(static_cast<double>(v));
        if (t <= static_cast<double>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (t >= static_cast<double>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(t);
    } else {
        return static_cast<T>(v);
    }
}

// A breakpoint as compared with a value of the type.
template <typename T>
T breakpointAs(float b)
{
    return fromFloat<T>(b);
}

} // namespace

template <typename T>
typename Fader<T>::Format& Fader<T>::Format::setRoundingPrecision(const int& n)
{
    roundingFactor = powerOfTen(n);
    return *this;
}

// Switches stored rounding off as well: setRoundingPrecision(2) followed by this with 1 leaves the
// factors 0 and 10.
template <typename T>
typename Fader<T>::Format& Fader<T>::Format::setQuasiRoundingPrecision(const int& n)
{
    roundingFactor = 0;
    quasiRoundingFactor = powerOfTen(n);
    return *this;
}

template <typename T>
Fader<T>::Fader(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, T& value_, const Format& format_)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    setup(offset_, value_, format_);
}

template <typename T>
Fader<T>::~Fader() = default;

template <typename T>
void Fader<T>::placeStrip()
{
    // Reads position and localRect, so it has to follow updatePosition() whenever either may have
    // changed.
    stripRect = Rectf(position.x, position.y + 3.0f, position.x + localRect.getWidth(), position.y + 6.0f);
}

template <typename T>
void Fader<T>::setup(vec2 offset_, T& value_, const Format& format_)
{
    format = format_;
    message = format.message;
    unitLabel = format.unitLabel;
    offset = offset_;

    localRect = Rectf(0.0f, 0.0f, format.size.x, format.size.y);
    align = format.align;
    verticalAlign = format.verticalAlign;
    updatePosition();
    placeStrip();

    value = &value_;
    lastValue = value_;
    roundingFactor = format.roundingFactor;

    // A scale needs two ends: no breakpoints give 0 to 100, and a single 50 gives 0 to 50. The
    // values are expected in ascending order, because setHandlePosByValue() finds the segment by
    // counting those below the value.
    breakpoints = format.scaleBreakpoints;
    if (breakpoints.empty())
        breakpoints = {0.0f, 100.0f};
    else if (breakpoints.size() == 1)
        breakpoints = {0.0f, breakpoints[0]};
    minValue = fromFloat<T>(breakpoints.front());
    maxValue = fromFloat<T>(breakpoints.back());

    defaultValue = std::min(std::max(format.defaultValue, minValue), maxValue);

    // N breakpoints need N - 1 shares; a list of another length is dropped for equal ones. The
    // division makes the sum 1, so {1, 3} becomes {0.25, 0.75}. Shares must be above zero, since
    // both the sum and the single shares serve as divisors.
    spaceRatio = format.breakpointSpaceRatio;
    if (spaceRatio.empty() || spaceRatio.size() + 1 != breakpoints.size())
        spaceRatio.assign(breakpoints.size() - 1, 1.0f);
    const float sum = std::accumulate(spaceRatio.begin(), spaceRatio.end(), 0.0f);
    for (float& share : spaceRatio)
        share /= sum;

    TextArray::Format field;
    field.setText(format.label)
        .setTooltip(format.message)
        .setSize(vec2(45.0f, 20.0f))
        .setVerticalAlign(1)
        .setTextAlign(2)
        .setMaxLength(8)
        .setColor(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorBorder(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorText(ColorA(format.colorText, 1.0f))
        .setColorLabel(ColorA(format.colorLabel, 1.0f))
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 1.0f))
        .setColorBorderFocused(ColorA(format.colorHandle, 1.0f))
        .setColorDisabled(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorBorderDisabled(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorLabelDisabled(ColorA(format.colorDisabledLabel, 1.0f))
        .setUniqueValues(format.uniqueValues)
        .setDefaultText(std::to_string(defaultValue));
    field.roundingFactor = format.roundingFactor;
    field.quasiRoundingFactor = format.quasiRoundingFactor;

    // The field is bound to the same variable as the strip, so a typed value needs no message to
    // the fader: update() finds it by comparing with lastValue.
    textField = std::make_shared<TextArrayNumeric<T>>(rect, clipRect, vec2(format.textHorizontalOffset, 0.0f), value_,
                                                      format.textMin, format.textMax, field, nullptr);
    textField->increments = {format.incrementVals.first, format.incrementVals.second};
    // Comes last because it needs the strip's width, the breakpoints and the normalised shares.
    setHandlePosByValue();
}

// Turns the distance from the strip's left end into a fraction t of its width, finds the segment
// whose shares reach t and interpolates inside it. With breakpoints {0, 10, 100}, shares {0.25,
// 0.75} and width 200, a press 100 from the left gives t = 0.5, hence 10 + 90 * 0.25 / 0.75 = 40.
// The callback runs on every call, even if the value comes out the same.
template <typename T>
void Fader<T>::setHandlePos(float x)
{
    const float w = stripRect.getWidth();
    handlePos = std::min(std::max(x - position.x, 0.0f), w);
    const float t = w > 0.0f ? handlePos / w : 0.0f;
    // Stands if no segment takes t: the float shares can add up to slightly less than 1, and the
    // right end must still give the maximum.
    float v = static_cast<float>(maxValue);
    float c = 0.0f;
    for (size_t i = 0; i < spaceRatio.size() && i + 1 < breakpoints.size(); ++i) {
        if (t <= c + spaceRatio[i]) {
            v = breakpoints[i] + (breakpoints[i + 1] - breakpoints[i]) * (t - c) / spaceRatio[i];
            break;
        }
        c += spaceRatio[i];
    }
    // Rounds to the nearest step, halves upward: with factor 10, 2.34 becomes 2.3 and -2.25
    // becomes -2.2.
    if (roundingFactor != 0) {
        const float product = v * static_cast<float>(roundingFactor);
        v = static_cast<float>(std::floor(static_cast<double>(product) + 0.5) / roundingFactor);
    }
    // For int the fraction is cut off here, after any rounding: 40.7 is stored as 40 without a
    // factor and as 41 with factor 1.
    const T written = fromFloat<T>(v);
    *value = written;
    // Marks the value as known, so update() does not move the handle from the pointer to the spot
    // of the rounded value.
    lastValue = written;
    if (callbackValueChanged)
        callbackValueChanged();
}

// The inverse of setHandlePos(): k counts the breakpoints below the value, which therefore lies in
// segment k - 1. With breakpoints {0, 10, 100}, shares {0.25, 0.75} and width 200, the value 40
// gives k = 2 and 200 * (0.25 + 0.75 * 30 / 90) = 100.
template <typename T>
void Fader<T>::setHandlePosByValue()
{
    const float w = stripRect.getWidth();
    const T v = *value;
    size_t k = 0;
    for (float b : breakpoints) {
        if (v > breakpointAs<T>(b))
            ++k;
    }
    // A value at or below the first breakpoint puts the handle at the left end, one above the last
    // at the right end; the variable itself keeps its out-of-range value.
    if (k == 0) {
        handlePos = 0.0f;
    } else if (k == breakpoints.size()) {
        handlePos = w;
    } else {
        const size_t i = k - 1;
        float c = 0.0f;
        for (size_t j = 0; j < i; ++j)
            c += spaceRatio[j];
        const float bi = breakpoints[i];
        handlePos = w * (c + spaceRatio[i] * (static_cast<float>(v) - bi) / (breakpoints[k] - bi));
    }
    lastValue = v;
}

template <typename T>
void Fader<T>::setFaderAlign()
{
    updatePosition();
    placeStrip();
}

template <typename T>
Rectf Fader<T>::hitArea() const
{
    // Presses in the margin beyond either end are accepted too; setHandlePos() clamps them to the
    // ends of the scale.
    return Rectf(stripRect.x1 - 3.0f, stripRect.y1 - 3.0f, stripRect.x2 + 3.0f, stripRect.y2 + 3.0f);
}

template <typename T>
void Fader<T>::updateWarning(bool warning_)
{
    // A change asked for while hidden is not remembered; as the flag keeps its old state, the same
    // call takes effect once the fader is visible.
    if (!isVisible() || warning_ == warning)
        return;
    warning = warning_;
    const ColorA text(warning ? format.colorWarning : format.colorText, 1.0f);
    const ColorA caption(warning ? format.colorWarning : format.colorLabel, 1.0f);
    // The field is marked for redrawing only if a colour really differs. The unit text needs no
    // such step, because draw() picks its colour from the flag.
    if (textField->format.colorText != text) {
        textField->format.colorText = text;
        textField->dirty = true;
    }
    if (textField->format.colorLabel != caption) {
        textField->format.colorLabel = caption;
        textField->dirty = true;
    }
    dirty = true;
}

template <typename T>
void Fader<T>::setDefaultValue(T v)
{
    if (v == defaultValue)
        return;
    defaultValue = v;
    textField->setDefaultText(std::to_string(v));
}

// Leaves exactly one of the two factors non-zero: n = 2 gives rounding 100 and display 0, or with
// quasi 0 and 100. The fader's own copy serves the strip, the field's copies serve the field. The
// current value is not rounded again.
template <typename T>
void Fader<T>::setRoudingPrecision(int n, bool quasi)
{
    const int factor = powerOfTen(n);
    const int rounding = quasi ? 0 : factor;
    const int display = quasi ? factor : 0;
    roundingFactor = rounding;
    if (textField->format.roundingFactor != rounding)
        textField->format.roundingFactor = rounding;
    if (textField->format.quasiRoundingFactor != display)
        textField->format.quasiRoundingFactor = display;
}

template <typename T>
void Fader<T>::onValueChanged(std::function<void()> f)
{
    // Copied first and moved second; the other way round the strip would receive an emptied
    // function.
    callbackValueChanged = f;
    textField->callbackFinished = std::move(f);
}

template <typename T>
void Fader<T>::update()
{
    if (!isVisible())
        return;
    // Catches writes by the field or the owner and runs no callback for them. While hidden the
    // check is skipped and lastValue stays old, so the handle catches up once the fader is shown.
    if (*value != lastValue) {
        setHandlePosByValue();
        dirty = true;
    }
    textField->update();
}

template <typename T>
void Fader<T>::draw()
{
    if (!isVisible())
        return;
    // Later choices override earlier ones: dragging beats hover, and disabled beats both as well
    // as the warning colour.
    Color handle = hover ? format.colorHoverHandle : format.colorHandle;
    if (dragging)
        handle = format.colorFocusHandle;
    Color unitColor = warning ? format.colorWarning : format.colorLabel;
    const std::vector<Color>* stops = &format.colorStrip;
    if (!enabled) {
        stops = &format.colorStripDisabled;
        handle = format.colorDisabledHandle;
        unitColor = format.colorDisabledLabel;
    }

    const float w = stripRect.getWidth();
    // n + 1 colours make n gradients of equal width, whatever the breakpoints: three colours on a
    // width of 200 give two parts of 100. A single colour gives n = 0 and no strip.
    const int n = static_cast<int>(stops->size()) - 1;
    for (int j = 0; j < n; ++j) {
        const Rectf part(stripRect.x1 + j * w / n, stripRect.y1, stripRect.x1 + (j + 1) * w / n, stripRect.y2);
        Draw::rectGradient(part, ColorA((*stops)[j], 1.0f), ColorA((*stops)[j + 1], 1.0f));
    }

    const vec2 centre(stripRect.x1 + handlePos, (stripRect.y1 + stripRect.y2) * 0.5f);
    // The larger, translucent diamond goes first, so that it remains as a dark rim of 2 around the
    // handle.
    Draw::diamond(centre, ColorA(0.08f, 0.08f, 0.08f, 0.4f), 7.0f);
    Draw::diamond(centre, ColorA(handle, 1.0f), 5.0f);

    textField->draw();

    if (!unitLabel.empty()) {
        const Rectf& fieldRect = textField->rect;
        Draw::text(unitLabel, vec2(fieldRect.x2 + 5.0f, fieldRect.y2 - 5.0f), ColorA(unitColor, 1.0f), 0, 13.0f);
    }
}

template <typename T>
void Fader<T>::resize()
{
    // handlePos is measured from the strip's left end, so the handle moves along with the strip
    // without being worked out again.
    updatePosition();
    placeStrip();
    textField->resize();
    dirty = true;
}

template <typename T>
void Fader<T>::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled() || !enabled || !isVisible())
        return;
    const Rectf hit = hitArea();
    if (contains(hit, vec2(event.getPos()))) {
        requestTooltip(message, hit);
        hover = true;
        dirty = true;
    } else if (hover) {
        hover = false;
        dirty = true;
    }
    textField->mouseMove(event);
}

template <typename T>
void Fader<T>::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible() || !enabled)
        return;
    if (contains(hitArea(), vec2(event.getPos()))) {
        dragging = true;
        setHandlePos(static_cast<float>(event.getX()));
        dirty = true;
    }
    textField->mouseDown(event);
}

template <typename T>
void Fader<T>::mouseDrag(fw::MouseEvent& event)
{
    if (!isVisible() || !enabled)
        return;
    // The flag set by the press decides, not the pointer's place, so a drag goes on after the
    // pointer leaves the strip.
    if (dragging) {
        setHandlePos(static_cast<float>(event.getX()));
        dirty = true;
    }
    textField->mouseDrag(event);
}

template <typename T>
void Fader<T>::mouseUp(fw::MouseEvent&)
{
    // Done without testing visibility or the enabled flag, so that a fader hidden or disabled in
    // mid-drag does not resume dragging later.
    dragging = false;
    dirty = true;
}

template <typename T>
void Fader<T>::mouseDoubleClick(fw::MouseEvent& event)
{
    textField->mouseDoubleClick(event);
    // A double-click meant for a dialog above, or on a disabled fader, leaves the value alone.
    if (event.isHandled() || !enabled || !isVisible() || !contains(hitArea(), vec2(event.getPos())))
        return;
    T v = defaultValue;
    // The default is rounded like strip input, so 0.126 with factor 100 is stored as 0.13. An int
    // default has no fraction to round.
    if constexpr (std::is_floating_point_v<T>) {
        if (roundingFactor != 0)
            v = static_cast<T>(std::floor(static_cast<double>(v) * roundingFactor + 0.5) / roundingFactor);
    }
    *value = v;
    lastValue = v;
    // lastValue already equals the new value, so update() would see no change; the handle has to
    // be moved here.
    setHandlePosByValue();
}

template <typename T>
void Fader<T>::keyDown(fw::KeyEvent& event)
{
    if (!isVisible())
        return;
    textField->keyDown(event);
}

template <typename T>
bool Fader<T>::newRender()
{
    // Returns before asking the field, so a redraw the field wants at the same time is reported by
    // a later call.
    if (dirty) {
        dirty = false;
        return true;
    }
    const bool fieldChanged = textField->newRender();
    if (fieldChanged)
        dirty = false;
    return fieldChanged;
}

template <typename T>
void Fader<T>::setEnabled(bool enabled_)
{
    enabled = enabled_;
    textField->setEnabled(enabled_);
    dirty = true;
}

template <typename T>
void Fader<T>::setHidden(bool hidden_)
{
    hidden = hidden_;
    textField->setHidden(hidden_);
    dirty = true;
}

// The member bodies are visible only in this source file, so another number type needs a line here
// and its extern counterpart in the header, or its users will not link.
template class Fader<int>;
template class Fader<float>;
template class Fader<double>;

} // namespace ks
