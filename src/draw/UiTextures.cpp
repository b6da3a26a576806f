/*
 * Defines the shared interface textures and fills them from image assets. The references are empty
 * until load runs, and load needs a current GL context because it queries a GL limit and creates
 * textures. Widgets then read the globals directly, so drawing must come after load.
 */
#include "draw/UiTextures.h"

#include "utils/Fbo.h"

#include "fw/Assets.h"
#include "fw/GlState.h"
#include "fw/Image.h"

#include <utility>

namespace ks::UiTextures {

gl::TextureRef alert;
gl::TextureRef iconLockOutlined;
gl::TextureRef iconKeepOriginalSizeOutlined;
gl::TextureRef iconFpsOutlined;
gl::TextureRef iconStabilizeOutlined;
gl::TextureRef handleUsb;
gl::TextureRef handleRemote;
gl::TextureRef handleWaiting;
gl::TextureRef handleWarning;
gl::TextureRef handleNotInRange;
gl::TextureRef filterUsb;
gl::TextureRef filterRemote;
gl::TextureRef serviceBattery;
gl::TextureRef iconSignal;
gl::TextureRef iconTransFade;
gl::TextureRef iconTransRamp;
gl::TextureRef iconTransArrow;
gl::TextureRef iconTransFlip;
gl::TextureRef iconTransSine;
gl::TextureRef iconTransLog;
gl::TextureRef iconLockUnlocked;
gl::TextureRef iconLockLocked;
gl::TextureRef bSwapCols;

namespace {

// Decodes the image from the asset's bytes in memory, then uploads it. Failures are not caught
// here and pass through load to its caller.
gl::TextureRef loadTexture(const char* name)
{
    const fw::DataSourceRef src = fw::loadAsset(name);
    return gl::Texture::create(fw::loadImage(src->bytes.data(), src->bytes.size()));
}

} // namespace

void load()
{
    maxTextureSize = gl::getMaxTextureSize();
    // Pairs the address of each global with its file name, so the loop can assign through the
    // pointer. A new picture needs its extern declaration, its definition above and a row here;
    // without the row its reference stays empty.
    const std::pair<gl::TextureRef*, const char*> files[] = {
        {&alert, "alert.png"},
        {&iconLockOutlined, "iconLockOutlined.png"},
        {&iconKeepOriginalSizeOutlined, "iconKeepOriginalSizeOutlined.png"},
        {&iconFpsOutlined, "iconFpsOutlined.png"},
        {&iconStabilizeOutlined, "iconStabilizeOutlined.png"},
        {&handleUsb, "handleUsb.png"},
        {&handleRemote, "handleRemote.png"},
        {&handleWaiting, "handleWaiting.png"},
        {&handleWarning, "handleWarning.png"},
        {&handleNotInRange, "handleNotInRange.png"},
        {&filterUsb, "filterUsb.png"},
        {&filterRemote, "filterRemote.png"},
        {&serviceBattery, "serviceBattery.png"},
        {&iconSignal, "iconSignal.png"},
        {&iconTransFade, "iconTransFade.png"},
        {&iconTransRamp, "iconTransRamp.png"},
        {&iconTransArrow, "iconTransArrow.png"},
        {&iconTransFlip, "iconTransFlip.png"},
        {&iconTransSine, "iconTransSine.png"},
        {&iconTransLog, "iconTransLog.png"},
        {&iconLockUnlocked, "iconLockUnlocked.png"},
        {&iconLockLocked, "iconLockLocked.png"},
        {&bSwapCols, "bSwapCols.png"},
    };
    // Assigns in table order. If one file throws, the pictures before it are already set and the
    // rest keep what they held. Calling load again replaces each reference with a new texture.
    for (const auto& [ref, name] : files)
        *ref = loadTexture(name);
}

} // namespace ks::UiTextures
