/*
 * Builds pop-up menus out of rows and shows them as a chain of menu and submenus. Adding a row
 * measures nothing; open() computes the size, moves the menu into the window and then gives the
 * rows their rectangles. The first menu opened registers itself as the root, and each further one
 * hangs from the openItem of its parent. update(), draw(), newRender() and close() pass down the
 * chain through that link.
 */
#include "ui/Menu.h"

#include "core/Actions.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"

#include "fw/App.h"

#include <algorithm>

namespace ks {
namespace {

// The root of the chain of menus shown; holding it keeps the chain alive.
std::shared_ptr<Menu>& registeredMenu()
{
    static std::shared_ptr<Menu> menu;
    return menu;
}

constexpr float kMargin = 3.0f;

} // namespace

Menu::Format& Menu::Format::setColorBackground(const Color& color)
{
    colorBackground = color;
    return *this;
}

Menu::Format& Menu::Format::setColorHighlight(const Color& color)
{
    colorHighlight = color;
    return *this;
}

Menu::Format& Menu::Format::setIndent(float value)
{
    indent = value;
    return *this;
}

// The base needs a parent and a clip rectangle to refer to; a menu made without a container uses
// these shared ones.
Menu::Menu() : UiComponent(detail::OwnRects::parent, detail::OwnRects::clip) {}

Menu::Menu(Rectf& parent_, Rectf& clip_, const vec2& offset_, Format format)
    : UiComponent(parent_, clip_, offset_)
{
    setFormat(format);
}

Menu::~Menu() = default;

std::shared_ptr<Menu> Menu::create()
{
    return std::make_shared<Menu>();
}

std::shared_ptr<Menu> Menu::getOpenMenu()
{
    return registeredMenu();
}

bool Menu::isAnyMenuOpen()
{
    return registeredMenu() != nullptr;
}

bool Menu::isOpenMenu(const Menu* menu)
{
    // The null check matters: with no menu open the registered pointer is null too and would equal
    // a null argument. An open submenu also answers false, as only the root is registered.
    return menu && registeredMenu().get() == menu;
}

void Menu::closeOpenMenu()
{
    // The copy keeps the menu alive until its closing has finished.
    if (std::shared_ptr<Menu> menu = registeredMenu())
        menu->close();
}

vec2 Menu::windowSize()
{
    // Without an application object the size of the current view takes the window's place.
    if (fw::App* app = fw::App::get())
        return vec2(app->getWindowSize());
    return ViewStack::getSize();
}

void Menu::setFormat(const Format& format)
{
    align = format.hAlign;
    verticalAlign = format.vAlign;
    colorBackground = format.colorBackground;
    colorHighlight = format.colorHighlight;
    indent = format.indent;
    // Here -1 keeps the minimum set before; passing -1 to setMinWidth() removes it.
    if (format.minWidth != -1.0f)
        minWidth = format.minWidth;
}

void Menu::setMinWidth(float width)
{
    minWidth = width;
}

// ---- rows ----

std::shared_ptr<MenuItem> Menu::addItem(const std::string& label, std::function<void()> callback)
{
    auto item = std::make_shared<MenuItem>(label, std::move(callback));
    addMenuItem(item);
    return item;
}

std::shared_ptr<MenuItem> Menu::addGlobalActionItem(std::string label, int actionId)
{
    return addItem(label, [actionId] { postAction(actionId); });
}

std::shared_ptr<CheckboxMenuItem> Menu::addCheckboxItem(const std::string& label, bool& value)
{
    auto item = std::make_shared<CheckboxMenuItem>(label, value);
    addMenuItem(item);
    return item;
}

std::shared_ptr<SeparatorMenuItem> Menu::addSeparator()
{
    auto item = std::make_shared<SeparatorMenuItem>();
    addMenuItem(item);
    return item;
}

std::shared_ptr<MenuItem> Menu::addItemRow(const std::string& label, bool submenuRow)
{
    // Neither kind gets an action or a submenu here. The plain row is disabled, while the submenu
    // row stays enabled.
    std::shared_ptr<MenuItem> item;
    if (submenuRow) {
        item = std::make_shared<SubmenuMenuItem>(label, nullptr);
    } else {
        item = std::make_shared<MenuItem>(label, nullptr);
        item->enabled = false;
    }
    addMenuItem(item);
    return item;
}

std::shared_ptr<AbstractMenuItem> Menu::addMenuItem(std::shared_ptr<AbstractMenuItem> item)
{
    // The row copies the highlight colour as it is now, so a format set later does not reach rows
    // already added.
    item->setHighlightColor(colorHighlight);
    item->menuEnabled = enabled;
    items.push_back(item);
    dirty = true;
    return item;
}

std::shared_ptr<SubmenuMenuItem> Menu::addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu)
{
    auto item = std::make_shared<SubmenuMenuItemRow>(label, std::move(submenu));
    addMenuItem(item);
    return item;
}

// ---- showing and closing ----

void Menu::open(const vec2& at)
{
    const vec2 size = getSize();
    localRect = Rectf(0.0f, 0.0f, size.x, size.y);
    rect = localRect.getOffset(at);
    const vec2 window = windowSize();
    // Shifts the menu back by as much as it sticks out: 200 wide at x 700 in a window of 800, it
    // moves left by 100 and covers 600 to 800.
    if (rect.x1 < 0.0f)
        rect.offset(vec2(-rect.x1, 0.0f));
    if (rect.x2 > window.x)
        rect.offset(vec2(window.x - rect.x2, 0.0f));
    if (rect.y2 > window.y)
        rect.offset(vec2(0.0f, window.y - rect.y2));
    position = rect.getUpperLeft();
    // Has to follow the shifts, since the rows are placed from the final rect.
    layout();
    setAsOpenMenu();
    dirty = true;
}

