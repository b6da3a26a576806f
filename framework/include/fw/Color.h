/*
 * Holds colour values and does plain per-channel arithmetic on them, with nothing clamped, so sums
 * and differences may leave 0..1. An RGB colour turns into an RGBA one implicitly with alpha 1,
 * while the way back has to be asked for with rgb(), which drops alpha. The blends are built from
 * the operators and work at compile time too. The 8-bit pixel has no arithmetic and no conversion
 * to or from the float types here.
 */
#pragma once
// Colours as floats 0..1, not premultiplied: `Color` (RGB) and `ColorA` (RGBA); `ColorA8u` is one
// 8-bit pixel as stored in a `Surface`.
#include <cstdint>
#include <ostream>

namespace ks::fw {

struct Color {
    float r = 0, g = 0, b = 0;

    constexpr Color() = default;
    constexpr Color(float ar, float ag, float ab) : r(ar), g(ag), b(ab) {}
    static constexpr Color gray(float v) { return Color(v, v, v); }
    static constexpr Color black() { return Color(0, 0, 0); }
    static constexpr Color white() { return Color(1, 1, 1); }

    constexpr Color operator*(float s) const { return Color(r * s, g * s, b * s); }
    constexpr Color operator*(const Color& o) const { return Color(r * o.r, g * o.g, b * o.b); }
    constexpr Color operator+(const Color& o) const { return Color(r + o.r, g + o.g, b + o.b); }
    constexpr Color operator-(const Color& o) const { return Color(r - o.r, g - o.g, b - o.b); }
    // Exact float comparison: two colours that reached the same shade by different sums may
    // differ.
    constexpr bool operator==(const Color& o) const = default;
};

struct ColorA {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr ColorA() = default;
    constexpr ColorA(float ar, float ag, float ab, float aa = 1.0f) : r(ar), g(ag), b(ab), a(aa) {}
    // Not explicit on purpose of use: a Color can be passed wherever a ColorA is taken, and
    // arrives opaque.
    constexpr ColorA(const Color& c, float aa = 1.0f) : r(c.r), g(c.g), b(c.b), a(aa) {}
    static constexpr ColorA gray(float v, float aa = 1.0f) { return ColorA(v, v, v, aa); }
    static constexpr ColorA black() { return ColorA(0, 0, 0, 1); }
    static constexpr ColorA white() { return ColorA(1, 1, 1, 1); }
    static constexpr ColorA zero() { return ColorA(0, 0, 0, 0); }

    constexpr Color rgb() const { return Color(r, g, b); }
    // Replaces alpha rather than scaling it, and leaves r, g and b alone.
    constexpr ColorA withAlpha(float aa) const { return ColorA(r, g, b, aa); }
    // Alpha takes part in this and the operators below: white() * 0.5f is (0.5, 0.5, 0.5, 0.5),
    // and white() - black() has alpha 0.
    constexpr ColorA operator*(float s) const { return ColorA(r * s, g * s, b * s, a * s); }
    constexpr ColorA operator*(const ColorA& o) const { return ColorA(r * o.r, g * o.g, b * o.b, a * o.a); }
    constexpr ColorA operator+(const ColorA& o) const { return ColorA(r + o.r, g + o.g, b + o.b, a + o.a); }
    constexpr ColorA operator-(const ColorA& o) const { return ColorA(r - o.r, g - o.g, b - o.b, a - o.a); }
    constexpr bool operator==(const ColorA& o) const = default;
};

struct ColorA8u {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    // Spelled out: clang before 16 has no parenthesised aggregate initialisation.
    constexpr ColorA8u() = default;
    constexpr ColorA8u(std::uint8_t ar, std::uint8_t ag, std::uint8_t ab, std::uint8_t aa = 255)
        : r(ar), g(ag), b(ab), a(aa)
    {
    }
    constexpr bool operator==(const ColorA8u& o) const = default;
};

// Linear blend: t = 0 gives a, t = 1 gives b.
constexpr Color lerp(const Color& a, const Color& b, float t) { return a + (b - a) * t; }
// Alpha blends like the other channels: white() to zero() at t = 0.5 gives (0.5, 0.5, 0.5, 0.5), a
// darker colour as well as a fainter one. To fade only, blend towards withAlpha(0).
constexpr ColorA lerp(const ColorA& a, const ColorA& b, float t) { return a + (b - a) * t; }

inline std::ostream& operator<<(std::ostream& os, const Color& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
inline std::ostream& operator<<(std::ostream& os, const ColorA& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
inline std::ostream& operator<<(std::ostream& os, const ColorA8u& c)
{
    // Without the casts the stream would write each byte as a character, 65 as "A".
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

} // namespace ks::fw

namespace ks {
using fw::Color;
using fw::ColorA;
using fw::ColorA8u;
} // namespace ks
