/*
 * Gives the cells of the favourite grids their mouse handling, state and drawing, through a shared
 * template and two concrete kinds, one for colours and one for live programs. A cell reaches its
 * data through three pointers, to the live value, the stored value and the used flag, and the
 * stored value counts only while that flag is set. Presses and the "Update" entry write through
 * the virtual storeValue, and apply hands the stored value to the owner's callback. The owner must
 * set notUsedElsewhere before a press on an empty slot or an "Update", because calling an empty
 * std::function throws.
 */
#include "live/SelectorFavoriteRect.h"

#include "draw/Draw.h"
#include "ui/FavoriteColors.h"
#include "ui/Menu.h"

#include <utility>

namespace ks {

namespace {

constexpr float kFontSize = 13.0f;
constexpr ColorA kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr ColorA kHoverOverlay(1.0f, 1.0f, 1.0f, 0.5f);
constexpr float kOutline = 2.0f;

// Top-left of a one-line text centred in `area` (relative to the owner), moved to its baseline.
vec2 centredLine(const std::string& text, const Rectf& area)
{
    const vec2 size = Draw::textWidth(text, kFontSize);
    // A 20 x 14 text in a 50 x 20 area at (0, 0) gets the margins (15, 3) and is drawn at (15, 15)
    // once the 12 for the baseline is added.
    return area.getUpperLeft() + (area.getSize() - size) * 0.5f + vec2(0.0f, 12.0f);
}

} // namespace

// ---- SelectorFavoriteRect ----

template <typename T>
SelectorFavoriteRect<T>::SelectorFavoriteRect(const vec2& size, const vec2& pos, vec2* origin_,
                                              std::function<void(T)> apply_, T* current_, T* stored_, bool* used_)
    : SelectorRect(size, pos, origin_), stored(stored_), current(current_), used(used_),
      applyCallback(std::move(apply_))
{
    plusPos = centredTextPos("+");
}

template <typename T>
void SelectorFavoriteRect<T>::update()
{
    // The flag is tested first because an erased slot keeps its old value, which may still equal
    // the live one.
    if (*used && isCurrent())
        state = Selected;
}

template <typename T>
void SelectorFavoriteRect<T>::apply()
{
    // The argument is a copy of the slot's value, but for a mode the copied list still points at
    // the slot's own segments, so the receiver must copy their values and not keep the pointers.
    applyCallback(T(*stored));
    state = Selected;
}

template <typename T>
void SelectorFavoriteRect<T>::mouseDrag(fw::MouseEvent& event)
{
    if (!contains(event)) {
        state = Normal;
        return;
    }
    state = Hover;
    // Drag events keep coming while the pointer stays inside. Once the callback has made the
    // stored value the live one, isCurrent stops it from being applied again.
    if (event.isLeftDown() && *used && !isCurrent())
        apply();
}

template <typename T>
void SelectorFavoriteRect<T>::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    if (!contains(event)) {
        state = Normal;
        return;
    }
    state = Hover;
    if (event.getInitiator() != fw::MouseEvent::Left)
        return;
    // A refused value leaves the flag false, so the press then ends without a callback; a value
    // just stored is applied at once by the test below.
    if (!*used && notUsedElsewhere(*current))
        storeValue(*current);
    if (*used)
        apply();
}

template <typename T>
void SelectorFavoriteRect<T>::mouseUp(fw::MouseEvent& event)
{
    if (!event.isHandled() && contains(event) && event.getInitiator() == fw::MouseEvent::Right)
        showRightClickMenu(event);
}

template <typename T>
void SelectorFavoriteRect<T>::storeValue(const T& value)
{
    *used = true;
    *stored = value;
}

template <typename T>
void SelectorFavoriteRect<T>::updateFromCurrent()
{
    // Going through the virtual storeValue gives a mode cell its deep copy here as well.
    if (notUsedElsewhere(*current))
        storeValue(*current);
}

template <typename T>
bool SelectorFavoriteRect<T>::isCurrent()
{
    return *stored == *current;
}

template <typename T>
void SelectorFavoriteRect<T>::drawEmpty()
{
    updateColor();
    Draw::rect(screenRect(), ColorA(color, 1.0f));
    drawText("+", plusPos);
}

template <typename T>
void SelectorFavoriteRect<T>::drawStateMarks(const Rectf& onScreen) const
{
    if (state == Hover)
        Draw::rect(onScreen, kHoverOverlay);
    else if (state == Selected)
        Draw::rectOutline(onScreen, kWhite, kOutline);
}

// The template bodies live in this source file and the header declares these instantiations
// extern, so a cell for another type needs its own line here.
template class SelectorFavoriteRect<Color>;
template class SelectorFavoriteRect<LiveControlSegmentList>;

// ---- SelectorButtonFavoriteColor ----

SelectorButtonFavoriteColor::SelectorButtonFavoriteColor(const vec2& size, const vec2& pos, vec2* origin_,
                                                         std::function<void(Color)> apply_, Color* current_,
                                                         Color* stored_, bool* used_)
    : SelectorFavoriteRect<Color>(size, pos, origin_, std::move(apply_), current_, stored_, used_),
      favorites(FavoriteColors::get())
{
}

