#pragma once
// sRGB to and from HSLuv and HPLuv: hue, saturation and lightness over CIELUV, where every
// saturation from 0 to 100 stays inside the sRGB gamut (HPLuv: inside it at every hue).
// Hue in degrees (0 <= H < 360), saturation and lightness 0..100, red, green and blue 0..1
// (gamma-encoded). Results are not clamped.

namespace ks {

void hsluv2rgb(double h, double s, double l, double* r, double* g, double* b);
void rgb2hsluv(double r, double g, double b, double* h, double* s, double* l);
void hpluv2rgb(double h, double p, double l, double* r, double* g, double* b);
void rgb2hpluv(double r, double g, double b, double* h, double* p, double* l);

} // namespace ks
