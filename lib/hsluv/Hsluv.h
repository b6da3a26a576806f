#pragma once
// sRGB to and from HSLuv and HPLuv: hue, saturation and lightness over CIELUV, where every
// saturation from 0 to 100 stays inside the sRGB gamut (HPLuv: inside it at every hue).
// Hue in degrees (0 <= H < 360), saturation and lightness 0..100, red, green and blue 0..1
// (gamma-encoded). Results are not clamped.

#include <cstddef>

namespace ks {

void hsluv2rgb(double h, double s, double l, double* r, double* g, double* b);
void rgb2hsluv(double r, double g, double b, double* h, double* s, double* l);
void hpluv2rgb(double h, double p, double l, double* r, double* g, double* b);
void rgb2hpluv(double r, double g, double b, double* h, double* p, double* l);

// Colours with their HSLuv hue replaced: rgb2hsluv, then hsluv2rgb at the new hue, to within
// 1e-12 of those two (a colour's result never depends on the others). The work the two
// share is done once, and many colours at a time go faster than one by one: their steps are
// independent, so the processor overlaps them.
class HsluvHueChange {
public:
    explicit HsluvHueChange(double hue);
    void apply(double r, double g, double b, double* outR, double* outG, double* outB) const;
    // `n` colours, red, green and blue one after another, each replaced by its result.
    void apply(double* rgb, std::size_t n) const;

private:
    double sinHue;
    double cosHue;
};

} // namespace ks
