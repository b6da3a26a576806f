#pragma once
// A vertical list of rows drawn by the application: context menus, the lists that drop from menu
// bars and drop-down lists, and the submenus hanging off rows of other menus. The menu lays its
// rows out top to bottom, tracks the row the mouse or the keyboard points at, opens submenus and
// activates rows on click, Return, Space or their key shortcut.
//
// At most one menu of the process is registered as the open menu: the root of the chain shown.
// The main window offers it every event first and draws it last. Submenus are opened, drawn and
// fed events by the menu whose row they hang off and are never registered themselves. A menu to
// be registered must be owned by a shared pointer (Menu::create or std::make_shared); the
// registration keeps it alive while it is shown. Main thread only.
#include "ui/MenuItem.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/Events.h"
#include "fw/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

namespace detail {
// The rectangles a popup menu stands in: it has no container and is placed by open() only.
struct OwnRects {
    Rectf parent;
    Rectf clip;
};
} // namespace detail

class Menu : private detail::OwnRects, public UiComponent, public std::enable_shared_from_this<Menu> {
public:
    struct Format {
        // Alignment in the parent rectangle: 0 left/top, 1 right/bottom, 2 centre.
        int hAlign = 0;
        int vAlign = 0;
        // The tooltip of a drop-down list's button.
        std::string tooltip;
        // -1: none.
        float minWidth = -1.0f;
        // The bar height of a menu bar; -1 keeps its own.
        float height = -1.0f;
        Color colorBackground{0.1f, 0.1f, 0.1f};
        Color colorHighlight{0.0f, 0.4765f, 0.7968f};
        float indent = 24.0f;

        Format& setColorBackground(const Color& color);
        Format& setColorHighlight(const Color& color);
        Format& setIndent(float value);
    };

    // A popup menu; see open().
    Menu();
    // A menu placed as a component of a panel (the base of the menu bar).
    Menu(Rectf& parent, Rectf& clip, const vec2& offset, Format format);
    ~Menu() override;

    // A popup menu with the default look, to be filled and opened: every context menu.
    static std::shared_ptr<Menu> create();

    // ---- the open menu ----
    static std::shared_ptr<Menu> getOpenMenu();
    static bool isAnyMenuOpen();
    static bool isOpenMenu(const Menu* menu);
    // Closes the open menu and its submenus; nothing when none is open.
    static void closeOpenMenu();
    // The application window in points: that of the running application, else the size of the
    // current render target.
    static vec2 windowSize();

    void setFormat(const Format& format);
    void setMinWidth(float width);

    // ---- rows; each returns the new row ----
    std::shared_ptr<MenuItem> addItem(const std::string& label, std::function<void()> callback);
    // Posts the action id on the global action list when chosen.
    std::shared_ptr<MenuItem> addGlobalActionItem(std::string label, int actionId);
    std::shared_ptr<CheckboxMenuItem> addCheckboxItem(const std::string& label, bool& value);
    std::shared_ptr<SeparatorMenuItem> addSeparator();
    // A disabled row that only shows its label (a submenu row without submenu with the flag).
    std::shared_ptr<MenuItem> addItemRow(const std::string& label, bool submenuRow);
    // Every add goes through here, so a subclass can send rows elsewhere.
    virtual std::shared_ptr<AbstractMenuItem> addMenuItem(std::shared_ptr<AbstractMenuItem> item);
    // A row with an arrow whose submenu opens on hover; disabled without a submenu.
    virtual std::shared_ptr<SubmenuMenuItem> addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu);

    // ---- showing and closing ----
    // Top-left corner at `position`, moved inside the window; registered when no menu is open.
    void open(const vec2& position);
    void close();
    void closeSubmenu();
    void openSubmenu(AbstractMenuItem* row);
    // Registers this menu as the open menu when none is registered.
    void setAsOpenMenu();
    void clearHover();
    bool hasOpenSubmenu() const;
    bool hasHoveredItem() const;
    // The column in front of the labels: the indent or the widest left painter.
    float getLeftColumnWidth() const;

    virtual vec2 getSize();
    virtual void layout();
    virtual vec2 getSubmenuPosition(AbstractMenuItem* row);
    // Runs whenever this menu closes.
    virtual void onClose();

    // ---- UiComponent ----
    void update() override;
    void draw() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseWheel(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    bool newRender() override;
    void setEnabled(bool enabled) override;

    Color colorBackground{0.1f, 0.1f, 0.1f};
    Color colorHighlight{0.0f, 0.4765f, 0.7968f};
    float indent = 24.0f;
    float minWidth = -1.0f;
    // While set, hovering a row with a submenu opens it at once.
    bool active = true;
    // Choosing a row closes the whole chain of open menus.
    bool closeOnActivate = true;
    bool pressedInside = false;
    std::vector<std::shared_ptr<AbstractMenuItem>> items;
    // The row whose submenu is open; the row owns the submenu.
    AbstractMenuItem* openItem = nullptr;

protected:
    // Up (-1) or down (+1) over the enabled rows, wrapping at the ends.
    void moveHover(int direction);
    // Opens the submenu of the first hovered row that has one; true when it did.
    bool openHoveredSubmenu(bool hoverFirstRow);
    // Activates the rows whose key shortcut matches; true when that closed the open menu.
    bool runKeyShortcuts(fw::KeyEvent& event);
    // Activates a row the way a click does; true when that closed the open menu.
    bool activateRow(AbstractMenuItem& row);
};

} // namespace ks
