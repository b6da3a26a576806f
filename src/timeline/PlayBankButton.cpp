/*
 * Paints the button as stacked discs, each covering the middle of the one below: the ring colour
 * at full size, the dark inside, the red device disc, then the icon. The colours are chosen anew
 * in each draw() from the inherited button state and the bank index behind the pointer, so nothing
 * has to be told when the bank changes.
 */
#include "timeline/PlayBankButton.h"

#include "core/ActionIds.h"
#include "core/ViewState.h"
#include "draw/Draw.h"

#include "fw/Log.h"

#include <array>
#include <exception>

namespace ks {

namespace {

const Color greyRing(0.442f, 0.442f, 0.458f);

std::shared_ptr<DrawableBase> playIcon()
{
    fw::DataSourceRef image;
    // A failed load is logged and leaves the image reference empty, so the button is still built.
    try {
        image = fw::loadAsset("bPlay.png");
    } catch (const std::exception& e) {
        KS_LOG_E("run button picture not loaded: " << e.what());
    }
    auto icon = std::make_shared<TextureIcon>(image, Color(1.0f, 1.0f, 1.0f));
    icon->setDisabledColor(greyRing);
    return icon;
}

} // namespace

PlayBankButton::PlayBankButton(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, int* bankIndex_,
                               const Format& format)
    : ImgButton(parentRect_, clipRect_, action::PlayWithDevices, offset_, playIcon(), format), bankIndex(bankIndex_)
{
}

PlayBankButton::~PlayBankButton() = default;

Color PlayBankButton::ringColor(int bank)
{
    static const std::array<Color, 4> colors{Color(1.0f, 0.0f, 0.71f), Color(0.0f, 0.63f, 1.0f),
                                             Color(0.1f, 0.9f, 0.11f), Color(1.0f, 0.36f, 0.0f)};
    // A bank out of range (a damaged settings file) must not read past the table.
    if (bank < 0 || bank >= static_cast<int>(colors.size()))
        return greyRing;
    return colors[static_cast<size_t>(bank)];
}

void PlayBankButton::draw()
{
    if (!isVisible())
        return;
    const vec2 centre = rect.getCenter();
    const float r = rect.getWidth() * 0.5f;
    // The null test comes before the dereference, so a button without a bank index gets the grey
    // ring.
    const Color ring = enabled && bankIndex ? ringColor(*bankIndex) : greyRing;
    Draw::circle(centre, ColorA(ring, 1.0f), r);
    ColorA inner(0.0f, 0.0f, 0.0f, 1.0f);
    if (pressed)
        inner = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    else if (hovered)
        inner = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    Draw::circle(centre, inner, r - 2.0f);
    // Drawn over the inner disc at the same radius, so pressed and hover shades do not show while
    // this is on.
    if (isDeviceSync)
        Draw::circle(centre, ColorA(1.0f, 0.0f, 0.0f, 1.0f), r - 2.0f);
    if (icon) {
        const Rectf box(rect.x1 + 5.5f, rect.y1 + 5.0f, rect.x2 - 4.5f, rect.y2 - 5.0f);
        icon->draw(enabled, hovered, box.getUpperLeft(), box.getLowerRight());
    }
}

} // namespace ks
