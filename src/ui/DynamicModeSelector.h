#pragma once
// Selectors of a live segment's dynamic mode. Modes: 8 x c + v is variant v (0..7, shown "1" to
// "8") of category c (0 "DOTS", 1 "STROBE", 2 "PULSE", 3 "FADE", 4 "FLASH"); 40 + c is the
// category button c of the full selector; 45 the plain colour. Each selector remembers in
// lastModes the mode last chosen per category (first variants at the start) and keeps them when
// rebound to another segment's mode. The full selector shows every variant as a button; the
// compact one a row per category with step buttons and the variant's number. Main thread only.
#include "ui/ValueSelector.h"

#include <array>
#include <functional>
#include <string>

namespace ks {

namespace dynamicMode {
inline constexpr int categories = 5;
inline constexpr int variants = 8;
inline constexpr int firstCategoryButton = 40;
inline constexpr int colour = 45;
const std::array<std::string, categories>& categoryNames();
} // namespace dynamicMode

class DynamicModeSelector : public ValueSelector {
public:
    DynamicModeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& mode,
                        const vec2& offset, const Format& format);
    ~DynamicModeSelector() override;

    // Binds the category, variant and colour buttons to another mode; lastModes stay.
    void setValueRef(int& mode);

    std::array<int, dynamicMode::categories> lastModes{0, 8, 16, 24, 32};
};

class CompactDynamicModeSelector : public ValueSelector {
public:
    CompactDynamicModeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, int& mode,
                               const vec2& offset, const Format& format);
    ~CompactDynamicModeSelector() override;

    // Binds the category, step and colour buttons to another mode; the indicators follow
    // lastModes, which stay.
    void setValueRef(int& mode);

    std::array<int, dynamicMode::categories> lastModes{0, 8, 16, 24, 32};
};

} // namespace ks