void SelectorButtonFavoriteColor::draw()
{
    if (!*used) {
        drawEmpty();
        return;
    }
    const Rectf onScreen = screenRect();
    Draw::rect(onScreen, ColorA(*stored, 1.0f));
    drawStateMarks(onScreen);
}

void SelectorButtonFavoriteColor::showRightClickMenu(fw::MouseEvent& event)
{
    favorites->showRightClickMenu(
        event, [this] { updateFromCurrent(); }, [this] { *used = false; }, false);
}

// ---- SelectorButtonFavoriteMode ----

SelectorButtonFavoriteMode::SelectorButtonFavoriteMode(const vec2& size, const vec2& pos, vec2* origin_,
                                                       std::function<void(LiveControlSegmentList)> apply_,
                                                       LiveControlSegmentList* current_,
                                                       LiveControlSegmentList* stored_, bool* used_)
    : SelectorFavoriteRect<LiveControlSegmentList>(size, pos, origin_, std::move(apply_), current_, stored_, used_)
{
}

void SelectorButtonFavoriteMode::storeValue(const LiveControlSegmentList& value)
{
    *used = true;
    // The slot is emptied before the copying starts, so `value` must not be the slot's own list.
    // Null segments are left out, which can make the stored list shorter than the given one.
    stored->clear();
    for (const auto& segment : value)
        if (segment)
            stored->push_back(std::make_shared<LiveControlSegment>(*segment));
}

bool SelectorButtonFavoriteMode::hasSameSegments(const LiveControlSegmentList& other) const
{
    if (stored->size() != other.size())
        return false;
    for (size_t i = 0; i < other.size(); ++i) {
        const auto& a = (*stored)[i];
        const auto& b = other[i];
        // With a null on either side the pointers are compared, so two nulls match and a null
        // never matches a segment; otherwise the segments are compared by value.
        if (!a || !b ? a != b : *a != *b)
            return false;
    }
    return true;
}

bool SelectorButtonFavoriteMode::isCurrent()
{
    return hasSameSegments(*current);
}

std::string SelectorButtonFavoriteMode::modeText(int mode)
{
    static const char* const families[] = {"DO", "ST", "PU", "FA", "FL", "CO"};
    static const char* const digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "0"};
    // A negative mode is sent as 0, so it reads as that.
    const int m = liveControl::clampMode(mode);
    if (m == LiveControlSegment::colourMode)
        return "CO";
    // Eight modes per family: 17 gives 17 / 8 = 2 and 17 % 8 = 1, which reads "PU2".
    if (m < 40)
        return std::string(families[m / 8]) + digits[m % 8];
    // From 40 on the digit is "0": 42 takes family 2 and reads "PU0", while 46 falls to the last
    // family and reads "CO0".
    return std::string(families[m <= 44 ? m - 40 : 5]) + digits[8];
}

Color SelectorButtonFavoriteMode::textColorOn(const Color& ground)
{
    const float sum = ground.r + ground.g + ground.b;
    // White adds up to 3.0 and gets grey 0.8; a ground with the sum 1.8 gets grey 0.4.
    if (sum > 1.5f)
        return Color::gray(sum / 3.0f - 0.2f);
    return Color::white();
}

std::string SelectorButtonFavoriteMode::getModeText(size_t i) const
{
    return modeText((*stored)[i]->mode);
}

Color SelectorButtonFavoriteMode::getTextColor(size_t i) const
{
    return textColorOn((*stored)[i]->color);
}

void SelectorButtonFavoriteMode::draw()
{
    if (!*used) {
        drawEmpty();
        return;
    }
    const size_t count = stored->size();
    if (count != 1 && count != 2)
        return;
    // getModeText and getTextColor dereference their segment unchecked, so a null has to end the
    // drawing here.
    for (const auto& segment : *stored)
        if (!segment)
            return;
    // One segment fills the cell; two share it, A above B.
    auto areaOf = [&](size_t i) {
        Rectf area = rect;
        if (count == 2) {
            // A cell from y 100 to 140 has half = 20, so part A covers 100 to 120 and part B 120
            // to 140.
            const float half = rect.getHeight() * 0.5f;
            area.y1 = rect.y1 + half * static_cast<float>(i);
            area.y2 = area.y1 + half;
        }
        return area;
    };
    for (size_t i = 0; i < count; ++i)
        Draw::rect(areaOf(i).getOffset(*origin), ColorA((*stored)[i]->color, 1.0f));
    // Drawn between the fills and the texts, so the hover overlay does not wash out the mode
    // codes.
    drawStateMarks(screenRect());
    for (size_t i = 0; i < count; ++i) {
        const std::string text = getModeText(i);
        Draw::text(text, centredLine(text, areaOf(i)) + *origin, ColorA(getTextColor(i), 1.0f), 0, kFontSize);
    }
}

void SelectorButtonFavoriteMode::showRightClickMenu(fw::MouseEvent& event)
{
    auto menu = Menu::create();
    menu->addItem("Update", [this] { updateFromCurrent(); });
    // Erasing clears the flag and leaves the old value in the slot until the next storeValue
    // replaces it.
    menu->addItem("Erase", [this] { *used = false; });
    menu->addSeparator();
    menu->addItem("Reset", [this] {
        if (resetCallback)
            resetCallback();
    });
    menu->open(vec2(event.getPos()));
    event.setHandled();
}

} // namespace ks
