#pragma once
// A horizontal bar of buttons, each hanging a list that drops from it (the application's menu
// bar; the base of Dropdown). Inactive until a button is chosen; while a list is dropped the bar
// is the open menu and active: hovering another button drops that button's list at once, and
// the arrow keys walk the buttons. Choosing a button does not close the bar. Main thread only.
#include "ui/Menu.h"

namespace ks {

class ToolbarMenu : public Menu {
public:
    struct Format : Menu::Format {
        Format();
        Format& setColorBackground(const Color& color);
        Format& setColorHighlight(const Color& color);
        Format& setIndent(float value);
        Format& setOpenDirection(int direction);

        // 0: lists open above the bar, 1: below.
        int openDirection = 1;
    };

    ToolbarMenu(Rectf& parent, Rectf& clip, const vec2& offset, Format format);
    ~ToolbarMenu() override;

    void setFormat(const Format& format);
    // A button dropping `submenu`; choosing it toggles the bar.
    std::shared_ptr<SubmenuMenuItem> addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu) override;
    // Chooses the first button that has a list, as a click on it does.
    void openFirstSubmenu();

    void resize() override;
    vec2 getSize() override;
    void layout() override;
    vec2 getSubmenuPosition(AbstractMenuItem* row) override;
    void onClose() override;
    void keyDown(fw::KeyEvent& event) override;
    void draw() override;

    float barHeight = 24.0f;
    int openDirection = 0;

protected:
    // What choosing button `button` does: activates or deactivates the bar.
    void toggle(AbstractMenuItem* button);
    // Hovers the next (+1) or previous (-1) button and drops its list.
    void moveToButton(int direction);
};

} // namespace ks
