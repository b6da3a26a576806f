#pragma once
// Colour conversions: the look of white-amber-UV props on screen, RGB and HSV, the colour wheel's
// smoothed hue circle and colour text of show scripts.
#include "fw/Color.h"

#include <glm/vec3.hpp>
#include <string>

namespace ks::utils {

// RGB appearance of the white, amber and UV LEDs at full intensity.
inline constexpr glm::vec3 WAUwhite{1.0f, 1.0f, 1.0f};
inline constexpr glm::vec3 WAUamber{1.0f, 0.6f, 0.0f};
inline constexpr glm::vec3 WAUuv{0.5f, 0.0f, 1.0f};

// What a prop with white, amber and UV LEDs at intensities w shows, scaled down into 0..1.
glm::vec3 simulateWauColor(const glm::vec3& w);
fw::Color simulateWauColor(const fw::Color& c);
// Shader code of the same simulation: the `wauMode` uniform, the three constants and
// `vec3 colorModifier(vec3 sourceRgb)`, spliced in place of "{COLOR_MODIFIER}".
std::string simulateWauColorGLSLfunc();

// Hue, saturation and value in 0..1 of a colour clamped into 0..1 (NaN as 0).
void rgbToHsv(float r, float g, float b, float& h, float& s, float& v);
// Piecewise-linear hue circle; the hue wraps into 0..1, negative ones included, and one that is
// not finite reads as 0; s and v are clamped into 0..1 (NaN as 0).
fw::Color hsv2rgb(float h, float s, float v);
// The colour wheel's hue circle with smoothstepped transitions; h, s and v are used as given.
fw::Color hsv2rgbSmooth(float h, float s, float v);
// Inverse of hsv2rgbSmooth for colours it made with full saturation and value; channels outside
// 0..1 are wrapped into it (any finite value), non-finite ones read as 0.
void colorToWheelPos(float r, float g, float b, float& h, float& s, float& v);
// (h, s, v) of an RGB colour.
glm::vec3 colorToWheelPos(const glm::vec3& rgb);
glm::vec3 colorToWheelPos(const fw::Color& c);
// x in 0..1 with 3x^2 - 2x^3 = i / 255.
float inverseSmoothstep(int i);

// "r, g, b" with each channel c x 255 rounded half away from zero, as show scripts carry it;
// channels are clamped into 0..1 first and NaN counts as 0.
std::string colorToString(const fw::Color& c);
// Every channel 0.3 r + 0.59 g + 0.11 b.
fw::Color grayOf(const fw::Color& c);
// a x t + b x (1 - t): t weights the first colour.
fw::Color mixColor(const fw::Color& a, const fw::Color& b, float t);

} // namespace ks::utils
