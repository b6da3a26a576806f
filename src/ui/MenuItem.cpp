/*
 * Gives menu rows and menu bar buttons their sizes, looks and actions. The menu places a row's
 * rect and sets its flags before drawing; draw() then paints the ground and the label and leaves
 * the painters to drawIcons(), which check rows and bar buttons override. Painters hold their own
 * colours, so a draw passes them only two flags and a box. The result of activate() tells the menu
 * whether to close.
 */
#include "ui/MenuItem.h"

#include "core/CursorState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"

#include <algorithm>

namespace ks {
namespace {

constexpr Color kWhite(1.0f, 1.0f, 1.0f);
constexpr Color kGrey(0.3f, 0.3f, 0.3f);
constexpr Color kDimmed(0.442f, 0.442f, 0.458f);
constexpr ColorA kLine(0.2f, 0.2f, 0.2f, 1.0f);
constexpr ColorA kListFill(0.1f, 0.1f, 0.1f, 1.0f);

void paint(DrawableBase* icon, bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight)
{
    if (icon)
        icon->draw(enabled, highlighted, topLeft, bottomRight);
}

void setColors(DrawableBase& icon, const Color& normal, const Color& highlight, const Color& disabled)
{
    icon.setColor(normal);
    icon.setHighlightColor(highlight);
    icon.setDisabledColor(disabled);
}

// The right box is as wide as the painter and ends at the row's right edge.
void drawRightIcon(AbstractMenuItem& row, bool enabled)
{
    // Without a painter the width is 0 and paint() skips it; one 50 wide in a row ending at x 200
    // spans 150 to 200.
    const float width = row.getRightWidth(0.0f);
    paint(row.rightIcon.get(), enabled, row.hovered, vec2(row.rect.x2 - width, row.rect.y1),
          vec2(row.rect.x2, row.rect.y2));
}

} // namespace

// ---- AbstractMenuItem ----

AbstractMenuItem::AbstractMenuItem() : label("", 13.0f) {}
AbstractMenuItem::~AbstractMenuItem() = default;

// False keeps the menu chain open in Menu::activateRow, so a click on a row without an action,
// such as a separator, closes nothing.
bool AbstractMenuItem::activate() { return false; }
float AbstractMenuItem::getHeight() { return 24.0f; }
float AbstractMenuItem::getTextWidth() { return 0.0f; }
bool AbstractMenuItem::hasSubmenu() { return false; }
std::shared_ptr<Menu> AbstractMenuItem::getSubmenu() { return {}; }
void AbstractMenuItem::draw(float) {}

void AbstractMenuItem::setLeftIcon(std::unique_ptr<DrawableBase> icon)
{
    leftIcon = std::move(icon);
}

void AbstractMenuItem::setRightIcon(std::unique_ptr<DrawableBase> icon)
{
    rightIcon = std::move(icon);
}

float AbstractMenuItem::getLeftWidth(float least) const
{
    return leftIcon ? std::max(least, leftIcon->getWidth()) : least;
}

float AbstractMenuItem::getRightWidth(float least) const
{
    return rightIcon ? std::max(least, rightIcon->getWidth()) : least;
}

float AbstractMenuItem::getWidth(float indent)
{
    // With indent 24, a label 60 wide and no painters this gives 108; a left painter 30 wide
    // raises it to 114.
    return getLeftWidth(indent) + getTextWidth() + getRightWidth(indent);
}

float AbstractMenuItem::getIconsWidth() const
{
    return (leftIcon ? leftIcon->getWidth() : 0.0f) + (rightIcon ? rightIcon->getWidth() : 0.0f);
}

void AbstractMenuItem::setHighlightColor(const Color& color)
{
    colorHighlight = color;
}

void AbstractMenuItem::setTooltip(const std::string& text)
{
    tooltip = text;
}

void AbstractMenuItem::showTooltip()
{
    if (!tooltip.empty())
        requestTooltip(tooltip, rect);
}

// ---- MenuItem ----

MenuItem::MenuItem(const std::string& text, std::function<void()> callback)
{
    label.setText(text);
    // Calling an empty std::function throws, and storing one would also make activate() return
    // true.
    if (callback)
        callbacks.push_back(std::move(callback));
}

MenuItem::~MenuItem() = default;

bool MenuItem::activate()
{
    // A callback may drop the menu that holds this row; run from a copy.
    const auto calls = callbacks;
    for (const auto& call : calls)
        call();
    // Reads the copy, since a callback may have changed the member or released the row.
    return !calls.empty();
}

float MenuItem::getTextWidth()
{
    return label.size.x;
}

void MenuItem::draw(float leftColumnWidth)
{
    // Menu::mouseMove marks disabled rows as hovered too, so both flags are needed to keep them
    // without a highlight.
    if (hovered && enabled)
        Draw::rect(rect, ColorA(colorHighlight, 1.0f));
    label.setColor(ColorA(enabled ? kWhite : kGrey, 1.0f));
    label.setPosition(vec2(rect.x1 + leftColumnWidth, rect.y1 + 16.0f), 0);
    Draw::label(label, vec2(0.0f));
    drawIcons(leftColumnWidth);
}

void MenuItem::drawIcons(float leftColumnWidth)
{
    paint(leftIcon.get(), enabled, hovered, vec2(rect.x1, rect.y1),
          vec2(rect.x1 + getLeftWidth(leftColumnWidth), rect.y2));
    drawRightIcon(*this, enabled);
}

void MenuItem::setShortcut(const KeyShortcut& shortcut)
{
    auto text = std::make_unique<TextDrawable>(KeyShortcut::toText(shortcut), 13.0f, 1);
    text->marginLeft = 36.0f;
    text->marginRight = 24.0f;
    setColors(*text, kDimmed, kWhite, kGrey);
    // Takes the right painter's place, so on a submenu row the text would replace the arrow.
    setRightIcon(std::move(text));
}

void MenuItem::setKeyShortcut(const KeyShortcut& shortcut)
{
    keyShortcut = shortcut;
}

void MenuItem::setColor(const ColorA& color)
{
    label.setColor(color);
    // Reaches only the painters attached now; one set later, such as by setShortcut(), brings its
    // own colours. The alpha goes to the label alone.
    for (DrawableBase* icon : {leftIcon.get(), rightIcon.get()})
        if (icon)
            setColors(*icon, color.rgb(), color.rgb(), color.rgb());
}

void MenuItem::setTextFitted(std::string text, float maxWidth)
{
    // Zero or a negative width keeps the whole text. The 13 matches the size given to the label in
    // the AbstractMenuItem constructor; a different one would measure the text wrongly.
    if (maxWidth > 0.0f)
        text = utils::fitText(text, true, maxWidth, 13.0f);
    label.setText(text);
}

// ---- check rows ----

std::unique_ptr<DrawableBase> makeMenuCheckIcon()
{
    auto icon = std::make_unique<CheckboxIcon>();
    setColors(*icon, kWhite, kWhite, kGrey);
    return icon;
}

// Gives the EnumCheckboxMenuItem template in the header access to the file-local painting helpers.
// The right painter is drawn whether or not the row is checked.
void drawCheckRow(MenuItem& row, bool checked)
{
    if (checked)
        paint(row.leftIcon.get(), row.enabled, row.hovered, vec2(row.rect.x1, row.rect.y1),
              vec2(row.rect.x1 + row.getLeftWidth(0.0f), row.rect.y2));
    drawRightIcon(row, row.enabled);
}

// Both the callback and the value pointer refer to the caller's bool, which must outlive the row.
CheckboxMenuItem::CheckboxMenuItem(const std::string& text, bool& value_)
    : MenuItem(text, [&value_] { value_ = !value_; }), value(&value_)
{
    setLeftIcon(makeMenuCheckIcon());
}

CheckboxMenuItem::~CheckboxMenuItem() = default;

void CheckboxMenuItem::drawIcons(float)
{
    // Acts as exclusive or: with invertDisplay set, a false value shows the check. The bool is
    // read at each draw, so changes made elsewhere show too.
    drawCheckRow(*this, *value != invertDisplay);
}

// ---- SeparatorMenuItem ----

SeparatorMenuItem::SeparatorMenuItem()
{
    enabled = false;
}

SeparatorMenuItem::~SeparatorMenuItem() = default;

float SeparatorMenuItem::getHeight() { return 10.0f; }

void SeparatorMenuItem::draw(float)
{
    const float y = rect.y1 + getHeight() / 2.0f;
    Draw::line(vec2(rect.x1, y), vec2(rect.x2, y), kLine, false, 1.0f);
}

// ---- submenu rows ----

SubmenuMenuItem::SubmenuMenuItem(const std::string& text, std::shared_ptr<Menu> submenu_)
    : MenuItem(text, {}), submenu(std::move(submenu_))
{
    // Tests the member, because submenu_ was moved from above and is null by now.
    enabled = submenu != nullptr;
}

SubmenuMenuItem::~SubmenuMenuItem() = default;

bool SubmenuMenuItem::hasSubmenu() { return submenu != nullptr; }
std::shared_ptr<Menu> SubmenuMenuItem::getSubmenu() { return submenu; }

SubmenuMenuItemRow::SubmenuMenuItemRow(const std::string& text, std::shared_ptr<Menu> submenu_)
    : SubmenuMenuItem(text, std::move(submenu_))
{
    auto arrow = std::make_unique<SubmenuIndicator>(0);
    setColors(*arrow, kWhite, kWhite, kGrey);
    setRightIcon(std::move(arrow));
}

SubmenuMenuItemRow::~SubmenuMenuItemRow() = default;

// ---- ToolbarMenuItem ----

ToolbarMenuItem::ToolbarMenuItem(const std::string& text, std::shared_ptr<Menu> submenu_)
    : SubmenuMenuItem(text, std::move(submenu_))
{
}

ToolbarMenuItem::~ToolbarMenuItem() = default;

void ToolbarMenuItem::draw(float leftColumnWidth)
{
    if (hovered)
        Draw::rect(rect, enabled ? kListFill : ColorA(colorHighlight, 1.0f));
    // Centres on the button's height; at 24 points the label sits at 12 + 4 = 16 below the top,
    // the same as in a plain row.
    label.setPosition(vec2(rect.x1 + getLeftWidth(leftColumnWidth), rect.y1 + rect.getHeight() / 2.0f + 4.0f), 0);
    label.setColor(ColorA(menuEnabled ? kWhite : kDimmed, 1.0f));
    Draw::label(label, vec2(0.0f));
    drawIcons(leftColumnWidth);
    if (enabled && hovered) {
        // Joined to the dropped list: outlined on every side but the one the list hangs from.
        Draw::line(vec2(rect.x1, rect.y1), vec2(rect.x1, rect.y2), kLine, false, 1.0f);
        Draw::line(vec2(rect.x2, rect.y1), vec2(rect.x2, rect.y2), kLine, false, 1.0f);
        // With direction 1 the list hangs below, so the line runs along the top edge y1 and the
        // bottom stays open; otherwise it is the reverse.
        const float y = openDirection == 1 ? rect.y1 : rect.y2;
        Draw::line(vec2(rect.x1, y), vec2(rect.x2, y), kLine, false, 1.0f);
    }
}

void ToolbarMenuItem::drawIcons(float)
{
    // Drawn as enabled: on a bar button the flag tells whether the bar is active.
    paint(leftIcon.get(), true, hovered, vec2(rect.x1, rect.y1), vec2(rect.x1 + getLeftWidth(0.0f), rect.y2));
    drawRightIcon(*this, true);
}

void ToolbarMenuItem::setOpenDirection(int direction)
{
    openDirection = direction;
}

} // namespace ks
