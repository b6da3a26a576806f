/*
 * Gives the program one shared copy of its fixed strings and colours; being inline, they can be
 * included everywhere without a second definition. The colours are compile-time constants, while
 * the strings are built during static initialisation, before main runs. Two file names are
 * assembled from the extension strings, giving "newProject.ksp" and "project.ks3", so they must
 * stay below the extensions they read. Several colours repeat the same numbers under different
 * names and aren't linked, so changing one leaves its twins as they were.
 */
#pragma once
// Values shared by the whole program: title, version and platform words, file extensions and
// the interface palette. Every widget takes its colours from here.
#include "fw/Color.h"

#include <string>
#include <string_view>

namespace ks {

// The trailing space here and in appPlatform is part of the value. composeWindowTitle joins the
// parts into, for example, "Kestrelon Choreon 4.5 Linux - show.ks3", adding only the space after
// the version and the "- " itself.
inline const std::string appTitle = "Kestrelon Choreon ";
inline const std::string appVersion = "4.5";
inline const std::string appPlatform = "Linux ";

// The maker's web site; its support page is makerSite + "/support".
inline const std::string makerSite = "https://kestrelon.app";

// Extensions without the dot; comparisons add the dot and are case-sensitive.
inline const std::string extOlderProject = "ksp";
inline const std::string extPixelProject = "zpp";
// Changing this also renames the document looked for inside an archive, because projectFileName is
// derived from it.
inline const std::string extProject = "ks3";
inline const std::string extQsf = "qsf";
inline const std::string extFirmware = "qfw";
inline const std::string extColors = "ksc";
// The file a new show is given until it is saved under a name of its own.
inline const std::string newProjectFileName = "newProject." + extOlderProject;
// The document inside a project archive.
inline const std::string projectFileName = "project." + extProject;

// Interface palette.
inline constexpr fw::Color colWheelRed{1.0f, 0.0f, 0.0f};
// The twelve wheel hues from red to rose go round in 30 degree steps, each moving one channel by
// 0.5: red (1, 0, 0), orange (1, 0.5, 0), yellow (1, 1, 0). Black and white follow them and have
// no hue.
inline constexpr fw::Color colWheelOrange{1.0f, 0.5f, 0.0f};
inline constexpr fw::Color colWheelYellow{1.0f, 1.0f, 0.0f};
inline constexpr fw::Color colWheelLime{0.5f, 1.0f, 0.0f};
inline constexpr fw::Color colWheelGreen{0.0f, 1.0f, 0.0f};
inline constexpr fw::Color colWheelSpring{0.0f, 1.0f, 0.5f};
inline constexpr fw::Color colWheelCyan{0.0f, 1.0f, 1.0f};
inline constexpr fw::Color colWheelAzure{0.0f, 0.5f, 1.0f};
inline constexpr fw::Color colWheelBlue{0.0f, 0.0f, 1.0f};
inline constexpr fw::Color colWheelViolet{0.5f, 0.0f, 1.0f};
inline constexpr fw::Color colWheelMagenta{1.0f, 0.0f, 1.0f};
inline constexpr fw::Color colWheelRose{1.0f, 0.0f, 0.5f};
inline constexpr fw::Color colWheelBlack{0.0f, 0.0f, 0.0f};
inline constexpr fw::Color colWheelWhite{1.0f, 1.0f, 1.0f};
inline constexpr fw::Color colWhite{1.0f, 1.0f, 1.0f};
inline constexpr fw::Color colLightGrey{0.75f, 0.75f, 0.75f};
inline constexpr fw::Color colBlack{0.0f, 0.0f, 0.0f};
inline constexpr fw::Color colAccent{0.0f, 0.4765f, 0.7968f};
inline constexpr fw::Color colAccentDark{0.0f, 0.27f, 0.4968f};
inline constexpr fw::Color colAccentLight{0.0784f, 0.5882f, 0.8745f};
// Not the wheel's magenta: blue is 0.8 here and 1.0 there. colEditMagenta is this colour at half
// opacity.
inline constexpr fw::Color colMagenta{1.0f, 0.0f, 0.8f};
inline constexpr fw::Color colPink{1.0f, 0.2f, 1.0f};
// The digits in a grey's name are the decimals of its level, so 08 is 0.08 and 355 is 0.355; a
// changed value needs a new name.
inline constexpr fw::Color colGrey08{0.08f, 0.08f, 0.08f};
inline constexpr fw::Color colGrey12{0.12f, 0.12f, 0.12f};
inline constexpr fw::Color colBackground{0.159f, 0.159f, 0.159f};
inline constexpr fw::Color colPanel{0.2421f, 0.2421f, 0.2578f};
// colGreyText2 and colFpsText repeat these numbers, the latter with a full alpha.
inline constexpr fw::Color colGreyText{0.442f, 0.442f, 0.458f};
inline constexpr fw::Color colYellow{1.0f, 1.0f, 0.2f};
inline constexpr fw::Color colCyan{0.0f, 1.0f, 1.0f};
inline constexpr fw::Color colLightYellow{1.0f, 1.0f, 0.666f};
inline constexpr fw::Color colGreen{0.0f, 1.0f, 0.0f};
inline constexpr fw::Color colRed{1.0f, 0.0f, 0.0f};
inline constexpr fw::Color colAmber{1.0f, 0.752f, 0.0f};
inline constexpr fw::Color colPurple{0.82f, 0.055f, 0.67f};
inline constexpr fw::Color colTrackGround{0.06f, 0.06f, 0.06f};
inline constexpr fw::Color colGrey11{0.11f, 0.11f, 0.11f};
inline constexpr fw::Color colGrey14{0.14f, 0.14f, 0.14f};
inline constexpr fw::Color colTrackLine{0.14f, 0.14f, 0.14f};
inline constexpr fw::Color colTrackGroupGround{0.11f, 0.11f, 0.11f};
// In each handle family the normal, hover and selected shades get darker in that order, here 0.38,
// 0.33, 0.3. The dialog button goes the other way and brightens on hover.
inline constexpr fw::Color colHandleGrey{0.38f, 0.38f, 0.38f};
inline constexpr fw::Color colHandleGreyHover{0.33f, 0.33f, 0.33f};
inline constexpr fw::Color colHandleGreySelected{0.3f, 0.3f, 0.3f};
inline constexpr fw::Color colHandleBlue{0.0f, 0.4f, 0.67f};
inline constexpr fw::Color colHandleBlueHover{0.0f, 0.36f, 0.6f};
inline constexpr fw::Color colHandleBlueSelected{0.0f, 0.33f, 0.53f};
inline constexpr fw::Color colHandlePurple{0.6f, 0.02f, 0.49f};
// Only red drops from the normal shade, 0.6 to 0.5; blue stays at 0.49 until the selected shade.
inline constexpr fw::Color colHandlePurpleHover{0.5f, 0.02f, 0.49f};
inline constexpr fw::Color colHandlePurpleSelected{0.45f, 0.02f, 0.3f};
inline constexpr fw::Color colHandleTeal{0.0f, 0.58f, 0.56f};
inline constexpr fw::Color colHandleTealHover{0.0f, 0.5f, 0.5f};
inline constexpr fw::Color colHandleTealSelected{0.0f, 0.45f, 0.42f};
inline constexpr fw::Color colHandleOrange{0.902f, 0.406f, 0.0f};
inline constexpr fw::Color colHandleOrangeHover{0.855f, 0.351f, 0.0f};
inline constexpr fw::Color colHandleOrangeSelected{0.789f, 0.316f, 0.0f};
inline constexpr fw::Color colSpare1{0.313f, 0.199f, 0.3f};
inline constexpr fw::Color colSpare2{0.207f, 0.133f, 0.191f};
inline constexpr fw::Color colSpare3{0.187f, 0.257f, 0.32f};
inline constexpr fw::Color colSpare4{0.125f, 0.172f, 0.203f};
inline constexpr fw::Color colAudio{0.1f, 0.662f, 0.557f};
inline constexpr fw::Color colAudioLight{0.13f, 0.84f, 0.7f};
inline constexpr fw::Color colAudioDark{0.066f, 0.152f, 0.136f};
// Close to colAccent but not equal to it (0.473 against 0.4765 in green), so the two can't be
// swapped by value.
inline constexpr fw::Color colVideo{0.0f, 0.473f, 0.793f};
inline constexpr fw::Color colVideoLight{0.0f, 0.616f, 0.971f};
inline constexpr fw::Color colVideoDark{0.0f, 0.09f, 0.15f};
inline constexpr fw::Color colBlueMid{0.074f, 0.549f, 0.87f};
inline constexpr fw::Color colBlueBright{0.274f, 0.749f, 1.0f};
inline constexpr fw::ColorA colTransparent{0.0f, 0.0f, 0.0f, 0.0f};
// Has no alpha of its own and holds the same numbers as colBlack, so code can't tell the two apart
// by comparing values.
inline constexpr fw::Color colNone{0.0f, 0.0f, 0.0f};
inline constexpr fw::ColorA colTransparent2{0.0f, 0.0f, 0.0f, 0.0f};
// With ordinary alpha blending this halves what lies beneath: a level of 0.8 becomes 0.4.
inline constexpr fw::ColorA colShade50{0.0f, 0.0f, 0.0f, 0.5f};
inline constexpr fw::ColorA colWhite30{1.0f, 1.0f, 1.0f, 0.3f};
inline constexpr fw::ColorA colEditOrange{1.0f, 0.7f, 0.1f, 0.6f};
inline constexpr fw::ColorA colEditMagenta{1.0f, 0.0f, 0.8f, 0.5f};
// Invisible like colTransparent, but its channels are white. Blending halfway to colWhite30 gives
// white at alpha 0.15, where starting from colTransparent would give a mid grey at that alpha.
inline constexpr fw::ColorA colWhite0{1.0f, 1.0f, 1.0f, 0.0f};
inline constexpr fw::Color colMenuGround{0.1f, 0.1f, 0.1f};
inline constexpr fw::ColorA colMenuShadow{0.0f, 0.0f, 0.0f, 0.2f};
inline constexpr fw::Color colMenuLine{0.2f, 0.2f, 0.2f};
inline constexpr fw::Color colMenuHighlight{0.0f, 0.4765f, 0.7968f};
inline constexpr fw::Color colMenuText{0.3f, 0.3f, 0.3f};
inline constexpr fw::Color colMenuGround2{0.2f, 0.2f, 0.2f};
inline constexpr fw::Color colGreyText2{0.442f, 0.442f, 0.458f};
inline constexpr fw::Color colWhite2{1.0f, 1.0f, 1.0f};
inline constexpr fw::Color colAccent2{0.0f, 0.4765f, 0.7968f};
inline constexpr fw::Color colMenuGround3{0.1f, 0.1f, 0.1f};
inline constexpr fw::ColorA colFpsText{0.442f, 0.442f, 0.458f, 1.0f};
inline constexpr fw::Color colAccent3{0.0f, 0.4765f, 0.7968f};
inline constexpr fw::ColorA colAccent30{0.0f, 0.4765f, 0.7968f, 0.3f};
inline constexpr fw::Color colDialogGround{0.22f, 0.22f, 0.22f};
inline constexpr fw::Color colDialogButton{0.44f, 0.44f, 0.44f};
// One and a half times the normal level, 0.44 to 0.66.
inline constexpr fw::Color colDialogButtonHover{0.66f, 0.66f, 0.66f};
inline constexpr fw::Color colGrey355{0.355f, 0.355f, 0.355f};
inline constexpr fw::Color colGrey44{0.44f, 0.44f, 0.44f};
inline constexpr fw::Color colServiceGround{0.21f, 0.21f, 0.222f};
inline constexpr fw::Color colServiceGround2{0.187f, 0.187f, 0.199f};
// Carries 0.71 of blue, so it differs clearly from colRed and colWheelRed.
inline constexpr fw::Color colStateRed{1.0f, 0.0f, 0.71f};
inline constexpr fw::Color colStateBlue{0.0f, 0.63f, 1.0f};
inline constexpr fw::Color colStateGreen{0.1f, 0.9f, 0.11f};
inline constexpr fw::Color colStateOrange{1.0f, 0.36f, 0.0f};
inline constexpr fw::Color colGrey345{0.345f, 0.345f, 0.345f};
inline constexpr fw::Color colEffectDefault{0.0f, 0.67f, 1.0f};
inline constexpr fw::Color colEffectSecond{1.0f, 0.0f, 0.57f};

// Media track rows: background, waveform and highlight of the music and the video row.
inline constexpr fw::Color colAudioTrackBackground{0.066f, 0.152f, 0.136f};
// The six media row colours repeat colAudio, colVideo and their light and dark shades number for
// number; a change to one set has to be made in the other to keep them alike.
inline constexpr fw::Color colAudioWaveform{0.1f, 0.662f, 0.557f};
inline constexpr fw::Color colAudioHighlight{0.13f, 0.84f, 0.7f};
inline constexpr fw::Color colVideoTrackBackground{0.0f, 0.09f, 0.15f};
inline constexpr fw::Color colVideoWaveform{0.0f, 0.473f, 0.793f};
inline constexpr fw::Color colVideoHighlight{0.0f, 0.616f, 0.971f};

} // namespace ks