void Menu::close()
{
    clearHover();
    closeSubmenu();
    onClose();
    // The registration may be the last owner of this menu, and a member is still written after the
    // reset. The caller must therefore hold a shared_ptr across the call, as closeOpenMenu() does.
    if (isOpenMenu(this))
        registeredMenu().reset();
    dirty = true;
}

void Menu::closeSubmenu()
{
    if (!openItem)
        return;
    // The submenu's close() closes its own submenu in turn, so the whole chain below this row goes
    // before the link is cleared.
    if (std::shared_ptr<Menu> submenu = openItem->getSubmenu())
        submenu->close();
    openItem = nullptr;
}

void Menu::openSubmenu(AbstractMenuItem* row)
{
    // At most one submenu hangs from a menu, so the previous one closes first, even when it
    // belongs to the same row.
    closeSubmenu();
    std::shared_ptr<Menu> submenu = row->getSubmenu();
    if (submenu)
        submenu->open(getSubmenuPosition(row));
    row->hovered = true;
    // A row without submenu is hovered but leaves nothing open.
    openItem = submenu ? row : nullptr;
    dirty = true;
}

void Menu::setAsOpenMenu()
{
    // Does nothing for a submenu, as its root is registered already. shared_from_this() needs a
    // menu owned by a shared_ptr, such as one from create().
    if (!registeredMenu())
        registeredMenu() = shared_from_this();
}

void Menu::clearHover()
{
    for (auto& item : items)
        item->hovered = false;
}

bool Menu::hasOpenSubmenu() const
{
    return openItem != nullptr;
}

bool Menu::hasHoveredItem() const
{
    return std::any_of(items.begin(), items.end(), [](const auto& item) { return item->hovered; });
}

float Menu::getLeftColumnWidth() const
{
    // The indent is the least width of the column; the widest left part among the rows sets it for
    // all, so their texts line up.
    float width = indent;
    for (const auto& item : items)
        width = std::max(width, item->getLeftWidth(indent));
    return width;
}

vec2 Menu::getSize()
{
    // With a left column of 20, a text of 100 and a right part of 15 the width is 135, or 150 if
    // that is the minimum. Three rows 20 high give a height of 66, margins included.
    const float left = getLeftColumnWidth();
    float width = 0.0f;
    float height = 2.0f * kMargin;
    for (const auto& item : items) {
        width = std::max(width, left + item->getTextWidth() + item->getRightWidth(indent));
        height += item->getHeight();
    }
    if (minWidth != -1.0f)
        width = std::max(width, minWidth);
    return vec2(width, height);
}

void Menu::layout()
{
    // Rows are stacked without gaps below the top margin: in a menu at y 100, rows 20 high cover
    // 103 to 123, then 123 to 143.
    float y = kMargin;
    const float width = rect.getWidth();
    for (auto& item : items) {
        const float h = item->getHeight();
        item->rect = Rectf(rect.x1, rect.y1 + y, rect.x1 + width, rect.y1 + y + h);
        y += h;
    }
}

vec2 Menu::getSubmenuPosition(AbstractMenuItem* row)
{
    std::shared_ptr<Menu> submenu = row->getSubmenu();
    const float width = submenu ? submenu->getSize().x : 0.0f;
    // The submenu overlaps its row by 2, and flips to the left side if it would leave the window.
    // For a row from 600 to 780, a submenu 150 wide and a window of 800, 778 is too far right, so
    // it goes to 452. Overflow at the bottom is left to open().
    vec2 at(row->rect.x2 - 2.0f, row->rect.y1 - 2.0f);
    if (at.x + width > windowSize().x)
        at.x = row->rect.x1 - width + 2.0f;
    return at;
}

// Hook for subclasses: close() calls it once the submenus are closed but while a root menu is
// still registered.
void Menu::onClose() {}

// ---- per frame ----

void Menu::update()
{
    if (openItem)
        if (std::shared_ptr<Menu> submenu = openItem->getSubmenu())
            submenu->update();
}

void Menu::draw()
{
    Draw::rect(rect.getOffset(vec2(3.0f, 3.0f)), ColorA(0.0f, 0.0f, 0.0f, 0.2f));
    Draw::rect(rect, ColorA(colorBackground, 1.0f));
    Draw::rectOutline(rect, ColorA(0.2f, 0.2f, 0.2f, 1.0f), 1.0f);
    const float left = getLeftColumnWidth();
    for (auto& item : items)
        item->draw(left);
    // Drawn last, so that the submenu lies over this menu where they overlap.
    if (openItem)
        if (std::shared_ptr<Menu> submenu = openItem->getSubmenu())
            submenu->draw();
}

bool Menu::newRender()
{
    bool render = dirty;
    dirty = false;
    // The submenu is asked first in the expression, so its dirty flag is cleared even when this
    // menu already needs a redraw; otherwise it would cause a second one.
    if (openItem)
        if (std::shared_ptr<Menu> submenu = openItem->getSubmenu())
            render = submenu->newRender() || render;
    return render;
}

void Menu::setEnabled(bool enabled_)
{
    enabled = enabled_;
    // The rows keep this apart from their own enabled flag, so enabling the menu again does not
    // revive a row that was disabled by itself.
    for (auto& item : items)
        item->menuEnabled = enabled;
    dirty = true;
}

} // namespace ks
