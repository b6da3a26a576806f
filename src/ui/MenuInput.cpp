// Mouse and keys of a Menu. A handler that can close the chain holds the open menu for its
// duration: the registration may be the only owner, and closing must not free the menu whose
// handler is still running.
#include "ui/Menu.h"

#include "core/CursorState.h"

#include <algorithm>
#include <vector>

namespace ks {
namespace {

std::shared_ptr<Menu> submenuOf(AbstractMenuItem* row)
{
    return row ? row->getSubmenu() : nullptr;
}

} // namespace

void Menu::mouseMove(fw::MouseEvent& event)
{
    if (!enabled || event.isHandled())
        return;
    if (std::shared_ptr<Menu> submenu = submenuOf(openItem)) {
        submenu->mouseMove(event);
        if (event.isHandled())
            return;
    }
    const vec2 at(event.getPos());
    for (auto& item : items) {
        if (!contains(item->rect, at)) {
            if (item->hovered) {
                item->hovered = false;
                dirty = true;
            }
            continue;
        }
        item->showTooltip();
        if (item->hovered)
            continue;
        clearHover();
        item->hovered = true;
        if (item.get() != openItem) {
            closeSubmenu();
            if (active && item->hasSubmenu())
                openSubmenu(item.get());
        }
        dirty = true;
        break;
    }
    // The row keeps its highlight while its submenu is open.
    if (openItem)
        openItem->hovered = true;
    if (contains(rect, at)) {
        cursorType = -1;
        event.setHandled();
    }
}

void Menu::mouseDown(fw::MouseEvent& event)
{
    if (hidden || !enabled || event.isHandled())
        return;
    // A press anywhere while a menu is open does not reach the widgets below.
    if (isOpenMenu(this))
        event.setHandled();
    if (contains(rect, vec2(event.getPos())))
        pressedInside = true;
}

void Menu::mouseUp(fw::MouseEvent& event)
{
    if (event.isHandled() || (!isAnyMenuOpen() && !pressedInside))
        return;
    const std::shared_ptr<Menu> keepAlive = getOpenMenu();
    if (std::shared_ptr<Menu> submenu = submenuOf(openItem)) {
        submenu->mouseUp(event);
        if (event.isHandled())
            return;
    }
    const vec2 at(event.getPos());
    for (auto& item : items) {
        if (!contains(item->rect, at))
            continue;
        event.setHandled();
        const std::shared_ptr<AbstractMenuItem> row = item;
        activateRow(*row);
        dirty = true;
        break;
    }
    if (contains(rect, at))
        event.setHandled();
    // A release outside the chain closes it and goes on to the widget below.
    if (isOpenMenu(this) && !event.isHandled())
        close();
    pressedInside = false;
}

void Menu::mouseWheel(fw::MouseEvent& event)
{
    if (isOpenMenu(this))
        event.setHandled();
}

bool Menu::activateRow(AbstractMenuItem& row)
{
    if (row.activate() && closeOnActivate && isAnyMenuOpen()) {
        closeOpenMenu();
        return true;
    }
    return false;
}

void Menu::keyDown(fw::KeyEvent& event)
{
    if (event.isHandled())
        return;
    const std::shared_ptr<Menu> keepAlive = getOpenMenu();
    // The deepest open submenu takes the key first.
    if (std::shared_ptr<Menu> submenu = submenuOf(openItem))
        submenu->keyDown(event);
    if (!isAnyMenuOpen() || event.isHandled())
        return;
    switch (event.getCode()) {
    case fw::key::Return:
    case fw::key::Space: {
        const auto rows = items;
        for (auto& row : rows)
            if (row->hovered)
                activateRow(*row);
        break;
    }
    case fw::key::Escape: closeOpenMenu(); break;
    case fw::key::Up: moveHover(-1); break;
    case fw::key::Down: moveHover(1); break;
    case fw::key::Right:
        // Left unhandled, so that a menu bar above moves to its next button.
        if (!openHoveredSubmenu(true))
            return;
        break;
    case fw::key::Left:
        if (!openItem)
            return;
        closeSubmenu();
        break;
    default: runKeyShortcuts(event); break;
    }
    event.setHandled();
}

void Menu::moveHover(int direction)
{
    std::vector<AbstractMenuItem*> candidates;
    for (auto& item : items)
        if (item->enabled)
            candidates.push_back(item.get());
    if (candidates.empty())
        return;
    dirty = true;
    const int count = static_cast<int>(candidates.size());
    for (int i = 0; i < count; ++i) {
        const int next = i + direction;
        if (candidates[i]->hovered && next >= 0 && next < count) {
            candidates[i]->hovered = false;
            candidates[next]->hovered = true;
            return;
        }
    }
    const bool anyHovered = std::any_of(candidates.begin(), candidates.end(), [](auto* c) { return c->hovered; });
    clearHover();
    if (!anyHovered || direction > 0)
        candidates.front()->hovered = true;
    else
        candidates.back()->hovered = true;
}

bool Menu::openHoveredSubmenu(bool hoverFirstRow)
{
    for (auto& item : items) {
        if (!item->hovered || !item->hasSubmenu())
            continue;
        openSubmenu(item.get());
        std::shared_ptr<Menu> submenu = item->getSubmenu();
        if (hoverFirstRow && !submenu->items.empty())
            submenu->items.front()->hovered = true;
        return true;
    }
    return false;
}

bool Menu::runKeyShortcuts(fw::KeyEvent& event)
{
    const auto rows = items;
    for (auto& row : rows) {
        if (!row->keyShortcut.matches(event))
            continue;
        row->activate();
        if (closeOnActivate) {
            closeOpenMenu();
            return true;
        }
        event.setHandled();
        dirty = true;
    }
    return false;
}

} // namespace ks
