#pragma once
// Small helpers shared by the generated effect kinds: the shared default element, copies, change
// tracking, surfaces and QSF lines.
#include "elements/AbstractElement.h"
#include "props/DeviceSegment.h"

#include "fw/Color.h"
#include "fw/Surface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace ks::effects {

// Exact comparison; a NaN component makes two colours differ.
bool sameColor(const Color& a, const Color& b);

// The kind's default element, made on first request and shared by every caller until exit
// (library tiles and option panels start from it).
template <typename Kind>
std::shared_ptr<Kind> defaultElement()
{
    static const std::shared_ptr<Kind> element = std::make_shared<Kind>();
    return element;
}

// A member-wise copy that is no template and makes its own framebuffer on its first texture.
template <typename Kind>
std::shared_ptr<Kind> cloneEffect(const Kind& source)
{
    auto copy = std::make_shared<Kind>(source);
    copy->fboResize = true;
    copy->templateElement = false;
    return copy;
}

// One parameter of an effect beside its value at the last change check.
template <typename T>
struct Watched {
    T& last;
    const T& current;
};

template <typename T>
Watched<T> watch(T& last, const T& current)
{
    return {last, current};
}

// Copies the current value over the last one; true when they differed (colours exactly).
template <typename T>
bool takeChange(Watched<T> value)
{
    bool differs;
    if constexpr (std::is_same_v<T, Color>)
        differs = !sameColor(value.last, value.current);
    else
        differs = !(value.last == value.current);
    value.last = value.current;
    return differs;
}

// The change check of every effect kind: the times and each watched parameter are compared with
// their last values and copied over; on any difference the change listeners run. True then.
template <typename... T>
bool checkEffectChanged(AbstractElement& element, Watched<T>... parameters)
{
    bool changed = takeChange(watch(element.lastStartTime, element.startTime));
    changed |= takeChange(watch(element.lastEndTime, element.endTime));
    ((changed |= takeChange(parameters)), ...);
    if (changed)
        element.notifyChanged();
    return changed;
}

// The same kind, the same start and the same parameters (isEqual of most kinds).
bool sameKindStartAndParams(const AbstractElement& element, const AbstractElementRef& other);

// The colour as drawn on screen: simulated for white/amber/UV strips.
Color displayColor(const Color& color, bool wauMode);

// An RGB surface `width` columns wide and one row per LED of the segment; column x holds
// columnColor(x), each channel trunc(c x 255).
Surface columnSurface(int32_t width, const DeviceSegment& segment, const std::function<Color(int32_t)>& columnColor);

// trunc(value) as a 32-bit integer, held inside the integer range.
int32_t truncToInt(double value);

// "<ms>ms: setrgb <output> <fadeMs>ms > <r, g, b>\n"
std::string setRgbLine(int64_t timeMs, const std::string& output, int64_t fadeMs, const Color& color);

} // namespace ks::effects
