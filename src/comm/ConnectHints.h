#pragma once
// What the device screens say while nothing they could reach is connected: which device to plug
// in, and where the README tells how (its "Connecting devices" part).
#include <string>

namespace ks {

inline const std::string noDeviceConnectedText =
    "No device connected. Plug a pixel prop, an RQ2 device or the RQ Remote in by USB (see \"Connecting "
    "devices\" in the README).";
inline const std::string noRemoteConnectedText =
    "No RQ Remote connected: live control reaches the radio props through it.\nPlug it in by USB (see "
    "\"Connecting devices\" in the README).";

} // namespace ks
