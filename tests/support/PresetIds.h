#pragma once
// Prop presets the application tests build their shows from (ids of DeviceConfig::getPreset).
#include <cstdint>

namespace ks::test {

inline constexpr int32_t zavioPoi = 80;
inline constexpr int32_t zavioHoop = 4;

} // namespace ks::test
