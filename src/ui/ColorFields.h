#pragma once
// The colour editor's numeric fields: `TextArrayHue` shows a hue in 0..1 as whole degrees and
// wraps when stepped past either end; `TextArrayColor` shows one channel in 0..1 as 0..255.
// Typed values are clamped into range. Main thread only.
#include "ui/TextArrayNumeric.h"

#include <functional>

namespace ks {

class TextArrayHue : public TextArrayNumeric<float> {
public:
    // `onChange` runs after every commit and step (the wheel turns to the new hue).
    TextArrayHue(Rectf& parentRect, Rectf& clipRect, vec2 offset, float& hue, const TextArray::Format& format,
                 std::function<void()> onChange);
    ~TextArrayHue() override;

    void increment(bool shift) override;
    void decrement(bool shift) override;
    void commitText() override;
    void formatValue() override;

    std::function<void()> onChange;
};

class TextArrayColor : public TextArrayNumeric<float> {
public:
    TextArrayColor(Rectf& parentRect, Rectf& clipRect, vec2 offset, float& channel, const TextArray::Format& format);
    ~TextArrayColor() override;

    void commitText() override;
    void formatValue() override;
};

} // namespace ks
