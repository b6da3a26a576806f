/*
 * Draws buttons that show an icon and lets clicks change a variable of the owner. The constructors
 * taking image data turn it into icons and delegate to those taking drawables. Each draw() first
 * calls drawFrame(), stops if that reports an invisible button, then picks the icon to show.
 * Toggle and switch keep plain pointers to the owner's variable, which therefore must outlive
 * them.
 */
#include "ui/ImgButton.h"

#include "draw/Draw.h"

#include "fw/Log.h"

namespace ks {

namespace {

// A missing image is logged and becomes a null icon, which drawIcon() later skips, so the button
// still works without its picture.
std::shared_ptr<DrawableBase> iconOf(const fw::DataSourceRef& image)
{
    if (!image) {
        KS_LOG_E("image button without picture");
        return nullptr;
    }
    return std::make_shared<TextureIcon>(image, Color(1.0f, 1.0f, 1.0f));
}

// The button's size less the padding on both sides: size 40 by 30 with padding 5 by 4 gives the
// box from (5, 4) to (35, 26).
Rectf imageRectOf(const Button::Format& format)
{
    const vec2 pad = format.imagePadding;
    return Rectf(pad.x, pad.y, format.size.x - pad.x, format.size.y - pad.y);
}

// Keeps the address, not the value, so a click flips whatever the bool holds at that moment, even
// after the owner changed it.
std::function<void()> flipper(bool& value)
{
    return [target = &value] { *target = !*target; };
}

} // namespace

// ---- ImgButton ----

ImgButton::ImgButton(Rectf& parentRect_, Rectf& clipRect_, const int& value_, const vec2& offset_,
                     fw::DataSourceRef image, const Format& format)
    : ImgButton(parentRect_, clipRect_, value_, offset_, iconOf(image), format)
{
}

ImgButton::ImgButton(Rectf& parentRect_, Rectf& clipRect_, const int& value_, const vec2& offset_,
                     const std::shared_ptr<DrawableBase>& icon_, const Format& format)
    : Button(parentRect_, clipRect_, value_, offset_, format), imageRect(imageRectOf(format)), icon(icon_)
{
}

ImgButton::ImgButton(Rectf& parentRect_, Rectf& clipRect_, std::function<void()> callback, const vec2& offset_,
                     fw::DataSourceRef image, const Format& format)
    : ImgButton(parentRect_, clipRect_, std::move(callback), offset_, iconOf(image), format)
{
}

ImgButton::ImgButton(Rectf& parentRect_, Rectf& clipRect_, std::function<void()> callback, const vec2& offset_,
                     const std::shared_ptr<DrawableBase>& icon_, const Format& format)
    : Button(parentRect_, clipRect_, std::move(callback), offset_, format), imageRect(imageRectOf(format)), icon(icon_)
{
}

ImgButton::~ImgButton() = default;

bool ImgButton::drawFrame()
{
    if (!isVisible())
        return false;
    if (drawBackground)
        Draw::rect(rect, currentColor);
    if (!label.text.empty())
        Draw::label(label, vec2(0.0f));
    return true;
}

void ImgButton::drawIcon(const std::shared_ptr<DrawableBase>& drawable)
{
    if (!drawable)
        return;
    // imageRect is relative to the button, so the position is added at each draw and the icon
    // follows a button that moved.
    const Rectf box = imageRect.getOffset(position);
    drawable->draw(enabled, hovered, box.getUpperLeft(), box.getLowerRight());
}

void ImgButton::draw()
{
    if (!drawFrame())
        return;
    // Set before every draw, so a changed colorText shows at once. The toggle and the switch leave
    // this step out.
    if (icon)
        icon->setColor(colorText.rgb());
    drawIcon(icon);
}

// ---- ImgToggle ----

ImgToggle::ImgToggle(Rectf& parentRect_, Rectf& clipRect_, bool& value_, const vec2& offset_,
                     fw::DataSourceRef imageOn, fw::DataSourceRef imageOff, const Format& format)
    : ImgToggle(parentRect_, clipRect_, value_, offset_, iconOf(imageOn), iconOf(imageOff), format)
{
}

ImgToggle::ImgToggle(Rectf& parentRect_, Rectf& clipRect_, bool& value_, const vec2& offset_,
                     const std::shared_ptr<DrawableBase>& iconOn, const std::shared_ptr<DrawableBase>& iconOff_,
                     const Format& format)
    : ImgToggle(parentRect_, clipRect_, value_, flipper(value_), offset_, iconOn, iconOff_, format)
{
}

// lastValue starts as the bool's present state, so newRender() reports only changes made after
// construction.
ImgToggle::ImgToggle(Rectf& parentRect_, Rectf& clipRect_, bool& value_, std::function<void()> callback,
                     const vec2& offset_, const std::shared_ptr<DrawableBase>& iconOn,
                     const std::shared_ptr<DrawableBase>& iconOff_, const Format& format)
    : ImgButton(parentRect_, clipRect_, std::move(callback), offset_, iconOn, format), lastValue(value_),
      iconOff(iconOff_)
{
    // An inherited member cannot stand in the initializer list, so it is set here. draw() and
    // newRender() read the owner's bool through it.
    boundValue = &value_;
}

ImgToggle::~ImgToggle() = default;

void ImgToggle::draw()
{
    if (!drawFrame())
        return;
    drawIcon(*boundValue ? icon : iconOff);
}

bool ImgToggle::newRender()
{
    // One redraw covers both the changed bool and a pending dirty flag, so the flag is cleared
    // too. A bool flipped twice between two calls counts as unchanged.
    if (*boundValue != lastValue) {
        lastValue = *boundValue;
        dirty = false;
        return true;
    }
    return UiComponent::newRender();
}

// ---- ImgSwitch ----

ImgSwitch::ImgSwitch(Rectf& parentRect_, Rectf& clipRect_, int& index_, std::vector<std::shared_ptr<DrawableBase>> icons_,
                     vec2 offset_, const Format& format)
    : ImgButton(
          parentRect_, clipRect_,
          [target = &index_, count = static_cast<int>(icons_.size())] {
              // No icons: nothing to cycle through, and no modulo by zero.
              if (count > 0)
                  *target = ((*target + 1) % count + count) % count;
          },
          offset_, icons_.empty() ? nullptr : icons_.front(), format),
      index(&index_), icons(std::move(icons_))
{
}

ImgSwitch::~ImgSwitch() = default;

void ImgSwitch::draw()
{
    if (!drawFrame())
        return;
    // The owner may set any index, hence the range check. A click brings it back into range: with
    // three icons, 2 goes to 0 and -5 goes to 2. The click uses the icon count taken at
    // construction, so it does not notice a list resized later.
    const int i = *index;
    if (i >= 0 && i < static_cast<int>(icons.size()))
        drawIcon(icons[static_cast<size_t>(i)]);
}

} // namespace ks
