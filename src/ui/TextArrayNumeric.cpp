/*
 * Moves one number between the owner's variable and the label's text. A commit goes through
 * readNumber, rounding, fromDisplay and the clamp into the variable, and formatValue then writes
 * the text anew; shownText goes the other way through toDisplay. The limits are in stored units,
 * so clamping comes after fromDisplay. lastShown holds the value behind the current text, and
 * syncFromValue compares the variable with it.
 */
#include "ui/TextArrayNumeric.h"

#include "core/StatusMessages.h"
#include "utils/Text.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <type_traits>
#include <utility>

namespace ks {

namespace {

template <typename T>
T fromReading(float x)
{
    if constexpr (std::is_integral_v<T>) {
        // Truncated toward zero; a reading beyond the type's range would be undefined.
        if (std::isnan(x))
            return 0;
        // Double holds both int limits exactly, while 2147483647 as a float would round up to
        // 2147483648 and the cast could overflow. -2.7 gives -2 and 3e9 gives 2147483647.
        const double t = std::trunc(static_cast<double>(x));
        if (t <= static_cast<double>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (t >= static_cast<double>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(t);
    } else {
        return static_cast<T>(x);
    }
}

// Rounds to steps of 1/factor, halves upward: 2.37 with factor 10 is 23.7 + 0.5, floored to 24, so
// 2.4. The factor must not be 0; callers test it first.
template <typename T>
T roundTo(T v, int factor)
{
    return static_cast<T>(std::floor(static_cast<double>(v) * factor + 0.5) / factor);
}

template <typename T>
bool differs(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a) || std::isnan(b))
            return true;
    }
    return a != b;
}

} // namespace

template <typename T>
std::shared_ptr<const NumericAdapter<T>> NumericAdapter<T>::createOffsetAdapter(T k)
{
    auto adapter = std::make_shared<NumericAdapter<T>>();
    // With k = 1 a stored 0 shows as 1, and a typed 1 is stored as 0.
    adapter->toDisplay = [k](T v) { return static_cast<T>(v + k); };
    adapter->fromDisplay = [k](T v) { return static_cast<T>(v - k); };
    return adapter;
}

template <typename T>
TextArrayNumeric<T>::TextArrayNumeric(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, T& value_, T min, T max,
                                      const TextArray::Format& format_,
                                      std::shared_ptr<const NumericAdapter<T>> adapter_)
    : TextArray(parentRect_, clipRect_, offset_, format_)
{
    // An adapter with two empty functions replaces a null one, so later code tests the functions
    // but not the pointer.
    if (!adapter_)
        adapter_ = std::make_shared<NumericAdapter<T>>();
    value = &value_;
    lastShown = value_;
    minValue = min;
    maxValue = max;
    adapter = std::move(adapter_);
    formatValue();
    resize();
}

template <typename T>
TextArrayNumeric<T>::~TextArrayNumeric() = default;

template <typename T>
T TextArrayNumeric<T>::readNumber(const std::string& text)
{
    return fromReading<T>(utils::parseNumber(text));
}

template <typename T>
void TextArrayNumeric<T>::setDefaultText(const std::string& text)
{
    // With an offset of 1, "0" is kept as "1", because commitText compares the default with the
    // label's text.
    T x = readNumber(text);
    if (adapter->toDisplay)
        x = adapter->toDisplay(x);
    defaultText = std::to_string(x);
}

// Writes just the variable; lastShown stays behind, so the next syncFromValue sees the difference
// and rewrites the text. With a maximum of 300, 298 plus 5 gives 300.
template <typename T>
void TextArrayNumeric<T>::step(T delta)
{
    T v = static_cast<T>(*value + delta);
    if (v < minValue)
        v = minValue;
    else if (v > maxValue)
        v = maxValue;
    *value = v;
}

template <typename T>
void TextArrayNumeric<T>::increment(bool shift)
{
    step(increments[shift ? 1 : 0]);
}

template <typename T>
void TextArrayNumeric<T>::decrement(bool shift)
{
    step(static_cast<T>(-increments[shift ? 1 : 0]));
}

template <typename T>
void TextArrayNumeric<T>::commitText()
{
    T x = readNumber(label.text);
    if constexpr (std::is_floating_point_v<T>) {
        if (format.roundingFactor != 0)
            x = roundTo(x, format.roundingFactor);
    }
    // With an offset of 1 and a range of 0 to 9, a typed 12 becomes 11, is clamped to 9 and shows
    // as 10.
    if (adapter->fromDisplay)
        x = adapter->fromDisplay(x);
    // The default may lie outside the range on purpose.
    if (label.text != defaultText && (x < minValue || x > maxValue)) {
        x = x < minValue ? minValue : maxValue;
        // The value shown is not the one typed: the status line says why.
        pushStatusMessage(rangeText(), false);
    }
    *value = x;
    // Keeps syncFromValue from taking this commit for a change made elsewhere.
    lastShown = x;
    formatValue();
    layoutText();
}

template <typename T>
void TextArrayNumeric<T>::syncFromValue()
{
    if (!differs(*value, lastShown))
        return;
    formatValue();
    layoutText();
    lastShown = *value;
    dirty = true;
}

template <typename T>
void TextArrayNumeric<T>::formatValue()
{
    label.setText(shownText(*value));
}

template <typename T>
std::string TextArrayNumeric<T>::shownText(T stored) const
{
    T d = stored;
    if (adapter->toDisplay)
        d = adapter->toDisplay(d);
    if constexpr (std::is_floating_point_v<T>) {
        // Rounds the text alone; the variable keeps its precision.
        if (format.quasiRoundingFactor > 0)
            d = roundTo(d, format.quasiRoundingFactor);
    }
    std::stringstream out;
    out << d;
    return out.str();
}

template <typename T>
std::string TextArrayNumeric<T>::rangeText() const
{
    std::string name = format.text;
    while (!name.empty() && (name.back() == ':' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        name = "The value";
    // A negating adapter turns the range 1 to 5 into "-1" and "-5", which are swapped below.
    std::string low = shownText(minValue);
    std::string high = shownText(maxValue);
    // An adapter may turn the order round.
    if (adapter->toDisplay && adapter->toDisplay(minValue) > adapter->toDisplay(maxValue))
        std::swap(low, high);
    return name + " must be between " + low + " and " + high;
}

// The template bodies live in this file, so another number type needs its lines here and the
// extern ones in the header.
template struct NumericAdapter<int>;
template struct NumericAdapter<float>;
template struct NumericAdapter<double>;
template class TextArrayNumeric<int>;
template class TextArrayNumeric<float>;
template class TextArrayNumeric<double>;

} // namespace ks
