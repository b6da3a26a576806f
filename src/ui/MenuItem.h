#pragma once
// The rows of a Menu and the buttons of a menu bar. The menu places a row (rect), tells it whether
// the mouse or the keyboard points at it (hovered) and asks it for its height, its label width,
// its submenu, to draw itself and to act when chosen. A row owns its two painters, drawn left and
// right of the label. Rows are held by shared pointers; the menu listing them owns them.
// Main thread only.
#include "core/KeyShortcut.h"
#include "draw/TextLabel.h"
#include "ui/Drawables.h"

#include "fw/Color.h"
#include "fw/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class Menu;

class AbstractMenuItem {
public:
    AbstractMenuItem();
    virtual ~AbstractMenuItem();
    AbstractMenuItem(const AbstractMenuItem&) = delete;
    AbstractMenuItem& operator=(const AbstractMenuItem&) = delete;

    // True when the row did something the menu should close for.
    virtual bool activate();
    virtual float getHeight();
    virtual float getTextWidth();
    virtual bool hasSubmenu();
    virtual std::shared_ptr<Menu> getSubmenu();
    virtual void draw(float leftColumnWidth);

    // Take the painter; the former one is deleted.
    void setLeftIcon(std::unique_ptr<DrawableBase> icon);
    void setRightIcon(std::unique_ptr<DrawableBase> icon);
    // The painter's width, at least `least` (which is all there is without a painter).
    float getLeftWidth(float least) const;
    float getRightWidth(float least) const;
    // Left column, label and right part, each side at least `indent`: a menu bar button's width.
    float getWidth(float indent);
    float getIconsWidth() const;
    void setHighlightColor(const Color& color);
    void setTooltip(const std::string& text);
    // Hands a non-empty tooltip with the row's rectangle to the cursor.
    void showTooltip();

    Rectf rect;
    // A disabled row is grey, not highlighted and skipped by the arrow keys. On a menu bar
    // button it means that the bar is active instead.
    bool enabled = true;
    bool hovered = false;
    // The owning menu's enabled flag.
    bool menuEnabled = true;
    TextLabel label;
    std::string tooltip;
    // Activates the row while its menu is open; separate from the shortcut text it shows.
    KeyShortcut keyShortcut;
    std::unique_ptr<DrawableBase> leftIcon;
    std::unique_ptr<DrawableBase> rightIcon;
    Color colorHighlight{0.0f, 0.4765f, 0.7968f};
};

// A row that runs its callbacks when chosen.
class MenuItem : public AbstractMenuItem {
public:
    // An empty callback is not stored, so the row has none.
    MenuItem(const std::string& label, std::function<void()> callback);
    ~MenuItem() override;

    // Runs every callback in order; true when there is at least one.
    bool activate() override;
    float getTextWidth() override;
    // Highlight when hovered and enabled, label at the left column, then the painters.
    void draw(float leftColumnWidth) override;
    virtual void drawIcons(float leftColumnWidth);

    // Shows the shortcut's text on the right; does not make the row react to it.
    void setShortcut(const KeyShortcut& shortcut);
    void setKeyShortcut(const KeyShortcut& shortcut);
    // Label and every painter colour; draw() sets the label colour again, so the painters keep it.
    void setColor(const ColorA& color);
    // Cut with dots to `maxWidth` when it is above 0.
    void setTextFitted(std::string text, float maxWidth);

    std::vector<std::function<void()>> callbacks;
};

// Toggles a bool; the check shows while the bool differs from invertDisplay.
class CheckboxMenuItem : public MenuItem {
public:
    CheckboxMenuItem(const std::string& label, bool& value);
    ~CheckboxMenuItem() override;
    void drawIcons(float leftColumnWidth) override;

    bool* value;
    bool invertDisplay = false;
};

// The painter of the check rows: white, grey when disabled.
std::unique_ptr<DrawableBase> makeMenuCheckIcon();

// Draws the check of a check row (left box exactly as wide as the check) and its right painter.
void drawCheckRow(MenuItem& row, bool checked);

// Stores `value` into the target; the check shows while the target holds it.
template <typename T>
class EnumCheckboxMenuItem : public MenuItem {
public:
    EnumCheckboxMenuItem(const std::string& label, T& target_, T value_)
        : MenuItem(label, [&target_, value_] { target_ = value_; }), target(&target_), value(value_)
    {
        setLeftIcon(makeMenuCheckIcon());
    }
    void drawIcons(float) override { drawCheckRow(*this, *target == value); }

    T* target;
    T value;
};

// A disabled 10-point row with a line across.
class SeparatorMenuItem : public AbstractMenuItem {
public:
    SeparatorMenuItem();
    ~SeparatorMenuItem() override;
    float getHeight() override;
    void draw(float leftColumnWidth) override;
};

// A row without callback that hangs a submenu; disabled without one.
class SubmenuMenuItem : public MenuItem {
public:
    SubmenuMenuItem(const std::string& label, std::shared_ptr<Menu> submenu);
    ~SubmenuMenuItem() override;
    bool hasSubmenu() override;
    std::shared_ptr<Menu> getSubmenu() override;

    std::shared_ptr<Menu> submenu;
};

// The submenu row of a popup menu: an arrow pointing right.
class SubmenuMenuItemRow : public SubmenuMenuItem {
public:
    SubmenuMenuItemRow(const std::string& label, std::shared_ptr<Menu> submenu);
    ~SubmenuMenuItemRow() override;
};

// A button of a menu bar; `enabled` tells that the bar is active (a list is dropped).
class ToolbarMenuItem : public SubmenuMenuItem {
public:
    ToolbarMenuItem(const std::string& label, std::shared_ptr<Menu> submenu);
    ~ToolbarMenuItem() override;
    void draw(float leftColumnWidth) override;
    void drawIcons(float leftColumnWidth) override;
    void setOpenDirection(int direction);

    // 0: the list opens above the bar, 1: below.
    int openDirection = 0;
};

} // namespace ks
