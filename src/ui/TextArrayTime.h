#pragma once
// The text field of a show time: bound to an int of milliseconds owned elsewhere, shown as
// "mm:ss.mmm", read leniently (utils::parseTimeText) when an edit ends, stepped by the minutes,
// seconds or milliseconds under the cursor with the Up and Down arrows (ten times with Shift),
// and rewritten the frame after the bound int changed elsewhere. A leading "-" makes the time
// negative only when the format allows negative times. Main thread only; the int must outlive
// the field.
#include "ui/TextArray.h"

#include <functional>

namespace ks {

class TextArrayTime : public TextArray {
public:
    TextArrayTime(Rectf& parentRect, Rectf& clipRect, const vec2& offset, int& value, const TextArray::Format& format);
    ~TextArrayTime() override;

    // Centred texts start where "00:00.000" (from 100 minutes on "000:00.000") would, so the
    // text does not jump sideways as its digits change.
    void updateTextPosition() override;
    void increment(bool large) override;
    void decrement(bool large) override;
    // Reads the text into the bound int and rewrites it in the canonical form.
    void commitText() override;
    // Only a change of the bound int rewrites the text, so typing is left alone.
    void syncFromValue() override;

    // The time the current text stands for, with the sign rule.
    int readText() const;

    // Runs after every committed edit, also one that leaves the time as it was.
    std::function<void()> callbackCommit;
    // Runs after every arrow step, which writes the bound int at once.
    std::function<void()> callbackStep;
    int* value = nullptr;
    // The time the text shows.
    int shownValue = 0;
    bool allowNegative = false;

private:
    void step(int direction, bool large);
    void showValue(int ms);
};

} // namespace ks
