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
    const double sub1 = (l + 16.0) * (l + 16.0) * (l + 16.0) / 1560896.0;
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

double hueRadians(double h)
{
    return h / 360.0 * 2.0 * std::numbers::pi;
}

// Largest chroma inside the gamut `lines` along the ray whose angle has this sine and cosine.
double maxChromaAlong(const std::array<Line, 6>& lines, double sinHue, double cosHue)
{
    // Lines behind the origin (and 0 / 0) do not count. Written without branches: which lines
    // count changes from colour to colour, and mispredicted jumps cost more than the sums.
    constexpr double kNone = std::numeric_limits<double>::max();
    double best = kNone;
    for (const Line& line : lines) {
        const double length = line.intercept / (sinHue - line.slope * cosHue);
        const double candidate = length >= 0.0 ? length : kNone;
        best = candidate < best ? candidate : best;
    }
    return best;
}

// Largest chroma inside the gamut along the ray of hue h (degrees).
double maxChromaForLh(double l, double h)
{
    const double hrad = hueRadians(h);
    return maxChromaAlong(gamutBounds(l), std::sin(hrad), std::cos(hrad));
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

double toLinearOf(double c)
{
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

// Pictures give channels that are bytes (k / 255, divided in double or, as picture code does, in
// float) or lie within float rounding of one: those are looked up, the near ones corrected by
// the slope and curvature at the byte (the error stays below 1e-15).
struct ByteTable {
    double value[2][256];
    double linear[2][256];
    double slope[256];
    double curvature[256];

    ByteTable()
    {
        for (int k = 0; k < 256; ++k) {
            value[0][k] = k / 255.0;
            value[1][k] = static_cast<double>(static_cast<float>(k) / 255.0f);
            for (int i = 0; i < 2; ++i)
                linear[i][k] = toLinearOf(value[i][k]);
            const double c = value[1][k];
            const double base = (c + 0.055) / 1.055;
            slope[k] = c > 0.04045 ? 2.4 / 1.055 * std::pow(base, 1.4) : 1.0 / 12.92;
            curvature[k] = c > 0.04045 ? 2.4 * 1.4 / (1.055 * 1.055) * std::pow(base, 0.4) / 2.0 : 0.0;
        }
    }
};

double toLinear(double c)
{
    static const ByteTable table;
    if (c >= 0.0 && c <= 1.0) {
        const int k = static_cast<int>(c * 255.0 + 0.5);
        if (c == table.value[0][k])
            return table.linear[0][k];
        const double d = c - table.value[1][k];
        // Bytes 10 and 11 lie 0.001 from the bend of the curve: no step crosses it.
        if (std::fabs(d) < 1e-5)
            return table.linear[1][k] + d * (table.slope[k] + d * table.curvature[k]);
    }
    return toLinearOf(c);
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
    const double t = (l + 16.0) / 116.0;
    return l <= 8.0 ? l / kKappa : t * t * t;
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
    const double hrad = hueRadians(lch.c);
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

HsluvHueChange::HsluvHueChange(double hue)
    : sinHue(std::sin(hueRadians(hue))), cosHue(std::cos(hueRadians(hue)))
{
}

void HsluvHueChange::apply(double r, double g, double b, double* outR, double* outG, double* outB) const
{
    double rgb[3] = {r, g, b};
    apply(rgb, 1);
    writeOut({rgb[0], rgb[1], rgb[2]}, outR, outG, outB);
}

void HsluvHueChange::apply(double* rgb, std::size_t n) const
{
    // The steps run over a group of colours at a time; every step of a colour is independent of
    // the other colours.
    constexpr std::size_t kGroup = 64;
    double lightness[kGroup];
    double u[kGroup];
    double v[kGroup];
    for (std::size_t first = 0; first < n; first += kGroup) {
        const std::size_t count = std::min(kGroup, n - first);
        double* const colours = rgb + 3 * first;

        // sRGB to L, u, v.
        for (std::size_t i = 0; i < count; ++i) {
            const Triple luv = xyzToLuv(rgbToXyz({colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]}));
            lightness[i] = luv.a;
            u[i] = luv.b;
            v[i] = luv.c;
        }
        // The saturation at the colour's own hue, the chroma it gives at the new one.
        for (std::size_t i = 0; i < count; ++i) {
            const double l = lightness[i];
            const double chroma = std::sqrt(u[i] * u[i] + v[i] * v[i]);
            double s = 0.0;
            double c = 0.0;
            if (!isBlackOrWhite(l)) {
                const std::array<Line, 6> lines = gamutBounds(l);
                // The hue's sine and cosine straight from u and v; hue 0 without chroma.
                const bool grey = chroma < 1e-8;
                s = chroma / maxChromaAlong(lines, grey ? 0.0 : v[i] / chroma, grey ? 1.0 : u[i] / chroma) * 100.0;
                c = maxChromaAlong(lines, sinHue, cosHue) / 100.0 * s;
            }
            // A colour without saturation keeps hue 0.
            u[i] = s < 1e-8 ? c : cosHue * c;
            v[i] = s < 1e-8 ? 0.0 : sinHue * c;
        }
        // L, u, v back to sRGB.
        for (std::size_t i = 0; i < count; ++i) {
            const Triple out = xyzToRgb(luvToXyz({lightness[i], u[i], v[i]}));
            colours[3 * i] = out.a;
            colours[3 * i + 1] = out.b;
            colours[3 * i + 2] = out.c;
        }
    }
}

} // namespace ks
