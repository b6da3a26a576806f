#pragma once
// The cells of the favourite grids: each is bound to one slot of a favourites store (a colour of
// FavoriteColors, or a favourite mode of LiveControlVariables) and to the live value its owner
// edits. A left press on an empty slot keeps the current value there, unless another favourite
// already holds it, and a used slot applies its value through the owner's callback; dragging
// applies each used favourite entered once. The second press of a double click does nothing.
// A right release opens the slot's menu ("Update", "Erase", ...). Every change is written into
// the store at once; the stores' owners save them. Main thread only; the store, the live value
// and the owner outlive the cell.
#include "live/LiveControlSegment.h"
#include "ui/SelectorRect.h"

#include "fw/Color.h"
#include "fw/Events.h"
#include "fw/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace ks {

class FavoriteColors;

template <typename T>
class SelectorFavoriteRect : public SelectorRect {
public:
    SelectorFavoriteRect(const vec2& size, const vec2& pos, vec2* origin, std::function<void(T)> apply, T* current,
                         T* stored, bool* used);

    // Selected while the slot holds the current value.
    void update() override;
    void draw() override {}
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;

    // Marks the slot used and copies the value into it.
    virtual void storeValue(const T& value);
    // Keeps the current value, unless a used favourite of the store already holds it (this one
    // too).
    virtual void updateFromCurrent();
    virtual void showRightClickMenu(fw::MouseEvent& event) = 0;
    virtual bool isCurrent();

    T* stored;
    T* current;
    bool* used;
    std::function<void(T)> applyCallback;
    std::function<void()> resetCallback;
    // True when no used favourite of the store holds the value.
    std::function<bool(T)> notUsedElsewhere;
    // Where the "+" of an empty slot stands, relative to the owner.
    vec2 plusPos{0.0f, 0.0f};

protected:
    // Applies the stored value and shows the slot selected.
    void apply();
    // The empty slot's look: the state colour and a white "+".
    void drawEmpty();
    // The hover overlay and the selected outline over a used slot.
    void drawStateMarks(const Rectf& onScreen) const;
};

// A slot of the process-wide favourite colours (their main list).
class SelectorButtonFavoriteColor : public SelectorFavoriteRect<Color> {
public:
    SelectorButtonFavoriteColor(const vec2& size, const vec2& pos, vec2* origin, std::function<void(Color)> apply,
                                Color* current, Color* stored, bool* used);

    void draw() override;
    // The shared favourite-colour menu with this slot's "Update" and "Erase".
    void showRightClickMenu(fw::MouseEvent& event) override;

    std::shared_ptr<FavoriteColors> favorites;
};

// A favourite live program: one segment, or the A and B parts drawn as an upper and a lower
// half, each with the code of its dynamic mode.
class SelectorButtonFavoriteMode : public SelectorFavoriteRect<LiveControlSegmentList> {
public:
    SelectorButtonFavoriteMode(const vec2& size, const vec2& pos, vec2* origin,
                               std::function<void(LiveControlSegmentList)> apply, LiveControlSegmentList* current,
                               LiveControlSegmentList* stored, bool* used);

    void draw() override;
    // A deep copy: the slot never shares segment objects with the live model.
    void storeValue(const LiveControlSegmentList& value) override;
    // "Update", "Erase", a separator and "Reset" (every favourite mode of the selector).
    void showRightClickMenu(fw::MouseEvent& event) override;
    bool isCurrent() override;

    // Same length and every pair of segments equal by colour, mode and speed.
    bool hasSameSegments(const LiveControlSegmentList& other) const;
    // The code shown for segment i: "DO1" to "FL8" for 0 to 39, "DO0" to "FL0" for 40 to 44,
    // "CO" for 45, "CO0" above.
    std::string getModeText(size_t i) const;
    // Grey (sum / 3 - 0.2) on a bright segment (channels adding up to more than 1.5), else white.
    Color getTextColor(size_t i) const;

    static std::string modeText(int mode);
    static Color textColorOn(const Color& ground);
};

extern template class SelectorFavoriteRect<Color>;
extern template class SelectorFavoriteRect<LiveControlSegmentList>;

} // namespace ks
