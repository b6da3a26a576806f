/*
 * Lines up buttons in a row and keeps the bar's state in step with the list that hangs from it. A
 * chosen button runs toggle, which flips active, gives the buttons the same enabled state, and
 * either makes the bar the open menu and opens the list or closes it. onClose puts that state
 * back. Keys go to the open list first and then to the bar, where Left and Right move on through
 * moveToButton.
 */
#include "ui/ToolbarMenu.h"

#include "draw/Draw.h"

#include <algorithm>

namespace ks {

ToolbarMenu::Format::Format()
{
    colorBackground = Color(0.2421f, 0.2421f, 0.2578f);
    indent = 10.0f;
}

// Returns this Format type, so a chain of setters can go on to setOpenDirection.
ToolbarMenu::Format& ToolbarMenu::Format::setColorBackground(const Color& color)
{
    Menu::Format::setColorBackground(color);
    return *this;
}

ToolbarMenu::Format& ToolbarMenu::Format::setColorHighlight(const Color& color)
{
    Menu::Format::setColorHighlight(color);
    return *this;
}

ToolbarMenu::Format& ToolbarMenu::Format::setIndent(float value)
{
    Menu::Format::setIndent(value);
    return *this;
}

ToolbarMenu::Format& ToolbarMenu::Format::setOpenDirection(int direction)
{
    openDirection = direction;
    return *this;
}

ToolbarMenu::ToolbarMenu(Rectf& parent_, Rectf& clip_, const vec2& offset_, Format format)
    : Menu(parent_, clip_, offset_, Menu::Format())
{
    active = false;
    closeOnActivate = false;
    // The base was built with a plain format; this applies the one given.
    setFormat(format);
}

ToolbarMenu::~ToolbarMenu() = default;

void ToolbarMenu::setFormat(const Format& format)
{
    Menu::setFormat(format);
    // A height of -1 means unset and leaves barHeight as it is.
    if (format.height != -1.0f)
        barHeight = format.height;
    openDirection = format.openDirection;
}

std::shared_ptr<SubmenuMenuItem> ToolbarMenu::addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu)
{
    // The callback below holds a raw pointer: a shared_ptr to the button inside its own callback
    // would keep it alive for ever.
    auto button = std::make_shared<ToolbarMenuItem>(label, std::move(submenu));
    button->setOpenDirection(openDirection);
    // The bar owns the button, so the button's callback may point at both.
    button->callbacks.push_back([this, row = button.get()] { toggle(row); });
    // Matches a bar that is not active; toggle enables the buttons.
    button->enabled = false;
    Menu::addMenuItem(button);
    return button;
}

void ToolbarMenu::openFirstSubmenu()
{
    for (auto& button : items)
        if (button->hasSubmenu()) {
            // The copy keeps the button alive while its callbacks run, even if they change items.
            const std::shared_ptr<AbstractMenuItem> keep = button;
            keep->activate();
            return;
        }
}

void ToolbarMenu::toggle(AbstractMenuItem* button)
{
    active = !active;
    for (auto& b : items)
        b->enabled = active;
    if (!active) {
        clearHover();
        close();
        return;
    }
    // Comes before setAsOpenMenu, so that it closes the other menu and not this bar.
    if (isAnyMenuOpen())
        closeOpenMenu();
    setAsOpenMenu();
    openSubmenu(button);
}

void ToolbarMenu::resize()
{
    const vec2 size = getSize();
    localRect = Rectf(0.0f, 0.0f, size.x, size.y);
    updatePosition();
    layout();
}

vec2 ToolbarMenu::getSize()
{
    float width = 0.0f;
    for (auto& button : items)
        width += button->getWidth(indent);
    // -1 means no minimum. Buttons of 60 and 80 with a minimum of 200 give 200; layout still
    // places them at their own widths, leaving 60 free on the right.
    if (minWidth != -1.0f)
        width = std::max(width, minWidth);
    return vec2(width, barHeight);
}

void ToolbarMenu::layout()
{
    float x = rect.x1;
    for (auto& button : items) {
        const float w = button->getWidth(indent);
        button->rect = Rectf(x, rect.y1, x + w, rect.y1 + barHeight);
        x += w;
    }
}

vec2 ToolbarMenu::getSubmenuPosition(AbstractMenuItem* row)
{
    std::shared_ptr<Menu> list = row->getSubmenu();
    if (!list)
        return vec2(0.0f);
    // The list overlaps the bar by one point.
    if (openDirection == 1)
        return vec2(row->rect.x1, row->rect.y2 - 1.0f);
    // A button top at 500 and a list 120 high give 381, so the list ends at 501, one point inside
    // the bar.
    if (openDirection == 0)
        return vec2(row->rect.x1, row->rect.y1 - list->getSize().y + 1.0f);
    return vec2(0.0f);
}

void ToolbarMenu::onClose()
{
    for (auto& button : items) {
        button->enabled = false;
        button->hovered = false;
    }
    // Left true, the next click would flip it to false and close the bar instead of opening it.
    active = false;
}

void ToolbarMenu::moveToButton(int direction)
{
    if (items.empty())
        return;
    const int count = static_cast<int>(items.size());
    // The button with the open list wins over a hovered one. With neither, Right starts at the
    // first button and Left at the last.
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (items[i].get() == openItem || (current < 0 && items[i]->hovered))
            current = i;
    int next = 0;
    // Adding count keeps the remainder from going negative: from button 0 of 4, Left gives (0 - 1
    // + 4) % 4 = 3.
    if (current >= 0)
        next = (current + direction + count) % count;
    else if (direction < 0)
        next = count - 1;
    clearHover();
    openSubmenu(items[next].get());
}

void ToolbarMenu::keyDown(fw::KeyEvent& event)
{
    if (event.isHandled())
        return;
    // Holds the open menu until the return, since handling the key may close it.
    const std::shared_ptr<Menu> keepAlive = getOpenMenu();
    if (openItem)
        if (std::shared_ptr<Menu> list = openItem->getSubmenu()) {
            list->keyDown(event);
            if (event.isHandled())
                return;
        }
    runKeyShortcuts(event);
    if (!isOpenMenu(this))
        return;
    // While the bar is open it takes keys without a case below as well, so they go no further.
    event.setHandled();
    switch (event.getCode()) {
    case fw::key::Return:
    case fw::key::Space: {
        // A copy, because activate runs callbacks that may change items during the loop.
        const auto buttons = items;
        for (auto& button : buttons)
            if (button->hovered)
                button->activate();
        break;
    }
    case fw::key::Escape: close(); break;
    case fw::key::Right: moveToButton(1); break;
    case fw::key::Left: moveToButton(-1); break;
    default: break;
    }
}

void ToolbarMenu::draw()
{
    if (hidden)
        return;
    Draw::rect(rect, ColorA(colorBackground, 1.0f));
    // Drawn before the buttons, which then paint over the point where list and bar overlap.
    if (openItem)
        if (std::shared_ptr<Menu> list = openItem->getSubmenu())
            list->draw();
    const float left = getLeftColumnWidth();
    for (auto& button : items)
        button->draw(left);
}

} // namespace ks
