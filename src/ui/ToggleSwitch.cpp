/*
 * Builds a Button whose click action flips the owner's bool through a pointer, and draws the
 * switch by reading that same bool each time, so changes made elsewhere show without any syncing.
 */
#include "ui/ToggleSwitch.h"

#include "draw/Draw.h"
#include "ui/AssetTexture.h"

namespace ks {

namespace {

struct Pictures {
    AssetTexture background{"toggleSwitchBckg.png"};
    AssetTexture on{"toggleSwitchOn.png"};
    AssetTexture off{"toggleSwitchOff.png"};
};

Pictures& pictures()
{
    // Built on the first call rather than at program start, then shared.
    static Pictures p;
    return p;
}

} // namespace

ToggleSwitch::ToggleSwitch(Rectf& parentRect_, Rectf& clipRect_, bool& value_, const vec2& offset_,
                           const Format& format)
    : ToggleSwitch(parentRect_, clipRect_, value_, nullptr, offset_, format)
{
}

// The action keeps the address of the bool, so the bool must outlive the switch.
ToggleSwitch::ToggleSwitch(Rectf& parentRect_, Rectf& clipRect_, bool& value_, std::function<void()> callback,
                           const vec2& offset_, const Format& format)
    : Button(
          parentRect_, clipRect_,
          [target = &value_, callback = std::move(callback)] {
              *target = !*target;
              // Empty when the shorter constructor passed nullptr.
              if (callback)
                  callback();
          },
          offset_, format)
{
    boundValue = &value_;
}

ToggleSwitch::~ToggleSwitch() = default;

void ToggleSwitch::draw()
{
    // Fetched before the visibility test, so drawing a hidden switch also calls get().
    Pictures& p = pictures();
    const gl::TextureRef& background = p.background.get();
    const gl::TextureRef& on = p.on.get();
    const gl::TextureRef& off = p.off.get();
    if (!isVisible())
        return;
    const bool value = *boundValue;
    // On wins over hovered.
    ColorA tint = currentColor;
    if (value)
        tint = colorPressed;
    else if (hovered)
        tint = colorHover;
    Draw::textureTinted(background, rect, tint);
    if (value)
        Draw::texture(on, rect);
    else
        Draw::textureTinted(off, rect, ColorA(1.0f, 1.0f, 1.0f, 0.5f));
}

} // namespace ks
