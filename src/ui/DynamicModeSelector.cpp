/*
 * Lays out two grids that edit one integer mode owned by the caller, with a row per category and a
 * tall colour button at the right. The clickable cells get the callback and a pointer to the mode,
 * and the cells of a row share one slot of lastModes. That slot ties a category to its variants.
 * The order of insertion matters: the colour button takes its height and place from the child
 * pushed last before it, and finishLayout() runs once all children are in.
 */
#include "ui/DynamicModeSelector.h"

#include <memory>

namespace ks {

namespace {
constexpr Color kGrey(0.18f, 0.18f, 0.18f);
constexpr float kCategoryWidth = 70.0f;

void paintGrey(SelectorRect& cell)
{
    cell.colorNormal = kGrey;
    cell.color = kGrey;
}
} // namespace

// Built on the first call, so it is ready even for code that runs during static initialisation,
// and the reference stays valid afterwards. The order of the names must follow the category index
// c.
const std::array<std::string, dynamicMode::categories>& dynamicMode::categoryNames()
{
    static const std::array<std::string, categories> names{"DOTS", "STROBE", "PULSE", "FADE", "FLASH"};
    return names;
}

using namespace dynamicMode;

DynamicModeSelector::DynamicModeSelector(Rectf& parentRect_, Rectf& clipRect_, std::function<void(int)> callback,
                                         int& mode, const vec2& offset_, const Format& format)
    : ValueSelector(parentRect_, clipRect_, offset_, format)
{
    const float w = buttonSize.x, h = buttonSize.y, s = spacing;
    const vec2 start = getTitleOffset();
    for (int c = 0; c < categories; ++c) {
        // Category ids start at 40, just past the last variant id 39, so the two ranges never
        // meet: c = 2 gives id 42 and the slot lastModes[2].
        auto button = std::make_shared<SelectorButtonMode>(vec2(kCategoryWidth, h), start + vec2(0.0f, c * (h + s)),
                                                           &origin, firstCategoryButton + c, categoryNames()[c],
                                                           callback, &mode, &lastModes[c]);
        paintGrey(*button);
        children.push_back(button);
    }
    // The id packs row and column, while the caption counts from 1: c = 3, k = 4 gives mode 28,
    // shown as "5".
    for (int c = 0; c < categories; ++c)
        for (int k = 0; k < variants; ++k)
            children.push_back(std::make_shared<SelectorButtonMode>(
                buttonSize, vec2(kCategoryWidth + s + k * (w + s), start.y + c * (h + s)), &origin, variants * c + k,
                std::to_string(k + 1), callback, &mode, &lastModes[c]));
    // Relies on the last variant of the last row being the newest child; anything pushed in
    // between would change the size and place of the colour button.
    const Rectf& lastVariant = children.back()->rect;
    auto colourButton = std::make_shared<SelectorButton>(vec2(w, lastVariant.y2 - start.y),
                                                         vec2(lastVariant.x2 + s, start.y), &origin, colour,
                                                         "C\nO\nL\nO\nR", callback, &mode);
    paintGrey(*colourButton);
    children.push_back(colourButton);
    finishLayout();
}

DynamicModeSelector::~DynamicModeSelector() = default;

void DynamicModeSelector::setValueRef(int& mode)
{
    rebindValue(mode);
}

CompactDynamicModeSelector::CompactDynamicModeSelector(Rectf& parentRect_, Rectf& clipRect_,
                                                       std::function<void(int)> callback, int& mode,
                                                       const vec2& offset_, const Format& format)
    : ValueSelector(parentRect_, clipRect_, offset_, format)
{
    const float w = buttonSize.x, h = buttonSize.y, s = spacing;
    const vec2 start = getTitleOffset();
    // Each category owns a closed range of modes: c = 1 covers 8 to 15.
    for (int c = 0; c < categories; ++c)
        children.push_back(std::make_shared<SelectorButtonCompactMode>(
            vec2(kCategoryWidth, h), start + vec2(0.0f, c * (h + s)), &origin, categoryNames()[c], variants * c,
            variants * c + variants - 1, callback, &mode, &lastModes[c]));
    for (int c = 0; c < categories; ++c) {
        const int first = variants * c, last = first + variants - 1;
        const float y = start.y + c * (h + s);
        float x = kCategoryWidth + s;
        // Minus comes before plus, and x ends one cell past both, where the indicator goes: with w
        // = 20 and s = 2 the cells start at 72, 94 and 116.
        for (int step : {-1, 1}) {
            children.push_back(std::make_shared<SelectorButtonModeAdd>(buttonSize, vec2(x, y), &origin, step, first,
                                                                       last, callback, &mode, true, &lastModes[c]));
            x += w + s;
        }
        // Reads the remembered mode of its row instead of the live mode, so it has a number to
        // show for rows that are not active.
        children.push_back(std::make_shared<SelectorModeIndicator>(buttonSize, vec2(x, y), &origin, first,
                                                                   &lastModes[c]));
    }
    const Rectf& lastIndicator = children.back()->rect;
    auto colourButton = std::make_shared<SelectorButton>(vec2(w, lastIndicator.y2 - start.y),
                                                         vec2(lastIndicator.x2 + s, start.y), &origin, colour,
                                                         "C\nO\nL\nO\nR", callback, &mode);
    paintGrey(*colourButton);
    children.push_back(colourButton);
    finishLayout();
}

CompactDynamicModeSelector::~CompactDynamicModeSelector() = default;

void CompactDynamicModeSelector::setValueRef(int& mode)
{
    rebindValue(mode);
}

} // namespace ks
