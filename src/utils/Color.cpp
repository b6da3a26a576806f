/*
 * Converts colours between RGB, hue-saturation-value and text, and simulates white-amber-UV light
 * both on the CPU and as shader source. Two hue circles share hueChannel: a linear one, and a
 * smoothed one that colorToWheelPos undoes through a table of 256 inverse values before it calls
 * rgbToHsv. The table is the one piece of shared state, built on first use and constant
 * afterwards.
 */
#include "utils/Color.h"

#include "fw/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <utility>

namespace ks::utils {
namespace {

const std::array<float, 256>& inverseSmoothstepTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        // Solves 3x^2 - 2x^3 = y in closed form for y = i / 255: i = 51 gives y = 0.2 and x of
        // about 0.287.
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<float>(0.5 - std::sin(std::asin(1.0 - 2.0 * i / 255.0) / 3.0));
        // Pins both ends, which rounding in the sines could leave slightly off 0 and 1.
        t[0] = 0.0f;
        t[255] = 1.0f;
        return t;
    }();
    return table;
}

// Into 0..1, NaN as 0 (std::clamp would pass NaN through).
float unitClamp(float x)
{
    return x > 0.0f ? std::min(x, 1.0f) : 0.0f;
}

float hueChannel(float h, float k)
{
    // k turns the circle for each channel: 0 for red, 4 for green, 2 for blue. At h = 1/6 they
    // reach t = 1, 5 and 3, so red and green are 1 and blue is 0: yellow.
    const float x = 6.0f * h + k;
    // fmod is exact, and so is one subtraction of 6 from 6 <= x < 12: the usual range goes
    // without the call.
    const float t = x >= 0.0f && x < 12.0f ? (x >= 6.0f ? x - 6.0f : x) : std::fmod(x, 6.0f);
    return std::clamp(std::fabs(t - 3.0f) - 1.0f, 0.0f, 1.0f);
}

// As adding 1 while below 0 and taking 1 while above 1, in one exact step: past 2^24 taking
// 1 from a float changes nothing, so a loop would never end.
float wrapUnit(float c)
{
    if (!std::isfinite(c))
        return 0.0f;
    if (c < 0.0f) {
        // fmod keeps the sign, so -0.25 becomes 0.75, while -2 leaves no remainder and becomes 0.
        const float r = std::fmod(c, 1.0f);
        return r < 0.0f ? r + 1.0f : 0.0f;
    }
    if (c > 1.0f) {
        // Whole numbers above 1 end at 1, not 0: full intensity must not turn black.
        const float r = std::fmod(c, 1.0f);
        return r > 0.0f ? r : 1.0f;
    }
    return c;
}

// The semicolon ends the shader declaration. Whole numbers print without a decimal point, which a
// GLSL vec3 constructor accepts.
std::string vecText(const glm::vec3& v)
{
    std::ostringstream out;
    out << "vec3(" << v.x << "," << v.y << "," << v.z << ");";
    return out.str();
}

} // namespace

glm::vec3 simulateWauColor(const glm::vec3& w)
{
    glm::vec3 out = WAUwhite * w.x + WAUamber * w.y + WAUuv * w.z;
    // Dividing by the largest channel keeps the hue where clamping would shift it: full white plus
    // amber is (2, 1.6, 1) and becomes (1, 0.8, 0.5).
    float m = std::max({out.x, out.y, out.z});
    if (m > 1.0f)
        out /= m;
    return out;
}

fw::Color simulateWauColor(const fw::Color& c)
{
    glm::vec3 out = simulateWauColor(glm::vec3(c.r, c.g, c.b));
    return {out.x, out.y, out.z};
}

std::string simulateWauColorGLSLfunc()
{
    std::string constants;
    for (const auto& [name, value] : {std::pair{"WAUwhite", WAUwhite}, {"WAUamber", WAUamber}, {"WAUuv", WAUuv}}) {
        std::string line = std::string("const vec3 ") + name + " = " + vecText(value);
        KS_LOG_I(line);
        constants += line + "\n";
    }
    // Repeats the arithmetic of simulateWauColor, so a change to either belongs in both.
    return "uniform bool wauMode = false;\n" + constants
           + "\n"
             "vec3 colorModifier(vec3 sourceRgb)\n"
             "{\n"
             "    if (!wauMode)\n"
             "        return sourceRgb;\n"
             "    vec3 outColor = WAUwhite * sourceRgb.r + WAUamber * sourceRgb.g + WAUuv * sourceRgb.b;\n"
             "    float colorMax = max(outColor.r, max(outColor.g, outColor.b));\n"
             "    if (colorMax > 1.0)\n"
             "        outColor /= colorMax;\n"
             "    return outColor;\n"
             "}\n";
}

void rgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    r = unitClamp(r);
    g = unitClamp(g);
    b = unitClamp(b);
    float k = 0.0f;
    // The swaps bring the largest channel into r while k keeps the matching hue offset. Blue (0,
    // 0, 1) swaps twice: k goes to -1, then to 2/3, which is its hue.
    if (g < b) {
        std::swap(g, b);
        k = -1.0f;
    }
    if (r < g) {
        std::swap(r, g);
        k = -1.0f / 3.0f - k;
    }
    float chroma = r - std::min(g, b);
    // The tiny terms keep grey and black from dividing zero by zero; both get hue 0 and saturation
    // 0.
    h = std::fabs(k + (g - b) / (6.0f * chroma + 1e-20f));
    s = chroma / (r + 1e-20f);
    v = r;
}

fw::Color hsv2rgb(float h, float s, float v)
{
    // Negative hues wrap too: a negative hue shift must reach the same colour as its positive twin.
    h = std::isfinite(h) ? h - std::floor(h) : 0.0f;
    s = unitClamp(s);
    v = unitClamp(v);
    auto channel = [&](float k) { return v * ((1.0f - s) + s * hueChannel(h, k)); };
    return {channel(0.0f), channel(4.0f), channel(2.0f)};
}

fw::Color hsv2rgbSmooth(float h, float s, float v)
{
    auto channel = [&](float k) {
        float c = hueChannel(h, k);
        c = c * c * (3.0f - 2.0f * c);
        return v * ((1.0f - s) + s * c);
    };
    return {channel(0.0f), channel(4.0f), channel(2.0f)};
}

float inverseSmoothstep(int i)
{
    return inverseSmoothstepTable()[std::clamp(i, 0, 255)];
}

void colorToWheelPos(float r, float g, float b, float& h, float& s, float& v)
{
    // Wrapping comes first so that the index is finite and within 0 to 255. For hue 0.05 the
    // smoothed green is 0.216, index 55, which maps back to about 0.3, and 0.3 / 6 is 0.05 again.
    auto mapped = [](float c) { return inverseSmoothstep(static_cast<int>(std::round(wrapUnit(c) * 255.0f))); };
    rgbToHsv(mapped(r), mapped(g), mapped(b), h, s, v);
}

glm::vec3 colorToWheelPos(const glm::vec3& rgb)
{
    glm::vec3 hsv;
    colorToWheelPos(rgb.x, rgb.y, rgb.z, hsv.x, hsv.y, hsv.z);
    return hsv;
}

glm::vec3 colorToWheelPos(const fw::Color& c)
{
    return colorToWheelPos(glm::vec3(c.r, c.g, c.b));
}

std::string colorToString(const fw::Color& c)
{
    // Clamped first: scripts carry 0..255, and NaN must not reach the integer conversion.
    auto channel = [](float x) {
        // The long literal matches lround's result, as both returns of the lambda must have one
        // type.
        if (!(x > 0.0f))
            return 0L;
        return std::lround(std::min(x, 1.0f) * 255.0f);
    };
    return std::to_string(channel(c.r)) + ", " + std::to_string(channel(c.g)) + ", " + std::to_string(channel(c.b));
}

fw::Color grayOf(const fw::Color& c)
{
    auto g = static_cast<float>(0.3 * c.r + 0.59 * c.g + 0.11 * c.b);
    return {g, g, g};
}

fw::Color mixColor(const fw::Color& a, const fw::Color& b, float t)
{
    // t is not clamped: 0.25 takes a quarter of a, and values outside 0..1 go beyond the two
    // colours.
    return {a.r * t + b.r * (1.0f - t), a.g * t + b.g * (1.0f - t), a.b * t + b.b * (1.0f - t)};
}

} // namespace ks::utils
