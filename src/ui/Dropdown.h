#pragma once
// A drop-down list: a menu bar with one button that shows a text, a down arrow and optional
// icons, and whose list holds the options. The add operations of Menu called on it add options.
// Main thread only.
#include "ui/ToolbarMenu.h"

namespace ks {

class Dropdown : public ToolbarMenu {
public:
    Dropdown(Rectf& parent, Rectf& clip, const vec2& offset, const std::string& label, ToolbarMenu::Format format);
    ~Dropdown() override;

    // Into the option list.
    std::shared_ptr<AbstractMenuItem> addMenuItem(std::shared_ptr<AbstractMenuItem> item) override;
    // A submenu row in the option list, not a second button.
    std::shared_ptr<SubmenuMenuItem> addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu) override;
    void layout() override;

    // The new list takes the place of the options; an empty one must not be given options.
    void setMenu(std::shared_ptr<Menu> list);
    std::shared_ptr<Menu> getMenu() const;
    // With a minimum width the text is cut with dots to the room left of the arrow; without one
    // the drop-down takes the text's width and its list at least as much.
    void setSelectedText(const std::string& text);
    void setLeftIcon(std::unique_ptr<DrawableBase> icon);
    // Replaces the down arrow.
    void setRightIcon(std::unique_ptr<DrawableBase> icon);
    void setTextColor(const ColorA& color);

    std::shared_ptr<ToolbarMenuItem> button;

private:
    // Resizes to the button; without a minimum width the list follows the new width.
    void fitToButton();
};

} // namespace ks
