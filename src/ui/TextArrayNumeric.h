#pragma once
// The text field bound to a number of the owner (int, float or double): shows the value as text,
// reads a committed text leniently (utils::parseNumber), rounds, converts and clamps it into the
// variable, steps it with the Up and Down arrows and follows changes made elsewhere. An adapter
// can sit between the stored and the shown value (LED numbers stored from 0, shown from 1).
// The field runs no callback when it writes the variable; owners hear of committed edits
// through callbackFinished. Main thread only; the variable must outlive the field.
#include "ui/TextArray.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace ks {

template <typename T>
struct NumericAdapter {
    // Stored to shown; empty shows the value as stored.
    std::function<T(T)> toDisplay;
    // Shown to stored; empty stores the value as shown.
    std::function<T(T)> fromDisplay;

    // Shows v + k for a stored v.
    static std::shared_ptr<const NumericAdapter<T>> createOffsetAdapter(T k);
};

template <typename T>
class TextArrayNumeric : public TextArray {
public:
    // An empty adapter shows the value as stored. Values outside [min, max] that the owner
    // writes are shown as they are; only commits and arrow steps clamp.
    TextArrayNumeric(Rectf& parentRect, Rectf& clipRect, vec2 offset, T& value, T min, T max,
                     const TextArray::Format& format, std::shared_ptr<const NumericAdapter<T>> adapter = nullptr);
    ~TextArrayNumeric() override;

    // Takes the text of a stored value and keeps its shown form.
    void setDefaultText(const std::string& text) override;
    void increment(bool shift) override;
    void decrement(bool shift) override;
    // Reads, rounds, adapts and clamps the text into the variable (the default text unclamped);
    // a typed value outside the range makes the status line say the range.
    void commitText() override;
    void syncFromValue() override;
    // The variable's shown form as the content, without callbackTextChanged.
    virtual void formatValue();
    // "RPM must be between 40 and 300": the field's label and its range as shown.
    std::string rangeText() const;

    // The number a text stands for, read in single precision.
    static T readNumber(const std::string& text);

    T* value = nullptr;
    T lastShown{};
    std::shared_ptr<const NumericAdapter<T>> adapter;
    // Arrow steps without and with Shift; 0 until the owner sets them.
    std::array<T, 2> increments{};
    T minValue{};
    T maxValue{};

private:
    void step(T delta);
    std::string shownText(T stored) const;
};

extern template struct NumericAdapter<int>;
extern template struct NumericAdapter<float>;
extern template struct NumericAdapter<double>;
extern template class TextArrayNumeric<int>;
extern template class TextArrayNumeric<float>;
extern template class TextArrayNumeric<double>;

} // namespace ks
