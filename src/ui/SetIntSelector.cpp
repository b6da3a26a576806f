/*
 * Builds rows of cells from left to right, with one running position that starts at the title
 * offset. Cells share the owner's origin and bound int by pointer and get their own copy of the
 * callback, so the selector has to stay in place while they live. Drawing and input are left to
 * the cells and the base class.
 */
#include "ui/SetIntSelector.h"

#include <memory>

namespace ks {

namespace {
constexpr Color kStepGround(0.18f, 0.18f, 0.18f);
} // namespace

SetIntSelector::SetIntSelector(Rectf& parentRect_, Rectf& clipRect_, std::function<void(int)> callback,
                               int& value, const vec2& offset_, const Format& format)
    : ValueSelector(parentRect_, clipRect_, offset_, format)
{
    vec2 at = getTitleOffset();
    const int count = static_cast<int>(format.labels.size());
    for (int i = 0; i < count; ++i) {
        // The cell copies i into its own int, so the reference parameter does not outlive the loop
        // variable.
        children.push_back(std::make_shared<SelectorButton>(buttonSize, at, &origin, i, format.labels[i], callback,
                                                            &value));
        // With buttons 40 wide and a spacing of 2, the cells start 0, 42 and 84 from the title
        // offset.
        at.x += buttonSize.x + spacing;
    }
    const vec2 square(buttonSize.y, buttonSize.y);
    for (int step : {-1, 1}) {
        auto stepper = std::make_shared<SelectorButtonAdd>(square, at, &origin, step, 0, count - 1, callback, &value,
                                                           false);
        // The cell's constructor has already copied the default ground into color, so both are
        // replaced.
        stepper->colorNormal = kStepGround;
        stepper->color = kStepGround;
        children.push_back(stepper);
        at.x += square.x + spacing;
    }
    finishLayout();
}

SetIntSelector::~SetIntSelector() = default;

void SetIntSelector::setValueRef(int& value)
{
    rebindValue(value);
}

ABmodeSelector::ABmodeSelector(Rectf& parentRect_, Rectf& clipRect_, std::function<void(int)> callback, int& value,
                               const vec2& offset_, const Format& format)
    : ValueSelector(parentRect_, clipRect_, offset_, format)
{
    vec2 at = getTitleOffset();
    const char* captions[] = {"A+B", "A", "B"};
    for (int i = 0; i < 3; ++i) {
        children.push_back(std::make_shared<SelectorButton>(buttonSize, at, &origin, i, captions[i], callback, &value));
        at.x += buttonSize.x + spacing;
    }
    finishLayout();
}

ABmodeSelector::~ABmodeSelector() = default;

} // namespace ks
