/*
 * Builds a menu bar around a single button and splits the inherited menu operations between two
 * menus: the bar holds the button, while options go into button->submenu. Width flows from the
 * button's content to the bar and, when minWidth is -1 (no minimum), on to the list as its own
 * minimum. With a real minimum width a new text is cut to fit instead.
 */
#include "ui/Dropdown.h"

namespace ks {

Dropdown::Dropdown(Rectf& parent_, Rectf& clip_, const vec2& offset_, const std::string& label,
                   ToolbarMenu::Format format)
    : ToolbarMenu(parent_, clip_, offset_, format)
{
    auto list = std::make_shared<Menu>();
    Menu::Format listFormat;
    listFormat.minWidth = format.minWidth;
    list->setFormat(listFormat);

    button = std::make_shared<ToolbarMenuItem>(label, list);
    button->setOpenDirection(openDirection);
    button->setTooltip(format.tooltip);
    button->callbacks.push_back([this] { toggle(button.get()); });
    auto arrow = std::make_unique<SubmenuIndicator>(1);
    arrow->setColor(Color(1.0f, 1.0f, 1.0f));
    arrow->setHighlightColor(Color(1.0f, 1.0f, 1.0f));
    arrow->setDisabledColor(Color(0.3f, 0.3f, 0.3f));
    button->setRightIcon(std::move(arrow));
    button->enabled = false;
    // Named as Menu's own version because this class's addMenuItem forwards to button->submenu; a
    // plain call would put the button into its own list.
    Menu::addMenuItem(button);
    fitToButton();
}

Dropdown::~Dropdown() = default;

std::shared_ptr<AbstractMenuItem> Dropdown::addMenuItem(std::shared_ptr<AbstractMenuItem> item)
{
    return button->submenu->addMenuItem(std::move(item));
}

std::shared_ptr<SubmenuMenuItem> Dropdown::addSubmenuItem(const std::string& label, std::shared_ptr<Menu> submenu)
{
    return Menu::addSubmenuItem(label, std::move(submenu));
}

void Dropdown::layout()
{
    button->rect = rect;
}

void Dropdown::setMenu(std::shared_ptr<Menu> list)
{
    // The dropped list would stay registered under a button that no longer holds it.
    if (openItem)
        close();
    button->submenu = std::move(list);
    if (button->submenu && minWidth == -1.0f)
        button->submenu->setMinWidth(rect.getWidth());
}

std::shared_ptr<Menu> Dropdown::getMenu() const
{
    return button->submenu;
}

void Dropdown::setSelectedText(const std::string& text)
{
    if (minWidth != -1.0f) {
        // The text gets what the left column and the right side leave: 120 wide with 10 and 20
        // taken leaves 90.
        const float room = button->rect.getWidth() - getLeftColumnWidth() - button->getRightWidth(indent);
        button->setTextFitted(text, room);
    } else {
        button->label.setText(text);
        fitToButton();
    }
    dirty = true;
}

void Dropdown::setLeftIcon(std::unique_ptr<DrawableBase> icon)
{
    button->setLeftIcon(std::move(icon));
    ToolbarMenu::resize();
}

void Dropdown::setRightIcon(std::unique_ptr<DrawableBase> icon)
{
    button->setRightIcon(std::move(icon));
    ToolbarMenu::resize();
}

void Dropdown::setTextColor(const ColorA& color)
{
    button->setColor(color);
    dirty = true;
}

void Dropdown::fitToButton()
{
    // The resize comes first because the list must receive the new width, not the old one. The
    // list is tested for null because setMenu accepts an empty one.
    ToolbarMenu::resize();
    if (minWidth == -1.0f && button->submenu)
        button->submenu->setMinWidth(rect.getWidth());
}

} // namespace ks
