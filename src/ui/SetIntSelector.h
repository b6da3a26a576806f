#pragma once
// Selectors that choose one small integer from a row of captioned buttons. SetIntSelector has
// one button per caption of the format's labels, standing for the caption's index (never the
// number shown), then a decrement and an increment button; ABmodeSelector has "A+B", "A" and
// "B" for 0, 1 and 2 and ignores the labels. A captioned button only reports its value; the
// owner's callback stores it into the int it bound. The step buttons write that int themselves,
// clamped to the captions' indices, then report it. Main thread only.
#include "ui/ValueSelector.h"

#include <functional>

namespace ks {

class SetIntSelector : public ValueSelector {
public:
    SetIntSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& value,
                   const vec2& offset, const Format& format);
    ~SetIntSelector() override;

    // Binds every button to another int; captions, indices and bounds stay.
    void setValueRef(int& value);
};

class ABmodeSelector : public ValueSelector {
public:
    ABmodeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& value,
                   const vec2& offset, const Format& format);
    ~ABmodeSelector() override;
};

} // namespace ks
