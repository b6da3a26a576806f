#include "Hsluv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace ks {
namespace {

// Linear sRGB (D65) from CIE XYZ, and back.
constexpr double kToRgb[3][3] = {
    {3.240969941904521, -1.537383177570093, -0.498610760293},
    {-0.96924363628087, 1.87596750150772, 0.041555057407175},
    {0.055630079696993, -0.20397695888897, 1.056971514242878},
};
constexpr double kToXyz[3][3] = {
    {0.41239079926595, 0.35758433938387, 0.18048078840183},
    {0.21263900587151, 0.71516867876775, 0.072192315360733},
    {0.019330818715591, 0.11919477979462, 0.95053215224966},
};

constexpr double kRefU = 0.19783000664283681;
constexpr double kRefV = 0.468319994938791;
constexpr double kKappa = 903.2962962962963;
constexpr double kEpsilon = 0.008856451679035631;

struct Line {
    double slope;
    double intercept;
};

struct Triple {
    double a, b, c;
};

// The six lines in the (u, v) plane of lightness L where one sRGB channel reaches 0 or 1.
std::array<Line, 6> gamutBounds(double l)
{
    const double sub1 = std::pow(l + 16.0, 3.0) / 1560896.0;
    const double sub2 = sub1 > kEpsilon ? sub1 : l / kKappa;
    std::array<Line, 6> lines{};
    for (int channel = 0; channel < 3; ++channel) {
        const double m1 = kToRgb[channel][0];
        const double m2 = kToRgb[channel][1];
        const double m3 = kToRgb[channel][2];
        for (int t = 0; t < 2; ++t) {
            const double top1 = (284517.0 * m1 - 94839.0 * m3) * sub2;
            const double top2 = (838422.0 * m3 + 769860.0 * m2 + 731718.0 * m1) * l * sub2 - 769860.0 * t * l;
            const double bottom = (632260.0 * m3 - 126452.0 * m2) * sub2 + 126452.0 * t;
            lines[channel * 2 + t] = {top1 / bottom, top2 / bottom};
        }
    }
    return lines;
}

// Largest chroma inside the gamut along the ray of hue h (degrees).
double maxChromaForLh(double l, double h)
{
    const double hrad = h / 360.0 * 2.0 * std::numbers::pi;
    double best = std::numeric_limits<double>::max();
    for (const Line& line : gamutBounds(l)) {
        const double length = line.intercept / (std::sin(hrad) - line.slope * std::cos(hrad));
        if (length >= 0.0)
            best = std::min(best, length);
    }
    return best;
}

// Largest chroma inside the gamut at every hue: the nearest boundary line to the origin.
double maxSafeChromaForL(double l)
{
    double best = std::numeric_limits<double>::max();
    for (const Line& line : gamutBounds(l))
        best = std::min(best, std::fabs(line.intercept) / std::sqrt(line.slope * line.slope + 1.0));
    return best;
}

double fromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double toLinear(double c)
{
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

Triple xyzToRgb(const Triple& xyz)
{
    auto row = [&](int i) { return fromLinear(kToRgb[i][0] * xyz.a + kToRgb[i][1] * xyz.b + kToRgb[i][2] * xyz.c); };
    return {row(0), row(1), row(2)};
}

Triple rgbToXyz(const Triple& rgb)
{
    const Triple lin{toLinear(rgb.a), toLinear(rgb.b), toLinear(rgb.c)};
    auto row = [&](int i) { return kToXyz[i][0] * lin.a + kToXyz[i][1] * lin.b + kToXyz[i][2] * lin.c; };
    return {row(0), row(1), row(2)};
}

double yToL(double y)
{
    return y <= kEpsilon ? y * kKappa : 116.0 * std::cbrt(y) - 16.0;
}

double lToY(double l)
{
    return l <= 8.0 ? l / kKappa : std::pow((l + 16.0) / 116.0, 3.0);
}

Triple xyzToLuv(const Triple& xyz)
{
    const double l = yToL(xyz.b);
    const double divider = xyz.a + 15.0 * xyz.b + 3.0 * xyz.c;
    if (l == 0.0 || divider == 0.0)
        return {0.0, 0.0, 0.0};
    const double varU = 4.0 * xyz.a / divider;
    const double varV = 9.0 * xyz.b / divider;
    return {l, 13.0 * l * (varU - kRefU), 13.0 * l * (varV - kRefV)};
}

Triple luvToXyz(const Triple& luv)
{
    const double l = luv.a;
    if (l < 1e-8)
        return {0.0, 0.0, 0.0};
    const double varU = luv.b / (13.0 * l) + kRefU;
    const double varV = luv.c / (13.0 * l) + kRefV;
    const double y = lToY(l);
    const double x = 9.0 * y * varU / (4.0 * varV);
    const double z = (9.0 * y - 15.0 * varV * y - varV * x) / (3.0 * varV);
    return {x, y, z};
}

Triple luvToLch(const Triple& luv)
{
    const double c = std::sqrt(luv.b * luv.b + luv.c * luv.c);
    double h = 0.0;
    if (c >= 1e-8) {
        h = std::atan2(luv.c, luv.b) * 180.0 / std::numbers::pi;
        if (h < 0.0)
            h += 360.0;
    }
    return {luv.a, c, h};
}

Triple lchToLuv(const Triple& lch)
{
    const double hrad = lch.c / 360.0 * 2.0 * std::numbers::pi;
    return {lch.a, std::cos(hrad) * lch.b, std::sin(hrad) * lch.b};
}

bool isBlackOrWhite(double l)
{
    return l > 99.9999999 || l < 1e-8;
}

// (L, C, H) from hue, saturation and lightness, with `maxChroma` giving the 100 % chroma.
template <typename MaxChroma>
Triple toLch(double h, double s, double l, MaxChroma maxChroma)
{
    const double c = isBlackOrWhite(l) ? 0.0 : maxChroma(l, h) / 100.0 * s;
    return {l, c, s < 1e-8 ? 0.0 : h};
}

template <typename MaxChroma>
Triple fromLch(const Triple& lch, MaxChroma maxChroma)
{
    const double l = lch.a;
    const double c = lch.b;
    const double s = isBlackOrWhite(l) ? 0.0 : c / maxChroma(l, lch.c) * 100.0;
    return {c < 1e-8 ? 0.0 : lch.c, s, l};
}

void writeOut(const Triple& t, double* a, double* b, double* c)
{
    *a = t.a;
    *b = t.b;
    *c = t.c;
}

double safeChroma(double l, double)
{
    return maxSafeChromaForL(l);
}

} // namespace

void hsluv2rgb(double h, double s, double l, double* r, double* g, double* b)
{
    writeOut(xyzToRgb(luvToXyz(lchToLuv(toLch(h, s, l, maxChromaForLh)))), r, g, b);
}

void rgb2hsluv(double r, double g, double b, double* h, double* s, double* l)
{
    writeOut(fromLch(luvToLch(xyzToLuv(rgbToXyz({r, g, b}))), maxChromaForLh), h, s, l);
}

void hpluv2rgb(double h, double p, double l, double* r, double* g, double* b)
{
    writeOut(xyzToRgb(luvToXyz(lchToLuv(toLch(h, p, l, safeChroma)))), r, g, b);
}

void rgb2hpluv(double r, double g, double b, double* h, double* p, double* l)
{
    writeOut(fromLch(luvToLch(xyzToLuv(rgbToXyz({r, g, b}))), safeChroma), h, p, l);
}

} // namespace ks
