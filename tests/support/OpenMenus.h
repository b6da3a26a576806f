#pragma once
// The rows of the menus open on screen, for tests that click through them as a user does.
#include "ui/Menu.h"
#include "ui/MenuItem.h"

#include <memory>
#include <string>

namespace ks::test {

// The row labelled `label` in the open menu or in one of the submenus opened from it; null when
// no open menu has it.
inline std::shared_ptr<AbstractMenuItem> openMenuRow(const std::string& label)
{
    std::shared_ptr<Menu> menu = Menu::getOpenMenu();
    while (menu) {
        std::shared_ptr<Menu> next;
        for (const auto& row : menu->items) {
            if (row->label.text == label)
                return row;
            if (menu->openItem == row.get())
                next = row->getSubmenu();
        }
        menu = next;
    }
    return nullptr;
}

// The row labelled `label` among the rows of `menu` itself (the menu bar, or a row's submenu);
// null when none is.
template <class MenuRef>
std::shared_ptr<AbstractMenuItem> rowLabelled(const MenuRef& menu, const std::string& label)
{
    for (const auto& row : menu->items)
        if (row->label.text == label)
            return row;
    return nullptr;
}

} // namespace ks::test
