/*
 * Makes the lock and the field of the repeats row at fixed places in the panel, bound to variables
 * the calling panel owns, and turns a period into a frequency text.
 */
#include "panels/RepeatsControls.h"

#include "draw/UiTextures.h"
#include "panels/ElementOptions.h"
#include "ui/Drawables.h"

#include <cmath>
#include <sstream>

namespace ks::repeats {

std::shared_ptr<ImgToggle> makeLockToggle(Rectf& parent, Rectf& clip, bool& lock)
{
    std::shared_ptr<DrawableBase> off = TextureIcon::withTexture(UiTextures::iconLockUnlocked, Color(0.442f, 0.442f, 0.458f));
    std::shared_ptr<DrawableBase> on = TextureIcon::withTexture(UiTextures::iconLockLocked, Color(0.074f, 0.549f, 0.87f));
    return std::make_shared<ImgToggle>(parent, clip, lock, vec2(135.0f, 87.0f), on, off,
                                       ElementOptionsBase::makeToggleFormat("Lock number of repeats"));
}

std::shared_ptr<TextArrayNumeric<double>> makeRepeatsField(Rectf& parent, Rectf& clip, double& repeats)
{
    TextArray::Format f;
    // The lock stands right of the box, where a unit text would go: the words are its tooltip.
    f.setText("Repeats:")
        .setTooltip("Number of repeats")
        .setSize(vec2(50.0f, 20.0f))
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(1)
        .setMaxLength(8)
        .setColor(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 1.0f))
        .setColorDisabled(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorBorderDisabled(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .clearDisabledText()
        .setQuasiRoundingPrecision(2);
    return std::make_shared<TextArrayNumeric<double>>(parent, clip, vec2(25.0f, 87.0f), repeats, 0.0, 1000000.0, f);
}

// Expects a period above zero, since it divides by it.
std::string frequencyText(double periodMs)
{
    std::ostringstream s;
    // Adding 0.5 before the floor rounds to the nearest tenth: 300 ms gives 3.33, times ten 33.3,
    // plus a half 33.8, floored 33, so "3.3 Hz". The stream's default number format drops a
    // trailing ".0", which is why 50 ms reads "20 Hz".
    s << std::floor(1000.0 / periodMs * 10.0 + 0.5) / 10.0 << " Hz";
    return s.str();
}

} // namespace ks::repeats
