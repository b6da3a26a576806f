#pragma once
// Small interface pictures drawn by many widgets, loaded once after the window exists.
#include "fw/Texture.h"

namespace ks::UiTextures {

extern gl::TextureRef alert;
extern gl::TextureRef iconLockOutlined;
extern gl::TextureRef iconKeepOriginalSizeOutlined;
extern gl::TextureRef iconFpsOutlined;
extern gl::TextureRef iconStabilizeOutlined;
extern gl::TextureRef handleUsb;
extern gl::TextureRef handleRemote;
extern gl::TextureRef handleWaiting;
extern gl::TextureRef handleWarning;
extern gl::TextureRef handleNotInRange;
extern gl::TextureRef filterUsb;
extern gl::TextureRef filterRemote;
extern gl::TextureRef serviceBattery;
extern gl::TextureRef iconSignal;
// The element option panels' toggles and the colour swap button.
extern gl::TextureRef iconTransFade;
extern gl::TextureRef iconTransRamp;
extern gl::TextureRef iconTransArrow;
extern gl::TextureRef iconTransFlip;
extern gl::TextureRef iconTransSine;
extern gl::TextureRef iconTransLog;
extern gl::TextureRef iconLockUnlocked;
extern gl::TextureRef iconLockLocked;
extern gl::TextureRef bSwapCols;

// Reads GL_MAX_TEXTURE_SIZE into maxTextureSize, then loads the pictures. A missing or broken
// file throws (fw::AssetLoadExc or fw::ImageIoException).
void load();

} // namespace ks::UiTextures
